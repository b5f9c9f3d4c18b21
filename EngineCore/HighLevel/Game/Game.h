#pragma once

#include "EngineCore/HighLevel/AI/AIVariable.h"
#include "EngineCore/HighLevel/Game/GameFrameTime.h"
#include "EngineCore/HighLevel/Game/GameNativePlugins.h"
#include "EngineCore/HighLevel/Game/GameOptions.h"
#include "EngineCore/HighLevel/Game/GameRuntimeObjects.h"
#include "EngineCore/LowLevel/Core/ResourceRef.h"
#include "EngineCore/LowLevel/Foundation/Array.h"
#include "EngineCore/LowLevel/Foundation/Buffer.h"
#include "EngineCore/LowLevel/Foundation/HashTable.h"
#include "EngineCore/LowLevel/Foundation/HostCallback.h"
#include "EngineCore/LowLevel/Foundation/Memory.h"
#include "EngineCore/LowLevel/Foundation/RefCounter.h"
#include "EngineCore/LowLevel/Foundation/String.h"
#include "EngineCore/LowLevel/Foundation/StringHashTable.h"

namespace QelX
{
class Plugin;
}

namespace Quorin::EngineCore
{
class AIController;
class AIModel;
class AIRuntime;
class Buffer;
class GamePlayer;
class MessageManager;
class MOVMovie;
class Object;
class ObjectModel;
class Resource;
class Scene;

// One loaded game, shared by reference: the game factory lists it, the kernel holds it while it is
// current, the client while it is loaded. It owns its users, its AI runtime and message queue, its
// runtime objects and its scene references, and runs its life cycle: stopped, running, paused.
// Main thread only.
class Game : public TaggedObject<kMemoryTagNone>, public RefCounter
{
public:
    // Asks `CreatePlayer` for a free user ID.
    static constexpr uint32 kAnyUserID = 0xFFFFFFFF;
    // Asks `CreateRuntimeObject` for the next free runtime ID.
    static constexpr uint32 kNextRuntimeObjectID = GameRuntimeObjects::kNextID;
    static constexpr uint32 kFirstRuntimeObjectID = GameRuntimeObjects::kFirstID;
    static constexpr uint32 kOptionCount = GameOptions::kCount;
    // Shader program records prepared per frame before the game advances.
    static constexpr uint32 kShaderLinksPerFrame = 32;
    static constexpr float kDefaultMinFrameTime = GameFrameTime::kDefaultMin;
    static constexpr float kDefaultMaxFrameTime = GameFrameTime::kDefaultMax;
    static constexpr float kLongestMaxFrameTime = GameFrameTime::kLongestMax;
    static constexpr uint32 kDefaultFrameTimeSamples = GameFrameTime::kDefaultSamples;
    static constexpr uint32 kMinFrameTimeSamples = GameFrameTime::kMinSamples;
    static constexpr uint32 kMaxFrameTimeSamples = GameFrameTime::kMaxSamples;

    // The engine events sent to native plug-ins.
    using NativePluginEvent = GameNativePlugins::NativePluginEvent;
    using enum GameNativePlugins::NativePluginEvent;
    static constexpr uint32 kStaticPluginCapacity = GameNativePlugins::kStaticCapacity;

    struct SceneRef
    {
        Scene* pScene = nullptr;
        // From the game file.
        uint32 iWord = 0;
    };

    // Kept as the game file holds them.
    struct ShaderInfo
    {
        uint8 iFirstByte = 0;
        uint8 iSecondByte = 0;
        uint32 iFirstWord = 0;
        uint32 iSecondWord = 0;
    };

    // A shader program to prepare before the first frame; kind 0 is a generic program.
    struct ShaderLink
    {
        uint8 iKind = 0;
        uint32 aDescriptor[4] = {};
    };

    using UserCallback = void (*)(GamePlayer* user, void* userData);
    using GameCallback = void (*)(Game* game, void* userData);
    using PlayExternalMovieCallback = bool (*)(Game* game, const String& path, void* userData);
    using OptionChangedCallback = void (*)(Game* game, uint32 option, uint32 value, void* userData);
    using SaveViewportCallback = bool (*)(GamePlayer* user, const String& fileName, Buffer& buffer, void* userData);
    using EnvironmentCallback = bool (*)(GamePlayer* user, const String& environment, void* userData);
    using EnvironmentVariableCallback = bool (*)(GamePlayer* user, const String& environment, const String& variable, void* userData);

