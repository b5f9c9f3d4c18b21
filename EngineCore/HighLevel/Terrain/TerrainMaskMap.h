#pragma once

#include "EngineCore/LowLevel/Foundation/Array.h"
#include "EngineCore/LowLevel/Foundation/Memory.h"

namespace Quorin::EngineCore
{
class File;
class TerrainStreamReader;

// A layer's coverage of one chunk: S × S bytes; size 0 is full coverage.
class TerrainMaskMap
{
public:
    [[nodiscard]] uint8 GetSize() const { return iSize; }
    [[nodiscard]] const Array<uint8, kMemoryTagTerrain>& GetBytes() const { return aBytes; }
    // S × S zeros, unless the size is already S; false, the mask unchanged, without memory.
    bool SetSize(uint8 size);
    void SetByte(uint32 index, uint8 value) { aBytes[index] = value; }

    // The bytes are read only when the size can be set and they all lie in the section.
    bool Load(TerrainStreamReader& reader);
    // A mask whose bytes are all 255 is emptied first and written as size 0.
    void Save(File& file);

private:
    uint8 iSize = 0;
    Array<uint8, kMemoryTagTerrain> aBytes;
};
}
