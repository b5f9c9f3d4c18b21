/*
 * Hands loading, reloading and saving to the shared ResourceSupport helpers, passing this class's
 * version to load and save.
 */
#include "EngineCore/LowLevel/Graphics/GFXTextureCube.h"

#include "EngineCore/LowLevel/Core/ResourceSupport.h"

namespace Quorin::EngineCore
{
bool GFXTextureCube::Allocate(Resource*& resource)
{
    return ResourceSupport::Create<GFXTextureCube>(resource, "Not enough memory to allocate texture cube.");
}

void GFXTextureCube::Release()
{
    // The object deletes itself once DropReference reports true, so a caller must not use the
    // pointer after releasing it.
    if (DropReference())
        delete this;
}

bool GFXTextureCube::Load()
{
    File file;
    uint8 version = 0;
    return ResourceSupport::OpenForLoad(*this, file, version, kVersion);
}

bool GFXTextureCube::Reload() { return ResourceSupport::Reload(*this); }

bool GFXTextureCube::Save(const String& path)
{
    return ResourceSupport::Save(*this, kVersion, path, [](File&) {});
}
}
