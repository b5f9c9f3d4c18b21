/*
 * Writes the ocean's settings to a file section and reads them back, creating the ocean again when
 * the section says one existed. Both directions walk one shared field list, so their order cannot
 * drift apart, and the version decides how far that list goes. Loading fills a copy of the current
 * settings, then sets the foam map from its stored name, and creates the ocean last.
 */
#include "EngineCore/HighLevel/Object/ObjectRecord.h"
#include "EngineCore/HighLevel/Scene/SceneOceanManager.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Core/ResourceFactory.h"
#include "EngineCore/LowLevel/Foundation/Log.h"
#include "EngineCore/LowLevel/Foundation/String.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"

namespace Quorin::EngineCore
{
namespace
{
// The section's fields in file order, around the foam map's name; `S` is the settings, const or not.
template <typename S, typename Visit, typename Foam>
void VisitSection(S& s, uint8 version, Visit&& visit, Foam&& foam)
{
    visit(s.vPosition);
    visit(s.iGridSize);
    visit(s.fUnitSize);
    visit(s.fWavesAmplitude);
    visit(s.fWavesTiling);
    visit(s.fWavesFrequency);
    visit(s.vWindDirection);
    visit(s.iSurfaceColor);
    visit(s.iUnderwaterFogColor);
    visit(s.fUnderwaterFogDensity);
    visit(s.fReflectionNoiseScale);
    visit(s.fRefractionNoiseScale);
    visit(s.fSurfaceColorMaxDistance);
    visit(s.fNormalMapTiling);
    visit(s.fFoamMapTiling);
    visit(s.fFresnelPower);
    visit(s.fFresnelBias);
    foam();
    // Fields added by later versions go at the end, each behind its own version test. One inserted
    // higher up, or without a test, would shift whatever follows it when an older section is read.
    if (version >= SceneOceanManager::kVersionReflectorBias)
        visit(s.fReflectorBias);
    if (version >= SceneOceanManager::kVersionDepthAttenuation)
        visit(s.fDepthAttenuationFactor);
    if (version >= SceneOceanManager::kVersionFlags)
        visit(s.iFlags);
}
}

// The import prefix is stripped from a copy of the name. `version` has to be the one Load is given
// later, since both pick the trailing fields by it.
void SceneOceanManager::WriteSection(File& file, uint8 version, const Settings& settings, bool exists, const String& foamMapName)
{
    file << uint8(exists ? 1 : 0);
    String name(foamMapName);
    ObjectRecord::StripImportPrefix(name);
    VisitSection(settings, version, [&](const auto& value) { file << value; }, [&] { file << name; });
}

String SceneOceanManager::GetFoamMapName() const { return pFoamMap ? pFoamMap->GetName() : String(); }

void SceneOceanManager::Load(File& file, uint8 version)
{
    const uint32 end = file.GetCursor() + file.GetCurrentSectionSize();
    // Each field is read only when its bytes are all there.
    bool complete = true;
    // Once a read does not fit, `complete` stays false and the later ones are skipped too, even
    // those small enough: with 3 bytes left, a 4-byte float fails and ends the reading. The cursor
    // test comes first because `end - cursor` is unsigned and would wrap to a huge size past the
    // end.
    const auto fits = [&](uint32 size) {
        complete = complete && file.GetCursor() <= end && end - file.GetCursor() >= size;
        return complete;
    };
    uint8 exists = 0;
    if (fits(1))
        file >> exists;
    String foamName;
    // Fields that a short or older section lacks keep their current values.
    Settings loaded = oSettings;
    VisitSection(
        loaded, version,
        [&](auto& value) {
            if (fits(sizeof(value)))
                file >> value;
        },
        [&] {
            if (fits(sizeof(uint32)))
                file.ReadString(foamName, end - file.GetCursor() - sizeof(uint32));
        });
    oSettings = loaded;
    if (!foamName.IsEmpty())
    {
        Kernel* kernel = Kernel::GetInstance();
        String path(kernel->GetResourcePathPrefix());
        path += foamName;
        ResourceFactory* factory = kernel->GetResourceFactory();
        Resource* texture = factory ? factory->GetResource(GFXTexture::kResourceType, path, String(), false) : nullptr;
        if (texture)
        {
            SetFoamMap(static_cast<GFXTexture*>(texture));
            texture->Release();
        }
        else
            Log::Warning(LogCategory::kLoadSave, "Could not load ocean foam texture");
    }
    // An empty section leaves `exists` at 0, so nothing is created.
    if (exists == 1)
        Create(oSettings.iGridSize, oSettings.fUnitSize, oSettings.fWavesTiling);
}
}