    // Only the game factory makes games.
    Game();

    void Release() override;

    // Reads "Games/<name>.gam" under the kernel's root folder; true when its tag was valid and its
    // body was read.
    bool Load();

    // Life cycle.
    bool Start();
    bool Stop();
    void Pause();
    bool Resume();
    // Tells a running or paused game that the application ends, then stops it.
    void ApplicationWillQuit();
    // Served at the start of the next frame of a running game.
    Game* Restart();
    Game* Quit();
    // One frame of a running game; the result of the last user AI run.
    bool Update();
    // Queues the event for every local user's AI that handles it; the number of local users visited.
    unsigned SendApplicationEventToUsers(const char* handlerName);

    // Prepares at most 32 shader program records a frame, once the graphics device is up; true when
    // every record has been handled.
    bool PreloadShaders();
    [[nodiscard]] uint32 GetShaderPreloadPosition() const { return iShaderPreloadPosition; }
    [[nodiscard]] uint32 GetShaderInfoCount() const { return aShaderInfos.GetCount(); }
    [[nodiscard]] const ShaderInfo& GetShaderInfoAt(uint32 index) const { return aShaderInfos[index]; }
    [[nodiscard]] uint32 GetShaderLinkCount() const { return aShaderLinks.GetCount(); }
    [[nodiscard]] const ShaderLink& GetShaderLinkAt(uint32 index) const { return aShaderLinks[index]; }

    // Frame timing, in seconds.
    [[nodiscard]] float GetFrameTime() const { return oFrameTime.GetFrameTime(); }
    [[nodiscard]] float GetAverageFrameTime() const { return oFrameTime.GetAverage(); }
    [[nodiscard]] float GetTotalFrameTime() const { return oFrameTime.GetTotal(); }
    [[nodiscard]] float GetMinFrameTime() const { return oFrameTime.GetMin(); }
    [[nodiscard]] float GetMaxFrameTime() const { return oFrameTime.GetMax(); }
    [[nodiscard]] float GetFrameTimeFactor() const { return oFrameTime.GetFactor(); }
    [[nodiscard]] bool GetUseAverageFrameTime() const { return oFrameTime.GetUseAverage(); }
    float SetMinFrameTime(float seconds) { return oFrameTime.SetMin(seconds); }
    float SetMaxFrameTime(float seconds) { return oFrameTime.SetMax(seconds); }
    float SetFrameTimeFactor(float factor) { return oFrameTime.SetFactor(factor); }
    float ResetTotalFrameTime(float seconds) { return oFrameTime.ResetTotal(seconds); }
    void SetUseAverageFrameTime(bool use) { oFrameTime.SetUseAverage(use); }
    void ResetAverageFrameTime(uint32 sampleCount) { oFrameTime.ResetAverage(sampleCount); }
    [[nodiscard]] uint32 GetFrameTimeSampleCapacity() const { return oFrameTime.GetSampleCapacity(); }
    void UpdateFrameTime() { oFrameTime.Update(); }
    void AdvanceFrameTime(float measured) { oFrameTime.Advance(measured); }

    [[nodiscard]] bool IsRunning() const { return bRunning; }
    [[nodiscard]] bool IsPaused() const { return bPaused; }
    [[nodiscard]] bool IsRestartRequested() const { return bRestartRequested; }
    [[nodiscard]] bool IsQuitRequested() const { return bQuitRequested; }
    [[nodiscard]] uint32 GetFrameCounter() const { return iFrameCounter; }

    [[nodiscard]] const String& GetName() const { return sName; }
    void SetName(const String& name) { sName = name; }
    [[nodiscard]] uint32 GetGameIdentifier() const { return iGameIdentifier; }
    // What names a game's own folders (saves, plug-ins) and what the network knows it by: its
    // identifier, or for a game without one the CRC-32 of its name with the mask folded in.
    static constexpr uint32 kGameIdentifierMask = 0x5158;
    [[nodiscard]] static uint32 GetStorageIdentifier(uint32 identifier, const String& name);
    // The MD5 of the identifier's decimal text.
    [[nodiscard]] String GetUniqueIdentifier() const;
    [[nodiscard]] uint8 GetSaveFormat() const { return iSaveFormat; }
    // Backslashes become slashes; the directory is the path up to its last '/', or "./".
    void SetPackFilePath(const String& path);
    [[nodiscard]] const String& GetPackFilePath() const { return sPackFilePath; }
    [[nodiscard]] const String& GetPackDirectory() const { return sPackDirectory; }
    [[nodiscard]] const String& GetNativePluginFolder() const { return sNativePluginFolder; }
    void SetNativePluginFolder(const String& folder) { sNativePluginFolder = folder; }
    void SetDataProfileName(const String& name) { sDataProfileName = name; }
    [[nodiscard]] const String& GetDataProfileName() const { return sDataProfileName; }

