#pragma once

#include "EngineCore/LowLevel/Core/Array.h"
#include "EngineCore/LowLevel/Core/HashTable.h"
#include "EngineCore/LowLevel/Core/Memory.h"
#include "EngineCore/LowLevel/Core/RefCounter.h"
#include "EngineCore/LowLevel/Core/String.h"

namespace Quorin::EngineCore
{
class Object;
class ObjectModel;
class SceneFactory;

// A world that users are in: its objects (each held with one reference), the IDs of the users present,
// its cameras and its preloading. Its managers (physics, sectors, sound, music, ocean, navigation)
// come with their subsystems. Shared by name through the scene factory.
class Scene : public TaggedObject<kMemoryTagNone>, public RefCounter
{
public:
    // Set once the scene's content has been read.
    static constexpr uint32 kStateLoaded = 0x2;

    // At 0 the scene leaves its factory and is destroyed.
    void Release() override;

    const String& GetName() const { return sName; }
    // The CRC-32 of the name.
    uint32 GetID() const { return iID; }
    uint32 GetStateFlags() const { return iStateFlags; }
    bool IsLoaded() const { return (iStateFlags & kStateLoaded) != 0; }

    // With a group's children. An object of another scene leaves it first. False for null or when the
    // tables cannot grow.
    bool AddObject(Object* object);
    // With false only the object itself; its children stay in the scene.
    void RemoveObject(Object* object, bool recursive);
    uint32 GetObjectCount() const { return aObjects.GetCount(); }
    Object* GetObjectAt(uint32 index) const { return aObjects[index]; }
    // By object ID, null when the scene has none.
    Object* FindObject(uint32 objectID) const;
    // When the last user of a game leaves the scene.
    void DeactivateAllObjects();

    // The IDs of the users present, each once, in arrival order.
    void AddUser(uint32 userID);
    void RemoveUser(uint32 userID);
    void RemoveAllUsers() { aUsers.RemoveAll(false); }
    uint32 GetUserCount() const { return aUsers.GetCount(); }
    uint32 GetUserAt(uint32 index) const { return aUsers[index]; }
    bool HasUser(uint32 userID) const { return aUsers.Find(userID) != kNotFound; }

    // The scene's reference camera, held with one reference.
    void SetActiveCamera(Object* camera);
    Object* GetActiveCamera() const { return pActiveCamera; }
    // The camera of the scene's own content; false unless the object is a camera of this scene.
    bool SetDefaultCamera(Object* camera);
    Object* GetDefaultCamera() const { return pDefaultCamera; }
    // The cameras of the local users viewing the scene this frame, the drawn user's first.
    Array<Object*>& GetViewingCameras() { return aViewingCameras; }

    // One step of the scene; at most once per frame ID, so a scene shared by several users steps
    // once a frame. True when it stepped.
    bool Update(float frameTime, uint32 frameID);
    // Puts a loaded scene back into its initial state.
    void Reinit();
    // Empties the scene; the object stays usable and can be loaded again.
    void Clear();

    // The scene's content first, then the listed models, one step per call.
    bool StartPreloading(const Array<String>& models, uint32 flags);
    // One step; the progress, or -1.0 on failure.
    float UpdatePreloading();
    // 1.0 when done, 0 before the scene's content is read, else 0.01 to 0.99.
    float GetPreloadingProgress() const { return fPreloadingProgress; }
    bool IsPreloading() const { return bPreloading; }
    // Ends any preloading; with true also releases the preloaded models.
    void StopPreloading(bool releaseModels);

private:
    friend class SceneFactory;
    Scene(SceneFactory* factory, const String& name);
    ~Scene() override;

    bool Insert(Object* object);
    void Detach(Object* object);

    SceneFactory* pFactory;
    String sName;
    uint32 iID;
    uint32 iStateFlags = 0;
    Array<Object*, kMemoryTagObjects> aObjects;
    IntegerHashTable<Object*, kMemoryTagObjects> oObjectTable;
    Array<Object*> aViewingCameras;
    Array<uint32, kMemoryTagMisc> aUsers;
    Object* pActiveCamera = nullptr;
    Object* pDefaultCamera = nullptr;
    uint32 iLastFrameID = 0;
    bool bStepped = false;

    bool bPreloading = false;
    float fPreloadingProgress = 0.0f;
    uint32 iPreloadingStep = 0;
    Array<String, kMemoryTagMisc> aPreloadingModelNames;
    Array<ObjectModel*, kMemoryTagObjects> aPreloadedModels;
};
}
