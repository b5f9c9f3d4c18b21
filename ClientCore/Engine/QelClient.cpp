/*
 * Exposes one ClientEngine to a host program through plain C functions that share the pointer
 * gEngine. QelClient_Init fills it, QelClient_Start picks the pack to load, QelClient_RunFrame is
 * then called repeatedly, and QelClient_Shutdown empties it again. Input calls go to the kernel's
 * input device through Input(), game queries go through FirstGame(), and the virtual keyboard
 * functions walk the local users' focused edit components. Calls made before the object they need
 * exists are mostly dropped without a report, so the host has to repeat them later.
 */
#include "ClientCore/Engine/QelClient.h"

#include "ClientCore/Cache/CacheManager.h"
#include "ClientCore/Engine/ClientEngine.h"
#include "ClientCore/Engine/ClientOptions.h"
#include "ClientCore/Engine/StartupDescription.h"
#include "ClientCore/Network/HTTPConnectionManager.h"
#include "ClientCore/Network/NetworkManager.h"
#include "EngineCore/HighLevel/Game/Game.h"
#include "EngineCore/HighLevel/Game/GameFactory.h"
#include "EngineCore/HighLevel/Game/GameViewportCapture.h"
#include "EngineCore/HighLevel/Game/GameOption.h"
#include "EngineCore/HighLevel/Game/GamePlayer.h"
#include "EngineCore/HighLevel/HUD/HUDElement.h"
#include "EngineCore/HighLevel/HUD/HUDTree.h"
#include "EngineCore/HighLevel/Input/INPDevice.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Foundation/Buffer.h"
#include "EngineCore/LowLevel/Foundation/Log.h"
#include "EngineCore/LowLevel/Foundation/System.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"

#include <cstring>
#include <new>

namespace
{
using namespace Quorin;
using namespace Quorin::EngineCore;
using Quorin::ClientCore::ClientEngine;
using Quorin::ClientCore::HTTPConnectionManager;
using Quorin::ClientCore::NetworkManager;

// On the standard heap: it outlives the kernel it shuts down.
ClientEngine* gEngine = nullptr;

// The first game of the game factory while the kernel runs.
Game* FirstGame()
{
    // The factory is asked for only after the kernel is initialised, so callers get null before
    // that. gEngine is not tested here; callers do that first.
    const Kernel* kernel = Kernel::GetInstance();
    const GameFactory* factory = kernel->IsInitialized() ? kernel->GetGameFactory() : nullptr;
    return factory ? factory->GetGameAt(0) : nullptr;
}

// The input device while the kernel runs.
INPDevice* Input()
{
    const Kernel* kernel = Kernel::GetInstance();
    return gEngine && kernel->IsInitialized() ? kernel->GetINPDevice() : nullptr;
}

// `visit` (tree, component) for each local user of the running game whose focused component is an
// edit component, in the game's user order, while it answers true.
template <typename Visit>
void ForEachFocusedEdit(Visit visit)
{
    // This walks the engine's current game, whereas FirstGame takes the factory's first one.
    // Without an engine, a game manager or a running kernel, game stays null and the loop ends
    // before its first pass.
    const Game* game = gEngine && gEngine->GetGameManager() && Kernel::GetInstance()->IsInitialized() ? gEngine->GetCurrentGame() : nullptr;
    for (uint32 i = 0; game && i < game->GetPlayerCount(); ++i)
    {
        const GamePlayer* player = game->GetPlayerAt(i);
        HUDTree* tree = player && player->IsLocal() ? player->GetHUDTree() : nullptr;
        HUDElement* focused = tree ? tree->GetFocusedComponent() : nullptr;
        if (focused && focused->GetType() == HUDElement::kTypeEdit && !visit(*tree, *focused))
            return;
    }
}

HUDElement* FirstFocusedEdit()
{
    HUDElement* first = nullptr;
    // The comma expression stores the component and then yields false, which ends the walk at the
    // first match.
    ForEachFocusedEdit([&first](HUDTree&, HUDElement& edit) { return first = &edit, false; });
    return first;
}

// The host's function and its data are kept here because the HTTP manager calls back with String
// arguments, which OpenURLThroughHost turns into the plain pointers the host expects. Its own data
// argument stays unused.
struct OpenURLHost
{
    QelClient_OpenURLCallback pfnFunction = nullptr;
    void* pUserData = nullptr;
} gOpenURL;

void OpenURLThroughHost(const String& url, const String& target, void*)
{
    if (gOpenURL.pfnFunction)
        gOpenURL.pfnFunction(url.GetBuffer(), target.GetBuffer(), gOpenURL.pUserData);
}

// "QelClient.cfg" in the folder of the pack the URI names: the text after "://" up to its last
// separator, "./" when it has none.
String ConfigBesidePack(const String& packURI)
{
    const char* path = std::strstr(packURI.GetBuffer(), "://");
    path = path ? path + 3 : packURI.GetBuffer();
    const char* slash = std::strrchr(path, '/');
    const char* backslash = std::strrchr(path, '\\');
    // The later of the two separators wins. Without a slash the backslash is taken, and when that
    // is null too, last is null and selects the "./" branch.
    const char* last = !slash || (backslash && backslash > slash) ? backslash : slash;
    String config;
    if (last)
        config.AddData(uint32(last + 1 - path), path);
    else
        config = "./";
    config += "QelClient.cfg";
    return config;
}

// A text holding "://" as it is, any other as a local file.
String AsURI(const char* text)
{
    String uri(text);
    if (uri.FindFirst("://") == kNotFound)
        uri.Format("file://%s", text);
    return uri;
}
}

