#pragma once

#include "EngineCore/LowLevel/Core/Types.h"

namespace Quorin::EngineCore
{
class GFXDevice;

// The OpenGL ES 2.0 back end: programs instead of the fixed-function pipeline.
class GFXDeviceGLES2
{
public:
    // Fills the device's capability block from the driver and marks the device initialised.
    static void QueryCapabilities(GFXDevice& device);
    // As the 1.x shutdown, with its lines in no category.
    static void Shutdown(GFXDevice& device);
};
}
