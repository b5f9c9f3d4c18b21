/*
 * Keeps an object's collider settings apart from their present effect. The option bits in iFlags
 * say when the geoms should be off, while iState records whether they are on now. The key list
 * ties the attributes to the static geoms that an ObjectColliderWorld made for the object, and the
 * object's scene, update and activation events arrive through the overridden handlers.
 */
#pragma once

#include "EngineCore/HighLevel/Object/ObjectAttributes.h"

namespace Quorin::EngineCore
{
// Makes its object's shape mesh a static collision surface of the scene's physics, and decides when those
// surfaces are enabled.
class ObjectColliderAttributes : public ObjectAttributes
{
public:
    static constexpr uint32 kFlagDisabledWhenObjectInactive = 0x1;
    static constexpr uint32 kFlagAlwaysDisabled = 0x2;
    // A bit of iState, not of iFlags, where the same value means kFlagDisabledWhenObjectInactive.
    static constexpr uint32 kStateGeomsEnabled = 0x1;

    ObjectColliderAttributes() = default;
    ~ObjectColliderAttributes() override;

    bool Load(File& file, uint32 version) override;
    bool Save(File& file) override;
    bool Copy(const Object* source) override;
    void OnObjectSceneWillChange() override;
    void OnObjectSceneChanged() override;
    void OnObjectUpdate() override;
    void OnObjectChanged() override;
    void OnObjectActivate() override;
    void OnObjectDeactivate() override;
    // Objects do not ask colliders for a box.
    [[nodiscard]] bool ComputeBoundingBox(Box& box) const override;

    [[nodiscard]] uint32 GetFlags() const { return iFlags; }
    [[nodiscard]] bool AreGeomsEnabled() const { return (iState & kStateGeomsEnabled) != 0; }
    [[nodiscard]] bool IsAlwaysDisabled() const { return (iFlags & kFlagAlwaysDisabled) != 0; }
    [[nodiscard]] bool IsDisabledWhenObjectInactive() const { return (iFlags & kFlagDisabledWhenObjectInactive) != 0; }
    void SetDisabledWhenObjectInactive(bool disabled);
    void SetAlwaysDisabled(bool disabled);
    void SetGeomsEnabled(bool enabled);

    void AddStaticGeomKey(const void* key);
    void RemoveStaticGeomKey(const void* key);
    [[nodiscard]] uint32 GetStaticGeomKeyCount() const { return aGeomKeys.GetCount(); }
    // Does no range check of its own: the index must be below GetStaticGeomKeyCount().
    [[nodiscard]] const void* GetStaticGeomKeyAt(uint32 index) const { return aGeomKeys[index]; }

private:
    [[nodiscard]] bool IsOwnerActive() const;
    void RemoveGeoms();

    uint32 iFlags = 0;
    // Geoms count as enabled from construction.
    uint32 iState = kStateGeomsEnabled;
    Array<const void*> aGeomKeys;
};
}
