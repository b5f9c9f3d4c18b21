#pragma once

#include "EngineCore/LowLevel/Foundation/Types.h"

#include <atomic>

namespace Quorin::EngineCore
{
// Work that the engine's lower layers do in C on a script's behalf (pixels drawn, copied, encoded),
// paid from the instruction budget of the script that runs, before it is done: the count hook never
// looks inside C code. The script budget installs what pays, as it installs its memory gates; outside
// script calls, and where none is installed, work is free.
class ScriptWork
{
public:
    // False when the budget did not cover `work`: it is then spent, and the work is not to be done.
    using Payer = bool (*)(uint64 work);

    static void SetPayer(Payer payer) { aPayer.store(payer, std::memory_order_relaxed); }
    [[nodiscard]] static bool Pay(uint64 work)
    {
        const Payer payer = aPayer.load(std::memory_order_relaxed);
        return !payer || payer(work);
    }

private:
    static inline std::atomic<Payer> aPayer{nullptr};
};
}
