#include "EngineCore/LowLevel/Graphics/GFXParticleSystem.h"

#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Core/ResourceSupport.h"
#include "EngineCore/LowLevel/Foundation/RefCounter.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"

namespace Quorin::EngineCore
{
bool GFXParticleSystem::Create(Resource*& resource)
{
    return ResourceSupport::Create<GFXParticleSystem>(resource, "Not enough memory to allocate particle system");
}

void GFXParticleSystem::Release()
{
    if (DropReference())
        delete this;
}

void GFXParticleSystem::SetTexture(GFXTexture* texture) { HoldReference(pTexture, texture); }

bool GFXParticleSystem::CollectReferencedResources(uint32 kind, Array<ResourceRef>& refs, bool onlyFlagged) const
{
    return pTexture && ResourceSupport::AppendResource(*pTexture, GFXTexture::kResourceType, kind, refs, onlyFlagged);
}

bool GFXParticleSystem::Load()
{
    SetModifying(true);
    File file;
    uint8 version = 0;
    if (!ResourceSupport::OpenForLoad(*this, file, version, kVersion))
    {
        SetModifying(false);
        return false;
    }
    // Read into a copy first, so that a file cut short leaves the system as it was.
    GFXParticleSystemSettings read = *this;
    String texture;
    read.Read(file, version, texture);
    const bool whole = !file.HasReadPastEnd();
    file.Close();
    if (whole)
    {
        if (version < 3)
            read.ApplyOldShapeDefaults();
        read.UpgradeFlags(version);
        static_cast<GFXParticleSystemSettings&>(*this) = read;
        if (Resource* loaded = ResourceSupport::GetNamedResource(GetFactory(), GFXTexture::kResourceType, texture))
        {
            SetTexture(static_cast<GFXTexture*>(loaded));
            loaded->Release();
        }
    }
    SetModifying(false);
    return whole;
}

bool GFXParticleSystem::Reload()
{
    SetModifying(true);
    SetTexture(nullptr);
    SetModifying(false);
    return ResourceSupport::Reload(*this);
}

bool GFXParticleSystem::Save(const String& path)
{
    return ResourceSupport::Save(*this, kVersion, path,
                                 [this](File& file)
                                 {
                                     Write(file, kVersion, pTexture ? pTexture->GetName() : String());
                                 });
}
}
