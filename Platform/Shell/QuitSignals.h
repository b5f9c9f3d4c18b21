#pragma once

namespace Quorin::Platform
{
// The system's requests to quit (SIGTERM, SIGINT, SIGHUP): the handler only notes the signal, and the
// application loop takes it as it takes a closed window. Each handler is a one-shot: a second request
// while the player winds down ends it the system's way.
class QuitSignals
{
public:
    // Installed before any library (SDL2) would install its own; true when all three are or were
    // ignored from the start (as nohup leaves the hang-up), which stay so.
    static bool Install();
    // The signal noted since the last call, cleared by the call; 0 when none came.
    static int Take();
    // "SIGTERM", "SIGINT", "SIGHUP"; "a signal" for any other.
    static const char* GetName(int signal);
};
}
