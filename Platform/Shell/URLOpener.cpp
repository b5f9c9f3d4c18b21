/*
 * Starts the desktop's opener program on a URL after checking its scheme and percent-encoding it.
 * Open calls Escape first and spawns nothing when that refuses. Program holds one setting shared
 * by the whole process, so SetProgram affects later calls of Open. Open blocks its caller until
 * the opener exits.
 */
#include "Platform/Shell/URLOpener.h"

#include "EngineCore/LowLevel/Foundation/Log.h"

#include <cerrno>
#include <cstring>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace Quorin::Platform
{
namespace
{
using EngineCore::Log;
namespace LogCategory = EngineCore::LogCategory;

constexpr const char* kDefaultProgram = "xdg-open";
constexpr const char* kSchemes[] = {"http://", "https://", "mailto:"};

EngineCore::String& Program()
{
    static EngineCore::String program(kDefaultProgram);
    return program;
}
}

bool URLOpener::Escape(const char* url, EngineCore::String& escaped)
{
    escaped.Empty();
    bool known = false;
    // A null URL matches no scheme, so the return below also keeps the loop from reading through
    // null.
    for (const char* scheme : kSchemes)
        known = known || (url && strncasecmp(url, scheme, std::strlen(scheme)) == 0);
    if (!known)
        return false;
    static constexpr char kHex[] = "0123456789ABCDEF";
    for (const unsigned char* byte = reinterpret_cast<const unsigned char*>(url); *byte; ++byte)
    {
        // '%' passes unchanged, so an existing "%20" is not encoded twice; a raw space, 0x20,
        // becomes "%20".
        if (*byte > 0x20 && *byte < 0x7F)
            escaped += char(*byte);
        else
        {
            const char code[4] = {'%', kHex[*byte >> 4], kHex[*byte & 15], 0};
            escaped += code;
        }
    }
    return true;
}

bool URLOpener::Open(const char* url)
{
    EngineCore::String escaped;
    if (!Escape(url, escaped))
    {
        Log::WarningF(LogCategory::kNone, "OpenURL: refused '%s' (only http, https and mailto URLs are opened)", url ? url : "");
        return false;
    }
    char* const argv[] = {const_cast<char*>(Program().GetBuffer()), const_cast<char*>(escaped.GetBuffer()), nullptr};
    pid_t child = 0;
    if (posix_spawnp(&child, argv[0], nullptr, nullptr, argv, environ) != 0)
    {
        Log::WarningF(LogCategory::kNone, "OpenURL: cannot start '%s'", argv[0]);
        return false;
    }
    int status = 0;
    // A signal can interrupt the wait while the child still runs, so EINTR waits again; another
    // error gives up.
    while (waitpid(child, &status, 0) < 0)
        if (errno != EINTR)
            return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void URLOpener::SetProgram(const char* program) { Program() = program ? program : kDefaultProgram; }
}
