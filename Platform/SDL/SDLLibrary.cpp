/*
 * Opens SDL2 at run time and fills a table of function pointers under SDL's own names. The first
 * `Load` runs `LoadLibrary`, which opens the library and lets `Resolve` look up the calls; the
 * outcome, table or error text, stays in one static object that later calls share.
 */
#include "Platform/SDL/SDLLibrary.h"

#include "EngineCore/LowLevel/Foundation/Log.h"

#include <cstdio>
#include <dlfcn.h>

namespace Quorin::Platform
{
namespace
{
// The runtime library of the Debian package, as the linker would have named it.
constexpr const char* kLibraryName = "libSDL2-2.0.so.0";

struct Loaded
{
    SDLLibrary oTable = {};
    bool bLoaded = false;
    char aError[256] = {};
};

Loaded LoadLibrary()
{
    Loaded loaded;
    void* library = dlopen(kLibraryName, RTLD_NOW | RTLD_LOCAL);
    if (!library)
    {
        // Copied at once: the loader owns `dlerror`'s text and may overwrite it.
        std::snprintf(loaded.aError, sizeof loaded.aError, "%s", dlerror());
        return loaded;
    }
    const char* missing = loaded.oTable.Resolve(&dlsym, library);
    if (missing)
    {
        std::snprintf(loaded.aError, sizeof loaded.aError, "%s has no %s", kLibraryName, missing);
        dlclose(library);
        return loaded;
    }
    // Kept open for the process: SDL's own threads and exit handlers live in it.
    loaded.bLoaded = true;
    return loaded;
}
}

const char* SDLLibrary::Resolve(Resolver resolve, void* library)
{
    const char* missing = nullptr;
// `::name` means SDL's global declaration; a plain `name` here is the table's member.
#define QUORIN_SDL_RESOLVE(name) name = reinterpret_cast<decltype(&::name)>(resolve(library, #name));
#define QUORIN_SDL_REQUIRE(name) \
    QUORIN_SDL_RESOLVE(name)     \
    if (!name && !missing)       \
        missing = #name;
    // The lookup goes on after a miss, but `missing` keeps the first name. Rumble calls do not
    // touch it.
    QUORIN_SDL_FUNCTIONS(QUORIN_SDL_REQUIRE)
    QUORIN_SDL_RUMBLE_FUNCTIONS(QUORIN_SDL_RESOLVE)
#undef QUORIN_SDL_REQUIRE
#undef QUORIN_SDL_RESOLVE
    if (!missing && !HasRumble())
        EngineCore::Log::Warning(EngineCore::LogCategory::kNone, "SDL host: game controllers do not rumble (SDL2 has it from 2.0.18 on)");
    return missing;
}

const SDLLibrary* SDLLibrary::Load(const char*& error)
{
    // A failure is kept as well: later calls do not try again. On success `error` points to an
    // empty text, not null.
    static const Loaded loaded = LoadLibrary();
    error = loaded.aError;
    return loaded.bLoaded ? &loaded.oTable : nullptr;
}
}
