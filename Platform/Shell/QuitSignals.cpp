#include "Platform/Shell/QuitSignals.h"

#include <atomic>
#include <csignal>

namespace Quorin::Platform
{
namespace
{
// Written by the handler, on whichever thread the signal lands, and taken by the loop: lock-free, so
// safe in a handler.
std::atomic<int> gSignal{0};
static_assert(std::atomic<int>::is_always_lock_free);

void Note(int signal) { gSignal.store(signal, std::memory_order_relaxed); }

constexpr struct
{
    int iSignal;
    const char* sName;
} kQuitSignals[] = {{SIGTERM, "SIGTERM"}, {SIGINT, "SIGINT"}, {SIGHUP, "SIGHUP"}};
}

bool QuitSignals::Install()
{
    struct sigaction action = {};
    action.sa_handler = &Note;
    sigemptyset(&action.sa_mask);
    // The loop's sleeps and reads go on after the note.
    action.sa_flags = SA_RESTART | SA_RESETHAND;
    bool installed = true;
    for (const auto& quit : kQuitSignals)
    {
        // A signal the player was started ignoring (nohup's hang-up) stays ignored.
        struct sigaction current = {};
        if (sigaction(quit.iSignal, nullptr, &current) == 0 && current.sa_handler == SIG_IGN)
            continue;
        installed = sigaction(quit.iSignal, &action, nullptr) == 0 && installed;
    }
    return installed;
}

int QuitSignals::Take() { return gSignal.exchange(0, std::memory_order_relaxed); }

const char* QuitSignals::GetName(int signal)
{
    for (const auto& quit : kQuitSignals)
        if (quit.iSignal == signal)
            return quit.sName;
    return "a signal";
}
}