    [[nodiscard]] MessageManager* GetMessageManager() const { return pMessageManager; }
    [[nodiscard]] AIRuntime* GetAIRuntime() const { return pAIRuntime; }
    // Stores the option's word and, with `apply`, tells the option-changed callback and carries the
    // option over to the device or manager it governs. An index outside the table is refused with a
    // warning.
    void SetOption(uint32 option, uint32 value, bool apply);
    [[nodiscard]] uint32 GetOption(uint32 option) const { return oOptions.Get(option); }
    // The word a new game starts with.
    [[nodiscard]] static uint32 GetDefaultOption(uint32 option) { return GameOptions::GetDefault(option); }

    // Users.
    GamePlayer* CreatePlayer(uint32 userID, uint32 mainObjectID, uint32 defaultCameraID);
    void DestroyPlayer(uint32 userID);
    bool ChangeUserID(uint32 oldID, uint32 newID);
    void UpdatePlayerLists();
    // Whether a local user is in the scene.
    [[nodiscard]] bool IsSceneUsed(uint32 sceneID) const;
    void SendUserEnterSessionEvents();
    void SendUserLeaveSessionEvents();
    [[nodiscard]] uint32 GetMainUserID() const { return iMainUserID; }
    [[nodiscard]] GamePlayer* GetPlayer(uint32 userID) const;
    // The user table, in ascending ID order.
    [[nodiscard]] uint32 GetPlayerCount() const { return oPlayers.GetCount(); }
    [[nodiscard]] GamePlayer* GetPlayerAt(uint32 index) const { return index < oPlayers.GetCount() ? oPlayers.GetAt(index) : nullptr; }
    [[nodiscard]] const Array<GamePlayer*, kMemoryTagMisc>& GetLocalPlayers() const { return aLocalPlayers; }
    // Display index ascending, then render priority descending, then ID ascending.
    [[nodiscard]] const Array<GamePlayer*, kMemoryTagMisc>& GetRenderPlayers() const { return aRenderPlayers; }
    // Below 0 when a is drawn before b.
    [[nodiscard]] static int ComparePlayers(const GamePlayer* a, const GamePlayer* b);

    // Runtime objects.
    Object* CreateRuntimeObject(ObjectModel* model, uint32 objectID) { return oRuntimeObjects.Create(model, objectID); }
    bool DestroyRuntimeObject(uint32 objectID, bool deferred, bool recursive) { return oRuntimeObjects.Destroy(objectID, deferred, recursive); }
    // With a scene ID, the object of that referenced, loaded scene; with 0, the runtime object.
    [[nodiscard]] Object* FindObject(uint32 objectID, uint32 sceneID) const;
    void ForgetObject(Object* object);
    void ForgetSceneObjects(Scene* scene);
    void UpdateNextRuntimeObjectID() { oRuntimeObjects.UpdateNextID(); }
    [[nodiscard]] uint32 GetNextRuntimeObjectID() const { return oRuntimeObjects.GetNextID(); }
    [[nodiscard]] uint32 GetRuntimeObjectCount() const { return oRuntimeObjects.GetCount(); }
    // The frame's deferred destruction, last queued first.
    void DestroyPendingRuntimeObjects() { oRuntimeObjects.DestroyPending(); }

    // Scene references.
    void AddReferencedScene(const String& name, uint32 word);
    [[nodiscard]] Scene* GetReferencedScene(uint32 sceneID) const;
    [[nodiscard]] uint32 GetReferencedSceneCount() const { return oScenes.GetCount(); }
    void QueueSceneForRelease(uint32 sceneID);
    // The frame's release of queued scenes that no local user is in: emptied, the reference kept.
    void ReleaseQueuedScenes();

