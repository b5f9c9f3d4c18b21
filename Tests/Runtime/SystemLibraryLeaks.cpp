// Leak checking in the test programs holds the project's code to account, not the system's.
//
// SDL, Mesa and OpenAL open libraries of their own behind the engine's back (udev to find input devices,
// sound back ends) and close them again at quit. Blocks such a library keeps in its globals are
// then referenced by nothing, and their stacks name no module: the leak checker blames them on the test.
// Kept loaded for the whole run, the library's globals still hold those blocks, and whatever it really
// loses is named by its library, so the list below can leave it out. The project's own libraries (the
// test plug-ins) still unload as they do in the player, and their leaks are reported.

#include <dlfcn.h>
#include <link.h>
#include <sanitizer/lsan_interface.h>

#include <cstdint>
#include <cstring>

namespace
{
// Graphics drivers read their settings from the environment once, when loaded, and the tests that give a
// context another version need a fresh load: they unload.
[[nodiscard]] bool IsDriver(const char* sPath)
{
    return std::strstr(sPath, "/dri/") != nullptr || std::strstr(sPath, "/libgallium") != nullptr;
}

// A system library, from where the machine's packages put them (the build tree and temporary folders are
// the project's), that may stay loaded.
[[nodiscard]] bool KeepsLoaded(const char* sPath)
{
    if (IsDriver(sPath))
        return false;
    static const char* const aFolders[] = {"/lib/", "/lib64/", "/usr/lib/", "/usr/lib64/", "/usr/local/lib/"};
    for (const char* sFolder : aFolders)
        if (std::strncmp(sPath, sFolder, std::strlen(sFolder)) == 0)
            return true;
    return false;
}

// A driver that unloads takes its globals with it, and the blocks they held would read as lost. What its
// writable segments point at when it goes is marked as not lost (with all it reaches), as it would be had
// the driver stayed (how many blocks a driver keeps there differs from machine to machine).
// The driver's globals hold no block of the project's once its contexts are gone.
int IgnoreWhatASegmentHolds(struct dl_phdr_info* pInfo, size_t, void* pBase)
{
    if (pInfo->dlpi_addr != *static_cast<ElfW(Addr)*>(pBase))
        return 0;
    for (ElfW(Half) i = 0; i < pInfo->dlpi_phnum; ++i)
    {
        const ElfW(Phdr)& oSegment = pInfo->dlpi_phdr[i];
        if (oSegment.p_type != PT_LOAD || !(oSegment.p_flags & PF_W))
            continue;
        const auto* pWords = reinterpret_cast<const uintptr_t*>(pInfo->dlpi_addr + oSegment.p_vaddr);
        for (size_t j = 0; j < oSegment.p_memsz / sizeof(uintptr_t); ++j)
            if (pWords[j] > 4096)
                __lsan_ignore_object(reinterpret_cast<const void*>(pWords[j]));
    }
    return 1;
}

void IgnoreWhatTheDriverHolds(ElfW(Addr) base) { dl_iterate_phdr(IgnoreWhatASegmentHolds, &base); }
} // namespace

extern "C" int dlclose(void* pHandle)
{
    struct link_map* pMap = nullptr;
    if (dlinfo(pHandle, RTLD_DI_LINKMAP, &pMap) == 0 && pMap != nullptr && pMap->l_name != nullptr)
    {
        if (KeepsLoaded(pMap->l_name))
            return 0;
        if (IsDriver(pMap->l_name))
            IgnoreWhatTheDriverHolds(pMap->l_addr);
    }
    using CloseFunction = int (*)(void*);
    static const CloseFunction pNextClose = reinterpret_cast<CloseFunction>(dlsym(RTLD_NEXT, "dlclose"));
    return pNextClose(pHandle);
}

// Libraries the engine never calls itself, only its dependencies load: a leak whose stack passes through
// one of them is theirs. The libraries the engine calls directly (SDL, EGL, OpenAL, FreeType, fontconfig,
// Lua, ODE) are not on the list: what is lost through the engine's own calls into them is reported.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libudev.so\n"
           "leak:libdbus-1.so\n"
           "leak:libEGL_mesa.so\n"
           "leak:libLLVM\n"
           "leak:libglapi.so\n"
           "leak:libX11.so\n"
           "leak:libxcb\n"
           "leak:libwayland\n"
           "leak:libasound.so\n"
           "leak:libpulse\n"
           "leak:libpipewire\n"
           "leak:libjack.so\n"
           "leak:libsndio.so\n";
}
