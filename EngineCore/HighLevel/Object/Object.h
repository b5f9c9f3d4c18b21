#pragma once

#include "EngineCore/HighLevel/Animation/AnimOwner.h"
#include "EngineCore/HighLevel/Dynamics/DYNOwner.h"
#include "EngineCore/HighLevel/Navigation/NAVOwner.h"
#include "EngineCore/LowLevel/Core/ResourceKind.h"
#include "EngineCore/LowLevel/Core/ResourceRef.h"
#include "EngineCore/LowLevel/Foundation/Array.h"
#include "EngineCore/LowLevel/Foundation/Box.h"
#include "EngineCore/LowLevel/Foundation/Transform.h"
#include "EngineCore/LowLevel/Foundation/Types.h"

namespace Quorin::EngineCore
{
class AIController;
class AnimController;
class DYNController;
class File;
class GFXSkinningData;
class NAVController;
class ObjectAttributes;
class ObjectCameraAttributes;
class ObjectColliderAttributes;
class ObjectFactory;
class ObjectGroupAttributes;
class ObjectLightAttributes;
class ObjectModel;
class ObjectOccluderAttributes;
class ObjectProjectorAttributes;
class ObjectReflectorAttributes;
class ObjectSfxAttributes;
class ObjectSensorAttributes;
class ObjectShapeAttributes;
class ObjectScene;
class Resource;
class SoundController;

// An entity of a scene: a transform, the attributes its type bits choose, the controllers its state
// bits choose, a parent and children, and the world box and sphere the scene culls and activates it
// by. A plain record made by the object factory, shared by reference count. Its controllers sit a
// floor below and see it only as their narrow owner interfaces.
class Object final : public DYNOwner, public AnimOwner, public AnimViewer, public NAVOwner
{
public:
    // Type bits, one per attribute kind; every walk over the attributes follows this order.
    static constexpr uint32 kTypeCamera = 0x1;
    static constexpr uint32 kTypeGroup = 0x2;
    static constexpr uint32 kTypeLight = 0x4;
    static constexpr uint32 kTypeSfx = 0x8;
    static constexpr uint32 kTypeShape = 0x10;
    static constexpr uint32 kTypeSensor = 0x20;
    static constexpr uint32 kTypeOccluder = 0x40;
    static constexpr uint32 kTypeCollider = 0x80;
    static constexpr uint32 kTypeReflector = 0x100;
    static constexpr uint32 kTypeProjector = 0x200;
    static constexpr uint32 kAttributeKindCount = 10;
    static constexpr uint32 kTypeAll = (1u << kAttributeKindCount) - 1;

    // State bits: persistent flags and the presence of controllers.
    static constexpr uint32 kFlagVisible = 0x1;
    static constexpr uint32 kFlagDistanceActivation = 0x2;
    static constexpr uint32 kFlagNotSaved = 0x4;
    // A user's camera and main object are never saved.
    static constexpr uint32 kFlagUserObject = kFlagNotSaved;
    static constexpr uint32 kFlagDistanceClipping = 0x8;
    static constexpr uint32 kFlagHasParent = 0x20;
    static constexpr uint32 kFlagHasAIController = 0x40;
    static constexpr uint32 kFlagHasAnimController = 0x80;
    static constexpr uint32 kFlagHasNAVController = 0x100;
    static constexpr uint32 kFlagHasDYNController = 0x200;
    static constexpr uint32 kFlagHasSoundController = 0x400;
    static constexpr uint32 kFlagCannotBeOccluded = 0x800;
    static constexpr uint32 kFlagCannotBeReflected = 0x1000;
    static constexpr uint32 kFlagCannotBeRefracted = 0x2000;
    static constexpr uint32 kFlagFrustumActivation = 0x4000;
    static constexpr uint32 kFlagReceivesEventsWhileInactive = 0x8000;
    static constexpr uint32 kFlagBoundToSkeletonJoint = 0x10000;
    static constexpr uint32 kFlagForcedInactive = 0x20000;
    static constexpr uint32 kFlagZoneActivation = 0x40000;
    static constexpr uint32 kActivationModes = kFlagDistanceActivation | kFlagDistanceClipping | kFlagFrustumActivation | kFlagZoneActivation;

    // Runtime bits.
    static constexpr uint32 kRuntimeActive = 0x1;
    static constexpr uint32 kRuntimeDestructionDeferred = 0x2;
    static constexpr uint32 kRuntimeBoundsOutOfDate = 0x4;

