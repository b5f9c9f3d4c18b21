#pragma once

namespace Quorin::EngineCore
{
class Object;
class ObjectColliderAttributes;

// The collision world of an object's scene, as collider attributes see it: the static geoms made
// from their objects' meshes, keyed by the records' own addresses, which the attributes keep. The
// scene's physics sits a floor above and implements it.
class ObjectColliderWorld
{
public:
    virtual void AddColliderObject(Object* object) = 0;
    // The attributes' own form, for when they are leaving their object.
    virtual void RemoveColliderGeoms(Object* object, ObjectColliderAttributes& attributes) = 0;
    virtual void UpdateColliderGeom(const void* key) = 0;
    virtual void EnableColliderGeom(const void* key, bool enable) = 0;

protected:
    ~ObjectColliderWorld() = default;
};
}