    // Models and resources.
    void AddReferencedResource(uint8 kind, const String& name);
    [[nodiscard]] bool IsResourceReferenced(uint8 kind, const String& name) const;
    [[nodiscard]] const Array<ResourceRef, kMemoryTagMisc>& GetReferencedResources() const { return aReferencedResources; }
    void AddReferencedModel(const String& name);
    [[nodiscard]] bool IsModelReferenced(const String& name) const;
    [[nodiscard]] const Array<String, kMemoryTagMisc>& GetReferencedModels() const { return aReferencedModels; }
    void ForceModelToStayLoaded(const String& name, bool force);
    // The same for a resource of a kind, loaded through the resource factory.
    void ForceResourceToStayLoaded(uint8 kind, const String& name, bool force);
    [[nodiscard]] uint32 GetStayLoadedResourceCount() const { return aStayLoadedResources.GetCount(); }
    [[nodiscard]] uint32 GetStayLoadedModelCount() const { return aStayLoadedModels.GetCount(); }
    bool AddUserAIModel(AIModel* model);
    void RemoveUserAIModelAt(uint32 index);
    [[nodiscard]] uint32 GetUserAIModelCount() const { return aUserAIModels.GetCount(); }
    [[nodiscard]] AIModel* GetUserAIModelAt(uint32 index) const { return aUserAIModels[index]; }
    void SetUserMainObjectModel(ObjectModel* model);
    void SetUserMainCameraModel(ObjectModel* model);
    [[nodiscard]] ObjectModel* GetUserMainObjectModel() const { return pUserMainObjectModel; }
    [[nodiscard]] ObjectModel* GetUserMainCameraModel() const { return pUserMainCameraModel; }

    // The environment every main user starts with.
    [[nodiscard]] AIVariable* GetEnvironmentTemplateVariable(const String& name);
    [[nodiscard]] const StringHashTable<AIVariable, kMemoryTagMisc>& GetEnvironmentTemplate() const { return oEnvironmentTemplate; }
    void CopyEnvironmentTemplate(GamePlayer* user) const;

    // Native plug-ins.
    // An identifier listed already is ignored.
    void AddReferencedNativePlugin(const String& identifier) { oNativePlugins.AddReference(identifier); }
    [[nodiscard]] const Array<String, kMemoryTagMisc>& GetReferencedNativePlugins() const { return oNativePlugins.GetReferences(); }
    bool RegisterReferencedNativePlugins() { return oNativePlugins.RegisterReferenced(sNativePluginFolder, pAIRuntime); }
    bool RegisterNativePlugin(const String& identifier) { return oNativePlugins.Register(identifier, sNativePluginFolder, pAIRuntime); }
    void SetNativePluginTrustStore(const String& path) { oNativePlugins.SetTrustStore(path); }
    bool RegisterStaticNativePlugins(uint32 index) { return oNativePlugins.RegisterStatic(index, sNativePluginFolder, pAIRuntime); }
    void UnregisterNativePlugins() { oNativePlugins.Unregister(pAIRuntime); }
    void SendNativePluginEvent(uint32 code) { oNativePlugins.SendEvent(code); }
    [[nodiscard]] uint32 GetNativePluginCount() const { return oNativePlugins.GetCount(); }
    [[nodiscard]] bool IsNativePluginRegistered(const String& identifier) const { return oNativePlugins.IsRegistered(identifier); }
    // The plug-ins linked into the program, entered before the kernel starts.
    static bool AddStaticPlugin(QelX::Plugin* instance, const char* identifier) { return GameNativePlugins::AddStatic(instance, identifier); }
    static void RemoveStaticPlugins() { GameNativePlugins::RemoveStatics(); }
    [[nodiscard]] static uint32 GetStaticPluginCount() { return GameNativePlugins::GetStaticCount(); }
    [[nodiscard]] static QelX::Plugin* GetStaticPluginInstance(uint32 index) { return GameNativePlugins::GetStaticInstance(index); }
    [[nodiscard]] static const char* GetStaticPluginIdentifier(uint32 index) { return GameNativePlugins::GetStaticIdentifier(index); }

