#pragma once

#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectSfxAttributes.h"
#include "EngineCore/HighLevel/ScriptAPI/AIScriptAPIConventions.h"
#include "EngineCore/LowLevel/Graphics/GFXParticleAttractorField.h"
#include "EngineCore/LowLevel/Graphics/GFXParticleSystemInstance.h"
#include "EngineCore/LowLevel/Graphics/GFXParticleTurbulenceField.h"
#include "EngineCore/LowLevel/Graphics/GFXParticleVortexField.h"
#include "EngineCore/LowLevel/Graphics/GFXPolygonTrailInstance.h"

#include <tuple>

// The sfx package's functions: emitters in AIScriptAPI_Sfx_Emitters.cpp, fields and trails in
// AIScriptAPI_Sfx_Fields.cpp, gathered into rows by AIScriptAPI_Sfx.cpp.
namespace Quorin::EngineCore::SfxPackage
{
using Conventions = AIScriptAPIConventions;
using Sfx = AIScriptAttributes<&Object::GetSfxAttributes>;
using Emitter = GFXParticleSystemInstance;
using Trail = GFXPolygonTrailInstance;
using Number = ScriptOptional<float>;
using Triple = std::tuple<Number, Number, Number>;

template <int Value>
struct Whole
{
    static constexpr float kValue = float(Value);
};
using One = ScriptDefaulted<float, Whole<1>>;

// An emitter, a trail or a field of the attributes, at its position in its list.
template <typename T>
struct Item
{
    ObjectSfxAttributes* pSfx = nullptr;
    uint32 iIndex = 0;
    T* pTarget = nullptr;

