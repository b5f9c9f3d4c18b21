#pragma once

#include "EngineCore/HighLevel/AI/AIVariable.h"
#include "EngineCore/HighLevel/HUD/HUDUser.h"
#include "EngineCore/LowLevel/Foundation/Array.h"
#include "EngineCore/LowLevel/Foundation/Memory.h"
#include "EngineCore/LowLevel/Foundation/RefCounter.h"
#include "EngineCore/LowLevel/Foundation/StringHashTable.h"

namespace Quorin::EngineCore
{
class AIController;
class Buffer;
class Game;
class HUDTree;
class Object;
class Scene;

// One user of a game: the local player, or a participant of another client (a distant user). Owns
// its AI controller and HUD tree, holds its scene and cameras, and keeps its view settings, its
// environment of script variables and the users its microphone is sent to.
class GamePlayer : public TaggedObject<kMemoryTagNone>, public RefCounter, public HUDUser
{
public:
    static constexpr uint32 kNoID = 0xFFFFFFFF;

    static constexpr uint32 kFlagDistant = 0x2;
    static constexpr uint32 kFlagDiffusionListChanged = 0x4;
    static constexpr uint32 kFlagRenderingEnabled = 0x8;

    // The storage operation an environment is waiting for; the host's operations are named by the
    // status they wait in.
    enum EnvironmentStatus : uint32
    {
        kEnvironmentReady = 0,
        kEnvironmentLoading = 2,
        kEnvironmentSaving = 3,
        kEnvironmentDeleting = 4
    };
    // How an environment operation ended: 0 none yet (or pending), 1 success, else the storage
    // layer's code.
    static constexpr int32 kResultNone = 0;
    static constexpr int32 kResultSuccess = 1;
    static constexpr int32 kResultError = -1;

    // The named set of script variables that the host saves, loads and deletes.
    struct Environment
    {
        uint32 iStatus = kEnvironmentReady;
        int32 iSaveResult = 0;
        int32 iLoadResult = 0;
        int32 iDeleteResult = 0;
        String sName = "Default";
        // Free texts for the host's storage.
        String sTitle;
        String sDescription;
        uint32 iWord = 0;
        // Declared last: destroyed before the strings.
        StringHashTable<AIVariable, kMemoryTagMisc> oVariables;
    };

    GamePlayer();

    void Release() override;

    [[nodiscard]] uint32 GetID() const { return iID; }
    void SetID(uint32 id) { iID = id; }
    [[nodiscard]] Game* GetGame() const { return pGame; }
    void SetGame(Game* game) { pGame = game; }
    [[nodiscard]] uint32 GetSceneID() const { return iSceneID; }
    void SetSceneID(uint32 id) { iSceneID = id; }
    [[nodiscard]] uint32 GetFlags() const { return iFlags; }

    [[nodiscard]] bool IsLocal() const { return !(iFlags & kFlagDistant); }
    // A change rebuilds the game's render list.
    void SetLocal(bool local);

    [[nodiscard]] AIController* GetAIController() const { return pAIController; }
    [[nodiscard]] HUDTree* GetHUDTree() const { return pHUDTree; }
    // What the HUD reads of its user; the main camera is the default camera.
    [[nodiscard]] uint32 GetHUDUserID() const override { return iID; }
    [[nodiscard]] AIController* GetHUDAIController() const override { return pAIController; }
    [[nodiscard]] Object* GetHUDMainObject() const override { return pMainObject; }
    [[nodiscard]] Object* GetHUDMainCamera() const override { return pDefaultCamera; }
    [[nodiscard]] Object* GetHUDActiveCamera() const override { return pActiveCamera; }

