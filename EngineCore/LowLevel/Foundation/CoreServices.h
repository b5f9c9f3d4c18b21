#pragma once

#include "EngineCore/LowLevel/Foundation/String.h"
#include "EngineCore/LowLevel/Foundation/Timer.h"

namespace Quorin::EngineCore
{
class Buffer;
class FileManager;
class PakFile;
class ResourceFactory;

// What the core's file and resource layers need of the kernel, and the engine-wide frame number. The
// core never includes upward: the kernel fills these slots in `Kernel::Init` and clears them in
// `Kernel::Shutdown`; until then they read empty.
class CoreServices
{
public:
    [[nodiscard]] static FileManager* GetFileManager() { return pFileManager; }
    static void SetFileManager(FileManager* manager) { pFileManager = manager; }

    // The kernel's root folder ("" when none).
    [[nodiscard]] static const String& GetRootPath() { return pRootPath ? *pRootPath : kEmpty; }
    static void SetRootPath(const String* rootPath) { pRootPath = rootPath; }

    // When not empty, resource files are looked for under it before the root folder.
    [[nodiscard]] static const String& GetOverrideRootPath() { return pOverrideRootPath ? *pOverrideRootPath : kEmpty; }
    static void SetOverrideRootPath(const String* path) { pOverrideRootPath = path; }

    // The data root of the started game.
    [[nodiscard]] static const String& GetDefaultDataRootPath() { return pDefaultDataRootPath ? *pDefaultDataRootPath : kEmpty; }
    static void SetDefaultDataRootPath(const String* path) { pDefaultDataRootPath = path; }

    // 1 for the client runtime, 0 for the editor.
    [[nodiscard]] static uint32 GetEngineMode() { return iEngineMode; }
    static void SetEngineMode(uint32 mode) { iEngineMode = mode; }

    // The save format new resources start with: 3 "RwX", 2 "RwI", 1 "RwP".
    [[nodiscard]] static uint32 GetDefaultSaveFormat() { return iDefaultSaveFormat; }
    static void SetDefaultSaveFormat(uint32 format) { iDefaultSaveFormat = format; }

    // Loads are refused once the engine is about to shut down.
    [[nodiscard]] static bool IsShutdownRequested() { return pShutdownRequested && *pShutdownRequested; }
    static void SetShutdownRequestedFlag(const bool* flag) { pShutdownRequested = flag; }

    // Resources die wherever their last holder lets go; they leave this factory's tables then.
    [[nodiscard]] static ResourceFactory* GetResourceFactory() { return pResourceFactory; }
    static void SetResourceFactory(ResourceFactory* factory) { pResourceFactory = factory; }

    // The kernel's stack of the folders of the resources being loaded.
    using PushResourcePathPrefixCallback = void (*)(const String& prefix);
    using PopResourcePathPrefixCallback = void (*)();
    static void SetResourcePathPrefixCallbacks(PushResourcePathPrefixCallback push, PopResourcePathPrefixCallback pop)
    {
        pfnPushResourcePathPrefix = push;
        pfnPopResourcePathPrefix = pop;
    }
    static void PushResourcePathPrefix(const String& prefix)
    {
        if (pfnPushResourcePathPrefix)
            pfnPushResourcePathPrefix(prefix);
    }
    static void PopResourcePathPrefix()
    {
        if (pfnPopResourcePathPrefix)
            pfnPopResourcePathPrefix();
    }

    // The folder prefix of the resource being loaded, which the names it holds are read under.
    using GetResourcePathPrefixCallback = const String& (*)();
    static void SetResourcePathPrefixGetter(GetResourcePathPrefixCallback getter) { pfnGetResourcePathPrefix = getter; }
    [[nodiscard]] static const String& GetResourcePathPrefix() { return pfnGetResourcePathPrefix ? pfnGetResourcePathPrefix() : kEmpty; }

    // The kernel's frame timer: its seconds move once a frame, so every reader within a frame agrees.
    static void SetFrameTimer(const Timer* timer) { pFrameTimer = timer; }
    [[nodiscard]] static float GetFrameTime() { return pFrameTimer ? pFrameTimer->GetElapsed() : 0.0f; }

    // The number of the frame the games are in, which work spread over frames (particles) reads.
    [[nodiscard]] static uint32 GetFrameNumber() { return iFrameNumber; }
    static void SetFrameNumber(uint32 frame) { iFrameNumber = frame; }

    // Told when a pack entry fails its checks.
    using DataCorruptionCallback = void (*)();
    static void SetDataCorruptionCallback(DataCorruptionCallback callback) { pfnDataCorruption = callback; }
    static void OnDataCorruption()
    {
        if (pfnDataCorruption)
            pfnDataCorruption();
    }

    // Checks the native plug-ins a pack carries when it opens and writes out those that pass, then
    // points `pluginFolder` at where they were written. Native code is trusted above this layer, so the
    // kernel installs the step; false when none is installed.
    using ExtractNativePluginsCallback = void (*)(PakFile& pack, bool engineCheck, const String& game, String& pluginFolder);
    static void SetExtractNativePluginsCallback(ExtractNativePluginsCallback callback) { pfnExtractNativePlugins = callback; }
    static bool ExtractNativePlugins(PakFile& pack, bool engineCheck, const String& game, String& pluginFolder)
    {
        if (!pfnExtractNativePlugins)
            return false;
        pfnExtractNativePlugins(pack, engineCheck, game, pluginFolder);
        return true;
    }

    // Stores a file the engine made (an image written for a texture) under a name of the game's cache;
    // false when there is no cache or it refused.
    using CacheStoreBufferCallback = bool (*)(const String& name, const Buffer& buffer);
    static void SetCacheStoreBufferCallback(CacheStoreBufferCallback callback) { pfnCacheStoreBuffer = callback; }
    static bool CacheStoreBuffer(const String& name, const Buffer& buffer) { return pfnCacheStoreBuffer && pfnCacheStoreBuffer(name, buffer); }

    // Told when a resource ends, so that what refers to it from above (script handles) lets go.
    using ResourceEndedCallback = void (*)(const void* resource);
    static void SetResourceEndedCallback(ResourceEndedCallback callback) { pfnResourceEnded = callback; }
    static void OnResourceEnded(const void* resource)
    {
        if (pfnResourceEnded)
            pfnResourceEnded(resource);
    }

private:
    static inline FileManager* pFileManager = nullptr;
    static inline const String* pRootPath = nullptr;
    static inline const String* pOverrideRootPath = nullptr;
    static inline const String* pDefaultDataRootPath = nullptr;
    static inline uint32 iEngineMode = 1;
    static inline uint32 iDefaultSaveFormat = 3;
    static inline const bool* pShutdownRequested = nullptr;
    static inline ResourceFactory* pResourceFactory = nullptr;
    static inline PushResourcePathPrefixCallback pfnPushResourcePathPrefix = nullptr;
    static inline PopResourcePathPrefixCallback pfnPopResourcePathPrefix = nullptr;
    static inline GetResourcePathPrefixCallback pfnGetResourcePathPrefix = nullptr;
    static inline const Timer* pFrameTimer = nullptr;
    static inline uint32 iFrameNumber = 0;
    static inline DataCorruptionCallback pfnDataCorruption = nullptr;
    static inline ExtractNativePluginsCallback pfnExtractNativePlugins = nullptr;
    static inline CacheStoreBufferCallback pfnCacheStoreBuffer = nullptr;
    static inline const String kEmpty;
    static inline ResourceEndedCallback pfnResourceEnded = nullptr;
};
}
