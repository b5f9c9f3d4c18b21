#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceBackend.h"

#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceHost.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GLES/GFXDeviceGLES.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GLES2/GFXDeviceGLES2.h"

namespace Quorin::EngineCore
{
const GFXDeviceBackend* GFXDeviceBackend::ForContextAPI(uint32 api)
{
    switch (api)
    {
    case GFXDeviceHost::kContextAPIGLES2: return &GFXDeviceGLES2::kBackend;
    case GFXDeviceHost::kContextAPIGLES1: return &GFXDeviceGLES::kBackend;
    default: return nullptr;
    }
}
}
