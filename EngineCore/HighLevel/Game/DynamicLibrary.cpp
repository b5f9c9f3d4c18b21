/*
 * Opens native libraries through the system loader, either from a path or from bytes in memory,
 * looks up their symbols and closes them. Bytes are first written to an anonymous file, which is
 * sealed and then loaded by its descriptor path. Close drops the handle before it decides whether
 * that file can be closed too.
 */
#include "EngineCore/HighLevel/Game/DynamicLibrary.h"

#include "EngineCore/LowLevel/Foundation/Log.h"

#include <cerrno>
#include <cstdio>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

namespace Quorin::EngineCore
{
namespace
{
void LogLoaderError()
{
    const char* text = dlerror();
    Log::Warning(LogCategory::kNone, text ? text : "Unknown dynamic library error");
}

void ImagePath(int image, char (&path)[48]) { std::snprintf(path, sizeof path, "/proc/self/fd/%d", image); }

// The loader finds libraries by the name they were opened with. A library that stays mapped after
// its close (one the loader marks as never unloaded) keeps its in-memory file open, so that its name
// is never given to the next library.
bool IsImageStillLoaded(int image)
{
    char path[48];
    ImagePath(image, path);
    // RTLD_NOLOAD yields a handle only for a library already mapped. That handle counts as one
    // more reference, so it is closed again.
    void* handle = dlopen(path, RTLD_LAZY | RTLD_NOLOAD);
    if (handle)
        dlclose(handle);
    return handle != nullptr;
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
    iImage = other.iImage;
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

bool DynamicLibrary::OpenImage(const uint8* data, uint64 size, bool keepLoaded)
{
    Close();
    bKeepLoaded = keepLoaded;
    // Seals can be added later only because the file is created with MFD_ALLOW_SEALING.
    iImage = memfd_create("quorin-native-plugin", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    bool written = iImage >= 0;
    for (uint64 done = 0; written && done < size;)
    {
        const ssize_t count = ::write(iImage, data + done, size_t(size - done));
        // A write may take part of the bytes or be interrupted by a signal; both go round again,
        // while 0 or another error ends the loop.
        written = count > 0 || (count < 0 && errno == EINTR);
        done += count > 0 ? uint64(count) : 0;
    }
    constexpr int kSeals = F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL;
    // The seals come after the last write, since they forbid further writing, resizing and changes
    // to the seals themselves.
    if (!written || fcntl(iImage, F_ADD_SEALS, kSeals) != 0)
    {
        Log::Warning(LogCategory::kNone, "Could not make a sealed copy of a native library");
        Close();
        return false;
    }
    char path[48];
    ImagePath(iImage, path);
    pHandle = dlopen(path, RTLD_LAZY);
    if (!pHandle)
    {
        LogLoaderError();
        Close();
    }
    return pHandle != nullptr;
}

void* DynamicLibrary::GetSymbol(const String& name) const
{
    if (!pHandle)
        return nullptr;
    // Clears an older error, so that the text logged below belongs to this lookup.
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
    // Tested after dlclose, since the handle of this object would itself keep the library loaded.
    if (iImage >= 0 && !IsImageStillLoaded(iImage))
        ::close(iImage);
    iImage = -1;
}
}
