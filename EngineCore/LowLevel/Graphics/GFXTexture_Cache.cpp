/*
 * Stores a texture's file in the cache and reloads the texture if it is already in memory. A store
 * that fails leaves the loaded texture untouched.
 */
#include "EngineCore/LowLevel/Core/ResourceFactory.h"
#include "EngineCore/LowLevel/Foundation/CoreServices.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"

namespace Quorin::EngineCore
{
namespace
{
constexpr uint32 kExtensionLength = 4;

bool HasExtension(const String& name)
{
    const uint32 count = name.GetCharCount();
    return count >= kExtensionLength && name[count - kExtensionLength] == '.';
}
}

bool GFXTexture::StoreInCache(const String& name, const Buffer& file)
{
    String stored(name), texture(name);
    // "rock.jpg" is stored under that name and "rock" as "rock.tga"; both look up the texture
    // "rock".
    if (HasExtension(name))
        texture.RemoveData(texture.GetCharCount() - kExtensionLength, kExtensionLength);
    else
        stored += ".tga";
    if (!CoreServices::CacheStoreBuffer(stored, file))
        return false;
    ResourceFactory* factory = CoreServices::GetResourceFactory();
    const String& root = CoreServices::GetDefaultDataRootPath();
    if (!factory || !factory->IsResourceLoaded(kResourceType, texture, root))
        return true;
    if (Resource* resource = factory->GetResource(kResourceType, texture, root, true))
    {
        // The reload's outcome is not reported, since true means the file was stored. Release
        // gives back the reference GetResource handed out.
        resource->Reload();
        resource->Release();
    }
    return true;
}
}
