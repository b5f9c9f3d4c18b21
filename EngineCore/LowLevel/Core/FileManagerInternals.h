#pragma once

#include "EngineCore/LowLevel/Core/FileManager.h"
#include "EngineCore/LowLevel/Core/FileUtils.h"

#include <algorithm>

// What the file manager's sources share: the lock-order guard, the entry flags and the piecewise read.
namespace Quorin::EngineCore
{
class FileManager::OrderedLock
{
public:
    OrderedLock(Mutex& mutex, LockRank rank);
    ~OrderedLock() { UnlockInOrder(rMutex, eRank); }
    OrderedLock(const OrderedLock&) = delete;
    OrderedLock& operator=(const OrderedLock&) = delete;

private:
    Mutex& rMutex;
    const LockRank eRank;
};

namespace
{
constexpr uint32 kReadPieceSize = 0x40000;

using Entry = FileManager::FileEntry;
constexpr uint32 kFailed = Entry::kFlagFailed;
constexpr uint32 kDone = Entry::kFlagDone;
constexpr uint32 kExternal = Entry::kFlagExternal;
constexpr uint32 kReady = Entry::kFlagReadyToWrite;
constexpr uint32 kCancelled = Entry::kFlagCancelled;

// Appends from `file` at `offset` into the room left in `target`, a piece at a time; answers false
// when a read came back empty before the room was filled.
inline bool ReadIntoRoom(std::FILE* file, Buffer& target, uint32& offset, uint32 limit)
{
    while (target.GetDataSize() < limit)
    {
        const uint32 at = target.GetDataSize();
        const uint32 read = FileUtils::ReadAt(target.GetData() + at, 1, std::min(limit - at, kReadPieceSize), file, offset);
        if (read == 0)
            return false;
        target.SetDataSize(at + read);
        offset += read;
    }
    return true;
}
}
}
