#pragma once

#include "EngineCore/LowLevel/Core/String.h"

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
    DynamicLibrary(const DynamicLibrary& other) : pHandle(other.pHandle), bKeepLoaded(other.bKeepLoaded) {}
    DynamicLibrary& operator=(const DynamicLibrary& other);

    // Closes a library opened before. An empty path opens the program itself. A failure is logged
    // with the loader's text.
    bool Open(const String& path, bool keepLoaded);
    // Null when closed or missing (with the loader's text in the log).
    void* GetSymbol(const String& name) const;
    // Closes whether kept loaded or not.
    void Close();

    bool IsOpen() const { return pHandle != nullptr; }
    bool IsKeptLoaded() const { return bKeepLoaded; }

private:
    void* pHandle = nullptr;
    bool bKeepLoaded = false;
};
}