    // IDs of objects made while a game runs have this bit; objects of a scene file do not.
    static constexpr uint32 kRuntimeIDFlag = 0x80000000;
    static constexpr uint32 kNoSkeletonJoint = 0xFFFFFFFF;

    Object();
    ~Object();
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    [[nodiscard]] static ObjectFactory* GetFactory();
    // The object a controller's owner interface stands for.
    template <typename Owner>
    static Object* Of(Owner* owner) { return static_cast<Object*>(owner); }
    template <typename Owner>
    [[nodiscard]] static const Object* Of(const Owner* owner) { return static_cast<const Object*>(owner); }

    void AddRef() override { ++iReferenceCount; }
    // At 0 the object goes back to the factory. Inline: the scene's frame holds every object it runs.
    void Release() override
    {
        if (--iReferenceCount == 0)
            ReturnToFactory();
    }
    [[nodiscard]] uint32 GetReferenceCount() const { return iReferenceCount; }
    // "object 0x00000005", with its model's name when it has one.
    void WriteLogName(char* text, uint32 size) const override;

    [[nodiscard]] uint32 GetID() const { return iID; }
    void SetID(uint32 id) { iID = id; }
    [[nodiscard]] bool IsRuntimeObject() const { return (iID & kRuntimeIDFlag) != 0; }
    [[nodiscard]] int32 GetSectorIndex() const { return iSectorIndex; }
    void SetSectorIndex(int32 index) { iSectorIndex = index; }

    [[nodiscard]] uint32 GetTypeFlags() const { return iTypeFlags; }
    [[nodiscard]] bool HasType(uint32 type) const { return (iTypeFlags & type) != 0; }
    // The state bits.
    [[nodiscard]] uint32 GetFlags() const { return iStateFlags; }
    void SetFlags(uint32 bits, bool on) { iStateFlags = on ? iStateFlags | bits : iStateFlags & ~bits; }
    [[nodiscard]] uint32 GetRuntimeFlags() const { return iRuntimeFlags; }
    void SetRuntimeFlags(uint32 bits, bool on) { iRuntimeFlags = on ? iRuntimeFlags | bits : iRuntimeFlags & ~bits; }
    [[nodiscard]] bool IsActive() const { return (iRuntimeFlags & kRuntimeActive) != 0; }

    // Model ------------------------------------------------------------------------------------------
    [[nodiscard]] ObjectModel* GetModel() const { return pModel; }
    // Holds a reference on the model unless this object is the model's template.
    bool SetModel(ObjectModel* model);
    [[nodiscard]] bool IsTemplateOf(const ObjectModel* model) const;

    // Attributes -------------------------------------------------------------------------------------
    // Creates the missing attributes of the bits; one that cannot be made leaves its bit clear.
    bool CreateAttributes(uint32 typeFlags, bool update);
    // Deletes the attributes whose type bits are set, and clears those bits.
    void DestroyAttributes(uint32 typeFlags, bool update);
    [[nodiscard]] ObjectAttributes* GetAttributes(uint32 kind) const { return kind < kAttributeKindCount ? aAttributes[kind] : nullptr; }
    [[nodiscard]] ObjectCameraAttributes* GetCameraAttributes() const;
    [[nodiscard]] ObjectGroupAttributes* GetGroupAttributes() const;
    [[nodiscard]] ObjectLightAttributes* GetLightAttributes() const;
    [[nodiscard]] ObjectShapeAttributes* GetShapeAttributes() const;
    [[nodiscard]] ObjectSensorAttributes* GetSensorAttributes() const;
    [[nodiscard]] ObjectOccluderAttributes* GetOccluderAttributes() const;
    [[nodiscard]] ObjectColliderAttributes* GetColliderAttributes() const;
    [[nodiscard]] ObjectProjectorAttributes* GetProjectorAttributes() const;
    [[nodiscard]] ObjectReflectorAttributes* GetReflectorAttributes() const;
    [[nodiscard]] ObjectSfxAttributes* GetSfxAttributes() const;

