#pragma once

#include "ClientCore/Engine/ClientGraphicsSettings.h"
#include "EngineCore/LowLevel/Foundation/HostCallback.h"
#include "EngineCore/LowLevel/Foundation/String.h"

namespace Quorin::EngineCore
{
class GFXDevice;
class PakFile;
class Game;
class Kernel;
}

namespace Quorin::ClientCore
{
class CacheManager;
class ClientOptions;
class GameManager;
class NetworkManager;

// The host engine between the platform layer and the kernel: it makes the kernel ready, owns the
// client's managers and options, opens the startup pack and then the pack a game asks for, and runs
// the frame state machine with its render failsafe. One per process, made by the entry functions.
// Main thread only.
class ClientEngine
{
public:
    enum State : int32
    {
        kStateIdle = 0,
        kStateWaitingForStartupPack = 1,
        kStateStartupGameRunning = 2,
        kStateWaitingForPack = 3,
        kStateApplyingEnvironment = 4,
        kStateGameRunning = 5
    };

    // The client's run modes.
    static constexpr int32 kRunModeWebPlayer = 0;
    static constexpr int32 kRunModeApplication = 1;
    // Frames with a failed render before the configuration drops a render level.
    static constexpr int32 kFailsafeFrameCount = 4;

    using PlayMovieCallback = bool (*)(const char* uri, void* userData, void* userData2);
    using StopMovieCallback = void (*)(void* userData);

    ClientEngine() = default;
    ~ClientEngine();
    ClientEngine(const ClientEngine&) = delete;
    ClientEngine& operator=(const ClientEngine&) = delete;

    void SetDataFolder(const char* path);
    [[nodiscard]] const char* GetDataFolder() const { return pDataFolder; }
    bool Init();
    // The first frame's start: the startup pack's download, or straight to the requested pack.
    bool Start();
    // One frame; false while nothing runs, once stopped, on the start frame and in the failsafe.
    bool RunOneFrame();
    // The kernel's pack-launch callback, `engine` being the engine: the pack to open next and its
    // environment ("none" for none).
    static bool LoadPack(const EngineCore::String& pack, const EngineCore::String& environment, void* engine);
    void Stop();
    [[nodiscard]] bool IsQuitRequested() const { return bQuitRequested || bGameEnded; }
    // The engine was stopped (a failure, or shut down), as against its game ending.
    [[nodiscard]] bool IsStopRequested() const { return bQuitRequested; }
    // From the start until the first pack's game runs, and again from a game's request for another
    // pack until that pack's game runs (the asking game goes on meanwhile).
    [[nodiscard]] bool IsWaitingForPack() const
    {
        return bStartPending || iState == kStateWaitingForStartupPack || iState == kStateWaitingForPack || iState == kStateApplyingEnvironment;
    }
    bool UnloadGame(bool notifyNetwork);

    void SetStartupPackURI(const EngineCore::String& uri) { sStartupPackURI = uri; }
    [[nodiscard]] const EngineCore::String& GetStartupPackURI() const { return sStartupPackURI; }
    void SetStartupXML(const EngineCore::String& text) { sStartupXML = text; }
    [[nodiscard]] const EngineCore::String& GetStartupXML() const { return sStartupXML; }
    [[nodiscard]] const EngineCore::String& GetRequestedPackURI() const { return sRequestedPackURI; }
    [[nodiscard]] const EngineCore::String& GetRequestedEnvironment() const { return sRequestedEnvironment; }
    void SetRunMode(int32 mode);
    [[nodiscard]] int32 GetRunMode() const { return iRunMode; }
    [[nodiscard]] int32 GetState() const { return iState; }
    [[nodiscard]] EngineCore::Game* GetCurrentGame() const { return pCurrentGame; }
    void SetPlayMovieCallback(PlayMovieCallback function, void* userData) { oPlayMovie = {function, userData}; }
    void SetStopMovieCallback(StopMovieCallback function, void* userData) { oStopMovie = {function, userData}; }

    [[nodiscard]] ClientOptions* GetOptions() const { return pOptions; }
    [[nodiscard]] NetworkManager* GetNetworkManager() const { return pNetworkManager; }
    [[nodiscard]] GameManager* GetGameManager() const { return pGameManager; }
    [[nodiscard]] CacheManager* GetCacheManager() const { return pCacheManager; }