    // Overlay movie: playing while the name is not empty.
    void StopOverlayMovie();
    // Through the host's callback, else the platform's overlay player; false when neither plays it.
    bool PlayOverlayExternalMovie(const String& path);
    // A movie resource played by the kernel's movie player and drawn over the whole target.
    bool PlayOverlayMovie(const String& name);
    [[nodiscard]] MOVMovie* GetOverlayMovie() const { return pOverlayMovie; }
    [[nodiscard]] bool IsOverlayMoviePlaying() const { return !sOverlayMovieName.IsEmpty(); }
    [[nodiscard]] const String& GetOverlayMovieName() const { return sOverlayMovieName; }
    // Held with one reference; null returns to the default listener.
    bool SetAudioListenerObject(Object* object);
    [[nodiscard]] Object* GetAudioListenerObject() const { return pAudioListener; }
    // What the sound device hears from: the audio listener object, else the main user's active camera,
    // else its default camera; null without any.
    [[nodiscard]] Object* FindAudioListener() const;

    // Host callbacks.
    Game* SetUserSceneChangedCallback(UserCallback function, void* userData) { return Store(oUserSceneChanged, function, userData); }
    [[nodiscard]] UserCallback GetUserSceneChangedCallback() const { return oUserSceneChanged.pfnFunction; }
    [[nodiscard]] void* GetUserSceneChangedCallbackData() const { return oUserSceneChanged.pUserData; }
    Game* SetUserDestroyedCallback(UserCallback function, void* userData) { return Store(oUserDestroyed, function, userData); }
    Game* SetPlayOverlayExternalMovieCallback(PlayExternalMovieCallback function, void* userData)
    {
        return Store(oPlayOverlayExternalMovie, function, userData);
    }
    Game* SetStopOverlayMovieCallback(GameCallback function, void* userData) { return Store(oStopOverlayMovie, function, userData); }
    Game* SetOptionChangedCallback(OptionChangedCallback function, void* userData) { return Store(oOptionChanged, function, userData); }
    Game* SetSaveViewportCallback(SaveViewportCallback function, void* userData) { return Store(oSaveViewport, function, userData); }
    [[nodiscard]] const HostCallback<SaveViewportCallback>& GetSaveViewportCallback() const { return oSaveViewport; }
    // A screenshot of the main render target into the download cache or to the host (GameViewportCapture).
    bool SaveViewportToTexture(const String& name, bool toCache, uint32 width, uint32 height);
    // The view's pixels as the last capture read them back, kept for the next: hundreds of captures a
    // frame would otherwise each take a view's worth of memory from the system and give it back.
    Buffer& GetViewportPixels() { return oViewportPixels; }
    Game* SetQuitCallback(GameCallback function, void* userData) { return Store(oQuit, function, userData); }
    Game* SetSaveEnvironmentCallback(EnvironmentCallback function, void* userData) { return Store(oSaveEnvironment, function, userData); }
    Game* SetLoadEnvironmentCallback(EnvironmentCallback function, void* userData) { return Store(oLoadEnvironment, function, userData); }
    Game* SetDeleteEnvironmentCallback(EnvironmentCallback function, void* userData) { return Store(oDeleteEnvironment, function, userData); }
    Game* SetSaveEnvironmentVariableCallback(EnvironmentVariableCallback function, void* userData)
    {
        return Store(oSaveEnvironmentVariable, function, userData);
    }
    Game* SetLoadEnvironmentVariableCallback(EnvironmentVariableCallback function, void* userData)
    {
        return Store(oLoadEnvironmentVariable, function, userData);
    }
    [[nodiscard]] const HostCallback<EnvironmentCallback>& GetSaveEnvironmentCallback() const { return oSaveEnvironment; }
    [[nodiscard]] const HostCallback<EnvironmentCallback>& GetLoadEnvironmentCallback() const { return oLoadEnvironment; }
    [[nodiscard]] const HostCallback<EnvironmentCallback>& GetDeleteEnvironmentCallback() const { return oDeleteEnvironment; }
    [[nodiscard]] const HostCallback<EnvironmentVariableCallback>& GetSaveEnvironmentVariableCallback() const { return oSaveEnvironmentVariable; }
    [[nodiscard]] const HostCallback<EnvironmentVariableCallback>& GetLoadEnvironmentVariableCallback() const { return oLoadEnvironmentVariable; }

protected:
    ~Game() override;

private:
    friend class GameFileReader;

    template <typename F>
    Game* Store(HostCallback<F>& callback, F function, void* userData)
    {
        callback.pfnFunction = function;
        callback.pUserData = userData;
        return this;
    }