    // Controllers ------------------------------------------------------------------------------------
    // False when the controller cannot be made; an existing one stays.
    bool CreateAIController();
    void DestroyAIController();
    [[nodiscard]] AIController* GetAIController() const { return (iStateFlags & kFlagHasAIController) ? pAIController : nullptr; }
    bool CreateAnimController();
    void DestroyAnimController();
    [[nodiscard]] AnimController* GetAnimController() const { return (iStateFlags & kFlagHasAnimController) ? pAnimController : nullptr; }
    bool CreateDYNController();
    void DestroyDYNController();
    [[nodiscard]] DYNController* GetDYNController() const override { return (iStateFlags & kFlagHasDYNController) ? pDYNController : nullptr; }
    bool CreateNAVController();
    void DestroyNAVController();
    [[nodiscard]] NAVController* GetNAVController() const { return (iStateFlags & kFlagHasNAVController) ? pNAVController : nullptr; }
    bool CreateSoundController();
    void DestroySoundController();
    [[nodiscard]] SoundController* GetSoundController() const { return (iStateFlags & kFlagHasSoundController) ? pSoundController : nullptr; }

    // Hierarchy --------------------------------------------------------------------------------------
    // Group attributes call this; grouping goes through them. False, with nothing changed, when the
    // parent is the object itself or one of its descendants.
    bool SetParent(Object* parent, bool keepGlobalTransform);
    [[nodiscard]] Object* GetParent() const { return pParent; }
    void NotifyParentChanged();
    // Binds the transform to a joint of the parent's skinned mesh, which it then follows, or unbinds
    // it with kNoSkeletonJoint.
    void SetParentSkeletonJoint(uint32 jointKey);
    [[nodiscard]] uint32 GetParentSkeletonJoint() const { return iParentSkeletonJoint; }
    [[nodiscard]] bool IsAncestorOf(const Object* other) const;
    // Along the parent chain.
    [[nodiscard]] bool IsVisible() const { return IsInheritedFlagSet(kFlagVisible, true); }
    [[nodiscard]] bool CanBeReflected() const { return !IsInheritedFlagSet(kFlagCannotBeReflected, false); }
    [[nodiscard]] bool CanBeRefracted() const { return !IsInheritedFlagSet(kFlagCannotBeRefracted, false); }

    // Scene ------------------------------------------------------------------------------------------
    // The scene's tables call this; the object sees its scene only as this view (`Scene::Of` is the
    // scene itself).
    void SetScene(ObjectScene* scene);
    [[nodiscard]] ObjectScene* GetScene() const { return pScene; }

    // Activation and frame ---------------------------------------------------------------------------
    void Activate();
    // The caller has just cleared the active bit.
    void Deactivate();
    void SetForceInactive(bool force, bool recursive);
    void RunOneFrame(float dt, Object* camera);
    void Reinit();
    // The scene's activation decision for one object seen from its reference camera (null without
    // one); `inActivationZone` is read only with zone activation. Activates or deactivates on a
    // change and answers whether the object is active.
    bool UpdateActivation(float dt, const Object* camera, bool inActivationZone)
    {
        // Most objects stay active whatever the camera: the scene's frame then makes no call.
        if (!(iStateFlags & (kFlagForcedInactive | kActivationModes)) && IsActive())
            return true;
        return DecideActivation(dt, camera, inActivationZone);
    }
    void UpdateDistanceFade(float distance, float dt);

    [[nodiscard]] float GetActivationInDistance() const { return fActivationInDistance; }
    [[nodiscard]] float GetActivationOutDistance() const { return fActivationOutDistance; }
    void SetActivationDistances(float in, float out);
    [[nodiscard]] float GetClipInDistance() const { return fClipInDistance; }
    [[nodiscard]] float GetClipOutDistance() const { return fClipOutDistance; }
    void SetClipDistances(float in, float out);
    [[nodiscard]] float GetFadeTime() const { return fFadeTime; }
    void SetFadeTime(float time) { fFadeTime = time; }
    [[nodiscard]] float GetFadeTimer() const { return fFadeTimer; }
    [[nodiscard]] float GetVisibilityFactor() const { return fVisibilityFactor; }

    // Transform and bounds ---------------------------------------------------------------------------
    [[nodiscard]] Transform& GetTransform() override { return oTransform; }
    [[nodiscard]] const Transform& GetTransform() const override { return oTransform; }
    // True when the global placement or a group child moved.
    bool Update(bool force);
    void NotifyUpdate();
    void InvalidateBoundingVolumesInternal(bool toParents, bool toChildren);
    void UpdateBoundingVolumes();
    void ComputeBoundingVolumes();
    [[nodiscard]] const Box& GetWorldBox() const override { return oWorldBox; }
    [[nodiscard]] const Vector3& GetSphereCenter() const { return oSphereCenter; }
    // What the controllers a floor below read of their owner.
    [[nodiscard]] float GetAnimationTimeFactor() const override;
    [[nodiscard]] const GFXMeshInstance* GetAnimatedMeshInstance() const override;
    void OnPoseMovedBounds() override { InvalidateBoundingVolumesInternal(true, false); }
    // Seen as the eye of a pose's timing: its camera's share of the screen, 1 without a camera.
    [[nodiscard]] float ComputeScreenSize(const Box& box) const override;
    [[nodiscard]] SceneNavigationManager* GetNavigationMesh() const override;
    [[nodiscard]] float GetSphereRadius() const { return fSphereRadius; }
    [[nodiscard]] float GetCenterDistance() const { return fCenterDistance; }

