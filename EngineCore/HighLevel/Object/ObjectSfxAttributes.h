#pragma once

#include "EngineCore/HighLevel/Object/ObjectAttributes.h"
#include "EngineCore/LowLevel/Foundation/Vector3.h"

namespace Quorin::EngineCore
{
class GFXParticleAttractorField;
class GFXParticleField;
class GFXParticleSystem;
class GFXParticleSystemInstance;
class GFXParticleTurbulenceField;
class GFXParticleVortexField;
class GFXPolygonTrail;
class GFXPolygonTrailInstance;

// An object's special effects: particle emitters and polygon trails, stepped every frame by the
// scene's time factors, and the particle fields that scripts add to bend the particles of the
// emitters present when they are added. Emitters and trails come from the record; fields are
// runtime only.
class ObjectSfxAttributes : public ObjectAttributes
{
public:
    // Records from this version hold trails after the emitters.
    static constexpr uint32 kVersionTrails = 25;

    ObjectSfxAttributes() = default;
    ~ObjectSfxAttributes() override;

    bool Load(File& file, uint32 version) override;
    bool Save(File& file) override;
    bool Copy(const Object* source) override;
    [[nodiscard]] bool SearchReferencedResources(uint32 type, Array<ResourceRef>& refs, bool filtered, bool) const override;
    void OnObjectReinit() override;
    void OnObjectRunOneFrame(float dt) override;
    // The emitters' and trails' anchors in world space and their particle and point boxes; false
    // without emitters and trails.
    [[nodiscard]] bool ComputeBoundingBox(Box& box) const override;

    // Null when memory runs out.
    GFXParticleSystemInstance* AddParticleSystem(GFXParticleSystem* system);
    void RemoveParticleSystem(uint32 index);
    GFXPolygonTrailInstance* AddPolygonTrail(GFXPolygonTrail* trail);
    void RemovePolygonTrail(uint32 index);
    [[nodiscard]] uint32 GetParticleSystemCount() const { return aEmitters.GetCount(); }
    [[nodiscard]] GFXParticleSystemInstance* GetParticleSystemAt(uint32 index) const { return aEmitters[index]; }
    [[nodiscard]] uint32 GetPolygonTrailCount() const { return aTrails.GetCount(); }
    [[nodiscard]] GFXPolygonTrailInstance* GetPolygonTrailAt(uint32 index) const { return aTrails[index]; }
    // Whether an emitter or trail reported a change during the last frame step.
    [[nodiscard]] bool HasChanged() const { return bChanged; }

    // The new field's index, or -1 when memory runs out; setters ignore an index past the count.
    int32 AddParticleAttractorField(uint8 shapeType);
    int32 AddParticleVortexField();
    int32 AddParticleTurbulenceField();
    void RemoveParticleAttractorField(uint32 index);
    void RemoveParticleVortexField(uint32 index);
    void RemoveParticleTurbulenceField(uint32 index);
    void RemoveAllParticleAttractorFields();
    void RemoveAllParticleVortexFields();
    void RemoveAllParticleTurbulenceFields();
    [[nodiscard]] uint32 GetParticleAttractorFieldCount() const { return aAttractors.GetCount(); }
    [[nodiscard]] uint32 GetParticleVortexFieldCount() const { return aVortices.GetCount(); }
    [[nodiscard]] uint32 GetParticleTurbulenceFieldCount() const { return aTurbulences.GetCount(); }
    [[nodiscard]] GFXParticleAttractorField* GetParticleAttractorFieldAt(uint32 index) const { return aAttractors[index]; }
    [[nodiscard]] GFXParticleVortexField* GetParticleVortexFieldAt(uint32 index) const { return aVortices[index]; }
    [[nodiscard]] GFXParticleTurbulenceField* GetParticleTurbulenceFieldAt(uint32 index) const { return aTurbulences[index]; }

    void SetParticleAttractorFieldStrength(uint32 index, float strength);
    void SetParticleAttractorFieldPointPosition(uint32 index, const Vector3& position);
    void SetParticleVortexFieldStrength(uint32 index, float strength);
    void SetParticleVortexFieldPosition(uint32 index, const Vector3& position);
    void SetParticleVortexFieldOrbitalSpeed(uint32 index, float speed);
    void SetParticleVortexFieldOrbitalSpeedDamping(uint32 index, float damping);
    void SetParticleVortexFieldRadialPull(uint32 index, float pull);
    void SetParticleVortexFieldRadialPullDamping(uint32 index, float damping);
    void SetParticleVortexFieldAxialDrop(uint32 index, float drop);
    void SetParticleVortexFieldAxialDropDamping(uint32 index, float damping);
    void SetParticleTurbulenceFieldStrength(uint32 index, float strength);
    void SetParticleTurbulenceFieldFrequency(uint32 index, float frequency);

private:
    template <typename Field>
    int32 AddField(Array<Field*>& fields, Field* field);
    template <typename Field>
    void RemoveField(Array<Field*>& fields, uint32 index);
    void DestroyEmitters();
    void DestroyTrails();

    bool bChanged = false;
    Array<GFXParticleSystemInstance*> aEmitters;
    Array<GFXParticleAttractorField*> aAttractors;
    Array<GFXParticleVortexField*> aVortices;
    Array<GFXParticleTurbulenceField*> aTurbulences;
    Array<GFXPolygonTrailInstance*> aTrails;
};
}
