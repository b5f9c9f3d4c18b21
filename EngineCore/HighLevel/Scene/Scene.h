#pragma once

#include "EngineCore/HighLevel/Scene/SceneEnvironment.h"
#include "EngineCore/HighLevel/Scene/SceneParticleQueries.h"
#include "EngineCore/HighLevel/Scene/SceneLightmapManager.h"
#include "EngineCore/HighLevel/Navigation/SceneNavigationManager.h"
#include "EngineCore/HighLevel/Object/ObjectScene.h"
#include "EngineCore/HighLevel/Scene/SceneObjectFastAccessCache.h"
#include "EngineCore/HighLevel/Scene/SceneOceanManager.h"
#include "EngineCore/HighLevel/Scene/SceneSectorManager.h"
#include "EngineCore/HighLevel/Scene/SceneSensorManager.h"
#include "EngineCore/HighLevel/Scene/SceneSoundManager.h"
#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Core/ResourceKind.h"
#include "EngineCore/LowLevel/Core/ResourceRef.h"
#include "EngineCore/LowLevel/Foundation/Array.h"
#include "EngineCore/LowLevel/Foundation/CommandBuffer.h"
#include "EngineCore/LowLevel/Foundation/HashTable.h"
#include "EngineCore/LowLevel/Foundation/Memory.h"
#include "EngineCore/LowLevel/Foundation/RefCounter.h"
#include "EngineCore/LowLevel/Foundation/StringHashTable.h"
#include "EngineCore/LowLevel/Foundation/Vector3.h"

namespace Quorin::EngineCore
{
class Object;
class ObjectModel;
class Ray3;
class SceneDynamicsManager;
class SceneFactory;
class Terrain;

// A world that users are in: its objects by ID, by tag and by kind (each object held with one
// reference, one more per tag), the IDs of the users present, its activation zones, its cameras,
// its look (the environment settings) and its preloading. Its managers (physics, sectors, sound,
// music, ocean, navigation) come with their subsystems. Shared by name through the scene factory.
// Its objects see it only as their `ObjectScene`.
class Scene final : public TaggedObject<kMemoryTagNone>, public RefCounter, public SceneEnvironment, public ObjectScene
{
public:
    static constexpr uint32 kStateLoaded = 0x2;
    static constexpr uint32 kStateRegistered = 0x4;
    static constexpr uint32 kStatePaused = 0x10;
    // Paused, and the scene's queued messages not parked yet.
    static constexpr uint32 kStatePausePending = 0x20;
    static constexpr uint32 kZoneEnabled = 0x1;
    // Every object, in type searches and counts.
    static constexpr uint32 kAnyObjectType = 0x7FFFFFFF;
    // The frame ID that steps the scene on every call.
    static constexpr uint32 kEveryFrame = 0xFFFFFFFF;

    using ObjectFastAccessCache = SceneObjectFastAccessCache;

    struct ActivationZone
    {
        uint8 iFlags = kZoneEnabled;
        Vector3 oMin;
        Vector3 oMax;
    };

    // The scene an object's view of its scene stands for.
    static Scene* Of(ObjectScene* scene) { return static_cast<Scene*>(scene); }
    [[nodiscard]] static const Scene* Of(const ObjectScene* scene) { return static_cast<const Scene*>(scene); }

    // At 0 the scene leaves its factory and is destroyed.
    void Release() override;

    [[nodiscard]] const String& GetName() const { return sName; }
    // The CRC-32 of the name.
    [[nodiscard]] uint32 GetID() const { return iID; }
    [[nodiscard]] uint32 GetStateFlags() const { return iStateFlags; }
    [[nodiscard]] bool IsLoaded() const { return (iStateFlags & kStateLoaded) != 0; }

