/*
 * Builds the kernel, the options and the network, game and cache managers in Init, then carries
 * one game at a time from download to play. Start and LoadPack only name a pack and set a waiting
 * state. RunOneFrame polls the cache until that pack is whole, opens it with OpenPack, applies the
 * requested environment and then updates the game on each frame. `iState` and `pCurrentGame` link
 * these steps, and the static callbacks get back to the engine through their user pointer. Stop
 * only asks for the end; UnloadGame and the destructor carry it out.
 */
#include "ClientCore/Engine/ClientEngine.h"

#include "ClientCore/Cache/CacheManager.h"
#include "ClientCore/Engine/ClientOptionVariables.h"
#include "ClientCore/Engine/ClientOptions.h"
#include "ClientCore/Engine/ConfigFile.h"
#include "ClientCore/GameManager/GameManager.h"
#include "ClientCore/GameManager/NetworkConfigCallback.h"
#include "ClientCore/Messaging/MessageParser.h"
#include "ClientCore/Network/NetworkManager.h"
#include "EngineCore/HighLevel/Game/Game.h"
#include "EngineCore/HighLevel/Game/GameFactory.h"
#include "EngineCore/HighLevel/Game/GameOption.h"
#include "EngineCore/HighLevel/HighLevelServices.h"
#include "EngineCore/HighLevel/Input/INPDevice.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Core/FileManager.h"
#include "EngineCore/LowLevel/Core/FileUtils.h"
#include "EngineCore/LowLevel/Core/PakFile.h"
#include "EngineCore/LowLevel/Foundation/Log.h"
#include "EngineCore/LowLevel/Foundation/System.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Sound/SNDDevice.h"

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace Quorin::ClientCore
{
using namespace EngineCore;

namespace
{
constexpr const char* kConfigFileName = "QelClient.cfg";
constexpr const char* kLogFileName = "QelClient.log";

// SetState indexes this by the state's number, so a new state needs its words at the same place.
constexpr const char* kStateNames[] = {"nothing loaded",           "waiting for the startup pack", "startup game running",
                                       "waiting for the game pack", "applying the environment",     "game running"};

// The machine as the host describes it.
void LogSystemDescription()
{
    // Each line names its processor: the host's cores are all of one kind.
    const uint32 processors = System::GetProcessorCount();
    for (uint32 i = 0; i < processors; ++i)
        Log::MessageF(LogCategory::kSystem, "Processor %u : %s", i, System::GetProcessorName());
    Log::MessageF(LogCategory::kSystem, "Processor Type : %s", System::GetProcessorName());
    Log::MessageF(LogCategory::kSystem, "Processor Speed : %uMHz", System::GetProcessorSpeed());
    DisplayMode mode;
    System::GetCurrentDisplayMode(nullptr, mode);
    Log::MessageF(LogCategory::kSystem, "Display Settings : %u x %u", unsigned(mode.iWidth), unsigned(mode.iHeight));
    Log::MessageF(LogCategory::kSystem, "OSVersion : %s %s", System::GetOSName(), System::GetOSRelease());
    Log::MessageF(LogCategory::kSystem, "Plugin Version release : %s", ClientOptions::kEngineVersion);
}

bool IsRunningOrPaused(const Game* game) { return game && (game->IsRunning() || game->IsPaused()); }

bool ShowsOptions(int32 runMode)
{
    return runMode == ClientOptionVariables::kRunModeOptions || runMode == ClientOptionVariables::kRunModeAbout;
}

// An empty folder would become "/", the root of the file system, which is why Init tests for an
// empty one first.
void AppendSlash(String& folder)
{
    if (!folder.EndsWith("/"))
        folder += "/";
}
}

// Life cycle ----------------------------------------------------------------------------------------

ClientEngine::~ClientEngine()
{
    Stop();
    // The game goes while the managers that UnloadGame calls still exist.
    if (pCurrentGame)
        UnloadGame(false);
    // The two managers point at each other, so the game manager lets go of the network manager
    // before that one is deleted.
    if (pGameManager)
        pGameManager->SetNetworkManager(nullptr);
    delete pNetworkManager;
    pNetworkManager = nullptr;
    delete pGameManager;
    pGameManager = nullptr;
    Memory::Delete(pCacheManager, kMemoryTagNone);
    pCacheManager = nullptr;
    // The log file outlives the options: the kernel's shutdown lines belong in it too.
    std::FILE* log = nullptr;
    if (pOptions)
    {
        // Written while the options still exist, since the path of the configuration comes from
        // them.
        StoreVersionInConfig();
        log = pOptions->TakeLogFile();
        Memory::Delete(pOptions, kMemoryTagNone);
        pOptions = nullptr;
    }
    if (pKernel)
    {
        // Members are destroyed after this body, thus after the kernel's shutdown; these strings
        // are emptied while the kernel is still up.
        sStartupPackURI.Empty();
        sRequestedPackURI.Empty();
        sRequestedEnvironment.Empty();
        sStartupXML.Empty();
        // The callback holds `this`, so it goes before the engine does.
        pKernel->GetHost().SetPackLaunchCallback(nullptr, nullptr);
        if (pKernel->IsInitialized())
            pKernel->Shutdown();
    }
    if (log)
    {
        // Detached before it is closed, so that no later line is written to a closed file.
        Log::SetLogFile(nullptr);
        std::fclose(log);
    }
    // The folder comes from strdup, so free is its match; a null one is fine.
    std::free(pDataFolder);
}

// Tells the game manager, the cache and the host of the same game together. A null game gives an
// empty folder, and so closes the folder of the game before it. The saves folder is asked for
// after SetGame, so that it can be that of the game just bound.
void ClientEngine::BindGame(Game* game, const String& uri)
{
    if (pGameManager)
        pGameManager->SetGame(game, uri);
    // Scripts' local transfers and listings reach the game's own folder only, and no folder while no
    // game runs.
    const String folder(game && pGameManager ? pGameManager->GetSavesFolder() : String());
    if (pCacheManager)
        pCacheManager->SetGameFolder(folder);
    if (pKernel)
        pKernel->GetHost().SetGameFolder(folder);
}

// Keeps a copy of its own, so the caller may free `path` afterwards. Null and empty both mean no
// folder, and Init then falls back to the default one.
void ClientEngine::SetDataFolder(const char* path)
{
    std::free(pDataFolder);
    pDataFolder = path && *path ? strdup(path) : nullptr;
}

// False when a part cannot be made or a quit was asked for meanwhile. What was made until then
// stays in its member, and the destructor clears it up.
bool ClientEngine::Init()
{
    pKernel = Kernel::GetInstance();
    // The kernel is one for the whole process: if it is already up, it is used as it stands.
    if (!pKernel->IsInitialized())
    {
        // The kernel's first lines come before "QelClient.log" can be opened: the file begins with them.
        Log::HoldLinesUntilFileSet();
        HighLevelServices::Install();
        pKernel->Init(1);
    }
    // The audio system takes long to open: it opens meanwhile, and the first pack's `Init` takes it.
    if (SNDDevice* sound = pKernel->GetSNDDevice())
        sound->StartInit();
    iFailsafeFrameCount = 0;
    // Writing to a connection that the other side closed then fails with an error instead of
    // ending the process.
    std::signal(SIGPIPE, SIG_IGN);

    String folder(pDataFolder);
    if (folder.IsEmpty() || iRunMode == kRunModeWebPlayer)
        folder = GetDefaultFolder();
    // File names are appended to the root path directly, so the folder must end with a slash.
    if (!folder.IsEmpty() && iRunMode != kRunModeWebPlayer)
        AppendSlash(folder);
    FileUtils::CreateDirectoryAt(FileUtils::kLocationDefault, folder);
    pKernel->SetRootPath(folder);

    File::SetOpenFileCallback(nullptr, nullptr);
    File::SetCloseFileCallback(nullptr, nullptr);
    pKernel->GetHost().SetPackLaunchCallback(&LoadPack, this);

    pOptions = QUORIN_NEW(ClientOptions, kMemoryTagNone);
    if (!pOptions)
        return false;
    String logPath(pKernel->GetRootPath());
    logPath += kLogFileName;
    pOptions->SetLogFilePath(logPath);
    pOptions->SetShowLog(true);
    pOptions->Bind(this);
    // The configuration and the plug-in trust store stay out of the data folder, which packs, the
    // cache and scripts write to.
    if (System::GetSettingsFolder().IsEmpty())
    {
        String settings;
        if (System::GetDefaultSettingsFolder(settings))
            System::SetSettingsFolder(settings);
    }
    String configPath;
    if (!System::GetSettingsFolder().IsEmpty() && FileUtils::CreateDirectory(System::GetSettingsFolder()))
    {
        configPath = System::GetSettingsFolder();
        configPath += kConfigFileName;
    }
    pOptions->SetConfigPath(configPath);
    if (IsQuitRequested())
        return false;

    pNetworkManager = new (QUORIN_HERE) NetworkManager();
    pGameManager = pNetworkManager ? new (QUORIN_HERE) GameManager() : nullptr;
    if (!pGameManager)
        return false;
    pNetworkManager->Initialize(pKernel, pGameManager);
    pGameManager->SetNetworkManager(pNetworkManager);
    // A login is answered with a network configuration: the same reader as the environment's.
    pNetworkManager->SetLoginReader(&NetworkConfigCallback);
    pNetworkManager->SetRunMode(iRunMode);

    pCacheManager = QUORIN_NEW(CacheManager, kMemoryTagNone);
    if (!pCacheManager)
        return false;
    pCacheManager->Attach(pNetworkManager, pKernel);
    String cacheFolder(pKernel->GetRootPath());
    cacheFolder += "Cache";
    pCacheManager->ApplyCacheFolder(cacheFolder);
    pCacheManager->BeginGame(String());
    // Before the first request: the first pack may already come from a server that only the
    // configured authorities vouch for, or through the configured proxy.
    ApplyNetworkOptions();
    pCacheManager->SetEmptyCacheOnQuit(pOptions->IsEmptyCacheOnQuit());
    // The options count in mebibytes: 64 becomes 67108864 bytes. The value is widened before the
    // shift, since 4096 shifted in 32 bits would come out as 0.
    pCacheManager->SetMaxFileSize(uint64(pOptions->GetCacheMaxFileSize()) << 20);
    pCacheManager->SetMaxStoredSize(uint64(pOptions->GetCacheSize()) << 20);

    StoreVersionInConfig();
    LogSystemDescription();
    return true;
}

String ClientEngine::GetDefaultFolder() const
{
    // The kernel keeps its root path with its final "/".
    String folder(pKernel ? pKernel->GetRootPath() : String());
    // Without a root, "./" keeps the names appended to it relative to the current folder.
    return folder.IsEmpty() ? String("./") : folder;
}

// Does something only in the web player and with a nonzero engine mode; in other run modes the
// version is not written.
void ClientEngine::StoreVersionInConfig()
{
    if (!pKernel || pKernel->GetEngineMode() == 0 || iRunMode != kRunModeWebPlayer)
        return;
    ConfigFile file(1, pOptions ? pOptions->GetConfigPath() : String());
    file.SetString("CurrentVersion", ClientOptions::kEngineVersion);
    file.Write();
}

// Needs Init first, and fails without a kernel. Without a startup pack it still succeeds: the
// engine then waits until LoadPack names one.
bool ClientEngine::Start()
{
    bGameEnded = false;
    bStartPending = false;
    if (!pKernel)
        return false;
    // The other run modes leave the kernel's setting as it is.
    if (iRunMode == kRunModeApplication)
        pKernel->SetEmbeddedClient(0);
    else if (iRunMode == kRunModeWebPlayer)
        pKernel->SetEmbeddedClient(1);
    if (sStartupPackURI.IsEmpty())
    {
        Log::Message(LogCategory::kEnvironment, "No Loading Pack");
        SetState(kStateWaitingForPack);
        return true;
    }
    if (pCacheManager && pNetworkManager)
    {
        pCacheManager->SetPreparePacks(false);
        pNetworkManager->SetSourcePage(sStartupPackURI);
        RequestPack(sStartupPackURI);
    }
    SetState(kStateWaitingForStartupPack);
    return true;
}

// The file is added under the URI as given, while the resolved address goes along as the place to
// fetch it from. RunOneFrame later asks for the progress by the same unresolved URI, so both must
// use the same text.
void ClientEngine::RequestPack(const String& uri)
{
    if (!pCacheManager || !pNetworkManager)
        return;
    String url;
    pNetworkManager->ResolveURL(url, String(), uri);
    pCacheManager->AddFile(uri, url, String(), String(), nullptr, nullptr, nullptr, false, false);
}

// Only notes the request. A game that is running goes on until RunOneFrame finds the new pack
// complete, and is released then. A second call before that replaces the first.
bool ClientEngine::LoadPack(const String& pack, const String& environment, void* engine)
{
    ClientEngine* self = static_cast<ClientEngine*>(engine);
    self->sRequestedPackURI = pack;
    // A pack on a server is downloaded into the cache; a local one is found there as it is. A game's
    // pack is opened by the client, not mounted by the cache like additional packs.
    if ((pack.BeginsWith(String("http://")) || pack.BeginsWith(String("https://"))) && self->pCacheManager)
    {
        self->pCacheManager->SetPreparePacks(false);
        self->RequestPack(pack);
    }
    // The word "none" and an empty text come to the same: the game starts without waiting for an
    // environment.
    if (environment == "none")
        self->sRequestedEnvironment.Empty();
    else
        self->sRequestedEnvironment = environment;
    self->SetState(kStateWaitingForPack);
    return true;
}

// Nothing is unloaded here, so game code and callbacks can call this while the game is still on
// the stack. RunOneFrame unloads the game once it sees the request, or else the destructor does.
void ClientEngine::Stop()
{
    bQuitRequested = true;
    if (pKernel)
        pKernel->RequestShutdown();
}

bool ClientEngine::UnloadGame(bool notifyNetwork)
{
    Game* game = pCurrentGame;
    // The game hears that it quits while it is still bound, as a game that quits by itself does: what
    // its quit handler saves, logs or sends still has its folder, its packs and its peers.
    if (IsRunningOrPaused(game))
    {
        game->ApplicationWillQuit();
        // Cleared after the quit handler, which may still start or stop a movie.
        game->SetPlayOverlayExternalMovieCallback(nullptr, nullptr);
        game->SetStopOverlayMovieCallback(nullptr, nullptr);
    }
    // Cleared before the managers are reset, so that code they run finds no current game; `game`
    // keeps the pointer for the release.
    pCurrentGame = nullptr;
    SetState(kStateIdle);
    if (pGameManager)
        pGameManager->Reset(notifyNetwork);
    if (pCacheManager)
        pCacheManager->SetCurrentGame(String());
    // Unbound before the release, so that the game manager is not left with a released game.
    BindGame(nullptr, String());
    if (game)
        game->Release();
    // A pack still being waited for is forgotten too, along with its environment.
    sRequestedPackURI.Empty();
    sRequestedEnvironment.Empty();
    return true;
}

void ClientEngine::SetRunMode(int32 mode)
{
    iRunMode = mode;
    if (pNetworkManager)
        pNetworkManager->SetRunMode(mode);
}

void ClientEngine::SetState(int32 state)
{
    // Setting the same state again writes no second line to the log.
    if (state == iState)
        return;
    iState = state;
    Log::MessageF(LogCategory::kEnvironment, "Client state %d: %s", int(state), kStateNames[state]);
}

// Frame -----------------------------------------------------------------------------------------

bool ClientEngine::RunOneFrame()
{
    // A start asked for earlier replaces what is loaded, and takes a frame of its own. Start
    // clears the flag, so one request is carried out once.
    if (bStartPending)
    {
        if (iState != kStateIdle && iState != kStateWaitingForPack)
            UnloadGame(true);
        Start();
        return false;
    }
    if (IsQuitRequested())
    {
        UnloadGame(false);
        return false;
    }
    if (pNetworkManager)
    {
        // Runs before any test for a game, so that transfers and file streams move on while the
        // first pack is still arriving.
        pNetworkManager->Update();
        if (FileManager* files = pKernel->GetFileManager())
            files->Update();
    }

    if (iState == kStateWaitingForStartupPack && pCacheManager)
    {
        const float progress = pCacheManager->GetProgress(sStartupPackURI, false);
        if (IsPackMissing(sStartupPackURI, progress))
            return false;
        if (progress == CacheManager::kProgressComplete)
        {
            // On success `pCurrentGame` is set, which the lines below rely on.
            if (!OpenPack(sStartupPackURI))
            {
                Stop();
                return false;
            }
            if (ShowsOptions(iRunMode) && pCurrentGame->GetPlayer(pCurrentGame->GetMainUserID()))
                ClientOptionVariables::Write(*pCurrentGame, pOptions, iRunMode);
            else if (!sStartupXML.IsEmpty())
            {
                // The startup message goes into the game manager's document, which its Update
                // further down works through. It is emptied at once, so that it is sent a single
                // time.
                Log::Message(LogCategory::kApplication, sStartupXML.GetBuffer());
                MessageParser::ParseXML(pGameManager->GetXMLDocument(), sStartupXML.GetBuffer());
                sStartupXML.Empty();
            }
            SetState(kStateStartupGameRunning);
        }
    }
    else if (iState == kStateWaitingForPack && !sRequestedPackURI.IsEmpty() && pCacheManager)
    {
        const float progress = pCacheManager->GetProgress(sRequestedPackURI, true);
        if (IsPackMissing(sRequestedPackURI, progress))
            return false;
        if (progress == CacheManager::kProgressComplete)
        {
            // The old game is given up only now that the new pack is whole, and before OpenPack
            // puts the new game in its place.
            ReleaseCurrentGame();
            if (!OpenPack(sRequestedPackURI))
            {
                Stop();
                return false;
            }
            ApplyRequestedEnvironment();
            SetState(kStateApplyingEnvironment);
        }
    }

    // Tested apart from the states above, so that a pack opened in this frame can also get its
    // environment, or start without one, in this frame.
    if (iState == kStateApplyingEnvironment)
    {
        if (!sRequestedEnvironment.IsEmpty())
        {
            // A document from the network arrives on its transfer thread and waits in a queue.
            pGameManager->ApplyNetworkConfigurations();
            const bool failed = pGameManager->TakeConfigurationFailure();
            XMLObject& document = pGameManager->GetXMLDocument();
            // Three cases: an empty document after a failure starts the game without the
            // environment; an empty one without a failure is still on its way; one with content is
            // worked through below.
            if (document.IsEmpty() && failed)
            {
                DropRequestedEnvironment();
                SetState(kStateGameRunning);
                return true;
            }
            // The frame ends before the kernel's update, so the new game does not advance until
            // its environment is in.
            if (document.IsEmpty())
                return true;
            pGameManager->Update();
            // The document may take more than one frame to work through; the request is kept until
            // it is empty.
            if (document.IsEmpty())
            {
                sRequestedEnvironment.Empty();
                SetState(kStateGameRunning);
            }
            return true;
        }
        SetState(kStateGameRunning);
    }

    if (!pCurrentGame)
        return false;
    if (pGameManager)
        pGameManager->Update();
    // Asked again after each step that runs messages or game code, since either may have called
    // for the end; the later steps are then left out.
    if (IsQuitRequested())
        return false;
    if (IsRunningOrPaused(pCurrentGame))
        pKernel->Update();
    // Holds for a requested game only: a startup game that stops does not set the flag.
    if (iState == kStateGameRunning && !IsRunningOrPaused(pCurrentGame))
        bGameEnded = true;
    if (IsQuitRequested())
        return false;
    // Only the options and about modes watch for changes the player makes; when Watch answers true
    // the cache is emptied.
    if (ShowsOptions(iRunMode) && pCacheManager && pOptions && pCurrentGame->GetPlayer(pCurrentGame->GetMainUserID()) &&
        ClientOptionVariables::Watch(*pCurrentGame, *pOptions))
        pCacheManager->EmptyCache();
    if (IsQuitRequested())
        return false;
    // The count is kept over the whole run: a good frame between two failed ones does not set it
    // back.
    if (pKernel->HasRenderFailed())
        ++iFailsafeFrameCount;
    if (iFailsafeFrameCount < kFailsafeFrameCount)
        return true;
    RunFailsafe();
    return false;
}

// Answers true only after writing the reason and asking the engine to stop, so the caller has
// nothing left to do but end its frame. Zero or more means the pack is there or still coming.
bool ClientEngine::IsPackMissing(const String& uri, float progress)
{
    // Negative: the cache holds no such file and no transfer brings it, or the transfer failed.
    if (progress >= 0.0f)
        return false;
    // The cause in words: a local file that is there was refused by the cache (its warning says where)
    // or did not open as a pack (the cache's line says why); a remote one could not be fetched.
    constexpr const char kFileScheme[] = "file://";
    String path(uri);
    path.RemoveData(0, sizeof kFileScheme - 1);
    if (!uri.BeginsWith(String(kFileScheme)))
    {
        // The failed transfer's header: the server's status line, or the network's error text.
        String cause(pCacheManager ? pCacheManager->GetFileHTTPHeader(uri) : String());
        // Only the first line is kept: "HTTP/1.1 404 Not Found" without the header fields after
        // it.
        const uint32 end = cause.FindFirstOf("\r\n");
        if (end != kNotFound)
            cause.RemoveData(end, cause.GetCharCount() - end);
        Log::ErrorF(LogCategory::kEnvironment, "%s cannot be downloaded%s%s", uri.GetBuffer(), cause.IsEmpty() ? "" : ": ", cause.GetBuffer());
    }
    else if (progress == CacheManager::kProgressFailed)
        Log::ErrorF(LogCategory::kEnvironment, "%s failed to load", uri.GetBuffer());
    else if (FileUtils::FileExists(path))
        Log::ErrorF(LogCategory::kEnvironment, "%s cannot be opened: it lies outside the game's data and cache folders", uri.GetBuffer());
    else
        Log::ErrorF(LogCategory::kEnvironment, "%s cannot be found", uri.GetBuffer());
    Stop();
    return true;
}

// Unlike UnloadGame, leaves the state, the requested pack and its environment alone, because
// RunOneFrame needs them right after for the new game.
void ClientEngine::ReleaseCurrentGame()
{
    if (!pCurrentGame)
        return;
    if (IsRunningOrPaused(pCurrentGame))
        pCurrentGame->ApplicationWillQuit();
    BindGame(nullptr, String());
    pCurrentGame->Release();
    pCurrentGame = nullptr;
}

// Text that begins with "<Env>" is the document itself and is read at once. Anything else goes to
// LoadEnvironment as a place to read from, and its document may come in a later frame, which is
// why RunOneFrame waits for it.
void ClientEngine::ApplyRequestedEnvironment()
{
    if (sRequestedEnvironment.IsEmpty() || !pGameManager)
        return;
    const bool read = sRequestedEnvironment.BeginsWith("<Env>")
                          ? MessageParser::ParseXML(pGameManager->GetXMLDocument(), sRequestedEnvironment.GetBuffer())
                          : pGameManager->LoadEnvironment(sRequestedEnvironment);
    if (!read)
        DropRequestedEnvironment();
}

void ClientEngine::DropRequestedEnvironment()
{
    // Nothing will come to apply: waiting for it would hold the game back for good.
    Log::WarningF(LogCategory::kEnvironment, "The environment of %s cannot be read; the game starts without it", sRequestedPackURI.GetBuffer());
    sRequestedEnvironment.Empty();
}

// Lowers the render level for the next start by one: from 3 the file gets 2. At level 0, or
// without options, nothing is written, so `pOptions` is never null inside the branch. It writes
// once per engine, so that repeated failures do not lower the level again.
void ClientEngine::RunFailsafe()
{
    const int32 level = pOptions ? pOptions->GetEffectiveRenderLevel() : 0;
    if (!bFailsafeWritten && level >= 1)
    {
        ConfigFile file(1, String());
        file.SetInt("RenderLevel", level - 1);
        file.SetInt("ForcedFailsafe", 1);
        file.Write();
        // Kept in memory too, so that saving the options at shutdown does not undo it.
        pOptions->SetRenderLevel(level - 1);
        bFailsafeWritten = true;
        Log::WarningF(LogCategory::kGraphicsDevice, "Rendering keeps failing: RenderLevel %d from the next start", int(level - 1));
    }
    // The same way out of full screen as when the game quits by itself.
    OnGameQuit(pCurrentGame, this);
}

// Packs -----------------------------------------------------------------------------------------

bool ClientEngine::OpenPack(const String& uri)
{
    // The devices come first, then the pack, then the game inside it. False leaves the rest
    // undone, and both callers in RunOneFrame then stop the engine.
    Log::MessageF(LogCategory::kEnvironment, "Loading %s", uri.GetBuffer());
    if (pNetworkManager)
        pNetworkManager->SetSourcePage(sStartupPackURI);

    GFXDevice* device = pKernel->GetGFXDevice();
    // Made with the first pack and kept: the packs after it find the device ready, and the display
    // options are not applied again.
    if (!device || !device->IsInitialized())
    {
        if (!CreateGraphicsDevice(pViewportHandle))
        {
            String vendor;
            System::GetGraphicsVendorName(vendor, device);
            Log::ErrorF(LogCategory::kGraphicsDevice, "%s[HTTP]VENDOR=%s", "Cannot create Graphics Device", vendor.GetBuffer());
            return false;
        }
        ApplyDisplayOptions();
    }
    if (INPDevice* input = pKernel->GetINPDevice())
    {
        if (!input->IsInitialized())
            input->PlatformInit();
        input->PlatformInitPointer();
        input->PlatformInitKeyboard();
        input->PlatformInitJoypads();
    }
    SNDDevice* sound = pKernel->GetSNDDevice();
    if (sound && !sound->IsInitialized())
    {
        sound->Init();
        ApplySoundOptions();
    }

    String localPath;
    String game;
    String pluginFolder;
    if (PakFile* pack = new (QUORIN_HERE) PakFile())
    {
        if (!OpenPakFile(*pack, uri, localPath, game, pluginFolder))
        {
            // An error, as the other reasons the engine stops are; the pack's warning before it names the cause.
            Log::ErrorF(LogCategory::kEnvironment, "%s failed to load", uri.GetBuffer());
            delete pack;
            // ReleaseCurrentGame may already have run, but a startup pack comes here without it;
            // either way no game stays bound.
            pCurrentGame = nullptr;
            BindGame(nullptr, String());
            Kernel::OnDataCorruption();
            return false;
        }
        Log::MessageF(LogCategory::kEnvironment, "%s loaded", uri.GetBuffer());
        // From this call on the pack is no longer this method's to delete: MountPakFile has
        // deleted it if it fails.
        if (!MountPakFile(pack))
            return false;
    }
    else
        game = pKernel->GetGameFactory()->GetFolder();
    // Mounted after the main pack and before the game is asked for, so that they are in place when
    // it loads.
    if (iRunMode == kRunModeApplication)
        OpenAdditionalPacks(uri, localPath);

    pCurrentGame = pKernel->GetGameFactory()->GetGame(game);
    if (!pCurrentGame)
    {
        Log::ErrorF(LogCategory::kApplication, "%s : %s", "Cannot load Application", game.GetBuffer());
        return false;
    }
    if (!pluginFolder.IsEmpty())
        pCurrentGame->SetNativePluginFolder(pluginFolder);

    String root(pDataFolder);
    if (root.IsEmpty() || iRunMode == kRunModeWebPlayer)
        root = pKernel->GetRootPath();
    AppendSlash(root);
    pKernel->SetRootPath(root);

    // Read from the state, which is why RunOneFrame changes it only after this method returns. A
    // startup game is made known to the cache and the game manager with an empty URI, a requested
    // one by its own.
    const bool startup = iState == kStateWaitingForStartupPack;
    if (pCacheManager)
        pCacheManager->SetCurrentGame(startup ? String() : uri);
    pCurrentGame->SetOption(kOptionFullscreen, pOptions && pOptions->GetEffectiveFullscreen(), false);
    pCurrentGame->SetOption(kOptionNetworkStreamsUseBrowser, iRunMode == kRunModeWebPlayer, false);
    if (pNetworkManager)
        pNetworkManager->SetHTTPFinishNotification(iRunMode == kRunModeWebPlayer);

    // Set after the two options above, so that giving them their first values does not come back
    // through OnGameOptionChanged; the network's finish notification is set by hand for that
    // reason.
    pCurrentGame->SetOptionChangedCallback(&OnGameOptionChanged, this);
    pCurrentGame->SetPackFilePath(localPath);
    // Connected only when the host has given a function; otherwise the game gets null.
    pCurrentGame->SetPlayOverlayExternalMovieCallback(oPlayMovie.pfnFunction ? &OnPlayOverlayMovie : nullptr, this);
    pCurrentGame->SetStopOverlayMovieCallback(oStopMovie.pfnFunction ? &OnStopOverlayMovie : nullptr, this);
    ApplyNetworkOptions();
    // LoadPack turned this off for the game's own pack; it goes on again now for the packs the
    // game itself asks for, but stays off under a startup game.
    if (pCacheManager)
        pCacheManager->SetPreparePacks(!startup);
    pCurrentGame->SetQuitCallback(&OnGameQuit, this);

    BindGame(pCurrentGame, startup ? String() : uri);
    if (pOptions)
        pOptions->PassOtherKeysToKernel(String());
    return true;
}

// Fills all three outputs before the pack is opened, so they hold their values even when it fails.
// The cached file may begin with a stored header, and `offset` is where the pack starts after it.
// `game` begins as the factory's folder and is passed by pointer, so that opening the pack can put
// its own in.
bool ClientEngine::OpenPakFile(PakFile& pack, const String& uri, String& localPath, String& game, String& pluginFolder)
{
    localPath = pCacheManager ? pCacheManager->GetLocalPath(uri) : uri;
    const uint32 offset = pCacheManager ? pCacheManager->GetHeaderSize(uri) : 0;
    pluginFolder = pKernel->GetRootPath();
    if (PakFile::GetUseExternalPlugins())
    {
        // Plug-ins beside the pack's own file.
        pluginFolder = localPath;
        // Backslashes are turned first, so that one search finds the last separator:
        // "/a/b/game.stk" gives "/a/b/", and a bare file name gives "./".
        pluginFolder.Replace('\\', '/');
        const uint32 slash = pluginFolder.FindLast("/");
        if (slash == kNotFound)
            pluginFolder = "./";
        else
            pluginFolder.RemoveData(slash + 1, pluginFolder.GetCharCount());
    }
    game = pKernel->GetGameFactory()->GetFolder();
    return pack.Open(localPath, false, &game, String("gam"), offset, &pluginFolder, false);
}

// Takes the pack over whatever happens: when it cannot be added it is deleted here, so the caller
// must not use or delete it after a false.
bool ClientEngine::MountPakFile(PakFile* pack)
{
    FileManager* files = pKernel->GetFileManager();
    if (!files || !files->AddPakFile(pack))
    {
        delete pack;
        return false;
    }
    pack->SetReadable(true);
    return true;
}

// Looks for numbered packs beside the main one, or in the update folder when one is set, and
// mounts them in the order of their numbers.
void ClientEngine::OpenAdditionalPacks(const String& uri, const String& localPath)
{
    String name(uri);
    const String& updatePath = pOptions ? pOptions->GetUpdatePath() : String();
    if (!localPath.IsEmpty() && !updatePath.IsEmpty())
    {
        const uint32 separator = localPath.FindLastOf("/\\");
        // An update folder given as a plain path is local: the cache takes plain names for its own files.
        name = updatePath.FindFirst("://") == kNotFound ? "file://" : "";
        name += updatePath;
        name += localPath.GetBuffer() + (separator == kNotFound ? 0 : separator + 1);
    }
    for (uint32 n = 1; !name.IsEmpty() && pCacheManager; ++n)
    {
        // k01 to k09, then k10, k11...: written over the end of the name.
        char suffix[16];
        // "one.stk" becomes "one.k01", and the next turn makes "one.k02" from that.
        const uint32 length = uint32(std::snprintf(suffix, sizeof suffix, "k%02u", n));
        if (length > name.GetCharCount())
            return;
        name.RemoveData(name.GetCharCount() - length, length);
        name += suffix;
        // The first number that is not ready ends the search, so the packs must be numbered
        // without a gap: with k01 and k03 present, only k01 is mounted.
        if (pCacheManager->GetProgress(name, true) != CacheManager::kProgressComplete)
            return;
        PakFile* pack = new (QUORIN_HERE) PakFile();
        if (!pack)
            continue;
        String packPath;
        String game;
        String pluginFolder;
        if (!OpenPakFile(*pack, name, packPath, game, pluginFolder))
        {
            Log::MessageF(LogCategory::kEnvironment, "%s failed to load", packPath.GetBuffer());
            delete pack;
            Kernel::OnDataCorruption();
            // A pack that does not open ends the search, but the ones already mounted stay and the
            // game still starts.
            return;
        }
        Log::MessageF(LogCategory::kEnvironment, "%s loaded", packPath.GetBuffer());
        MountPakFile(pack);
    }
}

// Game callbacks ----------------------------------------------------------------------------------

void ClientEngine::OnGameOptionChanged(Game*, uint32 index, uint32 value, void* engine)
{
    ClientEngine* self = static_cast<ClientEngine*>(engine);
    // The managers are tested one by one below, since an option can change while some of them do
    // not exist.
    if (!self)
        return;
    NetworkManager* network = self->pNetworkManager;
    ClientOptions* options = self->pOptions;
    switch (index)
    {
    case kOptionFullscreen: self->SetFullscreen(value != 0); break;
    case kOptionNetworkStreams: {
        // A signed count held to 16 bits: one past them saturates rather than wrapping to another count.
        const int16 streams = int16(std::clamp<int32>(int32(value), INT16_MIN, INT16_MAX));
        // A value of 70000 gives 32767 connections.
        if (network)
            network->SetMaxHTTPConnections(streams);
        // Cached files are checked against the server only with a positive count; 0 and negative
        // counts turn that off.
        if (self->pCacheManager)
            self->pCacheManager->SetRevalidate(streams > 0);
        break;
    }
    case kOptionViewportRotation:
        if (options)
            options->SetOrientation(value);
        break;
    case kOptionFullscreenWidth:
        if (options)
            options->SetResWidth(uint16(value));
        break;
    case kOptionFullscreenHeight:
        if (options)
            options->SetResHeight(uint16(value));
        break;
    case kOptionNetworkStreamsUseBrowser:
        if (network)
            network->SetHTTPFinishNotification(value != 0);
        break;
    case kOptionNetworkSocketTimeout:
        if (network)
            network->SetTimeout(value);
        break;
    case kOptionNetworkHTTPRedirectionEnabled:
        if (network)
            network->SetHTTPFollowRedirects(value != 0);
        break;
    default: break;
    }
}

// Answers false when the host gives no function, so the game learns that no movie was started.
bool ClientEngine::OnPlayOverlayMovie(Game*, const String& movieName, void* engine)
{
    const ClientEngine* self = static_cast<const ClientEngine*>(engine);
    if (!self || !self->oPlayMovie.pfnFunction)
        return false;
    return self->oPlayMovie.pfnFunction(movieName.GetBuffer(), self->oPlayMovie.pUserData, self->oPlayMovie.pUserData);
}

void ClientEngine::OnStopOverlayMovie(Game*, void* engine)
{
    const ClientEngine* self = static_cast<const ClientEngine*>(engine);
    if (self && self->oStopMovie.pfnFunction)
        self->oStopMovie.pfnFunction(self->oStopMovie.pUserData);
}

// Comes from the game's own quit and from RunFailsafe. The game is not released here, as it may be
// the one calling: RunOneFrame notices later that it no longer runs and sets `bGameEnded`. Outside
// the running state, a startup game's included, full screen is left as it is.
void ClientEngine::OnGameQuit(Game*, void* engine)
{
    ClientEngine* self = static_cast<ClientEngine*>(engine);
    if (self && self->iState == kStateGameRunning)
        self->SetFullscreen(false);
}
}