    // Record -----------------------------------------------------------------------------------------
    // One object record at the file's position; the caller opens and closes its section.
    bool Save(File& file);
    // Reads the record of the section just opened. False, with a log line and the object left
    // empty, for a record cut short or damaged.
    bool LoadSection(File& file);

    // Combination ------------------------------------------------------------------------------------
    // Bakes the shapes of this group's children into one temporary mesh on `target`, a runtime object,
    // with sensors when a child has some, collider attributes when every child is a collider, and this
    // group's placement. False, with nothing changed, when this is not a group alone, a child is not a
    // plain shape (controllers, other kinds, curves, a mesh that cannot be baked) or only some children
    // are colliders. The group and its children stay as they are.
    bool CombineRuntimeObjectsGroup(Object* target);

    // Copy and search --------------------------------------------------------------------------------
    bool Copy(const Object* source, bool withModel);
    // Each resource is held with one reference; false when it is there already or the list cannot grow.
    bool AddReferencedResource(Resource* resource);
    [[nodiscard]] uint32 GetReferencedResourceCount() const { return aReferencedResources.GetCount(); }
    [[nodiscard]] Resource* GetReferencedResourceAt(uint32 index) const { return aReferencedResources[index]; }
    void RemoveAllReferencedResources();
    [[nodiscard]] bool SearchReferencedResources(uint32 type, Array<ResourceRef>& refs, bool filtered, bool skipModels) const;
    [[nodiscard]] bool SearchReferencedObjectModels(uint32 type, Array<ObjectModel*>& models) const;

private:
    template <typename F>
    void ForEachAttribute(F&& f) const
    {
        for (ObjectAttributes* attributes : aAttributes)
            if (attributes)
                f(*attributes);
    }
    [[nodiscard]] bool IsInheritedFlagSet(uint32 flag, bool everyAncestor) const;
    // The skinning data of the parent's shape and the index of the joint `jointKey` names in it.
    [[nodiscard]] GFXSkinningData* FindParentJoint(uint32 jointKey, uint32& index) const;
    void NotifySceneWillChange();
    void NotifySceneChanged();
    // `Release` at 0.
    void ReturnToFactory();
    // `UpdateActivation` past its shortcut.
    bool DecideActivation(float dt, const Object* camera, bool inActivationZone);

    // What the scene's frame reads of every object comes first, in one cache line or two: the flags
    // (a type bit stands for its attributes, a controller bit for its controller), the count held
    // while it runs, its scene and its AI. What the bits say is there follows.
    uint32 iTypeFlags = 0;
    uint32 iStateFlags = 0;
    uint32 iRuntimeFlags = kRuntimeActive;
    uint32 iReferenceCount = 1;
    ObjectScene* pScene = nullptr;
    AIController* pAIController = nullptr;
    uint32 iID = 0;
    int32 iSectorIndex = -1;
    // The controllers other than AI come with their subsystems.
    AnimController* pAnimController = nullptr;
    NAVController* pNAVController = nullptr;
    DYNController* pDYNController = nullptr;
    SoundController* pSoundController = nullptr;
    ObjectAttributes* aAttributes[kAttributeKindCount] = {};
    float fActivationInDistance = 100.0f;
    float fActivationOutDistance = 100.0f;
    float fClipInDistance = 100.0f;
    float fClipOutDistance = 125.0f;
    float fFadeTime = 0.5f;
    float fFadeTimer = 0.0f;
    float fVisibilityFactor = 0.0f;
    ObjectModel* pModel = nullptr;
    Object* pParent = nullptr;
    Transform oTransform;
    Box oWorldBox;
    Vector3 oSphereCenter;
    float fSphereRadius = 0.0f;
    float fCenterDistance = 0.0f;
    uint32 iParentSkeletonJoint = kNoSkeletonJoint;
    Array<Resource*, kMemoryTagObjects> aReferencedResources;
};
}