    // Objects -----------------------------------------------------------------------------------------
    // A scene object (ID bit 31 clear) takes the next free ID, a runtime object keeps its own; a group
    // brings its children. An object of another scene leaves it first; one already here stays as it is.
    bool AddObject(Object* object) override;
    // False, with nothing changed, for ID 0 or an ID already in use.
    bool AddObjectInternal(Object* object, bool newID);
    // Without `recursive` a group drops its children, which stay in the scene where they are.
    bool RemoveObject(Object* object, bool recursive) override;
    // In ascending ID order.
    [[nodiscard]] uint32 GetObjectCount() const { return oObjects.GetCount(); }
    [[nodiscard]] Object* GetObjectAt(uint32 index) const { return oObjects.GetAt(index); }
    // By object ID, null when the scene has none.
    [[nodiscard]] Object* FindObject(uint32 objectID) const;
    // Moves on whenever any scene's ID table changes or a scene goes away: what was found by ID before
    // may no longer be what the tables hold. Never 0.
    [[nodiscard]] static uint32 GetObjectTablesVersion() { return iObjectTablesVersion; }
    static void ChangeObjectTables() { iObjectTablesVersion = iObjectTablesVersion == 0xFFFFFFFFu ? 1 : iObjectTablesVersion + 1; }
    [[nodiscard]] uint32 GetNextObjectID() const { return iNextObjectID; }
    // One above the highest ID in use, after a file's objects were read.
    void RecomputeNextObjectID();
    // A single type bit is looked up in its kind's table; 0x7FFFFFFF matches every object and 0 the
    // objects without type bits.
    [[nodiscard]] bool HasObjectOfType(uint32 type) const;
    // Objects of the type that a save writes, and those it leaves out (not saved, or runtime).
    [[nodiscard]] uint32 CountSavedObjects(uint32 type) const;
    [[nodiscard]] uint32 CountUnsavedObjects(uint32 type) const;
    // Written as a record of its own by a save: not marked unsaved, no parent, not a runtime object.
    [[nodiscard]] static bool IsSavedObject(const Object& object);
    // Every object without a parent recomputes its placement.
    void UpdateObjectTransforms();
    // When the last user of a game leaves the scene.
    void DeactivateAllObjects();
    // IDs of the table that disagree with their object's: mended with `fix`, else reported. True
    // when nothing was left wrong.
    bool CheckIntegrity(bool fix);

    // Tags: a tag names one object and an object carries one tag, each held with one reference.
    // False when the tag names another object or no object has the ID.
    bool SetObjectTag(const String& tag, uint32 objectID);
    void RemoveObjectTag(const String& tag);
    void RemoveAllTags();
    [[nodiscard]] Object* FindTaggedObject(const String& tag) const;
    // Empty when the object carries no tag.
    [[nodiscard]] const String& GetObjectTag(const Object* object) const;
    [[nodiscard]] uint32 GetTagCount() const { return oTags.GetCount(); }
    // In the tag table's key order.
    [[nodiscard]] Object* GetTaggedObjectAt(uint32 index) const { return oTags.GetAt(index); }
    [[nodiscard]] const String& GetTagAt(uint32 index) const { return oTags.GetKeyAt(index); }

    // Objects by kind ---------------------------------------------------------------------------------
    // The object and its attributes or controllers changed: the kind tables follow.
    void UpdateObjectFastAccessCache(Object* object) override;
    void RemoveFromObjectFastAccessCache(const Object* object) { oObjectFastAccessCache.Remove(object); }
    void ClearObjectFastAccessCache() { oObjectFastAccessCache.Clear(); }
    [[nodiscard]] const ObjectFastAccessCache& GetObjectFastAccessCache() const { return oObjectFastAccessCache; }

    // Users -------------------------------------------------------------------------------------------
    // The IDs of the users present, each once, in ascending order. False when already there (adding)
    // or absent (removing).
    bool AddUser(uint32 userID);
    bool RemoveUser(uint32 userID);
    void RemoveAllUsers() { oUsers.RemoveAll(); }
    [[nodiscard]] uint32 GetUserCount() const { return oUsers.GetCount(); }
    [[nodiscard]] uint32 GetUserAt(uint32 index) const { return oUsers.GetKeyAt(index); }
    [[nodiscard]] bool HasUser(uint32 userID) const { return oUsers.Contains(userID); }

