#include "EngineCore/HighLevel/Game/DynamicLibrary.h"

#include "EngineCore/LowLevel/Core/Log.h"

#include <dlfcn.h>

namespace Quorin::EngineCore
{
namespace
{
void LogLoaderError()
{
    const char* text = dlerror();
    Log::Warning(0, text ? text : "Unknown dynamic library error");
}
}

DynamicLibrary::~DynamicLibrary()
{
    if (!bKeepLoaded)
        Close();
}

DynamicLibrary& DynamicLibrary::operator=(const DynamicLibrary& other)
{
    pHandle = other.pHandle;
    bKeepLoaded = other.bKeepLoaded;
    return *this;
}

bool DynamicLibrary::Open(const String& path, bool keepLoaded)
{
    Close();
    pHandle = dlopen(path.IsEmpty() ? nullptr : path.GetBuffer(), RTLD_LAZY);
    if (!pHandle)
        LogLoaderError();
    bKeepLoaded = keepLoaded;
    return pHandle != nullptr;
}

void* DynamicLibrary::GetSymbol(const String& name) const
{
    if (!pHandle)
        return nullptr;
    dlerror();
    void* symbol = dlsym(pHandle, name.GetBuffer());
    if (!symbol)
        LogLoaderError();
    return symbol;
}

void DynamicLibrary::Close()
{
    if (pHandle)
        dlclose(pHandle);
    pHandle = nullptr;
}
}
