/*
 * Ties an object's optional parts together: one attribute slot per kind and five controllers, each
 * made on demand and mirrored by a flag bit that must change together with its pointer. Changes of
 * model, parent and scene are stored in the object and then announced to the parts; a scene change
 * also warns them beforehand, while the old scene is still reachable. The parent link and the
 * scene link each hold a reference on the object itself, while the object holds references on its
 * model and its listed resources. DecideActivation works from the world box and sphere that
 * ComputeBoundingVolumes last stored, so bounds must be current before it runs.
 */
#include "EngineCore/HighLevel/Object/Object.h"

#include "EngineCore/HighLevel/AI/AIController.h"
#include "EngineCore/HighLevel/Scripting/ScriptHandleTable.h"
#include "EngineCore/HighLevel/Animation/AnimController.h"
#include "EngineCore/HighLevel/Dynamics/DYNController.h"
#include "EngineCore/HighLevel/Model/ObjectModel.h"
#include "EngineCore/HighLevel/Navigation/NAVController.h"
#include "EngineCore/HighLevel/Object/ObjectCameraAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectColliderAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectFactory.h"
#include "EngineCore/HighLevel/Object/ObjectGroupAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectLightAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectOccluderAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectProjectorAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectRecord.h"
#include "EngineCore/HighLevel/Object/ObjectReflectorAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectScene.h"
#include "EngineCore/HighLevel/Object/ObjectSensorAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectSfxAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectShapeAttributes.h"
#include "EngineCore/HighLevel/Sound/SoundController.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Core/Resource.h"
#include "EngineCore/LowLevel/Core/ResourceSupport.h"
#include "EngineCore/LowLevel/Foundation/Frustum.h"
#include "EngineCore/LowLevel/Foundation/LogName.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshInstance.h"
#include "EngineCore/LowLevel/Graphics/GFXSkeleton.h"
#include "EngineCore/LowLevel/Graphics/GFXSkinningData.h"

#include <algorithm>
#include <cstdio>
#include <utility>