    // Activation zones --------------------------------------------------------------------------------
    // False when a zone of that name exists; a new zone is enabled.
    bool CreateActivationZone(const String& name, const Vector3& min, const Vector3& max);
    // The setters do nothing for an unknown name; an unknown zone is not enabled.
    void SetActivationZoneMin(const String& name, const Vector3& min);
    void SetActivationZoneMax(const String& name, const Vector3& max);
    void EnableActivationZone(const String& name, bool enable);
    [[nodiscard]] bool IsActivationZoneEnabled(const String& name) const;
    void DestroyActivationZone(const String& name) { oActivationZones.Remove(name); }
    void DestroyAllActivationZones() { oActivationZones.RemoveAll(); }
    [[nodiscard]] uint32 GetActivationZoneCount() const { return oActivationZones.GetCount(); }
    [[nodiscard]] const String& GetActivationZoneNameAt(uint32 index) const { return oActivationZones.GetKeyAt(index); }
    [[nodiscard]] const ActivationZone* GetActivationZone(const String& name) const { return oActivationZones.Get(name); }
    // Whether the object's world box touches an enabled zone (faces included).
    [[nodiscard]] bool IsObjectInActivationZone(const Object* object) const;

    // Cameras -----------------------------------------------------------------------------------------
    // The scene's reference camera, held with one reference; distance fades land at once.
    void SetActiveCamera(Object* camera);
    // Every fading object's fade lands on its final value for the reference camera; nothing without one.
    void SettleDistanceFades();
    [[nodiscard]] Object* GetActiveCamera() const { return pActiveCamera; }
    // The camera of the scene's own content; false unless the object is a camera of this scene.
    bool SetDefaultCamera(Object* camera);
    [[nodiscard]] Object* GetDefaultCamera() const { return pDefaultCamera; }
    // The cameras of the local users viewing the scene this frame, the drawn user's first.
    [[nodiscard]] Array<Object*>& GetViewingCameras() { return aViewingCameras; }

    // Pause -------------------------------------------------------------------------------------------
    // A paused scene steps nothing, and the queued messages for its own objects wait until it
    // resumes; they then come back through the delayed queue.
    void SetPaused(bool paused);
    [[nodiscard]] bool IsPaused() const { return (iStateFlags & kStatePaused) != 0; }
    [[nodiscard]] const CommandBuffer& GetPausedMessages() const { return oPausedMessages; }

    // The scene's physics; null only when it could not be made.
    [[nodiscard]] SceneDynamicsManager* GetDynamicsManager() const { return pDynamicsManager; }
    [[nodiscard]] ObjectColliderWorld* GetColliderWorld() const override;
    [[nodiscard]] GFXParticleScene* GetParticleQueries() override { return &oParticleQueries; }

    // Sensors ------------------------------------------------------------------------------------------
    // Touching sensor rows of this frame's active sensor objects become events for their AI models.
    void ProcessSensorCollisions() { oSensorManager.Process(); }
    [[nodiscard]] const SceneSensorManager& GetSensorManager() const { return oSensorManager; }
    // The active sensor row nearest along the ray (start to end, world space), of any ID, of one ID,
    // or of an ID within first..last; `distance` is squared, as the ray tests give it.
    [[nodiscard]] bool GetFirstHitSensor(const Ray3& ray, Object*& object, float& distance, uint8& rowID) const;
    [[nodiscard]] bool GetFirstHitSensorWithID(const Ray3& ray, uint8 id, Object*& object, float& distance, uint8& rowID) const;
    [[nodiscard]] bool GetFirstHitSensorWithIDInRange(const Ray3& ray, uint8 first, uint8 last, Object*& object, float& distance, uint8& rowID) const;

    // The music and reverb.
    [[nodiscard]] SceneSoundManager& GetSoundManager() { return oSoundManager; }
    [[nodiscard]] const SceneSoundManager& GetSoundManager() const { return oSoundManager; }

    // The navigation mesh; its controllers step with their objects.
    [[nodiscard]] SceneNavigationManager& GetNavigationManager() override { return oNavigationManager; }
    [[nodiscard]] const SceneNavigationManager& GetNavigationManager() const { return oNavigationManager; }

