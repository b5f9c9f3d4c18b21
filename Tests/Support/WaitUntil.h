#pragma once

#include <chrono>
#include <thread>

namespace Quorin::Testing
{
// What a test that waits for another thread gives it: on a loaded machine a thread can be held back
// for seconds, and the deadline only ends a test that fails.
constexpr double kGenerousSeconds = 20.0;

// Polls `done` on the wall clock (never the engine's stopwatches, which a test may drive) until it
// holds or `seconds` have passed; its last answer.
template <typename Done>
bool WaitUntil(Done&& done, double seconds = kGenerousSeconds, std::chrono::microseconds pause = std::chrono::milliseconds(1))
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done())
    {
        if (std::chrono::steady_clock::now() > deadline)
            return done();
        std::this_thread::sleep_for(pause);
    }
    return true;
}
}