    T* operator->() const { return pTarget; }
    [[nodiscard]] const Transform& GetTransform() const { return pSfx->GetOwner()->GetTransform(); }
};

// The list of the attributes that holds items of type T: its count and its items.
template <typename T, uint32 (ObjectSfxAttributes::*CountOf)() const, T* (ObjectSfxAttributes::*ItemAt)(uint32) const>
struct SfxList
{
    static constexpr auto Count = CountOf;
    static constexpr auto At = ItemAt;
};
template <typename T>
struct ListOf;
template <>
struct ListOf<Emitter> : SfxList<Emitter, &ObjectSfxAttributes::GetParticleSystemCount, &ObjectSfxAttributes::GetParticleSystemAt>
{
};
template <>
struct ListOf<Trail> : SfxList<Trail, &ObjectSfxAttributes::GetPolygonTrailCount, &ObjectSfxAttributes::GetPolygonTrailAt>
{
};
template <>
struct ListOf<GFXParticleAttractorField>
    : SfxList<GFXParticleAttractorField, &ObjectSfxAttributes::GetParticleAttractorFieldCount, &ObjectSfxAttributes::GetParticleAttractorFieldAt>
{
};
template <>
struct ListOf<GFXParticleVortexField>
    : SfxList<GFXParticleVortexField, &ObjectSfxAttributes::GetParticleVortexFieldCount, &ObjectSfxAttributes::GetParticleVortexFieldAt>
{
};
template <>
struct ListOf<GFXParticleTurbulenceField>
    : SfxList<GFXParticleTurbulenceField, &ObjectSfxAttributes::GetParticleTurbulenceFieldCount, &ObjectSfxAttributes::GetParticleTurbulenceFieldAt>
{
};

// A function of one item made the script function of (hObject, nIndex, ...): an index past the end
// of the item's list, like a bad handle, gives the failure results without calling it.
template <auto Body>
struct At;
template <typename R, typename T, typename... A, R (*Body)(Item<T>, A...)>
struct At<Body>
{
    static R Call(Sfx sfx, uint32 index, A... arguments)
    {
        if (index >= (sfx.pTarget->*ListOf<T>::Count)())
            return R();
        return Body(Item<T>{sfx.pTarget, index, (sfx.pTarget->*ListOf<T>::At)(index)}, arguments...);
    }
};

// Start, pause or stop of one emitter or trail, or of all of them in list order.
template <auto Op>
struct Each;
template <typename T, void (T::*Op)()>
struct Each<Op>
{
    static void ForOne(Item<T> item) { (item.pTarget->*Op)(); }
    static void ForAll(Sfx sfx)
    {
        for (uint32 i = 0; i < (sfx.pTarget->*ListOf<T>::Count)(); ++i)
            ((sfx.pTarget->*ListOf<T>::At)(i)->*Op)();
    }
};

template <uint32 (ObjectSfxAttributes::*Count)() const>
[[nodiscard]] uint32 GetCount(Sfx sfx)
{
    return (sfx.pTarget->*Count)();
}

// A value the item clamps itself; 1 for an absent item.
template <typename T, void (T::*Set)(float)>
void SetValue(Item<T> item, float value)
{
    (item.pTarget->*Set)(value);
}
template <typename T, float (T::*Get)() const>
[[nodiscard]] One GetValue(Item<T> item)
{
    return {(item.pTarget->*Get)()};
}

[[nodiscard]] inline Triple Present(const Vector3& v) { return {{v.x, true}, {v.y, true}, {v.z, true}}; }

// A point given in kSpace, as the object's own space keeps it.
[[nodiscard]] inline Vector3 ToObject(const Transform& transform, float x, float y, float z, uint32 space, Conventions::Parts parts)
{
    return Conventions::ToKept(transform, Vector3(x, y, z), space, kLocalSpace, parts);
}

// Emitters.
void SetEmitterTranslation(Item<Emitter> emitter, float x, float y, float z, uint32 space);
void SetEmitterRotation(Item<Emitter> emitter, float x, float y, float z, uint32 space);
void SetEmitterPosition(Item<Emitter> emitter, float x, float y, float z);
void SetEmitterOrientation(Item<Emitter> emitter, float x, float y, float z);
[[nodiscard]] One GetEmitterInitialSpeedFactor(Item<Emitter> emitter);
void SetEmitterMaxCountLimit(Item<Emitter> emitter, int32 limit);
[[nodiscard]] ScriptDefaulted<uint32, Whole<1>> GetEmitterMaxCountLimit(Item<Emitter> emitter);
[[nodiscard]] uint32 GetEmitterAliveParticleCount(Item<Emitter> emitter);
[[nodiscard]] Triple GetEmitterAliveParticlePosition(Item<Emitter> emitter, uint32 particle);
[[nodiscard]] Number GetEmitterAliveParticleSize(Item<Emitter> emitter, uint32 particle);
[[nodiscard]] String GetEmitterName(Item<Emitter> emitter);
using Box = std::tuple<ScriptDefaulted<float, Whole<-9999>>, ScriptDefaulted<float, Whole<-9999>>, ScriptDefaulted<float, Whole<-9999>>,
                       ScriptDefaulted<float, Whole<9999>>, ScriptDefaulted<float, Whole<9999>>, ScriptDefaulted<float, Whole<9999>>>;
void SetEmitterKillBox(Item<Emitter> emitter, float xmin, float ymin, float zmin, float xmax, float ymax, float zmax);
[[nodiscard]] Box GetEmitterKillBox(Item<Emitter> emitter);
void SetEmitterUseKillBox(Item<Emitter> emitter, bool use);
[[nodiscard]] bool GetEmitterUseKillBox(Item<Emitter> emitter);
void SetEmitterUseCustomForce(Item<Emitter> emitter, bool use);
[[nodiscard]] bool GetEmitterUseCustomForce(Item<Emitter> emitter);
void SetEmitterCustomForce(Item<Emitter> emitter, float x, float y, float z, uint32 space);
[[nodiscard]] std::tuple<float, float, float> GetEmitterCustomForce(Item<Emitter> emitter);

// Fields: added and removed through the attributes, which reach every emitter; parameters set through
// the attributes too, so their clamps live in one place.
bool AddAttractorField(Sfx sfx, int32 shape);
template <int32 (ObjectSfxAttributes::*Add)()>
bool AddField(Sfx sfx)
{
    return (sfx.pTarget->*Add)() != -1;
}
template <void (ObjectSfxAttributes::*Remove)(uint32)>
void RemoveField(Sfx sfx, uint32 index)
{
    (sfx.pTarget->*Remove)(index);
}
template <void (ObjectSfxAttributes::*RemoveAll)()>
void RemoveAllFields(Sfx sfx)
{
    (sfx.pTarget->*RemoveAll)();
}
template <typename Field, void (ObjectSfxAttributes::*Set)(uint32, float)>
void SetFieldValue(Item<Field> field, float value)
{
    (field.pSfx->*Set)(field.iIndex, value);
}
// Nil for an absent field.
template <typename Field, auto Member>
[[nodiscard]] Number GetFieldValue(Item<Field> field)
{
    return {field.pTarget->*Member, true};
}
template <typename Field, void (ObjectSfxAttributes::*Set)(uint32, const Vector3&)>
void SetFieldPosition(Item<Field> field, float x, float y, float z, uint32 space)
{
    (field.pSfx->*Set)(field.iIndex, ToObject(field.GetTransform(), x, y, z, space, Conventions::kPoint));
}
[[nodiscard]] ScriptOptional<uint32> GetAttractorShapeType(Item<GFXParticleAttractorField> field);
[[nodiscard]] Triple GetAttractorPointPosition(Item<GFXParticleAttractorField> field, uint32 space);

// Trails.
template <Vector3 Trail::*Anchor>
void SetTrailAnchor(Item<Trail> trail, float x, float y, float z, uint32 space)
{
    trail.pTarget->*Anchor = ToObject(trail.GetTransform(), x, y, z, space, Conventions::kPoint);
}
}
