#pragma once

namespace Quorin::Platform
{
// The system's requests to quit (SIGTERM, SIGINT, SIGHUP): the handler only notes the signal, and the
// application loop takes it as it takes a closed window. Each handler is a one-shot: a second request
// while the player winds down ends it the system's way. A request, and any other start of the
// player's winding down (`Arm`), also starts a deadline: a player that has not wound down
// `kStopSeconds` later (a frame or a quit handler that does not return, an output that no one reads)
// is ended from a watchdog thread, with a log line that says why and the status of a stop.
class QuitSignals
{
public:
    static constexpr int kStopSeconds = 5;
    // What a player that stops as asked exits with.
    static constexpr int kStopStatus = 0;

    // Installed before any library (SDL2) would install its own; true when all three are or were
    // ignored from the start (as nohup leaves the hang-up), which stay so.
    static bool Install();
    // The signal noted since the last call, cleared by the call; 0 when none came.
    static int Take();
    // The player starts winding down for another reason than a signal (the game quit, its window
    // closed, its frames ran): the deadline starts unless a request started it already. `why` names
    // the reason in the watchdog's line, and must last.
    static void Arm(const char* why);
    // The player has wound down (its game quit, its engine shut down): the deadline no longer runs.
    static void Disarm();
    // "SIGTERM", "SIGINT", "SIGHUP"; "a signal" for any other.
    static const char* GetName(int signal);
};
}
