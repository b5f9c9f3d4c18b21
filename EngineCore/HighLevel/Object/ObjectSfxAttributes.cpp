/*
 * Runs an object's particle emitters, polygon trails and the force fields that act on its
 * emitters. Emitters and trails are owned here and point at the owner's transform, while fields
 * are reference counted and handed to the emitters. Each frame the fields are carried to world
 * space first, then the emitters and the trails advance, each kind at the scene's own time factor.
 * Steps that move something mark the owner's bounds as stale, and ComputeBoundingBox supplies the
 * new ones. Records and copies cover emitters and trails, not fields.
 */
#include "EngineCore/HighLevel/Object/ObjectSfxAttributes.h"

#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectScene.h"
#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Core/ResourceSupport.h"
#include "EngineCore/LowLevel/Graphics/GFXParticleAttractorField.h"
#include "EngineCore/LowLevel/Graphics/GFXParticleSystem.h"
#include "EngineCore/LowLevel/Graphics/GFXParticleSystemInstance.h"
#include "EngineCore/LowLevel/Graphics/GFXParticleTurbulenceField.h"
#include "EngineCore/LowLevel/Graphics/GFXParticleVortexField.h"
#include "EngineCore/LowLevel/Graphics/GFXPolygonTrail.h"
#include "EngineCore/LowLevel/Graphics/GFXPolygonTrailInstance.h"

#include <algorithm>

