#pragma once

#include "EngineCore/LowLevel/Foundation/Types.h"

namespace Quorin::EngineCore
{
// Which sectors one sector can see: bit j (least significant bit first) of byte j / 8 for sector j.
// Without a buffer the sector sees every sector; a scene of fewer than 8 sectors has none.
class SceneSectorPVS
{
public:
    static constexpr uint32 kSmallestSectorCount = 8;

    SceneSectorPVS() = default;
    ~SceneSectorPVS() { Free(); }
    SceneSectorPVS(const SceneSectorPVS&) = delete;
    SceneSectorPVS& operator=(const SceneSectorPVS&) = delete;

    [[nodiscard]] static uint32 GetByteCount(uint32 sectorCount) { return (sectorCount + 7) / 8; }

    // Replaces the buffer with ceil(count / 8) zeroed bytes; none, and false, below 8 sectors or
    // without memory.
    bool Allocate(uint32 sectorCount);
    void Free();

    [[nodiscard]] bool HasBuffer() const { return pBytes != nullptr; }
    [[nodiscard]] uint32 GetByteCount() const { return iByteCount; }
    [[nodiscard]] const uint8* GetBytes() const { return pBytes; }
    [[nodiscard]] uint8* GetBytes() { return pBytes; }
    // A sector past the buffer is not seen: only an index the tree never gave can be there.
    [[nodiscard]] bool Sees(int32 sector) const
    {
        return !pBytes || (uint32(sector) < iByteCount * 8 && (pBytes[uint32(sector) >> 3] >> (uint32(sector) & 7)) & 1);
    }
    void SetVisible(uint32 sector, bool visible);

private:
    uint8* pBytes = nullptr;
    uint32 iByteCount = 0;
};
}