extern "C" {
void QelClient_SetSettingsFolder(const char* path) { System::SetSettingsFolder(String(path)); }

int QelClient_Init(const char* dataFolder)
{
    gEngine = new (std::nothrow) ClientEngine();
    if (!gEngine)
        return 0;
    gEngine->SetDataFolder(dataFolder);
    // When this fails the engine stays in gEngine, so QelClient_Shutdown is still needed to free
    // it.
    return gEngine->Init() ? 1 : 0;
}

void QelClient_Start(const char* startupPackURI, const char* mainPackURI, const char* configURI)
{
    if (!gEngine)
        return;
    const bool hasStartup = startupPackURI && *startupPackURI;
    // In application mode a missing startup pack means loading the main pack directly. In the
    // other run modes the call then ends without loading anything.
    if (gEngine->GetRunMode() == ClientEngine::kRunModeApplication && !hasStartup)
    {
        // Null and empty differ here: null ends the call, while an empty text still reaches
        // LoadPack with an empty pack URI and leaves the configuration path as it was.
        if (!mainPackURI)
            return;
        // Straight to the main pack, with the configuration beside it.
        String pack;
        if (*mainPackURI)
        {
            pack = AsURI(mainPackURI);
            if (ClientCore::ClientOptions* options = gEngine->GetOptions())
                options->SetConfigPath(ConfigBesidePack(pack));
        }
        gEngine->SetStartupPackURI(String());
        ClientEngine::LoadPack(pack, configURI ? AsURI(configURI) : String("none"), gEngine);
        return;
    }
    if (!hasStartup)
        return;
    gEngine->SetStartupPackURI(AsURI(startupPackURI));
    // The startup pack is enough by itself; the description is built only when there is a main
    // pack for it to name.
    if (!mainPackURI || !*mainPackURI)
        return;
    String description;
    ClientCore::StartupDescription::Build(String(mainPackURI), String(configURI), description);
    gEngine->SetStartupXML(description);
}

int QelClient_RunFrame() { return gEngine && gEngine->RunOneFrame() ? 1 : 0; }

void QelClient_Pause(int pause)
{
    Game* game = gEngine ? FirstGame() : nullptr;
    if (!game)
        return;
    // The state is tested before each change, so repeating the same request has no further effect.
    if (pause == 1)
    {
        if (!game->IsPaused())
            game->Pause();
    }
    else if (game->IsPaused())
        game->Resume();
}

void QelClient_Shutdown()
{
    if (!gEngine)
        return;
    // Turned on before Stop, so that messages logged while the engine is torn down are not lost to
    // an earlier disabling.
    Log::SetEnabled(true);
    ClientEngine* engine = gEngine;
    // Cleared before Stop, so that a host callback which calls these functions during the teardown
    // finds no engine instead of one that is half destroyed. The local pointer keeps it for the
    // delete.
    gEngine = nullptr;
    engine->Stop();
    delete engine;
}

int QelClient_IsQuitRequested()
{
    if (!gEngine)
        return 0;
    if (gEngine->IsQuitRequested())
        return 1;
    const Game* game = FirstGame();
    // A paused game does not count as ended, hence both tests. With no game at all, as before a
    // pack has opened, the answer is 0.
    return game && !game->IsRunning() && !game->IsPaused() ? 1 : 0;
}

int QelClient_IsGameQuitting()
{
    const Game* game = gEngine ? FirstGame() : nullptr;
    return game && game->IsQuitRequested() ? 1 : 0;
}

// Narrows QelClient_IsQuitRequested: the same condition must hold, but without a stop having been
// requested of the engine.
int QelClient_HasGameQuit() { return gEngine && !gEngine->IsStopRequested() && QelClient_IsQuitRequested() ? 1 : 0; }

int QelClient_IsWaitingForPack() { return gEngine && gEngine->IsWaitingForPack() ? 1 : 0; }

int QelClient_IsStartupGameRunning() { return gEngine && gEngine->GetState() == ClientEngine::kStateStartupGameRunning ? 1 : 0; }

unsigned QelClient_GetGameFrameCount()
{
    const Game* game = gEngine ? FirstGame() : nullptr;
    return game ? game->GetFrameCounter() : 0;
}

void QelClient_SetRunMode(int mode)
{
    if (gEngine)
        gEngine->SetRunMode(mode);
}

void QelClient_SetViewport(void* handle, int left, int top, int right, int bottom)
{
    if (gEngine)
        gEngine->SetViewport(handle, left, top, right, bottom);
}

void QelClient_SetFullscreen(unsigned on)
{
    if (gEngine)
        gEngine->SetFullscreen(on != 0);
}

void QelClient_SetScreenOrientation(int orientation)
{
    if (gEngine)
        gEngine->SetScreenOrientation(uint32(orientation));
}

void QelClient_SetCacheFolder(const char* path)
{
    if (ClientCore::CacheManager* cache = gEngine ? gEngine->GetCacheManager() : nullptr)
        cache->SetCacheFolder(String(path));
}

int QelClient_SetGraphicsDeviceHost(Quorin::EngineCore::GFXDeviceHost* host)
{
    GFXDevice* device = gEngine ? Kernel::GetInstance()->GetGFXDevice() : nullptr;
    if (!device)
        return 0;
    device->SetHost(host);
    return 1;
}

void QelClient_SetPlayMovieCallback(QelClient_PlayMovieCallback function, void* userData)
{
    if (gEngine)
        gEngine->SetPlayMovieCallback(function, userData);
}

void QelClient_SetStopMovieCallback(QelClient_StopMovieCallback function, void* userData)
{
    if (gEngine)
        gEngine->SetStopMovieCallback(function, userData);
}

void QelClient_SetOpenURLCallback(QelClient_OpenURLCallback function, void* userData)
{
    // The HTTP manager drops an empty URL and names the default target before the host sees either.
    NetworkManager* network = gEngine ? gEngine->GetNetworkManager() : nullptr;
    HTTPConnectionManager* http = network ? network->GetHTTPConnectionManager() : nullptr;
    if (!http)
        return;
    gOpenURL = {function, userData};
    // Null has to reach the manager as null. If OpenURLThroughHost stayed installed without a host
    // function, its null test would swallow each URL.
    http->SetOpenURLCallback(function ? &OpenURLThroughHost : nullptr, nullptr);
}

void QelClient_SetNetworkWakeUpCallback(QelClient_NetworkWakeUpCallback function, void* userData)
{
    if (gEngine && gEngine->GetNetworkManager())
        gEngine->GetNetworkManager()->SetReachabilityCallback(function, userData);
}

void QelClient_SetLogCallbacks(QelClient_LogCallback message, QelClient_LogCallback warning, QelClient_LogCallback error)
{
    Log::SetMessageCallback(message);
    Log::SetWarningCallback(warning);
    Log::SetErrorCallback(error);
}

int QelClient_RegisterEngineEventHandler(const char* name, const void* function)
{
    Kernel* kernel = Kernel::GetInstance();
    if (!gEngine || !name || !*name || !function || !kernel->IsInitialized())
        return 0;
    // The pointer is cast without any check, so it must be the address of a QelX::AIFunction
    // record and not that of the native function itself.
    return kernel->RegisterClientFunction(String(name), static_cast<const QelX::AIFunction*>(function)) ? 1 : 0;
}

void QelClient_OnMovieFinished()
{
    if (Game* game = gEngine ? FirstGame() : nullptr)
        game->StopOverlayMovie();
}

void QelClient_OnMouseMove(float x, float y)
{
    if (INPDevice* input = Input())
        input->PushMouseMove(Vector2(x, y));
}

void QelClient_OnMouseButtonDown()
{
    if (INPDevice* input = Input())
        input->PushMouseButton(0, true);
}

void QelClient_OnMouseButtonUp()
{
    if (INPDevice* input = Input())
        input->PushMouseButton(0, false);
}

void QelClient_OnMouseWheel(float delta)
{
    if (INPDevice* input = Input())
        input->PushMouseWheel(delta);
}

void QelClient_OnAcceleration(float x, float y, float z)
{
    // The device's own acceleration is delivered as joypad motion, with both indexes 0.
    if (INPDevice* input = Input())
        input->SetJoypadMotionVector(0, 0, Vector3(x, y, z));
}

void QelClient_OnJoypadStickMove(unsigned char joypad, unsigned char stick, float x, float y)
{
    if (INPDevice* input = Input())
        input->SetJoypadStickAxis(joypad, stick, Vector2(x, y));
}

void QelClient_OnJoypadButton(unsigned char joypad, unsigned char button, float pressure)
{
    if (INPDevice* input = Input())
        input->SetJoypadButtonPressure(joypad, button, pressure);
}

int QelClient_OnMultiTouch(unsigned char firstState0, int secondState0, float x0, float y0, unsigned char firstState1, int secondState1,
                           float x1, float y1, unsigned char firstState2, int secondState2, float x2, float y2, unsigned char firstState3,
                           int secondState3, float x3, float y3, unsigned char firstState4, int secondState4, float x4, float y4)
{
    INPDevice* input = Input();
    if (!input)
        return 0;
    const struct
    {
        unsigned char iFirst;
        int iSecond;
        float fX;
        float fY;
    } touches[] = {{firstState0, secondState0, x0, y0},
                                         {firstState1, secondState1, x1, y1},
                                         {firstState2, secondState2, x2, y2},
                                         {firstState3, secondState3, x3, y3},
                                         {firstState4, secondState4, x4, y4}};
    // Five report slots reach the device's first five touch slots; the others stay as they are.
    constexpr uint8 kReportSlots = sizeof touches / sizeof touches[0];
    // Active touches are packed from slot 0 on, whatever their place in the report. Second states
    // 0, 1, 0, 2, 0 put the second touch in slot 0 and the fourth in slot 1, and slots 2 to 4 are
    // cleared. A touch can therefore change slot when an earlier one ends.
    uint8 slot = 0;
    for (const auto& touch : touches)
        if (touch.iSecond >= 1)
            input->SetTouch(slot++, touch.iFirst, uint8(touch.iSecond), Vector2(touch.fX, touch.fY));
    for (; slot < kReportSlots; ++slot)
        input->SetTouch(slot, 0, 0, Vector2());
    // The number of slots written, not of active touches: it is 5 even when all were cleared.
    return kReportSlots;
}

void QelClient_OnKeyboardEvent(unsigned short character, unsigned char keyCode, int down)
{
    if (INPDevice* input = Input())
        input->PushKeyboardEvent(character, keyCode, down != 0);
}

int QelClient_IsMultiTouchEnabled()
{
    const INPDevice* input = Input();
    return input && input->IsMultiTouchEnabled() ? 1 : 0;
}
}

