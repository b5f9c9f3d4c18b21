/*
 * Manages a polygon trail's lifetime, its hold on a texture, and its loading and saving. The
 * texture is stored in the file by name and found again through the resource factory on loading.
 * Save and Load must keep the same field order and types.
 */
#include "EngineCore/LowLevel/Graphics/GFXPolygonTrail.h"
#include "EngineCore/LowLevel/Foundation/RefCounter.h"

#include "EngineCore/LowLevel/Core/ResourceFactory.h"
#include "EngineCore/LowLevel/Core/ResourceSupport.h"
#include "EngineCore/LowLevel/Foundation/CoreServices.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"

namespace Quorin::EngineCore
{
bool GFXPolygonTrail::Create(Resource*& resource)
{
    return ResourceSupport::Create<GFXPolygonTrail>(resource, "Not enough memory to allocate polygon trail");
}

// The destructor lets go of the texture, so the last release of a trail also drops its hold on
// that.
void GFXPolygonTrail::Release()
{
    if (DropReference())
        delete this;
}

void GFXPolygonTrail::SetTexture(GFXTexture* texture) { HoldReference(pTexture, texture); }

// The texture is the one resource a trail refers to; without it the result is false.
bool GFXPolygonTrail::CollectReferencedResources(uint32 kind, Array<ResourceRef>& refs, bool onlyFlagged) const
{
    return pTexture && ResourceSupport::AppendResource(*pTexture, GFXTexture::kResourceType, kind, refs, onlyFlagged);
}

bool GFXPolygonTrail::Load()
{
    File file;
    uint8 version = 0;
    if (!ResourceSupport::OpenForLoad(*this, file, version, kVersion))
        return false;
    uint32 flags = 0, colors[3] = {};
    uint16 count = 0;
    uint8 middle = 0;
    float lifetime = 0.0f, interval = 0.0f, endWidth = 0.0f;
    String texture;
    // Read into locals first, so that the fields change only once the whole record is known to be
    // there.
    file >> flags >> count >> lifetime >> middle >> interval >> colors[0] >> colors[1] >> colors[2] >> endWidth >> texture;
    if (file.HasReadPastEnd())
        return false;
    file.Close();
    iFlags = flags;
    iPointCount = count;
    fLifetime = lifetime;
    iMiddlePosition = middle;
    fEmissionInterval = interval;
    SetColors(colors[0], colors[1], colors[2]);
    fEndWidthFactor = endWidth;
    if (texture.IsEmpty())
        return true;
    Resource* loaded = ResourceSupport::GetNamedResource(GetFactory(), GFXTexture::kResourceType, texture);
    SetTexture(static_cast<GFXTexture*>(loaded));
    // The lookup's own reference is given back only after SetTexture has taken one, so the texture
    // stays alive in between. A texture that cannot be found leaves the trail without one, but the
    // load still succeeds.
    if (loaded)
        loaded->Release();
    else
        Log::Warning(LogCategory::kLoadSave, "Could not load texture");
    return true;
}

bool GFXPolygonTrail::Reload()
{
    // Load leaves the texture alone when the file names none, so the old one has to be dropped
    // beforehand.
    SetTexture(nullptr);
    return ResourceSupport::Reload(*this);
}

bool GFXPolygonTrail::Save(const String& path)
{
    return ResourceSupport::Save(*this, kVersion, path,
                                 [this](File& file)
                                 {
                                     // A trail without a texture writes an empty name, which Load
                                     // takes as none.
                                     file << iFlags << iPointCount << fLifetime << iMiddlePosition << fEmissionInterval << iStartColor << iMiddleColor
                                          << iEndColor << fEndWidthFactor << (pTexture ? pTexture->GetName() : String());
                                 });
}
}
