#pragma once

#include "EngineCore/LowLevel/Foundation/String.h"

namespace Quorin::EngineCore
{
// A native plug-in's library. Closed when destroyed unless it is kept loaded.
class DynamicLibrary
{
public:
    DynamicLibrary() = default;
    ~DynamicLibrary();
    // Copies share the handle. Only libraries kept loaded are copied (a persistent plug-in's record
    // goes from its game to the game factory), and the factory closes them with `Close`.
    DynamicLibrary(const DynamicLibrary& other) : pHandle(other.pHandle), iImage(other.iImage), bKeepLoaded(other.bKeepLoaded) {}
    DynamicLibrary& operator=(const DynamicLibrary& other);

    // Closes a library opened before. An empty path opens the program itself. A failure is logged
    // with the loader's text.
    bool Open(const String& path, bool keepLoaded);
    // Loads exactly these bytes (checked by the caller): they go into a sealed in-memory file that
    // the loader maps, so nothing on disk can change what runs after the check. The file stays open
    // while the library is, so that its name is never reused for another library.
    bool OpenImage(const uint8* data, uint64 size, bool keepLoaded);
    // Null when closed or missing (with the loader's text in the log).
    [[nodiscard]] void* GetSymbol(const String& name) const;
    // Closes whether kept loaded or not.
    void Close();

    [[nodiscard]] bool IsOpen() const { return pHandle != nullptr; }
    [[nodiscard]] bool IsKeptLoaded() const { return bKeepLoaded; }

private:
    void* pHandle = nullptr;
    // The in-memory file of a library opened from its bytes, or -1.
    int iImage = -1;
    bool bKeepLoaded = false;
};
}