namespace Quorin::EngineCore
{
namespace
{
// NaN fails the first comparison and so gives 0; 1.5 gives 1 and -0.2 gives 0.
float Clamp01(float value) { return value >= 0.0f ? (value <= 1.0f ? value : 1.0f) : 0.0f; }

// Loads `count` blocks of one kind: each into a new instance appended on success; one that cannot be
// made has its block skipped so that the next ones stay aligned.
template <typename Instance>
void LoadBlocks(File& file, uint32 count, Array<Instance*>& instances, const Transform& owner)
{
    for (uint32 i = 0; i < count; ++i)
    {
        Instance* instance = new (QUORIN_HERE) Instance();
        if (!instance)
        {
            // Opening and closing the section moves past the block without reading its contents.
            if (file.BeginReadSection())
                file.EndReadSection();
            continue;
        }
        // An instance joins the list only once it has loaded; when either step fails it is still
        // owned here and is deleted below.
        if (instance->Load(file) && instances.Add(instance) != kNotFound)
        {
            // The two kinds name their transform pointer differently. Both keep the address of the
            // owner's transform, not a copy, so they follow its movement and must not outlive it.
            if constexpr (std::is_same_v<Instance, GFXParticleSystemInstance>)
                instance->pTransform = &owner;
            else
                instance->pOwnerTransform = &owner;
        }
        else
            delete instance;
    }
}

// At most 255 of one kind are written: the count is a byte.
template <typename Instance>
void SaveBlocks(File& file, const Array<Instance*>& instances)
{
    // The count written and the blocks that follow must agree. With 300 emitters, 255 is written
    // with the first 255 blocks; a bare cast would write 44 before 300 blocks, and the reader
    // would take the trail count from the middle of the emitters.
    const uint32 count = std::min<uint32>(instances.GetCount(), 255);
    file << uint8(count);
    for (uint32 i = 0; i < count; ++i)
        instances[i]->Save(file);
}
}

// Fields go first, while the emitters still exist, so each emitter is told to drop a field before
// the reference held here is released.
ObjectSfxAttributes::~ObjectSfxAttributes()
{
    RemoveAllParticleAttractorFields();
    RemoveAllParticleVortexFields();
    RemoveAllParticleTurbulenceFields();
    DestroyEmitters();
    DestroyTrails();
}

void ObjectSfxAttributes::DestroyEmitters()
{
    // Taking the last one each time keeps the index valid as the list shrinks.
    while (aEmitters.GetCount())
        RemoveParticleSystem(aEmitters.GetCount() - 1);
}

void ObjectSfxAttributes::DestroyTrails()
{
    for (GFXPolygonTrailInstance* trail : aTrails)
        delete trail;
    aTrails.RemoveAll();
}

// The returned emitter stays owned by this object and is gone after RemoveParticleSystem or Copy.
// Null means that it could not be made or the list could not grow. The owner must be set, as its
// transform is used at once.
GFXParticleSystemInstance* ObjectSfxAttributes::AddParticleSystem(GFXParticleSystem* system)
{
    GFXParticleSystemInstance* emitter = new (QUORIN_HERE) GFXParticleSystemInstance();
    if (!emitter)
        return nullptr;
    emitter->SetParticleSystem(system);
    emitter->pTransform = &GetOwner()->GetTransform();
    if (aEmitters.Add(emitter) == kNotFound)
    {
        delete emitter;
        return nullptr;
    }
    return emitter;
}

void ObjectSfxAttributes::RemoveParticleSystem(uint32 index)
{
    if (index >= aEmitters.GetCount())
        return;
    // The instance is deleted while its slot still names it; afterwards the slot itself goes.
    delete aEmitters[index];
    aEmitters.RemoveAt(index);
}

// Same ownership and failure rules as AddParticleSystem: the list owns the trail, and null leaves
// the list as it was.
GFXPolygonTrailInstance* ObjectSfxAttributes::AddPolygonTrail(GFXPolygonTrail* trail)
{
    GFXPolygonTrailInstance* instance = new (QUORIN_HERE) GFXPolygonTrailInstance();
    if (!instance)
        return nullptr;
    instance->SetTrail(trail);
    instance->pOwnerTransform = &GetOwner()->GetTransform();
    if (aTrails.Add(instance) == kNotFound)
    {
        delete instance;
        return nullptr;
    }
    return instance;
}

void ObjectSfxAttributes::RemovePolygonTrail(uint32 index)
{
    if (index >= aTrails.GetCount())
        return;
    delete aTrails[index];
    aTrails.RemoveAt(index);
}

// Reads the emitters, then the trails, in the order Save writes them. Loaded instances are
// appended to those already held. A block that fails does not fail the whole load; it only leaves
// one instance fewer.
bool ObjectSfxAttributes::Load(File& file, uint32 version)
{
    if (!file.BeginReadSection())
        return false;
    const Transform& owner = GetOwner()->GetTransform();
    uint8 count = 0;
    file >> count;
    LoadBlocks(file, count, aEmitters, owner);
    // Records older than this end after the emitters, so no trail count may be read from them.
    if (version >= kVersionTrails)
    {
        // Cleared so that the emitter count cannot pass for a trail count if the read stores
        // nothing.
        count = 0;
        file >> count;
        LoadBlocks(file, count, aTrails, owner);
    }
    file.EndReadSection();
    return true;
}

bool ObjectSfxAttributes::Save(File& file)
{
    if (!file.BeginWriteSection())
        return false;
    SaveBlocks(file, aEmitters);
    // The trail count is written even when it is 0, because Load expects that byte.
    SaveBlocks(file, aTrails);
    file.EndWriteSection();
    return true;
}

// Replaces the emitters and trails with new instances that use the same systems and trails as the
// source. Only their local placement is carried over, not their running state. A null source, or
// one without these attributes, leaves both lists empty.
bool ObjectSfxAttributes::Copy(const Object* source)
{
    DestroyEmitters();
    DestroyTrails();
    const ObjectSfxAttributes* other = source ? source->GetSfxAttributes() : nullptr;
    if (!other)
        return true;
    // An instance that cannot be made is skipped and the rest are still copied, so the indices may
    // differ from the source's.
    for (const GFXParticleSystemInstance* from : other->aEmitters)
        if (GFXParticleSystemInstance* to = AddParticleSystem(from->GetParticleSystem()))
        {
            to->vTranslation = from->vTranslation;
            to->oRotation = from->oRotation;
        }
    for (const GFXPolygonTrailInstance* from : other->aTrails)
        if (GFXPolygonTrailInstance* to = AddPolygonTrail(from->GetTrail()))
        {
            to->vAnchor0 = from->vAnchor0;
            to->vAnchor1 = from->vAnchor1;
        }
    return true;
}

// The call stands before `|| found` on purpose: the other way round, the first hit would stop the
// later instances from adding their resources to `refs`.
bool ObjectSfxAttributes::SearchReferencedResources(uint32 type, Array<ResourceRef>& refs, bool filtered, bool) const
{
    bool found = false;
    for (const GFXParticleSystemInstance* emitter : aEmitters)
        found = emitter->CollectReferencedResources(type, refs, filtered) || found;
    for (const GFXPolygonTrailInstance* trail : aTrails)
        found = trail->CollectReferencedResources(type, refs, filtered) || found;
    return found;
}

void ObjectSfxAttributes::OnObjectReinit()
{
    // Reset waits for a step in flight.
    for (GFXParticleSystemInstance* emitter : aEmitters)
        emitter->Reset();
    for (GFXPolygonTrailInstance* trail : aTrails)
        trail->Reset();
    bChanged = false;
}

// Fields must be placed before the emitters advance, or the particles would be pulled towards
// where the owner was a frame earlier. bChanged speaks for this frame alone, so it is cleared
// first and set again by whatever moves.
void ObjectSfxAttributes::OnObjectRunOneFrame(float dt)
{
    bChanged = false;
    Object* owner = GetOwner();
    const Transform& transform = owner->GetTransform();
    // Takes the point by value because LocalToGlobal writes its result in place; the field's local
    // position must survive for the next frame.
    const auto point = [&](Vector3 p)
    {
        transform.LocalToGlobal(p, true, true, true, true);
        return p;
    };
    // At most two points are carried, whatever iPointCount says.
    for (GFXParticleAttractorField* field : aAttractors)
        for (uint32 i = 0; i < field->iPointCount && i < 2; ++i)
            field->aWorldPoints[i] = point(field->aLocalPoints[i]);
    for (GFXParticleVortexField* field : aVortices)
    {
        field->vWorldPosition = point(field->vLocalPosition);
        Vector3 axis = field->vLocalAxis;
        // The axis is a direction, not a position, hence false for the first argument where points
        // pass true.
        transform.LocalToGlobal(axis, false, true, true, true);
        field->vWorldAxis = axis;
    }
    for (GFXParticleTurbulenceField* field : aTurbulences)
        field->vWorldPosition = point(field->vLocalPosition);

    ObjectScene* scene = owner->GetScene();
    if (aEmitters.GetCount())
    {
        // The scene's factor slows or speeds particles alone: with dt 0.02 and a factor of 0.5
        // they advance by 0.01. Without a scene they take dt as it is.
        const float step = scene ? dt * scene->GetParticlesFrameTimeFactor() : dt;
        for (GFXParticleSystemInstance* emitter : aEmitters)
            if (emitter->Update(step, false, scene ? scene->GetParticleQueries() : nullptr))
            {
                // An update may report a change before new results are there; the bounds are only
                // worth rebuilding once they are.
                if (emitter->GetState() & GFXParticleSystemInstance::kStateNewResults)
                    owner->InvalidateBoundingVolumesInternal(true, false);
                bChanged = true;
            }
    }
    if (aTrails.GetCount())
    {
        // Trails have a factor of their own, so they can keep moving while particles are held
        // still.
        const float step = scene ? dt * scene->GetTrailsFrameTimeFactor() : dt;
        for (GFXPolygonTrailInstance* trail : aTrails)
            if (trail->Update(step))
            {
                // A trail has no separate state for new results, so each reported change makes the
                // bounds stale.
                owner->InvalidateBoundingVolumesInternal(true, false);
                bChanged = true;
            }
    }
}

// Encloses the emitters' origins, the trails' anchors and what they have produced so far. Returns
// false, with `box` untouched, when there are no emitters or trails; fields add nothing.
bool ObjectSfxAttributes::ComputeBoundingBox(Box& box) const
{
    const Transform& transform = GetOwner()->GetTransform();
    bool first = true;
    // `carry` is true for points in the owner's frame and false for those already in world space,
    // which the transform must not move twice.
    const auto take = [&](Vector3 p, bool carry)
    {
        if (carry)
            transform.LocalToGlobal(p, true, true, true, true);
        if (first)
            box = Box(p, p);
        else
            box.Merge(Box(p, p));
        first = false;
    };
    for (const GFXParticleSystemInstance* emitter : aEmitters)
    {
        // The origin counts even with no particles, so an idle emitter still gives its object a
        // box.
        take(emitter->vTranslation, true);
        if (emitter->GetParticleCount())
        {
            // Two opposite corners are enough to take in the whole box, because both boxes are
            // aligned to the world axes.
            take(emitter->GetBoundsMin(), false);
            take(emitter->GetBoundsMax(), false);
        }
    }
    for (const GFXPolygonTrailInstance* trail : aTrails)
    {
        take(trail->vAnchor0, true);
        take(trail->vAnchor1, true);
        if (trail->GetCount())
        {
            // The trail's bounds are used only once it holds something; until then its two anchors
            // stand for it.
            take(trail->GetBoundingBoxMin(), false);
            take(trail->GetBoundingBoxMax(), false);
        }
    }
    return !first;
}

// Takes over the caller's reference to the field: it is kept in the list, or released when the
// list cannot grow. Returns the field's index, or -1 on failure, which includes a null field from
// a failed allocation.
template <typename Field>
int32 ObjectSfxAttributes::AddField(Array<Field*>& fields, Field* field)
{
    if (!field)
        return -1;
    if (fields.Add(field) == kNotFound)
    {
        field->Release();
        return -1;
    }
    // The field goes to the emitters that are in the list at this moment.
    for (GFXParticleSystemInstance* emitter : aEmitters)
        emitter->AddField(field);
    return int32(fields.GetCount() - 1);
}

template <typename Field>
void ObjectSfxAttributes::RemoveField(Array<Field*>& fields, uint32 index)
{
    if (index >= fields.GetCount())
        return;
    Field* field = fields[index];
    // Emitters let go of the field before the reference is released, since that release may
    // destroy it.
    for (GFXParticleSystemInstance* emitter : aEmitters)
        emitter->RemoveField(field);
    field->Release();
    fields.RemoveAt(index);
}

// Each kind is numbered in its own list, so index 0 can name an attractor, a vortex and a
// turbulence field at once. The setters and removers take these same indices.
int32 ObjectSfxAttributes::AddParticleAttractorField(uint8 shapeType) { return AddField(aAttractors, new (QUORIN_HERE) GFXParticleAttractorField(shapeType)); }
int32 ObjectSfxAttributes::AddParticleVortexField() { return AddField(aVortices, new (QUORIN_HERE) GFXParticleVortexField()); }
int32 ObjectSfxAttributes::AddParticleTurbulenceField() { return AddField(aTurbulences, new (QUORIN_HERE) GFXParticleTurbulenceField()); }
void ObjectSfxAttributes::RemoveParticleAttractorField(uint32 index) { RemoveField(aAttractors, index); }
void ObjectSfxAttributes::RemoveParticleVortexField(uint32 index) { RemoveField(aVortices, index); }
void ObjectSfxAttributes::RemoveParticleTurbulenceField(uint32 index) { RemoveField(aTurbulences, index); }

void ObjectSfxAttributes::RemoveAllParticleAttractorFields()
{
    // Each pass removes exactly one field, as the last index is in range, so the loop ends with
    // the list empty.
    while (aAttractors.GetCount())
        RemoveField(aAttractors, aAttractors.GetCount() - 1);
}

void ObjectSfxAttributes::RemoveAllParticleVortexFields()
{
    while (aVortices.GetCount())
        RemoveField(aVortices, aVortices.GetCount() - 1);
}

void ObjectSfxAttributes::RemoveAllParticleTurbulenceFields()
{
    while (aTurbulences.GetCount())
        RemoveField(aTurbulences, aTurbulences.GetCount() - 1);
}

// Each setter: the field at the index, when there is one.
#define QUORIN_FIELD_SETTER(Name, fields, Type, statement)               \
    void ObjectSfxAttributes::Name(uint32 index, Type value)            \
    {                                                                   \
        if (index < fields.GetCount())                                  \
        {                                                               \
            auto& field = *fields[index];                               \
            statement;                                                  \
        }                                                               \
    }
// An index out of range is ignored. Positions are set in the owner's frame and reach the world
// values at the next OnObjectRunOneFrame. Dampings are held to 0..1, and the frequency to at least
// 1e-6, so 0, negative values and NaN all become 1e-6.
QUORIN_FIELD_SETTER(SetParticleAttractorFieldStrength, aAttractors, float, field.fStrength = value)
QUORIN_FIELD_SETTER(SetParticleAttractorFieldPointPosition, aAttractors, const Vector3&, field.aLocalPoints[0] = value)
QUORIN_FIELD_SETTER(SetParticleVortexFieldStrength, aVortices, float, field.fStrength = value)
QUORIN_FIELD_SETTER(SetParticleVortexFieldPosition, aVortices, const Vector3&, field.vLocalPosition = value)
QUORIN_FIELD_SETTER(SetParticleVortexFieldOrbitalSpeed, aVortices, float, field.fOrbitalSpeed = value)
QUORIN_FIELD_SETTER(SetParticleVortexFieldOrbitalSpeedDamping, aVortices, float, field.fOrbitalSpeedDamping = Clamp01(value))
QUORIN_FIELD_SETTER(SetParticleVortexFieldRadialPull, aVortices, float, field.fRadialPull = value)
QUORIN_FIELD_SETTER(SetParticleVortexFieldRadialPullDamping, aVortices, float, field.fRadialPullDamping = Clamp01(value))
QUORIN_FIELD_SETTER(SetParticleVortexFieldAxialDrop, aVortices, float, field.fAxialDrop = value)
QUORIN_FIELD_SETTER(SetParticleVortexFieldAxialDropDamping, aVortices, float, field.fAxialDropDamping = Clamp01(value))
QUORIN_FIELD_SETTER(SetParticleTurbulenceFieldStrength, aTurbulences, float, field.fStrength = value)
QUORIN_FIELD_SETTER(SetParticleTurbulenceFieldFrequency, aTurbulences, float, field.fFrequency = value >= 1e-6f ? value : 1e-6f)
#undef QUORIN_FIELD_SETTER
}
