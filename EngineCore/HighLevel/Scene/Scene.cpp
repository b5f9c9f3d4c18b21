/*
 * Holds a scene's objects in a table keyed by ID and carries them through loading, stepping,
 * saving and teardown. An object that enters gets its ID, scene pointer and cache entry together,
 * and leaving undoes them along with its tag and camera roles. A step moves the dynamics first,
 * then runs the objects in ID order with the active camera after them, then handles sensors, ocean
 * and sound. Loading empties the scene, reads the file through SceneFile, and marks the scene
 * loaded before reinitialising it. Pausing parks the scene's messages until it resumes or is
 * cleared.
 */
#include "EngineCore/HighLevel/Scene/Scene.h"

#include "EngineCore/HighLevel/Animation/AnimController.h"

#include "EngineCore/HighLevel/AI/MessageManager.h"
#include "EngineCore/HighLevel/Model/ObjectModel.h"
#include "EngineCore/HighLevel/Model/ObjectModelFactory.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectGroupAttributes.h"
#include "EngineCore/HighLevel/Scene/SceneDynamicsManager.h"
#include "EngineCore/HighLevel/Scene/SceneFactory.h"
#include "EngineCore/HighLevel/Scene/SceneFile.h"
#include "EngineCore/HighLevel/Scripting/ScriptHandleTable.h"
#include "EngineCore/HighLevel/Terrain/Terrain.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Core/Resource.h"
#include "EngineCore/LowLevel/Core/ResourceFactory.h"
#include "EngineCore/LowLevel/Foundation/Log.h"
#include "EngineCore/LowLevel/Foundation/Memory.h"
#include "EngineCore/LowLevel/Foundation/Timer.h"
#include "EngineCore/LowLevel/Graphics/GFXParticleSystemInstance.h"
#include "EngineCore/LowLevel/Graphics/GFXParticleSystemUpdater.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"

#include <algorithm>
#include <bit>

