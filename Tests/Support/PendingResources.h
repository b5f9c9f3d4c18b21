#pragma once

#include "EngineCore/LowLevel/Core/ResourceFactory.h"
#include "EngineCore/LowLevel/Graphics/GFXTextureUpload.h"

#include <chrono>
#include <thread>

namespace Quorin::EngineCore::Testing
{
// Runs the factory's pending step, a frame each, until background loads have all finished, giving
// the loading threads the processor in between. The bound only keeps a broken load from hanging the
// run: false when loads were still pending after it.
inline bool FinishPendingResources(ResourceFactory& factory)
{
    const auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    for (GFXTextureUpload::BeginFrame(); factory.UpdatePendingResources(); GFXTextureUpload::BeginFrame())
    {
        if (std::chrono::steady_clock::now() > bound)
            return false;
        std::this_thread::yield();
    }
    return true;
}
}