// The extern "C" block is closed by now. The functions from here on keep C linkage through their
// declarations in the header, which must stay included.
int QelClient_SaveScreen(const char* fileName, QelClient_SaveFileCallback save, void* userData)
{
    Game* game = gEngine && fileName && save ? FirstGame() : nullptr;
    if (!game)
        return 0;
    // The host's function takes the game's save-viewport callback for this one capture.
    struct Host
    {
        QelClient_SaveFileCallback pfnSave;
        void* pUserData;
    } host{save, userData};
    // The game's own callback is remembered and put back after the capture. The restoring step
    // must not be skipped, because host lives on this stack frame and the game would keep a
    // pointer to it after the return.
    const HostCallback<Game::SaveViewportCallback> previous = game->GetSaveViewportCallback();
    game->SetSaveViewportCallback(
        [](GamePlayer*, const String& name, Buffer& buffer, void* data) {
            const Host* target = static_cast<const Host*>(data);
            return target->pfnSave(name.GetBuffer(), buffer.GetData(), buffer.GetDataSize(), target->pUserData) != 0;
        },
        &host);
    const bool saved = GameViewportCapture::Save(*game, String(fileName), false, 0, 0, true);
    game->SetSaveViewportCallback(previous.pfnFunction, previous.pUserData);
    return saved ? 1 : 0;
}

int QelClient_IsVirtualKeyboardNeeded()
{
    // Two games are consulted: the focused edit comes from the engine's current game, the option
    // from the factory's first.
    const Game* first = FirstFocusedEdit() ? FirstGame() : nullptr;
    return first && first->GetOption(kOptionAutomaticVirtualKeyboard) ? 1 : 0;
}

void* QelClient_GetVirtualKeyboardTarget() { return FirstFocusedEdit(); }

void QelClient_SetVirtualKeyboardText(const char* text)
{
    const String whole(text);
    // Answering true carries the walk on to the next local user, so each focused edit gets the
    // text.
    ForEachFocusedEdit([&whole](HUDTree&, HUDElement& edit) { return edit.SetEditText(whole), true; });
}

const char* QelClient_GetVirtualKeyboardText()
{
    const HUDElement* edit = FirstFocusedEdit();
    // The empty literal spares the host a null test.
    return edit ? edit->GetText().GetBuffer() : "";
}

void QelClient_CloseVirtualKeyboard()
{
    // Dropping the focus during the walk is harmless to it, since each user's tree and focus are
    // looked up afresh on that user's turn.
    ForEachFocusedEdit([](HUDTree& tree, HUDElement&) { return tree.SetFocus(nullptr), true; });
}