namespace Quorin::EngineCore
{
namespace
{
// Group, light, sfx, shape, reflector and projector fade with distance.
constexpr uint32 kFadingTypes = 0x31E;
// What an active object's frame has work for: sfx attributes, or a controller that runs.
constexpr uint32 kFrameControllers =
    Object::kFlagHasAIController | Object::kFlagHasAnimController | Object::kFlagHasNAVController | Object::kFlagHasSoundController;

constexpr uint32 kSaveSizeHint = 0x8000000;

// A fade seen from the reference camera lands at once on its final value.
void SettleDistanceFade(Object* object, const Object* camera)
{
    if (!camera || !(object->GetFlags() & Object::kFlagDistanceClipping))
        return;
    // Measured from the centre of the object's sphere to the camera's global position, so a camera
    // mounted on a parent counts from where it really stands.
    object->UpdateDistanceFade((object->GetSphereCenter() - camera->GetTransform().QueryGlobalTranslation()).GetLength(), 1000.0f);
}

bool IsOfType(const Object* object, uint32 type)
{
    if (type == Scene::kAnyObjectType)
        return true;
    // One shared bit is enough: a mask of 0x6 matches an object whose flags are 0x2. Zero needs
    // its own case, since masking with it would match nothing; here it selects the objects with no
    // type bits.
    return type ? (object->GetTypeFlags() & type) != 0 : object->GetTypeFlags() == 0;
}
}

// The factory may be null: file paths then use "Scenes/" and the destructor has nobody to tell.
// The save format starts at the kernel's default and is replaced by the format of the file that
// OpenFile reads.
Scene::Scene(SceneFactory* factory)
    : pFactory(factory), iSaveFormat(uint8(Kernel::GetInstance()->GetDefaultSaveFormat())), pDynamicsManager(new (QUORIN_HERE) SceneDynamicsManager)
{
    if (pDynamicsManager)
        pDynamicsManager->SetScene(this);
}

Scene::~Scene()
{
    ScriptHandleTable::ForgetTarget(this);
    ChangeObjectTables();
    Clear();
    // Deleted after Clear, which still calls Reset on it.
    delete pDynamicsManager;
    if (!sName.IsEmpty())
        Log::MessageF(LogCategory::kNone, "Closed Scene '%s'", sName.GetBuffer());
    if (pFactory)
        pFactory->RemoveScene(this);
}

// The scene deletes itself when its last reference goes, so a caller must not use the pointer
// afterwards unless it holds another reference.
void Scene::Release()
{
    if (DropReference())
        delete this;
}

// Objects ----------------------------------------------------------------------------------------

bool Scene::Contains(const Object* object) const
{
    // The pointer is compared as well as the ID, because IDs are unique only within one table: an
    // object 5 of another scene must not pass for this scene's own object 5. The object must not
    // be null.
    Object* const* found = oObjects.Get(object->GetID());
    return found && *found == object;
}

bool Scene::AddObject(Object* object)
{
    if (!object)
        return false;
    // An object is in one scene's tables at most.
    if (object->GetScene() == this)
        return Contains(object);
    // Recursive, so a group's children leave the old scene with it and are added here again by
    // AddObjectInternal.
    if (object->GetScene())
        object->GetScene()->RemoveObject(object, true);
    // A runtime object keeps the ID it already carries, which must be non-zero and free in this
    // table; other objects take the next ID from the counter.
    return AddObjectInternal(object, !object->IsRuntimeObject());
}

bool Scene::AddObjectInternal(Object* object, bool newID)
{
    if (!object)
        return false;
    // The counter moves on even when the add then fails, so an ID may be skipped but is not handed
    // out twice. Should it wrap past 0xFFFFFFFF, it gives 0, which the next test refuses.
    const uint32 id = newID ? iNextObjectID++ : object->GetID();
    if (id == 0)
    {
        Log::Warning(LogCategory::kNone, "Skipping object with invalid ID");
        return false;
    }
    // Refused before the object is touched: it keeps its own ID and scene pointer.
    if (!oObjects.Add(id, object))
        return false;
    // Goes with each change to the object table, here as in RemoveObject and RemoveAllObjects; new
    // code that edits oObjects needs the call too.
    ChangeObjectTables();
    object->SetID(id);
    object->SetScene(this);
    object->GetTransform().Invalidate();
    UpdateObjectFastAccessCache(object);

    // Children follow their group under the same ID rule: a group that gets 7, with two plain
    // children new to the scene, sees them get 8 and 9. A child already here is passed over and
    // keeps its ID.
    if (const ObjectGroupAttributes* group = object->GetGroupAttributes())
        for (uint32 i = 0; i < group->GetChildCount(); ++i)
        {
            Object* child = group->GetChildAt(i);
            if (child->GetScene() == this && Contains(child))
                continue;
            if (child->GetScene())
                child->GetScene()->RemoveObject(child, true);
            if (!AddObjectInternal(child, newID))
            {
                Log::Warning(LogCategory::kNone, "Could not add group object sub objects");
                return false;
            }
        }
    // A runtime object shows its first pose at once.
    if (AnimController* controller = object->IsRuntimeObject() ? object->GetAnimController() : nullptr)
        controller->Update(0.0f, nullptr, true);
    object->Update(true);
    // Comes after Update, because the fade distance is taken from the object's sphere centre.
    SettleDistanceFade(object, pActiveCamera);
    return true;
}

bool Scene::RemoveObject(Object* object, bool recursive)
{
    if (!object)
        return false;
    if (!Contains(object))
    {
        Log::WarningF(LogCategory::kNone, "Trying to remove an object which is not in the scene (ID:%x)", object->GetID());
        return false;
    }
    uint32 index;
    // The tag's text is copied into its own String first, as the entry it is read from is the one
    // about to be removed.
    if (oObjectTags.SearchIndex(object, index))
        RemoveObjectTag(String(oObjectTags.GetAt(index)));
    oObjects.Remove(object->GetID());
    ChangeObjectTables();
    if (ObjectGroupAttributes* group = object->GetGroupAttributes())
    {
        // Recursive removal takes the children out of the scene but leaves them in the group, so
        // the child count holds still under this loop. Otherwise the group gives its children up
        // and this method leaves their table entries alone.
        if (recursive)
            for (uint32 i = 0; i < group->GetChildCount(); ++i)
                RemoveObject(group->GetChildAt(i), true);
        else
            group->RemoveAllChildren(true);
    }
    // The default camera is a plain pointer without a reference, so it has to be dropped here or
    // it could outlive its object. The active camera is held by reference and is let go through
    // its setter.
    if (pDefaultCamera == object)
        pDefaultCamera = nullptr;
    // A camera that leaves the scene no longer views it.
    if (pActiveCamera == object)
        SetActiveCamera(nullptr);
    RemoveFromObjectFastAccessCache(object);
    object->SetScene(nullptr);
    return true;
}

// Gives null for an unknown ID. No reference is added, so a caller that keeps the object must take
// its own.
Object* Scene::FindObject(uint32 objectID) const
{
    Object* const* object = oObjects.Get(objectID);
    return object ? *object : nullptr;
}

void Scene::RecomputeNextObjectID()
{
    // Ends one above the highest ID in use and leaves gaps unfilled: with 3 and 9 in the table the
    // counter goes 1, 4, 10. An empty table gives 1.
    iNextObjectID = 1;
    for (uint32 id : oObjects.GetKeys())
        if (id >= iNextObjectID)
            iNextObjectID = id + 1;
}

bool Scene::HasObjectOfType(uint32 type) const
{
    // A single type bit is answered from the cache without a scan, its bit position being the
    // cache's kind: 0x8 looks up kind 3. The order of the kinds must therefore match the type
    // bits. Zero and masks of several bits go to the scan below.
    if (type <= Object::kTypeAll && std::has_single_bit(type))
        return oObjectFastAccessCache.GetCount(ObjectFastAccessCache::Kind(std::countr_zero(type))) != 0;
    for (const Object* object : oObjects.GetValues())
        if (IsOfType(object, type))
            return true;
    return false;
}

template <typename F>
uint32 Scene::CountObjectsOfType(uint32 type, F&& matches) const
{
    uint32 count = 0;
    for (const Object* object : oObjects.GetValues())
        if (IsOfType(object, type) && matches(*object))
            ++count;
    return count;
}

bool Scene::IsSavedObject(const Object& object)
{
    return !(object.GetFlags() & (Object::kFlagNotSaved | Object::kFlagHasParent)) && !object.IsRuntimeObject();
}

uint32 Scene::CountSavedObjects(uint32 type) const { return CountObjectsOfType(type, &IsSavedObject); }

// Not the complement of CountSavedObjects: a child that is neither flagged nor a runtime object
// falls in neither count. For a parent with two such children the saved count is 1 and this one 0,
// so the log lines in Load and Save, which subtract this from the total, report 3.
uint32 Scene::CountUnsavedObjects(uint32 type) const
{
    return CountObjectsOfType(type, [](const Object& object) { return (object.GetFlags() & Object::kFlagNotSaved) || object.IsRuntimeObject(); });
}

void Scene::UpdateObjectTransforms()
{
    // Starts from the roots only; an object with a parent is left to its parent's update.
    for (Object* object : oObjects.GetValues())
        if (!(object->GetFlags() & Object::kFlagHasParent))
            object->Update(false);
}

void Scene::DeactivateAllObjects()
{
    for (Object* object : oObjects.GetValues())
        if (object->IsActive())
        {
            // Cleared before Deactivate, so whatever that call runs already finds the active bit
            // off.
            object->SetRuntimeFlags(Object::kRuntimeActive, false);
            object->Deactivate();
        }
}

// The table's key is taken as right and the object's own ID as wrong: an object that says 12 under
// key 15 becomes 15. When fixing, the result is true even if something was corrected; false means
// a mismatch was left in place.
bool Scene::CheckIntegrity(bool fix)
{
    bool sound = true;
    for (uint32 i = 0; i < oObjects.GetCount(); ++i)
    {
        Object* object = oObjects.GetAt(i);
        if (!object)
            break;
        // Keys and object IDs must agree, since RemoveObject and Contains look an object up by the
        // ID it carries.
        if (object->GetID() == oObjects.GetKeyAt(i))
            continue;
        if (fix)
        {
            object->SetID(oObjects.GetKeyAt(i));
            Log::Warning(LogCategory::kLoadSave, "Found bad object SceneID, problem corrected");
        }
        else
        {
            Log::Warning(LogCategory::kLoadSave, "Found bad object SceneID, problem not corrected");
            sound = false;
        }
    }
    return sound;
}

void Scene::UpdateObjectFastAccessCache(Object* object)
{
    if (object)
        oObjectFastAccessCache.Update(object);
}

ObjectColliderWorld* Scene::GetColliderWorld() const { return pDynamicsManager; }

// Users ------------------------------------------------------------------------------------------

bool Scene::AddUser(uint32 userID) { return oUsers.Add(userID, userID); }

bool Scene::RemoveUser(uint32 userID) { return oUsers.Remove(userID); }

// Cameras ----------------------------------------------------------------------------------------

void Scene::SetActiveCamera(Object* camera)
{
    if (camera == pActiveCamera)
        return;
    // The active camera is kept alive by a reference. Null is allowed: the old camera is let go
    // and the settling below returns at once.
    HoldReference(pActiveCamera, camera);
    // The distances have jumped with the viewpoint, so the objects take their final fade now
    // instead of drifting there over the next frames.
    SettleDistanceFades();
}

void Scene::SettleDistanceFades()
{
    if (!pActiveCamera)
        return;
    for (Object* object : oObjects.GetValues())
        if (object->HasType(kFadingTypes))
            SettleDistanceFade(object, pActiveCamera);
}

bool Scene::SetDefaultCamera(Object* camera)
{
    // Null passes and clears the default. A camera must already be in this scene, as it is this
    // scene's RemoveObject that resets the pointer when the camera leaves.
    if (camera && (camera->GetScene() != this || !camera->HasType(Object::kTypeCamera)))
        return false;
    pDefaultCamera = camera;
    return true;
}

// Pause ------------------------------------------------------------------------------------------

void Scene::SetPaused(bool paused)
{
    if (IsPaused() == paused)
        return;
    if (paused)
    {
        // Messages are not parked here but on the next Update, so a pause lifted before that step
        // leaves them where they were.
        iStateFlags |= kStatePaused | kStatePausePending;
        return;
    }
    iStateFlags &= ~(kStatePaused | kStatePausePending);
    if (MessageManager* messages = MessageManager::GetCurrent())
        messages->RestoreSceneMessages(oPausedMessages);
}

// Life cycle -------------------------------------------------------------------------------------

bool Scene::Update(float frameTime, uint32 frameID)
{
    if (frameID != kEveryFrame)
    {
        // Several callers may step the scene in one frame, but only the first call with a given ID
        // does the work: a second call with frame 12 returns false. The bStepped flag says that
        // iLastFrameID holds a real frame; kEveryFrame skips the test.
        if (bStepped && frameID == iLastFrameID)
            return false;
        bStepped = true;
        iLastFrameID = frameID;
    }
    if (Kernel::GetInstance()->IsShutdownRequested())
        return false;
    if (IsPaused())
    {
        // Parked once, on the first paused step.
        if (iStateFlags & kStatePausePending)
            if (MessageManager* messages = MessageManager::GetCurrent())
                messages->ExtractSceneMessages(oPausedMessages, this);
        // Cleared even when there is no message manager, so parking is attempted once per pause.
        iStateFlags &= ~kStatePausePending;
        // Music keeps fading in a paused scene.
        oSoundManager.Update(frameTime);
        return true;
    }
    UpdateDynamics(frameTime);
    // The list is emptied here, filled again by UpdateObjects and consumed by
    // ProcessSensorCollisions, so these steps must keep this order.
    oSensorManager.ClearList();
    UpdateObjects(frameTime);
    // Clamped to the fade time: a timer at 0.9 with a fade of 1.0 and a frame of 0.25 stops at
    // 1.0, not 1.15, and this branch is then skipped.
    if (GetColorGradingFadeTimer() < GetColorGradingFadeTime())
        SetColorGradingFadeTimer(std::min(GetColorGradingFadeTimer() + frameTime, GetColorGradingFadeTime()));
    ProcessSensorCollisions();
    oOceanManager.Update(frameTime);
    oSoundManager.Update(frameTime);
    return true;
}

void Scene::UpdateObjects(float frameTime)
{
    // Read once, so a handler that changes the active camera does not affect this pass, which ends
    // with the camera it began with.
    Object* camera = pActiveCamera;
    // Held through the pass, as each object is: a handler may take the camera out of the scene.
    if (camera)
        camera->AddRef();
    // In ID order: handlers run here may add objects to the table or take them out, so after each
    // frame the pass goes on from the first ID above the one it stepped, wherever that now sits.
    for (uint32 i = 0; i < oObjects.GetCount(); ++i)
    {
        Object* object = oObjects.GetAt(i);
        // The next objects' first line and controller are asked for ahead: a scene of scripted
        // objects otherwise waits on each of them in turn.
        if (i + 2 < oObjects.GetCount())
            __builtin_prefetch(oObjects.GetAt(i + 2));
        if (i + 1 < oObjects.GetCount())
            if (const AIController* next = oObjects.GetAt(i + 1)->GetAIController())
            {
                // Both lines are hints only: a prefetch does not fault, even if the second
                // address, 64 bytes on, lies past the controller's end. Fetching the controller
                // does read the next object, hence the index test above.
                __builtin_prefetch(next);
                __builtin_prefetch(reinterpret_cast<const char*>(next) + 64);
            }
        // An object waiting for destruction neither runs nor is offered as a sensor.
        if (object->GetRuntimeFlags() & Object::kRuntimeDestructionDeferred)
            continue;
        if (object != camera)
        {
            const bool inZone = (object->GetFlags() & Object::kFlagZoneActivation) && IsObjectInActivationZone(object);
            // Activation is updated for each object that gets here, while the frame itself runs
            // only for active ones that are sfx or have one of the four controllers.
            if (object->UpdateActivation(frameTime, camera, inZone) && (object->HasType(Object::kTypeSfx) || (object->GetFlags() & kFrameControllers)))
            {
                const uint32 id = oObjects.GetKeyAt(i);
                // Held while its handlers run: they may take it out of the scene.
                object->AddRef();
                object->RunOneFrame(frameTime, camera);
                // Noted before Release, which may destroy the object; when it has left the scene,
                // the code below does not touch it again.
                const bool stillHere = object->GetScene() == this;
                object->Release();
                // Mostly the table is as it was: the search (whose branches nothing predicts) only
                // when the object's slot no longer holds its ID.
                if (i >= oObjects.GetCount() || oObjects.GetKeyAt(i) != id)
                {
                    // With IDs 3, 5, 8 and 5 being stepped at index 1: if its handler removes 3,
                    // the search finds 5 at 0 and next becomes 1, which is 8. If 5 removes itself,
                    // its insertion index is 1, again 8. When next is 0, the unsigned subtraction
                    // wraps and the loop's increment brings it back to 0.
                    uint32 next;
                    if (!oObjects.SearchInsertionIndex(id, next))
                        ++next;
                    // The loop's own step brings it to `next`.
                    i = next - 1;
                }
                if (!stillHere)
                    continue;
            }
        }
        // The type bit, read here rather than in the call: most objects carry no sensor.
        if (object->HasType(Object::kTypeSensor))
            oSensorManager.Offer(object);
    }
    if (!camera)
        return;
    // Runs after the other objects, so the camera can follow where they have moved this frame. It
    // is passed no camera, being the reference itself.
    camera->RunOneFrame(frameTime, nullptr);
    Object* root = camera;
    while (root->GetParent())
        root = root->GetParent();
    // The update starts at the top of the camera's parent chain, so a camera mounted on a moving
    // object gets its place from parents that are up to date.
    root->Update(true);
    camera->Release();
}

void Scene::UpdateDynamics(float frameTime)
{
    // The factor speeds up or slows down the dynamics alone: at 0.5, a frame of 0.02 advances them
    // by 0.01. Update has already returned when paused, so the pause test matters to other
    // callers.
    if (pDynamicsManager && !IsPaused())
        pDynamicsManager->Update(frameTime * GetDynamicsFrameTimeFactor());
}

void Scene::Reinit()
{
    if (!IsLoaded())
        return;
    // Objects keep their activation: their AI, reset here, starts on its next frame with its
    // initialisation alone.
    for (uint32 i = 0; i < oObjects.GetCount(); ++i)
        oObjects.GetAt(i)->Reinit();
    if (pDynamicsManager)
        pDynamicsManager->Reinit();
    oSoundManager.StopMusic();
    // Lets the next Update run even if it comes with the frame ID of the last step.
    bStepped = false;
    Log::MessageF(LogCategory::kNone, "Scene '%s' reinitialized", sName.GetBuffer());
}

void Scene::RemoveAllObjects()
{
    // RemoveObject is not used for this bulk removal, so camera pointers are not reset here;
    // ClearContent drops them before it calls this.
    RemoveAllTags();
    ClearObjectFastAccessCache();
    // The table is empty before the objects let go of the scene: a release may destroy a group whose
    // children still have to find their way out.
    Array<Object*, kMemoryTagObjects> objects;
    objects.Copy(oObjects.GetValues());
    oObjects.RemoveAll();
    ChangeObjectTables();
    for (Object* object : objects)
        object->SetScene(nullptr);
    iNextObjectID = 1;
}

void Scene::Clear()
{
    // The one difference from ClearContent: Load calls that method directly so as to keep the
    // preloaded file and resources it is about to use.
    StopPreloading(true);
    ClearContent();
}

void Scene::ClearContent()
{
    DestroyAllActivationZones();
    RemoveAllUsers();
    SetActiveCamera(nullptr);
    oSensorManager.Clear();
    // Messages parked for this scene's objects go back before the objects leave: runtime objects
    // among them live on in their game.
    SetPaused(false);
    // Drops what SetPaused could not hand back, as when there is no message manager.
    oPausedMessages.SetDataSize(0);
    pDefaultCamera = nullptr;
    aViewingCameras.RemoveAll();
    // Steps in flight read the emitters of the objects about to leave.
    if (GFXParticleSystemUpdater* updater = GFXParticleSystemInstance::GetUpdater())
        updater->WaitForAll();
    RemoveAllObjects();
    DestroyTerrain();
    if (pDynamicsManager)
        pDynamicsManager->Reset();
    oNavigationManager.Clear();
    oSoundManager.Clear();
    oOceanManager.Clear();
    oSectorManager.Reset();
    oLightmapManager.Clear();
    ResetEnvironment(true);
    bStepped = false;
    // Without the loaded flag, Load will read the file again and Reinit does nothing.
    iStateFlags &= ~(kStateLoaded | kStatePaused | kStatePausePending);
    Kernel* kernel = Kernel::GetInstance();
    if (kernel->GetStandaloneScene() == this)
        kernel->SetStandaloneScene(nullptr);
}

// Terrain ----------------------------------------------------------------------------------------

bool Scene::CreateTerrain()
{
    // Replaces any terrain the scene has. The scene owns it, and it is allocated and deleted under
    // the same memory tag.
    DestroyTerrain();
    pTerrain = QUORIN_NEW(Terrain, kMemoryTagTerrain);
    if (!pTerrain)
        return false;
    pTerrain->SetScene(this);
    return true;
}

void Scene::DestroyTerrain()
{
    if (pTerrain)
        Memory::Delete(pTerrain, kMemoryTagTerrain);
    pTerrain = nullptr;
}

// Files ------------------------------------------------------------------------------------------

String Scene::BuildFilePath() const
{
    String folder, base;
    // For the name "City/Park" the folder goes before the scene directory: root, "City/",
    // "Scenes/", "Park", then a dot and the extension. A name that does not split, or has no base
    // part, is used whole.
    if (!sName.SplitPath(folder, base, false) || base.IsEmpty())
    {
        folder.Empty();
        base = sName;
    }
    String path(Kernel::GetInstance()->GetRootPath());
    path += folder;
    path += pFactory ? pFactory->GetFolder() : String("Scenes/");
    path += base;
    path += ".";
    path += SceneFile::kExtension;
    return path;
}

bool Scene::OpenFile(File& file, uint8& version)
{
    if (sName.IsEmpty())
        return false;
    const String path = BuildFilePath();
    if (!file.OpenForLoad(path.GetBuffer(), true, " ", true, false))
        return false;
    uint8 format = 0;
    if (!SceneFile::ReadHeader(file, path.GetBuffer(), format, version))
    {
        // The file is left open only when true is returned, and the caller then closes it.
        file.Close();
        return false;
    }
    // A scene saved later is thus written in the format it was read from.
    iSaveFormat = format;
    return true;
}

bool Scene::Load()
{
    if (IsLoaded())
    {
        Log::Warning(LogCategory::kLoadSave, "Scene already loaded...");
        return true;
    }
    Kernel* kernel = Kernel::GetInstance();
    if (kernel->IsShutdownRequested())
    {
        Log::Warning(LogCategory::kLoadSave, "Cancelled scene loading because engine will shutdown");
        return false;
    }
    Timer stopwatch;
    // A preloaded scene reads the file its preloading opened, with its resources still held.
    ClearContent();
    File file;
    // The preloaded file serves only if it is open and no scene path is pending; otherwise
    // OpenFile opens the local one and overwrites the version taken from preloading.
    File* source = oPreloadFile.IsOpen() && sPendingScenePath.IsEmpty() ? &oPreloadFile : &file;
    uint8 version = iPreloadFileVersion;
    if (source == &file && !OpenFile(file, version))
    {
        StopPreloading(true);
        return false;
    }
    const bool read = ReadContent(*source, version);
    // Closed before the result is looked at, so both outcomes leave it closed.
    source->Close();
    if (!read)
    {
        // A failed read may have added part of the content; the full Clear takes it out and ends
        // the preloading too.
        Clear();
        Log::WarningF(LogCategory::kLoadSave, "Scene '%s' not loaded : its file is damaged", sName.GetBuffer());
        return false;
    }
    // Transforms are brought up to date before Sectorize works on the objects.
    UpdateObjectTransforms();
    Sectorize();

    stopwatch.Update();
    Log::MessageF(LogCategory::kLoadSave, "Scene '%s' loaded in %.1fs (%d objects, memory used: %dKo, allocs count: %d)", sName.GetBuffer(),
                  double(stopwatch.GetElapsed()), int(GetObjectCount() - CountUnsavedObjects(kAnyObjectType)),
                  int(Memory::GetTotalMemoryUsed() / 1024), int(Memory::GetAllocationCount()));
    const ResourceFactory* resources = kernel->GetResourceFactory();
    Log::MessageF(LogCategory::kLoadSave, "Total persistent resources loaded: %d", int(resources ? resources->GetPersistentResourceCount() : 0));
    Log::MessageF(LogCategory::kLoadSave, "Total temporary  resources loaded: %d", int(resources ? resources->GetTemporaryResourceCount() : 0));
    const ObjectModelFactory* models = kernel->GetObjectModelFactory();
    Log::MessageF(LogCategory::kLoadSave, "Total models loaded: %d", int(models ? models->GetObjectModelCount() : 0));
    if (bPreloadSorted)
        LogPreloadingStatistics();

    // Set before Reinit, which returns at once for a scene that is not loaded.
    iStateFlags |= kStateLoaded;
    Reinit();
    // The models the game asked for, held until the scene goes.
    if (ObjectModelFactory* factory = kernel->GetObjectModelFactory())
        for (const String& name : aPreloadModelsListed)
            if (ObjectModel* model = factory->GetObjectModel(name, String()))
                if (aPreloadedModels.Add(model) == kNotFound)
                    model->Release();
    // Called once the listed models have their own references in aPreloadedModels, so they do not
    // depend on what the preloading held.
    StopPreloading(false);
    return true;
}

bool Scene::ReadContent(File& file, uint8 version)
{
    Kernel* kernel = Kernel::GetInstance();
    // The scene's directory is the resource path prefix only while its content is read. The result
    // is kept in a variable so that the prefix is popped on failure as well.
    kernel->PushResourcePathPrefix(sName.GetDirectory(false, true));
    const bool read = SceneFile::ReadContent(*this, file, version);
    kernel->PopResourcePathPrefix();
    return read;
}

bool Scene::Save(const String& path)
{
    if (sName.IsEmpty())
    {
        Log::Warning(LogCategory::kLoadSave, "Trying to save a scene file an empty file name");
        return false;
    }
    // IDs are put right first, so that those written match the table's keys.
    CheckIntegrity(true);
    const bool explicitPath = !path.IsEmpty();
    String target(path);
    if (explicitPath)
    {
        // Saving to an explicit path is silent. Each mute is undone further down, so a return
        // added in between would leave the log muted.
        Log::MuteMessages();
        Log::MuteWarnings();
        Log::MuteErrors();
    }
    else
    {
        target = Kernel::GetInstance()->GetRootPath();
        target += pFactory ? pFactory->GetFolder() : String("Scenes/");
        target += sName;
        target += ".";
        target += SceneFile::kExtension;
    }
    File file;
    bool saved = file.OpenForSave(target.GetBuffer(), true, kSaveSizeHint);
    if (saved)
    {
        // The tag and version come first because OpenFile has the header read before any content.
        file << String(SceneFile::GetTag(iSaveFormat)) << SceneFile::kVersion;
        WriteContent(file);
        // The result of Close counts too: a file that fails there is reported as not saved.
        saved = file.Close();
    }
    if (explicitPath)
    {
        Log::UnmuteMessages();
        Log::UnmuteWarnings();
        Log::UnmuteErrors();
    }
    else if (saved)
        Log::MessageF(LogCategory::kLoadSave, "Saved scene '%s' ( %d objects )", sName.GetBuffer(), int(GetObjectCount() - CountUnsavedObjects(kAnyObjectType)));
    return saved;
}

void Scene::WriteContent(File& file) { SceneFile::WriteContent(*this, file); }

bool Scene::SearchReferencedResources(uint32 objectTypes, uint32 kind, Array<ResourceRef>& refs, bool filtered, bool skipModels, bool skipTerrain) const
{
    bool added = false;
    // The call stands before "|| added" on purpose: the other way round, the first hit would stop
    // the remaining objects from being searched.
    for (const Object* object : oObjects.GetValues())
        if (IsOfType(object, objectTypes))
            added = object->SearchReferencedResources(kind, refs, filtered, skipModels) || added;
    added = oSoundManager.SearchReferencedResources(kind, refs, filtered) || added;
    // The environment's own resources, each when present, of the kind asked for and, filtered, loaded.
    const auto list = [&](const Resource* resource, uint32 resourceKind) {
        if (!resource || (kind != ResourceKind::kAny && kind != resourceKind) || (filtered && !resource->TestStateFlags(false)))
            return;
        ResourceRef ref;
        ref.iType = uint8(resourceKind);
        ref.sName = resource->GetName();
        // Only a reference that is new to the list counts as added, so the method can return false
        // although resources were found.
        if (refs.Find(ref) == kNotFound && refs.Add(ref) != kNotFound)
            added = true;
    };
    // The background's pixel map and texture, then the sky box in the order its faces are listed.
    constexpr ResourceValue kListed[] = {kBackgroundPixelMap, kBackgroundTexture, kSkyBoxLeftMap, kSkyBoxRightMap,
                                         kSkyBoxBottomMap,    kSkyBoxTopMap,      kSkyBoxFrontMap, kSkyBoxBackMap};
    for (ResourceValue value : kListed)
        list(GetResource(value), value == kBackgroundPixelMap ? ResourceKind::kPixelMap : ResourceKind::kTexture);
    if (pTerrain && !skipTerrain && pTerrain->SearchReferencedResources(kind, refs, filtered))
        added = true;
    // A foam map kept while there is no ocean draws nothing and is not listed.
    if (oOceanManager.Exists())
        list(oOceanManager.GetFoamMap(), ResourceKind::kTexture);
    return added;
}

// Sensors ----------------------------------------------------------------------------------------

bool Scene::GetFirstHitSensor(const Ray3& ray, Object*& object, float& distance, uint8& rowID) const
{
    // The range 0 to 0xFF covers every value of an 8-bit ID, so no sensor is ruled out by its ID.
    return oSensorManager.GetFirstHit(ray, 0, 0xFF, object, distance, rowID);
}

bool Scene::GetFirstHitSensorWithID(const Ray3& ray, uint8 id, Object*& object, float& distance, uint8& rowID) const
{
    // The same ID at both ends makes a range of one.
    return oSensorManager.GetFirstHit(ray, id, id, object, distance, rowID);
}

bool Scene::GetFirstHitSensorWithIDInRange(const Ray3& ray, uint8 first, uint8 last, Object*& object, float& distance, uint8& rowID) const
{
    return oSensorManager.GetFirstHit(ray, first, last, object, distance, rowID);
}
}