    // Only an object with the camera attribute becomes the active camera (else none); it is marked active.
    void SetActiveCamera(Object* object);
    [[nodiscard]] Object* GetActiveCamera() const { return pActiveCamera; }
    // Only a camera is kept; both mark the object as a user's.
    void SetDefaultCamera(Object* object);
    [[nodiscard]] Object* GetDefaultCamera() const { return pDefaultCamera; }
    void SetMainObject(Object* object);
    [[nodiscard]] Object* GetMainObject() const { return pMainObject; }
    void SetLocalSoundSourceObject(Object* object);
    [[nodiscard]] Object* GetLocalSoundSourceObject() const { return pLocalSoundSource; }
    // The user's AI, and its default camera's, drop their references to the object.
    void ForgetObject(Object* object);
    // A local user in a scene makes its active camera, else its default camera, the scene's.
    void ApplyCameraToScene();

    // Leaves the current scene (its objects are deactivated when no local user of the game is left
    // in it) and enters the new one, which learns who is present; the others are told.
    void SetScene(Scene* scene);
    [[nodiscard]] Scene* GetScene() const { return pScene; }
    // A script's scene change: with `reference` the game first references the scene under
    // `lookupName`, which then names the target among the game's scenes. Unless the target is the
    // current scene, the change is logged with the name the script gave (the user named by its ID, or
    // as the current user), the old scene is queued for release and the user moves into the target
    // once it loads, else out of any scene. A remote user keeps its scene. True when the user is in the
    // target afterwards, also when both are none; then, given a `terrainFolder`, the target's terrain
    // (when it has one) streams its textures from there.
    enum class SceneChangeLog : uint8
    {
        kUser,
        kCurrentUser
    };
    bool ChangeScene(const String& scriptName, const String& lookupName, bool reference, SceneChangeLog log, const String* terrainFolder = nullptr);
    // The frame's presence step: with `announce` the user's AI hears of users that entered or left its
    // scene; without, the scene's set of present users is brought up to date.
    void UpdateScenePresence(bool announce);
    // False for the current scene or null; true at once while the same scene is halfway.
    bool StartScenePreloading(Scene* scene, const Array<String>& models, uint32 flags);
    // The preloading scene's progress, -1.0 when none.
    [[nodiscard]] float GetScenePreloadingStatus() const;
    [[nodiscard]] Scene* GetPreloadingScene() const { return pPreloadingScene; }

    // Queues the event with its number arguments for one AI instance of the user, when the instance is
    // enabled and its model handles the event; posted with no delay, or sent. True when queued.
    bool QueueAIEvent(uint32 instanceIndex, const String& handlerName, const float* numbers, uint32 numberCount, bool post);
    // The same for every AI instance, in controller order; the number queued.
    uint32 QueueAIEventToAll(const String& handlerName, const float* numbers, uint32 numberCount, bool post);

    void EnableRendering(bool enable);
    [[nodiscard]] bool IsRenderingEnabled() const { return (iFlags & kFlagRenderingEnabled) != 0; }
    // x, y, width, height as fractions of the main render target; null restores the whole target.
    void SetViewport(const float* viewport);
    [[nodiscard]] const float* GetViewport() const { return aViewport; }
    // Changes rebuild the game's render list.
    void SetRenderPriority(uint8 priority);
    [[nodiscard]] uint8 GetRenderPriority() const { return iRenderPriority; }
    void SetDisplayIndex(uint8 index);
    [[nodiscard]] uint8 GetDisplayIndex() const { return iDisplayIndex; }
    // 0: the view clears the target before drawing.
    void SetClearMode(uint8 mode) { iClearMode = mode; }
    [[nodiscard]] uint8 GetClearMode() const { return iClearMode; }

