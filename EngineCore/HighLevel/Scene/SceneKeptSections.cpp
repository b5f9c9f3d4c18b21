/*
 * Holds the raw bytes of scene sections between load and save, one block for each `Section` value.
 * `Keep` replaces a block with the content of the file's current section, `GetContent` lends it
 * out without giving up ownership, and `Clear` frees all of them.
 */
#include "EngineCore/HighLevel/Scene/SceneKeptSections.h"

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
    // The memory tag of the manager that will hold the content.
    uint8 iMemoryTag;
};

// Indexed by `Section`, so the rows must stay in the enum's order.
constexpr KeptSectionKind kKeptSectionKinds[SceneKeptSections::kCount] = {
    {"Sound", kMemoryTagSounds},
    {"Terrain", kMemoryTagTerrain}};
}

void SceneKeptSections::Keep(Section section, File& file, const String& sceneName)
{
    Kept& kept = aKept[section];
    // The old block goes first, and the reset lets both early returns below leave the section
    // empty: null data and size 0.
    Memory::FreeArray(kept.pData, kept.iSize, kKeptSectionKinds[section].iMemoryTag);
    kept = Kept();
    const uint32 size = file.GetCurrentSectionSize();
    if (!size)
        return;
    kept.pData = Memory::AllocateArray<uint8>(size, kKeptSectionKinds[section].iMemoryTag, __FILE__, __LINE__);
    if (!kept.pData)
    {
        Log::WarningF(LogCategory::kLoadSave, "%s section of scene '%s' is dropped: no memory for its %u bytes", kKeptSectionKinds[section].pName,
                      sceneName.GetBuffer(), size);
        return;
    }
    kept.iSize = size;
    file.ReadBuffer(kept.pData, 1, size);
}

uint32 SceneKeptSections::GetContent(Section section, const uint8*& data) const
{
    data = aKept[section].pData;
    return aKept[section].iSize;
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
