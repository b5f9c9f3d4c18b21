/*
 * Manages the bit buffer of one sector's visible set: Allocate replaces it with a zeroed one, and
 * SetVisible changes single bits.
 */
#include "EngineCore/HighLevel/Scene/SceneSectorPVS.h"

#include "EngineCore/LowLevel/Foundation/Memory.h"

#include <cstring>

namespace Quorin::EngineCore
{
bool SceneSectorPVS::Allocate(uint32 sectorCount)
{
    Free();
    if (sectorCount < kSmallestSectorCount)
        return false;
    const uint32 count = GetByteCount(sectorCount);
    pBytes = Memory::AllocateArray<uint8>(count, kMemoryTagNone, __FILE__, __LINE__);
    if (!pBytes)
        return false;
    std::memset(pBytes, 0, count);
    iByteCount = count;
    return true;
}

void SceneSectorPVS::Free()
{
    Memory::FreeArray(pBytes, iByteCount, kMemoryTagNone);
    pBytes = nullptr;
    iByteCount = 0;
}

void SceneSectorPVS::SetVisible(uint32 sector, bool visible)
{
    // Without a buffer the count is 0, so any index stops here.
    if (sector >= iByteCount * 8)
        return;
    // Sector 13 is bit 5 of byte 1: 13 & 7 = 5 and 13 >> 3 = 1.
    const uint8 bit = uint8(1u << (sector & 7));
    pBytes[sector >> 3] = visible ? uint8(pBytes[sector >> 3] | bit) : uint8(pBytes[sector >> 3] & ~bit);
}
}
