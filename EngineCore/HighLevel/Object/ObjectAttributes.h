#pragma once

#include "EngineCore/LowLevel/Core/ResourceRef.h"
#include "EngineCore/LowLevel/Foundation/Array.h"
#include "EngineCore/LowLevel/Foundation/Box.h"
#include "EngineCore/LowLevel/Foundation/Types.h"

namespace Quorin::EngineCore
{
class File;
class Object;
class ObjectModel;
class Resource;
class String;

// What an attribute kind gives its object: its record section, its copy, the resources it uses and
// its share of the object's box, and the object's life events it listens to. The object makes and
// unmakes its attributes itself (`Create`, `Destroy`), one per kind, in type-bit order.
class ObjectAttributes
{
public:
    ObjectAttributes() = default;
    ObjectAttributes(const ObjectAttributes&) = delete;
    ObjectAttributes& operator=(const ObjectAttributes&) = delete;
    virtual ~ObjectAttributes() = default;

    // `version` is that of the object record being read: the fields are gated on it.
    virtual bool Load(File& file, uint32 version) = 0;
    virtual bool Save(File& file) = 0;
    // Takes over the settings of the source's attribute of the same kind.
    virtual bool Copy(const Object*) { return true; }
    // Appends, once each, the resources of kind `type` (`ResourceKind::kAny`: any) the attribute uses.
    [[nodiscard]] virtual bool SearchReferencedResources(uint32, Array<ResourceRef>&, bool, bool) const { return false; }
    [[nodiscard]] virtual bool SearchReferencedObjectModels(uint32, Array<ObjectModel*>&) const { return false; }
    virtual void OnObjectModelChanged() {}
    virtual void OnObjectParentChanged() {}
    virtual void OnObjectSceneWillChange() {}
    virtual void OnObjectSceneChanged() {}
    virtual void OnObjectUpdate() {}
    virtual void OnObjectReinit() {}
    virtual void OnObjectRunOneFrame(float) {}
    virtual void OnObjectChanged() {}
    virtual void OnObjectActivate() {}
    virtual void OnObjectDeactivate() {}
    // The world box the attribute occupies; false, with an all-zero box, when it has none.
    [[nodiscard]] virtual bool ComputeBoundingBox(Box& box) const = 0;

    [[nodiscard]] Object* GetOwner() const { return pOwner; }
    void SetOwner(Object* owner) { pOwner = owner; }

    // The attributes of kind `kind` (the type bit's position), in engine memory; null when the
    // kind is not built or memory runs out.
    static ObjectAttributes* Create(uint32 kind);
    static void Destroy(uint32 kind, ObjectAttributes* attributes);

    // The render map of a record, named without the loading context's prefix: the factory's
    // reference; null for an empty name, or with the warning every attribute gives for a map it
    // cannot find.
    static Resource* LoadRenderMap(const String& name);
    // Colours in records: red, green, blue and alpha bytes of a 0xRRGGBBAA value.
    static uint32 ReadColor(File& file);
    static void WriteColor(File& file, uint32 color);

protected:
    // The box around the eight corners of a box of the owner's space, carried to world space.
    [[nodiscard]] Box CarryToWorld(const Box& local) const;

private:
    Object* pOwner = nullptr;
};
}
