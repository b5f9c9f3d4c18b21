#include "EngineCore/HighLevel/Scripting/ScriptClock.h"

namespace Quorin::EngineCore
{
namespace
{
// Below this, what is left is not worth another judgement: the bound has been met.
constexpr uint64_t kLeastStep = 1'000'000;
}

uint64_t ScriptClock::ThreadTime()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return uint64_t(now.tv_sec) * 1'000'000'000u + uint64_t(now.tv_nsec);
}

void ScriptClock::Start(uint64_t limit)
{
    iLimit = limit;
    iStartTime = ThreadTime();
    iDeadline = Now() + limit;
}

bool ScriptClock::Judge()
{
    const uint64_t ran = ThreadTime() - iStartTime;
    if (ran + kLeastStep >= iLimit)
        return true;
    iDeadline = Now() + (iLimit - ran);
    return false;
}
}
