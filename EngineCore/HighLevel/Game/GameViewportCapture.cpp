#include "EngineCore/HighLevel/Game/GameViewportCapture.h"

#include "EngineCore/HighLevel/Game/Game.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Core/Resource.h"
#include "EngineCore/LowLevel/Core/ResourceFactory.h"
#include "EngineCore/LowLevel/Foundation/Buffer.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXPixelBlock.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderTarget.h"
#include "EngineCore/LowLevel/Graphics/GFXViewportCapture.h"

namespace Quorin::EngineCore
{
namespace
{
constexpr uint32 kResourceTypeTexture = 1;
constexpr uint32 kExtensionLength = 4;

bool HasExtension(const String& name)
{
    const uint32 count = name.GetCharCount();
    return count >= kExtensionLength && name[count - kExtensionLength] == '.';
}

// A texture loaded under the capture's name (without its extension) shows the new file.
void ReloadTexture(Kernel& kernel, const String& name)
{
    String texture(name);
    if (HasExtension(texture))
        texture.RemoveData(texture.GetCharCount() - kExtensionLength, kExtensionLength);
    ResourceFactory* factory = kernel.GetResourceFactory();
    if (!factory || !factory->IsResourceLoaded(kResourceTypeTexture, texture, kernel.GetDataRootPath()))
        return;
    if (Resource* resource = factory->GetResource(kResourceTypeTexture, texture, kernel.GetDataRootPath(), true))
    {
        resource->Reload();
        resource->Release();
    }
}
}

bool GameViewportCapture::Save(Game& game, const String& name, bool toCache, uint32 width, uint32 height)
{
    GamePlayer* user = game.GetPlayer(game.GetMainUserID());
    const HostCallback<Game::SaveViewportCallback>& callback = game.GetSaveViewportCallback();
    Kernel* kernel = Kernel::GetInstance();
    GFXRenderTarget* target = kernel->GetMainRenderTarget();
    if (!user || !callback.pfnFunction || !target)
        return false;

    Buffer storage;
    GFXPixelBlock block;
    char format[kExtensionLength];
    if (!target->CopyToPixelBuffer(storage, block) || !GFXViewportCapture::GetFileFormat(name.GetBuffer(), toCache, format))
        return false;
    // Both back ends here are OpenGL ES, whose read-back keeps the opacity.
    const GFXDevice* device = kernel->GetGFXDevice();
    Buffer file;
    if (!GFXViewportCapture::Capture(block, GFXViewportCapture::kPixelFormatRGBA, width, height, device ? device->GetScreenRotation() : 0, format,
                                     file))
        return false;
    if (!toCache)
        return callback.pfnFunction(user, name, file, callback.pUserData);

    String stored(name);
    if (!HasExtension(stored))
        stored += ".tga";
    if (!kernel->GetHost().CacheStoreBuffer(stored, file))
        return false;
    ReloadTexture(*kernel, name);
    return true;
}
}
