#pragma once

#include "EngineCore/LowLevel/Core/String.h"

namespace Quorin::EngineCore
{
class FileManager;

// What the core's file layer needs of the kernel. The core never includes upward: the kernel fills
// these slots in `Kernel::Init` and clears them in `Kernel::Shutdown`; until then they read empty.
class CoreServices
{
public:
    static FileManager* GetFileManager() { return pFileManager; }
    static void SetFileManager(FileManager* manager) { pFileManager = manager; }

    // The kernel's root folder ("" when none).
    static const String& GetRootPath() { return pRootPath ? *pRootPath : kEmpty; }
    static void SetRootPath(const String* rootPath) { pRootPath = rootPath; }

    // When not empty, looked under before the root folder.
    static const String& GetOverrideRootPath() { return pOverrideRootPath ? *pOverrideRootPath : kEmpty; }
    static void SetOverrideRootPath(const String* overrideRootPath) { pOverrideRootPath = overrideRootPath; }

    // 1 for the client runtime, 0 for the editor.
    static uint32 GetEngineMode() { return iEngineMode; }
    static void SetEngineMode(uint32 mode) { iEngineMode = mode; }

    // Told when a pack entry fails its checks.
    using DataCorruptionCallback = void (*)();
    static void SetDataCorruptionCallback(DataCorruptionCallback callback) { pfnDataCorruption = callback; }
    static void OnDataCorruption()
    {
        if (pfnDataCorruption)
            pfnDataCorruption();
    }

private:
    static inline FileManager* pFileManager = nullptr;
    static inline const String* pRootPath = nullptr;
    static inline const String* pOverrideRootPath = nullptr;
    static inline uint32 iEngineMode = 1;
    static inline DataCorruptionCallback pfnDataCorruption = nullptr;
    static inline const String kEmpty;
};
}
