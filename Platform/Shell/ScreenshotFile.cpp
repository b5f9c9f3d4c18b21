/*
 * Splits a requested screenshot path into a folder and a name, then writes the client's bytes
 * there, so Place has to succeed before Save is handed the object.
 */
#include "Platform/Shell/ScreenshotFile.h"

#include "EngineCore/LowLevel/Core/FolderWriter.h"

#include <cstring>

namespace Quorin::Platform
{
bool ScreenshotFile::Place(const char* given, const char* packFolder)
{
    sFolder.Empty();
    sName.Empty();
    if (!given || !*given || !packFolder)
        return false;
    if (given[0] != '/')
    {
        sFolder = packFolder;
        sName = given;
        return EngineCore::FolderWriter::IsWritablePath(sName);
    }
    const char* slash = std::strrchr(given, '/');
    // The root keeps its slash: "/shot.png" gives the folder "/", while "/tmp/shot.png" copies 4
    // bytes and gives "/tmp".
    sFolder.AddData(uint32(slash == given ? 1 : slash - given), given);
    sName = slash + 1;
    return EngineCore::FolderWriter::IsWritablePath(sName);
}

EngineCore::String ScreenshotFile::GetPath() const
{
    EngineCore::String path(sFolder);
    // The root already ends in a slash, so "/" and "shot.png" join as "/shot.png", not
    // "//shot.png".
    if (!path.IsEmpty() && !path.EndsWith("/"))
        path += "/";
    path += sName;
    return path;
}

int ScreenshotFile::Save(const char* name, const void* bytes, unsigned size, void* userData)
{
    const ScreenshotFile* file = static_cast<const ScreenshotFile*>(userData);
    // The client hands back the name it was given: anything else is not this file.
    if (!file || !name || file->sName != name)
        return 0;
    return EngineCore::FolderWriter::WriteFile(file->sFolder, file->sName, static_cast<const uint8*>(bytes), size) ? 1 : 0;
}
}