namespace Quorin::EngineCore
{
namespace
{
// Each value is both a slot in aAttributes and a bit position in iTypeFlags: shape, 4, is slot 4
// and bit 0x10. Renumbering one would also change what ObjectAttributes::Create and Destroy are
// asked for.
constexpr uint32 kKindCamera = 0;
constexpr uint32 kKindGroup = 1;
constexpr uint32 kKindLight = 2;
constexpr uint32 kKindSfx = 3;
constexpr uint32 kKindShape = 4;
constexpr uint32 kKindSensor = 5;
constexpr uint32 kKindOccluder = 6;
constexpr uint32 kKindCollider = 7;
constexpr uint32 kKindReflector = 8;
constexpr uint32 kKindProjector = 9;

// Shape, occluder, group, sensor, light, reflector, projector, sfx: cameras and colliders have no box.
constexpr uint32 kBoxKinds[] = {kKindShape, kKindOccluder, kKindGroup, kKindSensor, kKindLight, kKindReflector, kKindProjector, kKindSfx};

// The state bits a copy takes over; the controller bits follow the controllers, and the parent and
// skeleton-joint bits stay the object's own.
constexpr uint32 kCopiedStateFlags = 0x1 | 0x2 | 0x4 | 0x8 | 0x10 | 0x800 | 0x1000 | 0x2000 | 0x4000 | 0x8000 | 0x20000 | 0x40000;

// The scene's per-kind tables follow every attribute and controller made or unmade.
void UpdateSceneKinds(Object& object)
{
    // An object outside any scene has no tables to refresh; parts made before it enters one are
    // simply not reported here.
    if (ObjectScene* scene = object.GetScene())
        scene->UpdateObjectFastAccessCache(&object);
}

// Controllers are made with their narrow view of the object as their owner; an existing one stays.
template <typename T, typename Owner>
bool MakeController(Object& object, T*& controller, uint32 flag, uint8 tag, Owner owner)
{
    // Making a controller twice is harmless: the existing one keeps its state and the call still
    // returns true.
    if (!controller)
        controller = Memory::New<T>(tag, __FILE__, __LINE__, owner);
    // Taken from the pointer rather than set to true, so a failed allocation leaves the flag clear
    // and the call returns false.
    object.SetFlags(flag, controller != nullptr);
    UpdateSceneKinds(object);
    return controller != nullptr;
}

// Clears the pointer and the flag and refreshes the scene's tables before deleting, so whatever
// runs during the deletion and looks back at the object no longer finds the controller.
template <typename T>
void UnmakeController(Object& object, T*& controller, uint32 flag, uint8 tag)
{
    T* unmade = controller;
    controller = nullptr;
    object.SetFlags(flag, false);
    UpdateSceneKinds(object);
    Memory::Delete(unmade, tag);
}

// A copy has a controller of a kind exactly when its source has one, and takes the source's over.
template <typename T, typename CopyController>
void TakeController(Object& object, const T* source, T*& controller, bool (Object::*create)(), void (Object::*destroy)(), CopyController copy)
{
    // The controller parameter is a reference to the object's own field, which the create method
    // fills in; it may therefore be dereferenced only after create has returned true.
    if (!source)
        (object.*destroy)();
    else if ((object.*create)())
        copy(*controller, *source);
}

// The cast is unchecked, so T must be the class that belongs to the kind. An object without
// attributes of that kind gives null.
template <typename T>
T* AttributesOf(const Object& object, uint32 kind)
{
    return static_cast<T*>(object.GetAttributes(kind));
}
}

Object::Object() = default;

Object::~Object()
{
    // Script handles let go first, before anything they could reach through this object is taken
    // apart.
    ScriptHandleTable::ForgetTarget(this);
    // Must come before the attributes are destroyed, because SetModel announces the change to
    // them; it also gives back the model reference.
    SetModel(nullptr);
    DestroyAttributes(kTypeAll, false);
    RemoveAllReferencedResources();
    DestroyAIController();
    DestroyAnimController();
    DestroyNAVController();
    DestroyDYNController();
    DestroySoundController();
}

ObjectFactory* Object::GetFactory() { return Kernel::GetInstance()->GetObjectFactory(); }

// The object hands itself over to be destroyed, so callers must treat their pointer as dead
// afterwards. Without a factory nothing happens.
void Object::ReturnToFactory()
{
    if (ObjectFactory* factory = GetFactory())
        factory->DestroyObject(this);
}

// Model ------------------------------------------------------------------------------------------

bool Object::IsTemplateOf(const ObjectModel* model) const { return model && model->GetTemplateObject() == this; }

// The id is padded to eight hex digits, so 0x1a2 prints as 0x000001a2; an id of zero prints
// without the 0x prefix. The temporary LogName lives until snprintf returns, which keeps its
// buffer valid for the call. Text longer than the buffer is cut.
void Object::WriteLogName(char* text, uint32 size) const
{
    if (pModel)
        std::snprintf(text, size, "object %#.8x of model '%s'", iID, LogName(pModel->GetName()).GetBuffer());
    else
        std::snprintf(text, size, "object %#.8x", iID);
}

// A model's template object holds no reference on that model: the two would otherwise keep each
// other alive. The same test guards both AddRef and Release, so the count stays balanced.
bool Object::SetModel(ObjectModel* model)
{
    if (model == pModel)
        return true;
    ObjectModel* previous = pModel;
    pModel = model;
    if (model && !IsTemplateOf(model))
        model->AddRef();
    // Released only after the new model is referenced and stored, so nothing triggered by the
    // release can find the old pointer in this object.
    if (previous && !IsTemplateOf(previous))
        previous->Release();
    oTransform.Invalidate();
    // The attributes are told last and so read the new model through the object.
    ForEachAttribute([](ObjectAttributes& attributes) { attributes.OnObjectModelChanged(); });
    return true;
}

// Attributes -------------------------------------------------------------------------------------

bool Object::CreateAttributes(uint32 typeFlags, bool update)
{
    // Kinds already present are skipped and keep their state, which lets Copy ask for the source's
    // whole set. A kind that cannot be made leaves its slot null and its type bit clear.
    for (uint32 kind = 0; kind < kAttributeKindCount; ++kind)
    {
        const uint32 bit = 1u << kind;
        if (!(typeFlags & bit) || aAttributes[kind])
            continue;
        ObjectAttributes* attributes = ObjectAttributes::Create(kind);
        if (!attributes)
            continue;
        // The slot and type bit are set before the callbacks, so attributes that look themselves
        // up through their owner are found.
        aAttributes[kind] = attributes;
        iTypeFlags |= bit;
        attributes->SetOwner(this);
        attributes->OnObjectChanged();
    }
    // One refresh after the loop covers every kind made in it.
    UpdateSceneKinds(*this);
    if (update)
        ComputeBoundingVolumes();
    return true;
}

void Object::DestroyAttributes(uint32 typeFlags, bool update)
{
    for (uint32 kind = 0; kind < kAttributeKindCount; ++kind)
    {
        const uint32 bit = 1u << kind;
        if (!(typeFlags & bit))
            continue;
        // Out of the table first: a group's children leave while it goes, and must not find it.
        ObjectAttributes* attributes = aAttributes[kind];
        aAttributes[kind] = nullptr;
        // Cleared together with the slot: RunOneFrame dereferences the sfx slot on the strength of
        // its type bit alone.
        iTypeFlags &= ~bit;
        ObjectAttributes::Destroy(kind, attributes);
    }
    UpdateSceneKinds(*this);
    if (update)
        ComputeBoundingVolumes();
}

ObjectCameraAttributes* Object::GetCameraAttributes() const { return AttributesOf<ObjectCameraAttributes>(*this, kKindCamera); }
ObjectGroupAttributes* Object::GetGroupAttributes() const { return AttributesOf<ObjectGroupAttributes>(*this, kKindGroup); }
ObjectLightAttributes* Object::GetLightAttributes() const { return AttributesOf<ObjectLightAttributes>(*this, kKindLight); }
ObjectShapeAttributes* Object::GetShapeAttributes() const { return AttributesOf<ObjectShapeAttributes>(*this, kKindShape); }
ObjectSensorAttributes* Object::GetSensorAttributes() const { return AttributesOf<ObjectSensorAttributes>(*this, kKindSensor); }
ObjectOccluderAttributes* Object::GetOccluderAttributes() const { return AttributesOf<ObjectOccluderAttributes>(*this, kKindOccluder); }
ObjectColliderAttributes* Object::GetColliderAttributes() const { return AttributesOf<ObjectColliderAttributes>(*this, kKindCollider); }
ObjectProjectorAttributes* Object::GetProjectorAttributes() const { return AttributesOf<ObjectProjectorAttributes>(*this, kKindProjector); }
ObjectReflectorAttributes* Object::GetReflectorAttributes() const { return AttributesOf<ObjectReflectorAttributes>(*this, kKindReflector); }
ObjectSfxAttributes* Object::GetSfxAttributes() const { return AttributesOf<ObjectSfxAttributes>(*this, kKindSfx); }

// Controllers ------------------------------------------------------------------------------------

bool Object::CreateAIController() { return MakeController(*this, pAIController, kFlagHasAIController, kMemoryTagAI, this); }

void Object::DestroyAIController() { UnmakeController(*this, pAIController, kFlagHasAIController, kMemoryTagAI); }

bool Object::CreateAnimController() { return MakeController(*this, pAnimController, kFlagHasAnimController, kMemoryTagAnimations, this); }

void Object::DestroyAnimController() { UnmakeController(*this, pAnimController, kFlagHasAnimController, kMemoryTagAnimations); }

bool Object::CreateNAVController() { return MakeController(*this, pNAVController, kFlagHasNAVController, kMemoryTagNavigation, this); }

void Object::DestroyNAVController() { UnmakeController(*this, pNAVController, kFlagHasNAVController, kMemoryTagNavigation); }

// The owner type is deduced from the argument, so the cast is what makes the controller receive
// the DYNOwner view instead of the whole object.
bool Object::CreateDYNController() { return MakeController(*this, pDYNController, kFlagHasDYNController, kMemoryTagDynamics, static_cast<DYNOwner*>(this)); }

void Object::DestroyDYNController() { UnmakeController(*this, pDYNController, kFlagHasDYNController, kMemoryTagDynamics); }

// The owner here is a pointer to the const transform: the controller can read where the object is
// but cannot move it.
bool Object::CreateSoundController() { return MakeController(*this, pSoundController, kFlagHasSoundController, kMemoryTagSounds, &std::as_const(oTransform)); }

void Object::DestroySoundController() { UnmakeController(*this, pSoundController, kFlagHasSoundController, kMemoryTagSounds); }

// Hierarchy --------------------------------------------------------------------------------------

bool Object::SetParent(Object* parent, bool keepGlobalTransform)
{
    if (parent == pParent)
        return true;
    // Refuses the object itself and its own descendants. Either would close the parent chain into
    // a loop, and the walks up that chain would not end. IsAncestorOf does not count the object
    // itself, hence the separate test.
    if (parent && (parent == this || IsAncestorOf(parent)))
        return false;
    // The joint is looked up through pParent, so it has to be detached while the old parent is
    // still linked.
    if (iParentSkeletonJoint != kNoSkeletonJoint)
        SetParentSkeletonJoint(kNoSkeletonJoint);
    // The parent link holds one reference, whichever parent it points to.
    const bool hadParent = pParent != nullptr;
    pParent = parent;
    oTransform.SetParent(parent ? &parent->oTransform : nullptr, keepGlobalTransform);
    SetFlags(kFlagHasParent, parent != nullptr);
    // Moving from one parent to another keeps the reference already held; only gaining a first
    // parent adds one.
    if (parent && !hadParent)
        AddRef();
    NotifyParentChanged();
    // Comes last because it may drop the final reference; no member may be touched after it. The
    // early return above guarantees that a null parent here means there was one before.
    if (!parent)
        Release();
    return true;
}

// The global matrix is recomputed before the bounds, which depend on the global position, and the
// attributes hear of the change once both are current.
void Object::NotifyParentChanged()
{
    oTransform.Invalidate();
    oTransform.ComputeGlobalMatrix();
    ComputeBoundingVolumes();
    ForEachAttribute([](ObjectAttributes& attributes) { attributes.OnObjectParentChanged(); });
}

// Follows parent, shape attributes, mesh instance, skinning data and skeleton, and returns null as
// soon as one is missing. The index is meaningful only when the result is not null; one at or past
// the joint count is rejected.
GFXSkinningData* Object::FindParentJoint(uint32 jointKey, uint32& index) const
{
    const ObjectShapeAttributes* shape = pParent ? pParent->GetShapeAttributes() : nullptr;
    const GFXMeshInstance* instance = shape ? shape->GetMeshInstance() : nullptr;
    GFXSkinningData* skinning = instance ? instance->GetSkinningData() : nullptr;
    if (!skinning || !skinning->GetSkeleton() || jointKey == kNoSkeletonJoint)
        return nullptr;
    index = skinning->GetSkeleton()->GetJointIndex(jointKey);
    return index < skinning->GetJointCount() ? skinning : nullptr;
}

// Detaches from the old joint and attaches to the new one. The lookup gives null for
// kNoSkeletonJoint, so binding, rebinding and unbinding share this path. The key and flag are
// stored even when the parent has no such joint, in which case nothing is attached.
void Object::SetParentSkeletonJoint(uint32 jointKey)
{
    if (jointKey == iParentSkeletonJoint)
        return;
    uint32 index = 0;
    if (GFXSkinningData* skinning = FindParentJoint(iParentSkeletonJoint, index))
        skinning->DetachTransform(index, &oTransform);
    if (GFXSkinningData* skinning = FindParentJoint(jointKey, index))
        skinning->AttachTransform(index, &oTransform);
    iParentSkeletonJoint = jointKey;
    SetFlags(kFlagBoundToSkeletonJoint, jointKey != kNoSkeletonJoint);
}

// Starts at the other object's parent, so an object is not its own ancestor, and a null argument
// gives false.
bool Object::IsAncestorOf(const Object* other) const
{
    for (const Object* object = other ? other->pParent : nullptr; object; object = object->pParent)
        if (object == this)
            return true;
    return false;
}

// The walk includes the object itself. With everyAncestor it stops with false at the first object
// lacking the flag; without it, it stops with true at the first one having it. For a flagged
// object under an unflagged parent the results are false and true. A mask of several bits counts
// as set when any of them is.
bool Object::IsInheritedFlagSet(uint32 flag, bool everyAncestor) const
{
    for (const Object* object = this; object; object = object->pParent)
        if (((object->iStateFlags & flag) != 0) != everyAncestor)
            return !everyAncestor;
    return everyAncestor;
}

// Scene ------------------------------------------------------------------------------------------

void Object::SetScene(ObjectScene* scene)
{
    if (scene == pScene)
        return;
    // Runs while pScene is still the scene being left, so the parts can undo what they hold there.
    NotifySceneWillChange();
    const bool hadScene = pScene != nullptr;
    pScene = scene;
    // One reference stands for being in a scene, whichever it is: entering adds it, moving between
    // scenes keeps it, and leaving releases it as the last step, since the object may end there.
    if (scene && !hadScene)
        AddRef();
    NotifySceneChanged();
    if (!scene)
        Release();
}

void Object::NotifySceneWillChange()
{
    // The body belongs to the world of the scene being left, and so do its joints' other bodies.
    if (DYNController* controller = GetDYNController())
    {
        controller->Reinit();
        controller->DestroyAllJoints();
    }
    if (SoundController* controller = GetSoundController())
        controller->StopAllSounds();
    // The attributes are warned before the navigation controller is reset, and all of it happens
    // before SetScene stores the new pointer.
    ForEachAttribute([](ObjectAttributes& attributes) { attributes.OnObjectSceneWillChange(); });
    // The held nodes are marked in the mesh of the scene being left; indices mean nothing in the next.
    if (NAVController* controller = GetNAVController())
        controller->Reset();
}

void Object::NotifySceneChanged()
{
    ForEachAttribute([](ObjectAttributes& attributes) { attributes.OnObjectSceneChanged(); });
    if (AIController* controller = GetAIController())
        controller->ResetAll();
    if (AnimController* controller = GetAnimController())
        controller->Reset();
}

// Activation and frame ---------------------------------------------------------------------------

// The AI's handlers run first: they still see the colliders as they were.
void Object::Activate()
{
    if (AIController* controller = GetAIController())
        controller->SendActivate();
    if (SoundController* controller = GetSoundController())
        controller->Activate();
    if (ObjectAttributes* collider = aAttributes[kKindCollider])
        collider->OnObjectActivate();
}

void Object::Deactivate()
{
    if (AIController* controller = GetAIController())
        controller->SendDeactivate();
    if (SoundController* controller = GetSoundController())
        controller->Deactivate();
    if (ObjectAttributes* collider = aAttributes[kKindCollider])
        collider->OnObjectDeactivate();
}

// Only sets the flag; the object is actually switched off, with its handlers run, at the next
// DecideActivation. The recursive form reaches the children of groups at every depth.
void Object::SetForceInactive(bool force, bool recursive)
{
    SetFlags(kFlagForcedInactive, force);
    if (!recursive)
        return;
    if (const ObjectGroupAttributes* group = GetGroupAttributes())
        for (uint32 i = 0; i < group->GetChildCount(); ++i)
            group->GetChildAt(i)->SetForceInactive(force, true);
}

// Outside a scene animations run at normal speed.
float Object::GetAnimationTimeFactor() const { return pScene ? pScene->GetAnimationsFrameTimeFactor() : 1.0f; }

const GFXMeshInstance* Object::GetAnimatedMeshInstance() const
{
    const ObjectShapeAttributes* shape = GetShapeAttributes();
    return shape ? shape->GetMeshInstance() : nullptr;
}

// Meant to be asked of the camera object, whose camera attributes do the work; an object without
// them answers 1.
float Object::ComputeScreenSize(const Box& box) const
{
    const ObjectCameraAttributes* eye = GetCameraAttributes();
    return eye ? eye->ComputeScreenSize(box) : 1.0f;
}

SceneNavigationManager* Object::GetNavigationMesh() const { return pScene ? &pScene->GetNavigationManager() : nullptr; }

// Does not test whether the object is active; that is up to the caller. The AI runs after
// navigation, sound and animation, so it sees their state for this frame.
void Object::RunOneFrame(float dt, Object* camera)
{
    if (NAVController* controller = GetNAVController())
        controller->Update(dt);
    if (SoundController* controller = GetSoundController())
        controller->Update(dt);
    if (AnimController* controller = GetAnimController())
        controller->Update(dt, camera, false);
    if (AIController* controller = GetAIController())
        controller->RunOneFrame(dt);
    // The type bit is set exactly while the attributes exist: most objects are not read further.
    if (HasType(kTypeSfx))
        aAttributes[kKindSfx]->OnObjectRunOneFrame(dt);
}

void Object::Reinit()
{
    if (NAVController* controller = GetNAVController())
        controller->Reset();
    if (DYNController* controller = GetDYNController())
        controller->Reinit();
    if (SoundController* controller = GetSoundController())
        controller->StopAllSounds();
    if (AnimController* controller = GetAnimController())
        controller->Reset();
    if (AIController* controller = GetAIController())
        controller->ResetAll();
    ForEachAttribute([](ObjectAttributes& attributes) { attributes.OnObjectReinit(); });
}

void Object::SetActivationDistances(float in, float out)
{
    fActivationInDistance = in;
    fActivationOutDistance = out;
}

void Object::SetClipDistances(float in, float out)
{
    fClipInDistance = in;
    fClipOutDistance = out;
}

// Forced inactivity beats everything; without a camera or any activation mode the object is
// active. Otherwise every mode that is set must agree. The fade is advanced whatever the outcome,
// and Activate or Deactivate runs only when the state changes.
bool Object::DecideActivation(float dt, const Object* camera, bool inActivationZone)
{
    const bool wasActive = IsActive();
    const bool clipping = camera && (iStateFlags & kFlagDistanceClipping);
    // Only distance activation and clipping read it: most objects skip the square root.
    const float distance = camera && (iStateFlags & (kFlagDistanceActivation | kFlagDistanceClipping))
                               ? (oSphereCenter - camera->oTransform.QueryGlobalTranslation()).GetLength()
                               : 0.0f;
    bool active;
    if (iStateFlags & kFlagForcedInactive)
        active = false;
    else if (!camera || !(iStateFlags & kActivationModes))
        active = true;
    else
    {
        bool inFrustum = true;
        const ObjectCameraAttributes* eye = camera->GetCameraAttributes();
        if ((iStateFlags & kFlagFrustumActivation) && eye)
        {
            const Frustum& frustum = eye->GetFrustum();
            // The sphere is a cheap first test: with radius 5, a plane distance of -5 or less puts
            // it wholly outside. The box is tested only if the sphere passes. A camera object
            // without camera attributes skips the frustum test, which then counts as passed.
            for (const Plane& plane : frustum.aPlanes)
                if (plane.GetDistance(oSphereCenter) <= -fSphereRadius)
                    inFrustum = false;
            inFrustum = inFrustum && frustum.IsBoxVisible(oWorldBox);
        }
        const bool inZone = !(iStateFlags & kFlagZoneActivation) || inActivationZone;
        active = inFrustum && inZone;
        // Strictly nearer than the threshold; an active object keeps going until the out distance.
        if (iStateFlags & kFlagDistanceActivation)
            active = active && distance < (wasActive ? fActivationOutDistance : fActivationInDistance);
    }
    if (clipping)
        UpdateDistanceFade(distance, dt);
    // Stored before the handlers run, so they already see the new state.
    SetRuntimeFlags(kRuntimeActive, active);
    if (wasActive && !active)
        Deactivate();
    else if (!wasActive && active)
        Activate();
    return active;
}

// The timer's sign gives the direction: from 0 up to T it fades in, from 0 down to -T it fades
// out. T is fully visible and -T fully hidden, and at either end the matching branch returns
// early.
void Object::UpdateDistanceFade(float distance, float dt)
{
    if (!(iStateFlags & kFlagDistanceClipping))
        return;
    const float in = fClipInDistance, out = fClipOutDistance, T = fFadeTime;
    // A fade time near zero would divide by zero below, so visibility switches at once. Between
    // the two distances it keeps its last value.
    if (T <= 1e-6f)
    {
        if (distance <= in)
            fVisibilityFactor = 1.0f;
        else if (distance >= out)
            fVisibilityFactor = 0.0f;
        return;
    }
    float t = fFadeTimer;
    if (distance <= in)
    {
        if (t >= T)
            return;
        t = std::min(T, std::max(0.0f, t) + dt);
    }
    else if (distance < out)
    {
        // Between the two distances a fade under way goes on in its direction.
        if (t > 0.0f && t < T)
            t = std::min(T, t + dt);
        else if (t < 0.0f && t > -T)
            t = std::max(-T, t - dt);
        else
            return;
    }
    else
    {
        if (t <= -T)
            return;
        t = std::max(-T, std::min(0.0f, t) - dt);
    }
    fFadeTimer = t;
    // With T = 2 and steps of 0.5, fading in from 0 gives a timer of 0.5 and visibility 0.25.
    // Fading out from 2 restarts at 0 and gives -0.5, so (2 - 0.5) / 2 = 0.75, and reaches 0 at
    // -2.
    fVisibilityFactor = (t >= 0.0f ? t : T + t) / T;
}

// Transform and bounds ---------------------------------------------------------------------------

bool Object::Update(bool force)
{
    const bool moved = force || oTransform.IsDirty();
    if (moved)
        oTransform.ComputeGlobalMatrix();
    bool changed = moved;
    // A moved parent forces its children, whose global matrices depend on it. The call stands left
    // of the || so that every child is updated even after one has reported a change. Children
    // finish first, so their bounds are current when this object recomputes its own.
    if (const ObjectGroupAttributes* group = GetGroupAttributes())
        for (uint32 i = 0; i < group->GetChildCount(); ++i)
            changed = group->GetChildAt(i)->Update(moved) || changed;
    if (changed)
    {
        NotifyUpdate();
        ComputeBoundingVolumes();
        return true;
    }
    if (iRuntimeFlags & kRuntimeBoundsOutOfDate)
        ComputeBoundingVolumes();
    return false;
}

void Object::NotifyUpdate()
{
    ForEachAttribute([](ObjectAttributes& attributes) { attributes.OnObjectUpdate(); });
    if (SoundController* controller = GetSoundController())
        controller->UpdateChannelPositions();
    if (DYNController* controller = GetDYNController())
        controller->OnObjectUpdate();
}

// The upward pass never turns down and the downward pass never turns up, so siblings are left
// alone and the recursion ends at the root and at the leaves.
void Object::InvalidateBoundingVolumesInternal(bool toParents, bool toChildren)
{
    SetRuntimeFlags(kRuntimeBoundsOutOfDate, true);
    if (toParents && pParent)
        pParent->InvalidateBoundingVolumesInternal(true, false);
    if (toChildren)
        if (const ObjectGroupAttributes* group = GetGroupAttributes())
            for (uint32 i = 0; i < group->GetChildCount(); ++i)
                group->GetChildAt(i)->InvalidateBoundingVolumesInternal(false, true);
}

// Works from the children up, so a group recomputes from boxes already refreshed.
void Object::UpdateBoundingVolumes()
{
    if (const ObjectGroupAttributes* group = GetGroupAttributes())
        for (uint32 i = 0; i < group->GetChildCount(); ++i)
            group->GetChildAt(i)->UpdateBoundingVolumes();
    if (iRuntimeFlags & kRuntimeBoundsOutOfDate)
        ComputeBoundingVolumes();
}

// The first kind that yields a box overwrites the stored one and later kinds are merged into it.
// The sphere is then built around the finished box.
void Object::ComputeBoundingVolumes()
{
    bool found = false;
    for (uint32 kind : kBoxKinds)
    {
        const ObjectAttributes* attributes = aAttributes[kind];
        if (!attributes)
            continue;
        if (!found)
        {
            found = attributes->ComputeBoundingBox(oWorldBox);
            continue;
        }
        Box box(Vector3(0.0f, 0.0f, 0.0f), Vector3(0.0f, 0.0f, 0.0f));
        (void)attributes->ComputeBoundingBox(box);
        // A box still at zero is left out, since merging it would stretch the bounds to the world
        // origin.
        if (!box.IsZero())
            oWorldBox.Merge(box);
    }
    // Without a box of its own an object still takes room for culling and activation.
    if (!found || oWorldBox.IsZero())
    {
        // At (10, 0, 0) this gives a box from (5, -5, -5) to (15, 5, 5), whose sphere has a radius
        // of about 8.66.
        const Vector3 position = oTransform.QueryGlobalTranslation();
        const Vector3 half(5.0f, 5.0f, 5.0f);
        oWorldBox = Box(position - half, position + half);
    }
    oSphereCenter = (oWorldBox.oMin + oWorldBox.oMax) * 0.5f;
    fSphereRadius = (oWorldBox.oMax - oWorldBox.oMin).GetLength() * 0.5f;
    // This is the distance from the world origin, not from a camera.
    fCenterDistance = oSphereCenter.GetLength();
    SetRuntimeFlags(kRuntimeBoundsOutOfDate, false);
    // Comes last because the scene files the object by the bounds just stored.
    if (pScene)
        pScene->UpdateObjectSector(this);
}

// Record -----------------------------------------------------------------------------------------

bool Object::Save(File& file) { return ObjectRecord::Save(*this, file); }

bool Object::LoadSection(File& file) { return ObjectRecord::LoadSection(*this, file); }

// Copy and search --------------------------------------------------------------------------------

bool Object::Copy(const Object* source, bool withModel)
{
    if (!source || source == this)
        return false;
    if (withModel)
        SetModel(source->pModel);

    iRuntimeFlags = source->iRuntimeFlags;
    fActivationInDistance = source->fActivationInDistance;
    fActivationOutDistance = source->fActivationOutDistance;
    fClipInDistance = source->fClipInDistance;
    fClipOutDistance = source->fClipOutDistance;
    fFadeTime = source->fFadeTime;
    fFadeTimer = source->fFadeTimer;
    fVisibilityFactor = source->fVisibilityFactor;
    oWorldBox = source->oWorldBox;
    oSphereCenter = source->oSphereCenter;
    fSphereRadius = source->fSphereRadius;
    oTransform.CopyFrom(source->oTransform);
    // Bits outside the mask stay this object's own: own flags 0x21 with source flags 0x2 give
    // 0x22, because 0x20 is not in the mask. The controller bits are settled by the calls that
    // follow.
    iStateFlags = (iStateFlags & ~kCopiedStateFlags) | (source->iStateFlags & kCopiedStateFlags);

    TakeController(*this, source->pAIController, pAIController, &Object::CreateAIController, &Object::DestroyAIController,
                   [](AIController& copy, const AIController& from) { copy.CopyFrom(from); });
    TakeController(*this, source->pAnimController, pAnimController, &Object::CreateAnimController, &Object::DestroyAnimController,
                   [](AnimController& copy, const AnimController& from) { copy.Copy(&from); });
    TakeController(*this, source->pNAVController, pNAVController, &Object::CreateNAVController, &Object::DestroyNAVController,
                   [](NAVController& copy, const NAVController& from) { copy.CopyFrom(from); });
    TakeController(*this, source->pDYNController, pDYNController, &Object::CreateDYNController, &Object::DestroyDYNController,
                   [](DYNController& copy, const DYNController& from) { copy.Copy(from); });
    TakeController(*this, source->pSoundController, pSoundController, &Object::CreateSoundController, &Object::DestroySoundController,
                   [](SoundController& copy, const SoundController& from) { copy.CopySettings(from); });

    // Drops the kinds the source lacks, then adds those missing here, so each source kind has a
    // counterpart to copy into. Bounds are not recomputed in either call because they were taken
    // from the source above.
    DestroyAttributes(kTypeAll & ~source->iTypeFlags, false);
    CreateAttributes(source->iTypeFlags, false);
    ForEachAttribute([source](ObjectAttributes& attributes) { attributes.Copy(source); });

    RemoveAllReferencedResources();
    for (Resource* resource : source->aReferencedResources)
        AddReferencedResource(resource);
    return true;
}

// Null and duplicates are refused, and the reference is taken only once the entry is in the list.
// Each entry thus stands for exactly one reference, which RemoveAllReferencedResources gives back.
bool Object::AddReferencedResource(Resource* resource)
{
    if (!resource || aReferencedResources.Find(resource) != kNotFound || aReferencedResources.Add(resource) == kNotFound)
        return false;
    resource->AddRef();
    return true;
}

void Object::RemoveAllReferencedResources()
{
    while (aReferencedResources.GetCount())
    {
        // Each entry leaves the list before its release, so the list never holds a pointer to a
        // resource that may be gone.
        Resource* resource = aReferencedResources.GetLast();
        aReferencedResources.RemoveLast();
        resource->Release();
    }
    aReferencedResources.RemoveAll();
}

// Returns whether any source added something. Each search stands left of the || so that it runs
// even after an earlier one succeeded. A template object skips its own model, as it also holds no
// reference on it.
bool Object::SearchReferencedResources(uint32 type, Array<ResourceRef>& refs, bool filtered, bool skipModels) const
{
    bool added = false;
    if (!skipModels && pModel && !IsTemplateOf(pModel))
        added = pModel->SearchReferencedResources(type, refs, filtered);
    if (const AIController* controller = GetAIController())
        added = controller->SearchReferencedResources(type, refs, filtered) || added;
    if (const AnimController* controller = GetAnimController())
        added = controller->CollectReferencedResources(type, refs, filtered) || added;
    if (const SoundController* controller = GetSoundController())
        added = controller->SearchReferencedResources(type, refs, filtered) || added;
    ForEachAttribute([&](const ObjectAttributes& attributes) { added = attributes.SearchReferencedResources(type, refs, filtered, skipModels) || added; });
    for (const Resource* resource : aReferencedResources)
        if (type == ResourceKind::kAny || resource->GetType() == type)
            added = ResourceSupport::SearchResource(*resource, resource->GetType(), type, refs, filtered) || added;
    return added;
}

// Adds the model to the list before following its template, so a model already listed is not
// entered again and models that lead back to each other do not recurse without end.
bool Object::SearchReferencedObjectModels(uint32 type, Array<ObjectModel*>& models) const
{
    bool added = false;
    if (pModel && !IsTemplateOf(pModel) && models.Find(pModel) == kNotFound && models.Add(pModel) != kNotFound)
    {
        added = true;
        if (const Object* templateObject = pModel->GetTemplateObject())
            // What the model brings is counted by the list, not by this object.
            (void)templateObject->SearchReferencedObjectModels(type, models);
    }
    ForEachAttribute([&](const ObjectAttributes& attributes) { added = attributes.SearchReferencedObjectModels(type, models) || added; });
    return added;
}
}
