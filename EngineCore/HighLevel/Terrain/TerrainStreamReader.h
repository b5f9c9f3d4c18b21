#pragma once

#include "EngineCore/LowLevel/Foundation/Types.h"

namespace Quorin::EngineCore
{
class File;
class String;

// Reads one section of the terrain data stream and never past its end: every count is held against
// the bytes left before anything is allocated for it, and strings longer than the section come out
// empty. The stream comes from outside and is not trusted.
class TerrainStreamReader
{
public:
    TerrainStreamReader(File& file, uint32 end, uint8 version) : oFile(file), iEnd(end), iVersion(version) {}

    [[nodiscard]] File& GetFile() { return oFile; }
    [[nodiscard]] uint8 GetVersion() const { return iVersion; }
    [[nodiscard]] uint32 GetEnd() const { return iEnd; }
    [[nodiscard]] uint32 GetBytesLeft() const;
    // Whether `count` entries of at least `entrySize` bytes each can still be in the section.
    [[nodiscard]] bool Holds(uint64 count, uint64 entrySize) const { return count * entrySize <= GetBytesLeft(); }
    // False, with nothing read, when the value's bytes are not all there.
    template <typename T>
    bool Read(T& value);
    bool ReadString(String& value);

    // Opens the nested section at the cursor into `inner` when it lies wholly inside this one;
    // `CloseSection` moves to its end whatever was read.
    bool OpenSection(TerrainStreamReader& inner);
    void CloseSection();

private:
    File& oFile;
    uint32 iEnd;
    uint8 iVersion;
};
}
