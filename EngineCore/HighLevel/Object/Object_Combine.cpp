/*
 * Bakes the child shapes of a group into one mesh on another runtime object. A first pass over the
 * children only checks them, so a refused group leaves the target untouched; a second pass adds
 * their meshes, and copies their sensors, in the group's own space. The target then takes on the
 * group's translation, rotation and scale to place the result. The children are read, not removed.
 */
#include "EngineCore/HighLevel/Object/Object.h"

#include "EngineCore/HighLevel/Object/ObjectGroupAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectSensorAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectShapeAttributes.h"
#include "EngineCore/LowLevel/Core/ResourceFactory.h"
#include "EngineCore/LowLevel/Foundation/Matrix44.h"
#include "EngineCore/LowLevel/Graphics/GFXMesh.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshCombiner.h"

namespace Quorin::EngineCore
{
namespace
{
constexpr uint32 kForbiddenChildTypes =
    Object::kTypeCamera | Object::kTypeGroup | Object::kTypeLight | Object::kTypeSfx | Object::kTypeReflector | Object::kTypeProjector;
constexpr uint32 kControllerFlags = Object::kFlagHasAIController | Object::kFlagHasAnimController | Object::kFlagHasNAVController |
                                Object::kFlagHasDYNController | Object::kFlagHasSoundController;

// A shape whose mesh can be baked as it is: nothing of it lives or moves on its own.
bool IsPlainShape(const Object* child)
{
    if (!child || !child->HasType(Object::kTypeShape) || child->HasType(kForbiddenChildTypes) || (child->GetFlags() & kControllerFlags))
        return false;
    const ObjectShapeAttributes* shape = child->GetShapeAttributes();
    if (!shape || (shape->GetFlags() & ObjectShapeAttributes::kFlagCurves))
        return false;
    // A child without a mesh instance still counts as plain: it has no geometry to add, and the
    // merging pass skips it.
    return !shape->GetMeshInstance() || GFXMeshCombiner::CanCombine(*shape->GetMeshInstance());
}
}

bool Object::CombineRuntimeObjectsGroup(Object* target)
{
    const ObjectGroupAttributes* group = GetGroupAttributes();
    // iTypeFlags must equal kTypeGroup exactly, so a group that is also of another type is
    // refused.
    if (!target || target == this || !target->IsRuntimeObject() || iTypeFlags != kTypeGroup || !group || group->GetChildCount() == 0)
        return false;
    uint32 colliders = 0;
    bool sensors = false;
    for (uint32 i = 0; i < group->GetChildCount(); ++i)
    {
        const Object* child = group->GetChildAt(i);
        if (!IsPlainShape(child))
            return false;
        colliders += child->HasType(kTypeCollider);
        sensors = sensors || child->HasType(kTypeSensor);
    }
    // One combined object either collides as a whole or not at all. With 3 children, 0 or 3
    // colliders go on, while 1 or 2 end here.
    if (colliders != 0 && colliders != group->GetChildCount())
        return false;

    // Brings the transforms up to date before the second pass reads global matrices from them.
    Update(true);
    ResourceFactory* factory = Resource::GetFactory();
    GFXMesh* mesh = factory ? static_cast<GFXMesh*>(factory->CreateTemporaryResource(GFXMesh::kResourceType)) : nullptr;
    if (!mesh)
        return false;
    ObjectShapeAttributes* shape = target->CreateAttributes(kTypeShape, true) ? target->GetShapeAttributes() : nullptr;
    if (!shape || !shape->SetMesh(mesh))
    {
        mesh->Release();
        return false;
    }
    // Stays null when no child has sensors or the attributes cannot be made; the loop then copies
    // none.
    ObjectSensorAttributes* targetSensors = sensors && target->CreateAttributes(kTypeSensor, true) ? target->GetSensorAttributes() : nullptr;
    GFXMeshCombiner combiner(*shape->GetMeshInstance());
    for (uint32 i = 0; i < group->GetChildCount(); ++i)
    {
        const Object* child = group->GetChildAt(i);
        // Row vectors: a point of the child goes to the world by the child's matrix, then into the
        // group's own space by the group's inverse.
        Matrix44 toGroup;
        // The second operand applies first. With an unrotated, unscaled group at x = 10 and a
        // child at world x = 12, the child's origin lands at x = 2.
        toGroup.Multiply(GetTransform().GetInverseGlobalMatrix(), child->GetTransform().GetGlobalMatrix());
        if (const ObjectSensorAttributes* childSensors = targetSensors ? child->GetSensorAttributes() : nullptr)
            for (uint32 s = 0; s < childSensors->GetSensorCount(); ++s)
                targetSensors->CopySensorFrom(child, s, &toGroup);
        if (const GFXMeshInstance* instance = child->GetShapeAttributes()->GetMeshInstance())
            combiner.Add(*instance, toGroup);
    }
    combiner.Finish();
    if (colliders)
        target->CreateAttributes(kTypeCollider, true);

    Transform& placement = target->GetTransform();
    placement.SetTranslation(oTransform.GetTranslation(), kParentSpace);
    placement.SetRotation(oTransform.GetRotation(), kParentSpace);
    placement.SetScale(oTransform.GetScale());
    // SetMesh already reported a change, but before the combiner had filled the mesh and before
    // the target was placed, so the bounds are marked stale once more.
    target->InvalidateBoundingVolumesInternal(true, false);
    target->Update(true);
    mesh->Release();
    return true;
}
}
