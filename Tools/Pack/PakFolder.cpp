#include "Tools/Pack/PakFolder.h"

#include "EngineCore/LowLevel/Core/FileUtils.h"
#include "EngineCore/LowLevel/Core/FolderWriter.h"
#include "EngineCore/LowLevel/Foundation/Buffer.h"
#include "EngineCore/LowLevel/Foundation/Crc32.h"
#include "EngineCore/LowLevel/Foundation/HashTable.h"
#include "EngineCore/LowLevel/Foundation/Log.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <sys/stat.h>

namespace Quorin::Tools
{
using EngineCore::Array;
using EngineCore::Buffer;
using EngineCore::Crc32;
using EngineCore::Log;
namespace LogCategory = EngineCore::LogCategory;
using EngineCore::PakFile;
using EngineCore::String;

namespace
{
bool ListFolder(const String& folder, Array<String>& names)
{
    DIR* directory = opendir(folder.GetBuffer());
    if (!directory)
    {
        Log::WarningF(LogCategory::kNone, "qelpack : cannot read the folder '%s'", folder.GetBuffer());
        return false;
    }
    while (const dirent* item = readdir(directory))
        if (std::strcmp(item->d_name, ".") != 0 && std::strcmp(item->d_name, "..") != 0)
            names.Add(String(item->d_name));
    closedir(directory);
    std::sort(names.begin(), names.end(), [](const String& a, const String& b) { return a.Compare(b) < 0; });
    return true;
}

// The entries' paths by the checksum the reader files them under (it keeps the first of a checksum
// and never finds the second), and, below the version that stores the entries' flags, by the checksum
// of their data: the reader marks an entry whose data checksum an earlier one has as not present.
struct Seen
{
    EngineCore::IntegerHashTable<String> oPaths;
    EngineCore::IntegerHashTable<String> oData;
    uint8 iVersion = 0;
};

// False, saying why, when `key` is taken already.
bool Claim(EngineCore::IntegerHashTable<String>& keys, uint32 key, const String& path, const char* what, const char* why)
{
    if (const String* other = keys.Get(key))
    {
        Log::WarningF(LogCategory::kNone, "qelpack : '%s' has the %s checksum %08x of '%s': %s", path.GetBuffer(), what, key, other->GetBuffer(), why);
        return false;
    }
    return keys.Add(key, path);
}

bool AddTree(PakWriter& writer, const String& root, const String& relative, const Array<String>& storePatterns, Seen& seen)
{
    String folder(root);
    if (!relative.IsEmpty())
    {
        folder += "/";
        folder += relative;
    }
    Array<String> names;
    if (!ListFolder(folder, names))
        return false;
    for (const String& name : names)
    {
        String entryPath(relative);
        if (!entryPath.IsEmpty())
            entryPath += "/";
        entryPath += name;
        String filePath(folder);
        filePath += "/";
        filePath += name;

        struct stat status;
        if (lstat(filePath.GetBuffer(), &status) != 0)
        {
            Log::WarningF(LogCategory::kNone, "qelpack : cannot read '%s'", filePath.GetBuffer());
            return false;
        }
        if (S_ISDIR(status.st_mode))
        {
            if (!AddTree(writer, root, entryPath, storePatterns, seen))
                return false;
            continue;
        }
        if (!S_ISREG(status.st_mode))
        {
            Log::WarningF(LogCategory::kNone, "qelpack : skipping '%s', which is not a regular file", filePath.GetBuffer());
            continue;
        }
        if (!Claim(seen.oPaths, Crc32::ComputeString(entryPath.GetBuffer(), 0), entryPath, "path", "the pack's reader would find only the first"))
            return false;
        Buffer bytes;
        if (status.st_size > 0 && !bytes.LoadFromFile(filePath.GetBuffer()))
        {
            Log::WarningF(LogCategory::kNone, "qelpack : cannot read '%s'", filePath.GetBuffer());
            return false;
        }
        // Equal files pack to equal data.
        if (seen.iVersion < PakFile::kFirstStoredFlagsVersion &&
            !Claim(seen.oData, Crc32::Compute(bytes.GetDataSize(), bytes.GetData(), 0), entryPath, "data",
                   "packs before version 6 mark only the first of a data checksum present (build version 6 or above)"))
            return false;
        PakWriter::EntryOptions options;
        for (const String& pattern : storePatterns)
            options.bStore = options.bStore || entryPath.WildcardMatch(pattern.GetBuffer());
        if (!writer.AddEntry(entryPath.GetBuffer(), bytes.GetData(), bytes.GetDataSize(), options))
            return false;
    }
    return true;
}
}

bool PakFolder::AddFolder(PakWriter& writer, const char* folder, const Array<String>& storePatterns)
{
    Seen seen;
    seen.iVersion = writer.GetOptions().iVersion;
    return folder && AddTree(writer, String(folder), String(), storePatterns, seen);
}

bool PakFolder::Extract(PakFile& pack, const char* folder)
{
    if (!folder || !*folder)
        return false;
    // Through the engine's confined writer: no entry name, and no link already in the folder, sends
    // the bytes outside it.
    const String root(folder);
    bool extracted = true;
    for (uint32 i = 0; i < pack.GetEntryCount(); ++i)
    {
        const String& path = pack.GetEntryAt(i).sPath;
        if (!EngineCore::FolderWriter::IsWritablePath(path))
        {
            Log::WarningF(LogCategory::kNone, "qelpack : refusing entry '%s': its path leaves the folder", path.GetBuffer());
            extracted = false;
            continue;
        }
        Buffer bytes;
        uint32 size = 0;
        if (!pack.OpenFile(path, &bytes, &size))
        {
            Log::WarningF(LogCategory::kNone, "qelpack : cannot read entry '%s'", path.GetBuffer());
            extracted = false;
            continue;
        }
        if (!EngineCore::FolderWriter::WriteFile(root, path, bytes.GetData(), bytes.GetDataSize()))
        {
            Log::WarningF(LogCategory::kNone, "qelpack : cannot write '%s/%s'", folder, path.GetBuffer());
            extracted = false;
        }
    }
    return extracted;
}
}