    // The ocean and its settings; it steps after the sensors.
    [[nodiscard]] SceneOceanManager& GetOceanManager() { return oOceanManager; }
    [[nodiscard]] const SceneOceanManager& GetOceanManager() const { return oOceanManager; }
    // The sector tree: read from the file, or built at load when the file brings none.
    [[nodiscard]] SceneSectorManager& GetSectorManager() { return oSectorManager; }
    void UpdateObjectSector(Object* object) override { oSectorManager.UpdateObjectSector(object, nullptr); }
    [[nodiscard]] const SceneSectorManager& GetSectorManager() const { return oSectorManager; }
    // The lightmaps of the scene's shapes and the baking of its static lights into vertex colours.
    [[nodiscard]] SceneLightmapManager& GetLightmapManager() { return oLightmapManager; }
    [[nodiscard]] const SceneLightmapManager& GetLightmapManager() const { return oLightmapManager; }

    // Life cycle --------------------------------------------------------------------------------------
    // One step of the scene: physics, the activation and frame of every object, the colour-grading
    // fade, the sensors. At most once per frame ID (any number of times with `kEveryFrame`), so a
    // scene shared by several users steps once a frame; nothing once the engine is shutting down.
    // A paused scene only parks its messages. True when it stepped.
    bool Update(float frameTime, uint32 frameID);
    // The physics of one frame, at the frame time scaled by the dynamics factor; nothing while paused.
    void UpdateDynamics(float frameTime);
    // Puts a loaded scene back into its initial state.
    void Reinit();
    // Empties the scene and puts its settings back; name, ID and registration stay, and it can be
    // loaded again.
    void Clear();

    // Files --------------------------------------------------------------------------------------------
    // Opens "<root><folder of the name>Scenes/<base name>.scn" and reads its header. False for an
    // empty name, a file that cannot be opened or a bad tag; a newer version only warns.
    bool OpenFile(File& file, uint8& version);
    // Reads the scene's file into the emptied scene. A damaged file fails with a log line and leaves
    // the scene empty. Old files are never written back here.
    bool Load();
    bool ReadContent(File& file, uint8 version);
    // At `path`, or at "<root>Scenes/<name>.scn" when it is empty; false when the file cannot be made.
    bool Save(const String& path);
    void WriteContent(File& file);
    // Appends the resources of the objects of `objectTypes`, the musics and the environment, of `kind`
    // (every kind for 0x7FFFFFFF), each once; with `filtered` only those whose state flags hold; then,
    // unless `skipTerrain`, the terrain's, and the ocean's foam map. True when anything was appended.
    [[nodiscard]] bool SearchReferencedResources(uint32 objectTypes, uint32 kind, Array<ResourceRef>& refs, bool filtered, bool skipModels,
                                   bool skipTerrain) const;
    // The terrain, read from the file's terrain section when it is not empty; null without one.
    [[nodiscard]] Terrain* GetTerrain() const { return pTerrain; }
    // A new, empty terrain in place of any previous one; false without memory for it.
    bool CreateTerrain();
    void DestroyTerrain();
    // 1 "RwP", 2 "RwI", 3 "RwX": the tag a save writes; the one the file was read with.
    [[nodiscard]] uint8 GetSaveFormat() const { return iSaveFormat; }
    void SetSaveFormat(uint8 format) { iSaveFormat = format; }

