#pragma once

#include "EngineCore/LowLevel/Core/ResourceFactory.h"
#include "EngineCore/LowLevel/Foundation/CoreServices.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXMaterial.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"
#include "EngineCore/LowLevel/Graphics/GFXTextureHost.h"

namespace Quorin::EngineCore::Testing
{
// What the kernel gives a running device, for its own textures and materials: a factory that makes
// both kinds, and the device as the host textures are made on. Made before the device's `Init` and
// let go after its `Shutdown`.
class DeviceTextureServices
{
public:
    explicit DeviceTextureServices(GFXDevice& device) : oHost(device.GetTextureHost())
    {
        oFactory.SetCreateFunction(GFXTexture::kResourceType, &GFXTexture::Allocate);
        oFactory.SetCreateFunction(GFXMaterial::kResourceType, &GFXMaterial::Create);
        GFXTexture::SetDeviceHost(&oHost);
        CoreServices::SetResourceFactory(&oFactory);
    }
    ~DeviceTextureServices()
    {
        CoreServices::SetResourceFactory(nullptr);
        GFXTexture::SetDeviceHost(nullptr);
    }
    DeviceTextureServices(const DeviceTextureServices&) = delete;
    DeviceTextureServices& operator=(const DeviceTextureServices&) = delete;

    ResourceFactory& Factory() { return oFactory; }

private:
    GFXTextureHost oHost;
    ResourceFactory oFactory;
};
}
