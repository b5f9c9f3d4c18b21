#pragma once

#include "EngineCore/HighLevel/Object/ObjectAttributes.h"

namespace Quorin::EngineCore
{
// Makes its object a group: the ordered list of its children, each bound to the group object as its
// parent, and the union of the children's boxes. The list holds no reference of its own: each
// child's is taken by its parent link.
class ObjectGroupAttributes : public ObjectAttributes
{
public:
    static constexpr uint32 kAppend = 0xFFFFFFFF;

    ObjectGroupAttributes() = default;
    ~ObjectGroupAttributes() override;

    bool Load(File& file, uint32 version) override;
    bool Save(File& file) override;
    bool Copy(const Object* source) override;
    [[nodiscard]] bool SearchReferencedResources(uint32 type, Array<ResourceRef>& refs, bool filtered, bool skipModels) const override;
    [[nodiscard]] bool SearchReferencedObjectModels(uint32 type, Array<ObjectModel*>& models) const override;
    [[nodiscard]] bool ComputeBoundingBox(Box& box) const override;

    [[nodiscard]] uint32 GetChildCount() const { return aChildren.GetCount(); }
    [[nodiscard]] Object* GetChildAt(uint32 index) const { return index < aChildren.GetCount() ? aChildren[index] : nullptr; }
    // False for null, the group object itself or one of its ancestors. A child of another group
    // leaves that group's list first; a child in another scene follows the group into its own.
    bool AddChild(Object* child, bool keepGlobalTransform = false, uint32 index = kAppend);
    // Keeps the child's global placement; false when it is not a child.
    bool RemoveChild(Object* child);
    bool RemoveChildAt(uint32 index, bool keepGlobalTransform);
    void RemoveAllChildren(bool keepGlobalTransform);

private:
    Array<Object*, kMemoryTagObjects> aChildren;
};
}
