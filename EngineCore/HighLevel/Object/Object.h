#pragma once

#include "EngineCore/LowLevel/Core/Transform.h"
#include "EngineCore/LowLevel/Core/Types.h"

namespace Quorin::EngineCore
{
class AIController;
class ObjectFactory;
class ObjectGroupAttributes;
class ObjectModel;
class Scene;

// An entity of a scene: its ID, its place in the scene and the group hierarchy, its attributes and
// controllers. Objects live in the object factory's pool and go back to it with their last reference.
class Object
{
public:
    // Type word: one bit per attribute present.
    static constexpr uint32 kTypeCamera = 0x1;
    static constexpr uint32 kTypeGroup = 0x2;
    static constexpr uint32 kTypeCollider = 0x80;

    // Flags word.
    static constexpr uint32 kFlagUserObject = 0x4;
    static constexpr uint32 kFlagHasParent = 0x20;
    static constexpr uint32 kFlagHasAIController = 0x40;

    // Runtime word.
    static constexpr uint32 kRuntimeActive = 0x1;
    static constexpr uint32 kRuntimeDestructionDeferred = 0x2;

    // IDs of objects made while a game runs have this bit; objects of a scene file do not.
    static constexpr uint32 kRuntimeIDFlag = 0x80000000;

    Object() = default;
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    void AddRef() { ++iReferenceCount; }
    // At 0 the object goes back to its factory.
    void Release();
    uint32 GetReferenceCount() const { return iReferenceCount; }

    uint32 GetID() const { return iID; }
    void SetID(uint32 id) { iID = id; }
    bool IsRuntimeObject() const { return (iID & kRuntimeIDFlag) != 0; }
    ObjectModel* GetModel() const { return pModel; }

    Scene* GetScene() const { return pScene; }
    Object* GetParent() const { return pParent; }

    uint32 GetTypeFlags() const { return iTypeFlags; }
    bool HasType(uint32 type) const { return (iTypeFlags & type) != 0; }
    uint32 GetFlags() const { return iFlags; }
    void SetFlags(uint32 bits, bool on) { iFlags = on ? iFlags | bits : iFlags & ~bits; }
    uint32 GetRuntimeFlags() const { return iRuntimeFlags; }
    void SetRuntimeFlags(uint32 bits, bool on) { iRuntimeFlags = on ? iRuntimeFlags | bits : iRuntimeFlags & ~bits; }
    bool IsActive() const { return (iRuntimeFlags & kRuntimeActive) != 0; }

    // Where the object is.
    Transform& GetTransform() { return oTransform; }
    const Transform& GetTransform() const { return oTransform; }

    ObjectGroupAttributes* GetGroupAttributes() const { return pGroupAttributes; }
    AIController* GetAIController() const { return (iFlags & kFlagHasAIController) ? pAIController : nullptr; }

    // The deactivation of an object whose active bit the caller has just cleared: its controllers
    // and colliders stop. Nothing of them runs yet beyond the AI, which runs only while active.
    void Deactivate() {}
    // Deletes the attributes whose type bits are set, and clears those bits.
    void DestroyAttributes(uint32 typeFlags, bool update);

private:
    friend class ObjectFactory;
    friend class ObjectGroupAttributes;
    friend class Scene;

    // Back to the state of a free pool item: attributes and controllers destroyed, references given back.
    void Reset();

    uint32 iReferenceCount = 0;
    uint32 iID = 0;
    Scene* pScene = nullptr;
    Object* pParent = nullptr;
    uint32 iTypeFlags = 0;
    uint32 iFlags = 0;
    uint32 iRuntimeFlags = 0;
    ObjectModel* pModel = nullptr;
    ObjectFactory* pFactory = nullptr;
    ObjectGroupAttributes* pGroupAttributes = nullptr;
    AIController* pAIController = nullptr;
    Transform oTransform;
};
}
