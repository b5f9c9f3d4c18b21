/*
 * Turns a back-end type number into a pointer to that back end's static function table, which is
 * not owned; a type other than the two gives null.
 */
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceBackend.h"

#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GLES/GFXDeviceGLES.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GLES2/GFXDeviceGLES2.h"

namespace Quorin::EngineCore
{
const GFXDeviceBackend* GFXDeviceBackend::ForType(uint32 type)
{
    switch (type)
    {
    case GFXDevice::kBackendGLES2: return &GFXDeviceGLES2::kBackend;
    case GFXDevice::kBackendGLES: return &GFXDeviceGLES::kBackend;
    default: return nullptr;
    }
}
}