    // Opens the pack with its additional packs and starts its game.
    bool OpenPack(const EngineCore::String& uri);
    EngineCore::GFXDevice* CreateGraphicsDevice(void* window);
    EngineCore::GFXDevice* InitGraphicsDevice(const ClientGraphicsSettings& settings);
    void ApplyDisplayOptions();
    void ApplySoundOptions();
    void ApplyNetworkOptions();
    void SetViewport(void* handle, int32 left, int32 top, int32 right, int32 bottom);
    void SetFullscreen(bool on);
    void SetScreenOrientation(uint32 orientation);

    // The callbacks installed on every game this engine loads; `engine` is the engine.
    static void OnGameOptionChanged(EngineCore::Game* game, uint32 index, uint32 value, void* engine);
    static bool OnPlayOverlayMovie(EngineCore::Game* game, const EngineCore::String& movieName, void* engine);
    static void OnStopOverlayMovie(EngineCore::Game* game, void* engine);
    static void OnGameQuit(EngineCore::Game* game, void* engine);

private:
    void SetState(int32 state);
    // The kernel root path, or the current folder without one; followed by "/" when no
    // configuration file lies directly after it.
    [[nodiscard]] EngineCore::String GetDefaultFolder() const;
    void StoreVersionInConfig();
    // A pack that can no longer arrive stops the engine instead of leaving it waiting.
    [[nodiscard]] bool IsPackMissing(const EngineCore::String& uri, float progress);
    void ReleaseCurrentGame();
    // Hands the game (or none) to the game manager, and its saves folder to the cache.
    void BindGame(EngineCore::Game* game, const EngineCore::String& uri);
    void ApplyRequestedEnvironment();
    void DropRequestedEnvironment();
    // Asks the cache for a pack: a download for a remote one.
    void RequestPack(const EngineCore::String& uri);
    void RunFailsafe();
    void SwitchDisplay(bool fullscreen);
    // Orientations 0 to 3; any other leaves the rotation as it is.
    void ApplyScreenRotation(uint32 orientation, bool withInput);
    // Dynamic shadows only at level 0; the renderer is made when missing.
    void ApplyShadowLevel(int32 shadowLevel);
    // The failsafe flag from what the new device can draw; in failsafe a wide resolution falls back to
    // the second display mode.
    void ApplyFailsafe(const EngineCore::GFXDevice& device);
    // Opens the pack of `uri` from its local file; `game` becomes the name of its game.
    bool OpenPakFile(EngineCore::PakFile& pack, const EngineCore::String& uri, EngineCore::String& localPath, EngineCore::String& game,
                     EngineCore::String& pluginFolder);
    // Into the file manager, newest first; a pack that cannot be mounted is destroyed.
    bool MountPakFile(EngineCore::PakFile* pack);
    void OpenAdditionalPacks(const EngineCore::String& uri, const EngineCore::String& localPath);

    int32 iState = kStateIdle;
    EngineCore::String sRequestedPackURI;
    EngineCore::String sRequestedEnvironment;
    EngineCore::Kernel* pKernel = nullptr;
    EngineCore::Game* pCurrentGame = nullptr;
    NetworkManager* pNetworkManager = nullptr;
    GameManager* pGameManager = nullptr;
    CacheManager* pCacheManager = nullptr;
    ClientOptions* pOptions = nullptr;
    void* pViewportHandle = nullptr;
    EngineCore::String sStartupPackURI;
    EngineCore::String sStartupXML;
    // On the standard heap: it may outlive the engine allocator's users.
    char* pDataFolder = nullptr;
    bool bQuitRequested = false;
    bool bGameEnded = false;
    bool bStartPending = true;
    int32 iRunMode = kRunModeApplication;
    int32 iFailsafeFrameCount = 0;
    // The lowered render level is written once, not on every later frame.
    bool bFailsafeWritten = false;
    EngineCore::HostCallback<PlayMovieCallback> oPlayMovie;
    EngineCore::HostCallback<StopMovieCallback> oStopMovie;
};
}