    // Background loading ahead of `Load`: the scene file through the file manager's thread, then the
    // listed models' files, then every resource the file and the models name, `rate` created a frame
    // (textures, sounds and musics one a frame). False, with a warning, for a loaded scene, one
    // already preloading or one without a name.
    bool StartPreloading(const Array<String>& models, uint32 rate);
    // One step; the progress, or -1.0 when the scene file cannot be read (the preloading then ends).
    float UpdatePreloading();
    // 1.0 when loaded or nothing is left, 0 while the scene or model files are awaited, else 0.01 to
    // 0.99; -1.0 after a failed preloading until the next start.
    [[nodiscard]] float GetPreloadingProgress() const;
    // Ends any preloading and lets its resources go; with true also the models `Load` made.
    void StopPreloading(bool releaseModels);
    // The scene file's resource list, without moving the file's read position.
    bool ReadResourceList(File& file, uint8 version);
    // True when the resource needs no more waiting (loaded, failed, or found by the factory itself);
    // otherwise its file is asked for and false returned.
    bool RequestPreloadResourceFile(const ResourceRef& ref);
    // Time and count of the resources created by the last preloading, by kind 0 to 24.
    [[nodiscard]] float GetPreloadingSeconds(uint32 kind) const { return kind < kPreloadKinds ? afPreloadSeconds[kind] : 0.0f; }
    [[nodiscard]] uint32 GetPreloadingFileCount(uint32 kind) const { return kind < kPreloadKinds ? aiPreloadFiles[kind] : 0; }

private:
    friend class SceneFactory;
    friend class SceneFile;
    explicit Scene(SceneFactory* factory);
    ~Scene() override;

    [[nodiscard]] bool Contains(const Object* object) const;
    template <typename F>
    [[nodiscard]] uint32 CountObjectsOfType(uint32 type, F&& matches) const;
    void RemoveAllObjects();
    // The activation decision and frame of every object, and the sensor list.
    void UpdateObjects(float frameTime);
    // After a load: a new tree when the file brought none or a flat one, else every object's sector.
    void Sectorize();

    SceneFactory* pFactory;
    String sName;
    uint32 iID = 0;
    uint32 iStateFlags = 0;
    uint8 iSaveFormat;
    uint32 iNextObjectID = 1;
    // Mutable: a lookup may build the ID index again after removals (messages find objects by ID).
    mutable IndexedIntegerHashTable<Object*, kMemoryTagObjects> oObjects;
    static inline uint32 iObjectTablesVersion = 1;
    StringHashTable<Object*, kMemoryTagObjects> oTags;
    PointerHashTable<String, kMemoryTagObjects> oObjectTags;
    IntegerHashTable<uint32, kMemoryTagMisc> oUsers;
    StringHashTable<ActivationZone> oActivationZones;
    ObjectFastAccessCache oObjectFastAccessCache;
    Array<Object*> aViewingCameras;
    Object* pActiveCamera = nullptr;
    Object* pDefaultCamera = nullptr;
    uint32 iLastFrameID = 0;
    bool bStepped = false;
    CommandBuffer oPausedMessages;
    SceneDynamicsManager* pDynamicsManager = nullptr;
    SceneNavigationManager oNavigationManager{this};
    SceneSensorManager oSensorManager{this};
    Terrain* pTerrain = nullptr;
    SceneSoundManager oSoundManager{this};
    SceneOceanManager oOceanManager{this};
    SceneSectorManager oSectorManager{this};
    SceneLightmapManager oLightmapManager{this};
    SceneParticleQueries oParticleQueries{*this};

    static constexpr uint32 kPreloadKinds = ResourceKind::kCount;
    // "<root><folder of the name>Scenes/<base name>.scn".
    String BuildFilePath() const;
    // Empties the scene; its preloading stays.
    void ClearContent();
    // The phases of a preloading step.
    float UpdatePreloadingSceneFile();
    void UpdatePreloadingModel();
    void UpdatePreloadingResources();
    // After a load that a preload ran before: where the preload's time went, kind by kind.
    void LogPreloadingStatistics() const;

    String sPendingScenePath;
    File oPreloadFile;
    uint8 iPreloadFileVersion = 0;
    bool bPreloadSorted = false;
    bool bPreloadFailed = false;
    uint32 iPreloadRate = 1;
    Array<ResourceRef, kMemoryTagCache> aPreloadToLoad;
    Array<ResourceRef, kMemoryTagCache> aPreloadInFlight;
    Array<Resource*, kMemoryTagCache> aPreloadedResources;
    Array<String, kMemoryTagCache> aPreloadModelsLeft;
    Array<String, kMemoryTagCache> aPreloadModelsListed;
    Array<ObjectModel*, kMemoryTagCache> aPreloadedModels;
    float afPreloadSeconds[kPreloadKinds] = {};
    uint32 aiPreloadFiles[kPreloadKinds] = {};
};
}
