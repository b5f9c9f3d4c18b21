#pragma once

#include "EngineCore/LowLevel/Graphics/GFXTextureObjectSettings.h"

namespace Quorin::EngineCore
{
struct GFXDeviceCaps;
struct GFXTextureObject;

// How textures reach the GL objects of a device. The device sits above the graphics resources, so
// it hands them these functions instead of being called by name (as `GFXBufferObjectHost` does for
// buffers). The kernel installs its device's table with `GFXTexture::SetDeviceHost`.
struct GFXTextureHost
{
    void* pDevice;
    bool (*pfnIsInitialized)(const void* device);
    const GFXDeviceCaps& (*pfnGetCaps)(const void* device);
    bool (*pfnCreateTextureObject)(void* device, uint32& slot, const GFXTextureObjectSettings& settings);
    bool (*pfnUpdateTextureObject)(void* device, uint32 name, const GFXTextureUpdateSettings& settings);
    void (*pfnDestroyTextureObject)(void* device, uint32& slot);
    // Takes back the storage of a streamed texture for a later one of its shape, zeroing its name;
    // a device without it has the storage destroyed instead.
    void (*pfnReleaseTextureStorage)(void* device, GFXTextureObject& storage);
    bool (*pfnCreateRenderBuffer)(void* device, uint32& slot, uint8 format, uint32 width, uint32 height, uint32 samples);
    void (*pfnDestroyRenderBuffer)(void* device, uint32& slot);
    // Render-texture framebuffers over texture objects (render maps draw into them).
    bool (*pfnCreateRenderTextureFramebuffer)(void* device, const GFXTextureObject* color, const GFXTextureObject* depth, uint32& handle);
    void (*pfnDestroyRenderTextureFramebuffer)(void* device, uint32& handle);
    // The formats creation converts plain colour pixels to.
    uint8 iPreferred16BitFormat;
    uint8 iPreferred24BitFormat;
    uint8 iPreferred32BitFormat;
};
}
