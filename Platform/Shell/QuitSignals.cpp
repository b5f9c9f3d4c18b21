#include "Platform/Shell/QuitSignals.h"

#include "EngineCore/LowLevel/Foundation/Log.h"
#include "EngineCore/LowLevel/Foundation/LogCategory.h"

#include <semaphore.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <mutex>
#include <thread>

namespace Quorin::Platform
{
namespace
{
using EngineCore::Log;

// Written by the handler, on whichever thread the signal lands, and taken by the loop: lock-free, so
// safe in a handler.
std::atomic<int> gSignal{0};
static_assert(std::atomic<int>::is_always_lock_free);
// What started the deadline first (a signal's name, or `Arm`'s reason), for the watchdog's line.
std::atomic<const char*> gRequest{nullptr};
static_assert(std::atomic<const char*>::is_always_lock_free);
// Posted by the handler (sem_post is safe there) to wake the watchdog, once it watches.
sem_t gRequested;
std::atomic<bool> gWatching{false};

std::mutex gWoundDownMutex;
std::condition_variable gWoundDownCondition;
bool gWoundDown = false;

// Safe in a signal handler: an atomic and sem_post.
void Request(const char* why)
{
    const char* none = nullptr;
    if (gRequest.compare_exchange_strong(none, why, std::memory_order_relaxed) && gWatching.load(std::memory_order_relaxed))
        sem_post(&gRequested);
}

void Note(int signal)
{
    gSignal.store(signal, std::memory_order_relaxed);
    Request(QuitSignals::GetName(signal));
}

constexpr struct
{
    int iSignal;
    const char* sName;
} kQuitSignals[] = {{SIGTERM, "SIGTERM"}, {SIGINT, "SIGINT"}, {SIGHUP, "SIGHUP"}};

[[noreturn]] void EndNow(int) { _exit(QuitSignals::kStopStatus); }

// The main thread may be the one that holds the frame, or standard output, or a pipe no one reads:
// the line goes to the log file, and to the output only when that is free, and whatever still blocks
// is cut short by an alarm.
[[noreturn]] void EndOverdue()
{
    std::signal(SIGALRM, &EndNow);
    alarm(2);
    char text[256];
    std::snprintf(text, sizeof text, "Stopping: the player did not wind down within %d s of the request to quit (%s): it ends now, its frame unfinished",
                  QuitSignals::kStopSeconds, gRequest.load(std::memory_order_relaxed));
    Log::SetErrorCallback(nullptr);
    Log::Error(EngineCore::LogCategory::kNone, text);
    if (ftrylockfile(stdout) == 0)
    {
        std::fprintf(stdout, "Error: %s\n", text);
        std::fflush(stdout);
        funlockfile(stdout);
    }
    _exit(QuitSignals::kStopStatus);
}

void Watch()
{
    while (sem_wait(&gRequested) != 0 && errno == EINTR)
        continue;
    std::unique_lock<std::mutex> lock(gWoundDownMutex);
    if (!gWoundDownCondition.wait_for(lock, std::chrono::seconds(QuitSignals::kStopSeconds), [] { return gWoundDown; }))
        EndOverdue();
}
}

bool QuitSignals::Install()
{
    if (!gWatching.load(std::memory_order_relaxed) && sem_init(&gRequested, 0, 0) == 0)
    {
        std::thread(&Watch).detach();
        gWatching.store(true, std::memory_order_relaxed);
    }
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

void QuitSignals::Arm(const char* why) { Request(why); }

int QuitSignals::Take() { return gSignal.exchange(0, std::memory_order_relaxed); }

void QuitSignals::Disarm()
{
    const std::lock_guard<std::mutex> lock(gWoundDownMutex);
    gWoundDown = true;
    gWoundDownCondition.notify_all();
}

const char* QuitSignals::GetName(int signal)
{
    for (const auto& quit : kQuitSignals)
        if (quit.iSignal == signal)
            return quit.sName;
    return "a signal";
}
}
