#include "EngineCore/HighLevel/ScriptAPI/AIScriptAPI_Sfx_Functions.h"

namespace Quorin::EngineCore::SfxPackage
{
// The shape type keeps the low byte of the whole number: -1 is 255.
bool AddAttractorField(Sfx sfx, int32 shape) { return sfx->AddParticleAttractorField(uint8(uint32(shape))) != -1; }

ScriptOptional<uint32> GetAttractorShapeType(Item<GFXParticleAttractorField> field) { return {field->iShapeType, true}; }

Triple GetAttractorPointPosition(Item<GFXParticleAttractorField> field, uint32 space)
{
    const Vector3 point = Conventions::FromKept(field.GetTransform(), field->aLocalPoints[0], kLocalSpace, space, Conventions::kPoint);
    return Present(point);
}
}