    // Makes the game the kernel's current game, or clears it, around AI, scene and plug-in code.
    void MakeCurrent(bool current);
    void DestroyAllPlayers();
    void SendSessionEvents(IntegerHashTable<uint32, kMemoryTagNetwork>& table, const char* handlerName);
    void ReleaseStayLoaded();
    // The frame's listener: the listener object, else the main user's camera, else the origin.
    void UpdateAudioListener();
    // Holds a movie just loaded or opened (its reference becomes the game's) and plays it; the name
    // is kept only when it plays.
    void HoldOverlayMovie(MOVMovie* movie, const String& name);
    static AIController* ResolveMessageTarget(uint8 kind, uint32 sceneID, uint32 target, void* game);

    // Identity and paths.
    String sName;
    uint32 iGameIdentifier = 0;
    uint8 iSaveFormat = 0;
    // Kept from the game file; nothing reads them.
    String sIdentityText;
    uint8 iIdentityByte = 0;
    String sPackFilePath;
    String sPackDirectory;
    String sNativePluginFolder;
    String sDataProfileName;

    // State.
    bool bRunning = false;
    bool bPaused = false;
    bool bRestartRequested = false;
    bool bQuitRequested = false;

    // Owned services.
    MessageManager* pMessageManager = nullptr;
    AIRuntime* pAIRuntime = nullptr;

    GameFrameTime oFrameTime;
    uint32 iFrameCounter = 0;

    // Users.
    uint32 iMainUserID = 0;
    IntegerHashTable<GamePlayer*, kMemoryTagMisc> oPlayers;
    Array<GamePlayer*, kMemoryTagMisc> aLocalPlayers;
    Array<GamePlayer*, kMemoryTagMisc> aRenderPlayers;
    IntegerHashTable<uint32, kMemoryTagNetwork> oEnteredSession;
    IntegerHashTable<uint32, kMemoryTagNetwork> oLeftSession;

    GameRuntimeObjects oRuntimeObjects{*this};

    // Scenes.
    IntegerHashTable<SceneRef, kMemoryTagMisc> oScenes;
    // Scene objects found by ID lately: messages, object variables and handler arguments find the same
    // few objects again and again. An entry holds while the scene tables keep the version it was
    // found at.
    struct FoundObject
    {
        uint32 iSceneID = 0;
        uint32 iObjectID = 0;
        uint32 iVersion = 0;
        const Scene* pScene = nullptr;
        Object* pObject = nullptr;
    };
    static constexpr uint32 kFoundObjectCount = 64;
    mutable FoundObject aFoundObjects[kFoundObjectCount];
    Array<uint32, kMemoryTagMisc> aScenesToRelease;

    // Models and resources.
    Array<AIModel*, kMemoryTagAI> aUserAIModels;
    ObjectModel* pUserMainObjectModel = nullptr;
    ObjectModel* pUserMainCameraModel = nullptr;
    Array<ResourceRef, kMemoryTagMisc> aReferencedResources;
    Array<String, kMemoryTagMisc> aReferencedModels;
    Array<ObjectModel*, kMemoryTagObjects> aStayLoadedModels;
    Array<Resource*, kMemoryTagMisc> aStayLoadedResources;
    StringHashTable<AIVariable, kMemoryTagMisc> oEnvironmentTemplate;

    GameNativePlugins oNativePlugins;

    // Shaders.
    Array<ShaderInfo, kMemoryTagMisc> aShaderInfos;
    Array<ShaderLink, kMemoryTagMisc> aShaderLinks;
    uint16 iShaderPreloadPosition = 0;

    GameOptions oOptions;

    // Overlay movie and audio listener.
    String sOverlayMovieName;
    MOVMovie* pOverlayMovie = nullptr;
    Object* pAudioListener = nullptr;

    // Host callbacks.
    HostCallback<UserCallback> oUserSceneChanged;
    HostCallback<UserCallback> oUserDestroyed;
    HostCallback<PlayExternalMovieCallback> oPlayOverlayExternalMovie;
    HostCallback<GameCallback> oStopOverlayMovie;
    HostCallback<OptionChangedCallback> oOptionChanged;
    HostCallback<SaveViewportCallback> oSaveViewport;
    Buffer oViewportPixels;
    HostCallback<GameCallback> oQuit;
    HostCallback<EnvironmentCallback> oSaveEnvironment;
    HostCallback<EnvironmentCallback> oLoadEnvironment;
    HostCallback<EnvironmentCallback> oDeleteEnvironment;
    HostCallback<EnvironmentVariableCallback> oSaveEnvironmentVariable;
    HostCallback<EnvironmentVariableCallback> oLoadEnvironmentVariable;
};
}
