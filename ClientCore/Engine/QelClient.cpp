#include "ClientCore/Engine/QelClient.h"

#include "ClientCore/Cache/CacheManager.h"
#include "ClientCore/Engine/ClientEngine.h"
#include "ClientCore/Engine/ClientOptions.h"
#include "ClientCore/Engine/StartupDescription.h"
#include "EngineCore/HighLevel/Game/Game.h"
#include "EngineCore/HighLevel/Game/GameFactory.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Core/Log.h"

#include <new>

namespace
{
using namespace Quorin;
using namespace Quorin::EngineCore;
using Quorin::ClientCore::ClientEngine;

constexpr const char* kConfigFileName = "QelClient.cfg";

// On the standard heap: it outlives the kernel it shuts down.
ClientEngine* gEngine = nullptr;

// The first game of the game factory while the kernel runs.
Game* FirstGame()
{
    const Kernel* kernel = Kernel::GetInstance();
    const GameFactory* factory = kernel->IsInitialized() ? kernel->GetGameFactory() : nullptr;
    return factory ? factory->GetGameAt(0) : nullptr;
}

// A text holding "://" as it is, any other as a local file.
String AsURI(const char* text)
{
    String uri(text);
    if (uri.FindFirst("://") == kNotFound)
        uri.Format("file://%s", text);
    return uri;
}

// "QelClient.cfg" in the folder of the pack's path.
String ConfigPathBeside(const String& packURI)
{
    const uint32 scheme = packURI.FindFirst("://");
    String path(packURI.GetBuffer() + (scheme == kNotFound ? 0 : scheme + 3));
    const uint32 separator = path.FindLastOf("/\\");
    if (separator == kNotFound)
        path = "./";
    else
        path.RemoveData(separator + 1, path.GetCharCount());
    path += kConfigFileName;
    return path;
}
}

extern "C" {
int QelClient_Init(const char* dataFolder)
{
    gEngine = new (std::nothrow) ClientEngine();
    if (!gEngine)
        return 0;
    gEngine->SetDataFolder(dataFolder);
    return gEngine->Init() ? 1 : 0;
}

void QelClient_Start(const char* startupPackURI, const char* mainPackURI, const char* configURI)
{
    if (!gEngine)
        return;
    const bool hasStartup = startupPackURI && *startupPackURI;
    if (gEngine->GetRunMode() == ClientEngine::kRunModeApplication && !hasStartup)
    {
        if (!mainPackURI)
            return;
        // Straight to the main pack, with the configuration beside it.
        String pack;
        if (*mainPackURI)
        {
            pack = AsURI(mainPackURI);
            if (ClientCore::ClientOptions* options = gEngine->GetOptions())
                options->SetConfigPath(ConfigPathBeside(pack));
        }
        gEngine->SetStartupPackURI(String());
        ClientEngine::LoadPack(pack, configURI ? AsURI(configURI) : String("none"), gEngine);
        return;
    }
    if (!hasStartup)
        return;
    gEngine->SetStartupPackURI(String(startupPackURI));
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
    Log::SetEnabled(true);
    ClientEngine* engine = gEngine;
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
    return game && !game->IsRunning() && !game->IsPaused() ? 1 : 0;
}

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
    return kernel->RegisterClientFunction(String(name), static_cast<const QelX::AIFunction*>(function)) ? 1 : 0;
}

void QelClient_OnMovieFinished()
{
    if (Game* game = gEngine ? FirstGame() : nullptr)
        game->StopOverlayMovie();
}
}