    [[nodiscard]] Environment& GetEnvironment() { return oEnvironment; }
    [[nodiscard]] const Environment& GetEnvironment() const { return oEnvironment; }
    // Added nil when missing; null when it cannot be added.
    [[nodiscard]] AIVariable* GetEnvironmentVariable(const String& name);
    AIVariable* SetEnvironmentVariable(const String& name, const AIVariable& value);
    void UnsetEnvironmentVariable(const String& name) { oEnvironment.oVariables.Remove(name); }
    void UnsetEnvironmentVariableAt(uint32 index) { oEnvironment.oVariables.RemoveAt(index); }
    void ClearEnvironment() { oEnvironment.oVariables.RemoveAll(); }
    // Through the game's host callbacks; false without game or callback.
    bool SaveEnvironmentVariable(const String& variableName) { return CallVariableCallback(true, variableName); }
    bool LoadEnvironmentVariable(const String& variableName) { return CallVariableCallback(false, variableName); }
    // The whole environment through the game's host callbacks. False without game or callback, while
    // a storage operation is pending, or when the host fails (the result then records the failure).
    // An operation the storage layer keeps pending leaves the status waiting until the poll sees its
    // end. Load and delete take the name first, whatever happens next.
    bool SaveEnvironment() { return StartEnvironmentOperation(kEnvironmentSaving); }
    bool LoadEnvironment(const String& name);
    bool DeleteEnvironment(const String& name);
    // The frame's poll of a waiting environment: while the storage layer is busy it waits once;
    // once it is done, the operation's result is set and the status is ready again.
    void UpdateStorageOperation();
    [[nodiscard]] bool IsStorageOperationWaiting() const { return oEnvironment.iStatus != kEnvironmentReady; }

    // A number that native plug-ins keep with the user; nothing else reads it.
    [[nodiscard]] float GetNativeNumber() const { return fNativeNumber; }
    void SetNativeNumber(float value) { fNativeNumber = value; }

    // The users the microphone recording goes to. Every change sets the changed flag, which the
    // networking layer clears once it has sent the list.
    void EmptyDiffusionList();
    bool AddUserToDiffusionList(uint32 userID);
    void RemoveUserFromDiffusionList(uint32 userID);
    [[nodiscard]] const Array<uint32, kMemoryTagMisc>& GetDiffusionList() const { return aDiffusionList; }
    [[nodiscard]] bool HasDiffusionListChanged() const { return (iFlags & kFlagDiffusionListChanged) != 0; }
    void ClearDiffusionListChanged() { iFlags &= ~kFlagDiffusionListChanged; }
    // Appends what the microphone's diffusion compressed since the last call (its channel count and
    // rate alongside) and empties the device's buffer; false while no diffusion runs or nothing came.
    bool TakeRecordedAudio(Buffer& buffer, uint8& channels, uint16& rate);

    // How the voice received for this user fades with distance from its local sound source; only
    // stored here, the networking code reads them. Negative values become 0.
    void SetLocalSoundSourceRolloffFactor(float value) { aAudioFactors[0] = value > 0.0f ? value : 0.0f; }
    void SetLocalSoundSourceReferenceDistance(float value) { aAudioFactors[1] = value > 0.0f ? value : 0.0f; }
    [[nodiscard]] float GetLocalSoundSourceRolloffFactor() const { return aAudioFactors[0]; }
    [[nodiscard]] float GetLocalSoundSourceReferenceDistance() const { return aAudioFactors[1]; }

private:
    ~GamePlayer() override;

    void RebuildGameLists();
    // Holds the object when it is a camera, else nothing; the newly held camera, or null when unchanged or none.
    static Object* HoldCamera(Object*& holder, Object* object);
    bool CallVariableCallback(bool save, const String& variableName);
    bool StartEnvironmentOperation(EnvironmentStatus operation);
    int32& EnvironmentResult(uint32 operation);
    void AnnounceArrival();

    uint32 iFlags = kFlagRenderingEnabled;
    uint32 iID = kNoID;
    uint32 iSceneID = 0;
    Game* pGame = nullptr;
    AIController* pAIController = nullptr;
    Object* pMainObject = nullptr;
    Object* pDefaultCamera = nullptr;
    Object* pActiveCamera = nullptr;
    HUDTree* pHUDTree = nullptr;
    Scene* pScene = nullptr;
    Scene* pPreloadingScene = nullptr;
    Environment oEnvironment;
    float aViewport[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    uint8 iRenderPriority = 127;
    uint8 iClearMode = 0;
    uint8 iDisplayIndex = 0;
    Object* pLocalSoundSource = nullptr;
    float aAudioFactors[3] = {1.0f, 1.0f, 1.0f};
    Array<uint32, kMemoryTagMisc> aDiffusionList;
    float fNativeNumber = 0.0f;
};
}
