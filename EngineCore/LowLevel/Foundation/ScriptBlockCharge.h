#pragma once

#include "EngineCore/LowLevel/Foundation/Memory.h"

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
    ~ScriptBlockCharge() { Set(0); }

    // Counts `bytes` in place of what it counted; false, counting what it did, when the budget refuses
    // the growth.
    bool Set(uint64 bytes);
    [[nodiscard]] uint64 Get() const { return iBytes; }

    // The warning of a block refused for lack of script memory: what it was for and its bytes.
    static void LogRefused(const char* what, uint64 bytes);

private:
    uint64 iBytes = 0;
};
}
