#include "EngineCore/HighLevel/Scene/SceneKeptSections.h"

#include "EngineCore/HighLevel/Scene/SceneFile.h"
#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Foundation/Log.h"
#include "EngineCore/LowLevel/Foundation/Memory.h"
#include "EngineCore/LowLevel/Foundation/String.h"

namespace Quorin::EngineCore
{
namespace
{
struct KeptSectionKind
{
    const char* pName;
    uint8 iFirstVersion;
    // From this version on the section is laid out as the newest writes it. Sound and terrain never
    // changed theirs (terrain carries its own format version inside).
    uint8 iNewestLayoutVersion;
    // The memory tag of the manager that will hold the content.
    uint8 iMemoryTag;
};

constexpr KeptSectionKind kKeptSectionKinds[SceneKeptSections::kCount] = {
    {"Sound", SceneFile::kVersionSound, SceneFile::kVersionSound, kMemoryTagSounds},
    {"Terrain", SceneFile::kVersionTerrain, SceneFile::kVersionTerrain, kMemoryTagTerrain}};
}

uint8 SceneKeptSections::GetFirstVersion(Section section) { return kKeptSectionKinds[section].iFirstVersion; }

void SceneKeptSections::Keep(Section section, File& file, uint8 version, const String& sceneName)
{
    Kept& kept = aKept[section];
    Memory::FreeArray(kept.pData, kept.iSize, kKeptSectionKinds[section].iMemoryTag);
    kept = Kept();
    const uint32 size = file.GetCurrentSectionSize();
    if (!size)
        return;
    kept.pData = Memory::AllocateArray<uint8>(size, kKeptSectionKinds[section].iMemoryTag, __FILE__, __LINE__);
    if (!kept.pData)
    {
        Log::WarningF(3, "%s section of scene '%s' is dropped: no memory for its %u bytes", kKeptSectionKinds[section].pName,
                      sceneName.GetBuffer(), size);
        return;
    }
    kept.iSize = size;
    kept.iVersion = version;
    file.ReadBuffer(kept.pData, 1, size);
}

bool SceneKeptSections::IsWritable(Section section) const
{
    // A newer file is read as the newest layout everywhere else too.
    return aKept[section].iVersion >= kKeptSectionKinds[section].iNewestLayoutVersion;
}

uint32 SceneKeptSections::GetWritableContent(Section section, const uint8*& data) const
{
    data = aKept[section].pData;
    return IsWritable(section) ? aKept[section].iSize : 0;
}

void SceneKeptSections::WarnDropped(const String& sceneName) const
{
    for (uint8 section = 0; section < kCount; ++section)
        if (aKept[section].iSize && !IsWritable(Section(section)))
            Log::WarningF(3, "%s section of scene '%s' is dropped: its layout in version %d files cannot be written as version %d",
                          kKeptSectionKinds[section].pName, sceneName.GetBuffer(), int(aKept[section].iVersion), int(SceneFile::kVersion));
}

void SceneKeptSections::Clear()
{
    for (uint8 section = 0; section < kCount; ++section)
    {
        Memory::FreeArray(aKept[section].pData, aKept[section].iSize, kKeptSectionKinds[section].iMemoryTag);
        aKept[section] = Kept();
    }
}
}
