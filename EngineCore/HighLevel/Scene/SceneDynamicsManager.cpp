#include "EngineCore/HighLevel/Scene/SceneDynamicsManager.h"

#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Core/Memory.h"

#include <ode/ode.h>

#include <cstdarg>
#include <cstdio>

namespace Quorin::EngineCore
{
namespace
{
// The library hands back the size with every block, as the engine allocator wants it.
// A size past what the allocator describes is refused, not cut to 32 bits.
void* AllocatePhysics(dsizeint size) { return size <= Memory::kMaxBlockSize ? QUORIN_ALLOCATE(uint32(size), kMemoryTagDynamics) : nullptr; }

void* ReallocatePhysics(void* block, dsizeint oldSize, dsizeint newSize)
{
    if (newSize > Memory::kMaxBlockSize)
        return nullptr;
    return Memory::Reallocate(block, uint32(oldSize), uint32(newSize), kMemoryTagDynamics, __FILE__, __LINE__);
}

void FreePhysics(void* block, dsizeint size)
{
    if (block)
        Memory::Free(block, uint32(size), kMemoryTagDynamics);
}

template <void (*Write)(uint32, const char*)>
void ReportPhysics(int, const char* format, va_list arguments)
{
    char text[Log::kFormatBufferSize];
    std::vsnprintf(text, sizeof text, format, arguments);
    Write(0, text);
}

bool gLibraryStarted = false;
}

bool SceneDynamicsManager::InitPhysicsLibrary()
{
    // The handlers stay for the life of the process: blocks the library keeps across a restart
    // must go back the way they came.
    static const bool handlersInstalled = [] {
        dSetAllocHandler(&AllocatePhysics);
        dSetReallocHandler(&ReallocatePhysics);
        dSetFreeHandler(&FreePhysics);
        dSetErrorHandler(&ReportPhysics<Log::Error>);
        dSetDebugHandler(&ReportPhysics<Log::Error>);
        dSetMessageHandler(&ReportPhysics<Log::Warning>);
        return true;
    }();
    (void)handlersInstalled;

    if (gLibraryStarted)
        return true;
    if (!dInitODE2(0))
    {
        Log::Error(0, "Could not initialize the physics library");
        return false;
    }
    gLibraryStarted = true;
    if (!dAllocateODEDataForThread(dAllocateMaskAll))
    {
        Log::Error(0, "Could not allocate the physics library's data for the main thread");
        return false;
    }
    return true;
}

// Closing a library that never started is not allowed.
void SceneDynamicsManager::ShutdownPhysicsLibrary()
{
    if (!gLibraryStarted)
        return;
    dCloseODE();
    gLibraryStarted = false;
}
}
