#include "EngineCore/HighLevel/ScriptAPI/AIScriptAPI_Shape_Functions.h"

#include "EngineCore/LowLevel/Graphics/GFXMaterial.h"

namespace Quorin::EngineCore::ShapePackage
{
// Effect map 0's place among the override record's maps.
constexpr uint32 kEffectMap0Slot = 0;

// The movie a subset shows as its effect map 0: its override record's when the record's map is of the
// movie kind (a record of that kind without a movie means none), else its material's. A subset
// without a material shows none.
MOVMovie* FindSubsetMovie(const Instance& instance, uint32 subset)
{
    const GFXMaterial* material = instance->GetSubsetMaterial(subset);
    if (!material)
        return nullptr;
    if (const GFXMeshInstance::OverriddenParams* params = FindOverrides(instance, subset); params && params->aMapKinds[kEffectMap0Slot] == GFXMapKind::kMovie)
        return static_cast<MOVMovie*>(params->apMaps[kEffectMap0Slot]);
    return material->GetMapKind(GFXMaterial::kEffectMap0) == GFXMapKind::kMovie ? static_cast<MOVMovie*>(material->GetMap(GFXMaterial::kEffectMap0))
                                                                                 : nullptr;
}

// A negative tolerance takes the colour key off; the others are bytes by the colour rule.
void SetSubsetMovieTransparentColor(Instance instance, uint32 subset, float red, float green, float blue, float tolerance)
{
    MOVMovie* movie = FindSubsetMovie(instance, subset);
    if (!movie)
        return;
    if (tolerance < 0.0f)
        return movie->DisableTransparentColor();
    movie->SetTransparentColor(uint32(Conventions::ColorByte(red)) << 24 | uint32(Conventions::ColorByte(green)) << 16 |
                               uint32(Conventions::ColorByte(blue)) << 8 | Conventions::ColorByte(tolerance));
}
}
