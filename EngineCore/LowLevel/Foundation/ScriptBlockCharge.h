#pragma once

#include "EngineCore/LowLevel/Foundation/Memory.h"

#include <utility>

namespace Quorin::EngineCore
{
// Bytes of a block whose size a script chose but which live outside the engine allocator (a device's
// copy of pixels or vertices), counted under `kMemoryTagScriptValues` while they live: the budget of
// the script that runs refuses them past its limit, as it refuses the blocks of that tag.
class ScriptBlockCharge
{
public:
    ScriptBlockCharge() = default;
    ScriptBlockCharge(const ScriptBlockCharge&) = delete;
    ScriptBlockCharge& operator=(const ScriptBlockCharge&) = delete;
    ~ScriptBlockCharge()
    {
        Set(0);
        Memory::MoveFromThreadCount(-int64(std::exchange(iMoved, 0)));
    }

    // Counts `bytes` in place of what it counted; false, counting what it did, when the budget refuses
    // the growth.
    bool Set(uint64 bytes);
    [[nodiscard]] uint64 Get() const { return iBytes; }

    // The warning of a block refused for lack of script memory: what it was for and its bytes.
    static void LogRefused(const char* what, uint64 bytes);

    // The engine memory that no budget counts yet (every tag's but the script values') that the
    // calling thread took. Two readings around the making of something a script asked for tell what
    // it took, its parts included; what other threads take or give back meanwhile is not in it.
    [[nodiscard]] static uint32 ReadUncountedMemory();
    // What the calling thread took since `reading`; 0 when it gave back more.
    [[nodiscard]] static uint64 TakenSince(uint32 reading);
    // Counts what the engine took since `reading` in place of what it counted; false, with the
    // warning for `what`, when the budget refuses it. Those bytes leave the thread's own count (they
    // are the budget's now, and come back to it as the charge goes), so they are not counted twice.
    bool SetTakenSince(uint32 reading, const char* what);
    // `SetTakenSince` without the warning.
    bool CountTakenSince(uint32 reading);

private:
    uint64 iBytes = 0;
    // What `SetTakenSince` moved out of the thread's count.
    uint64 iMoved = 0;
};
}
