#include "EngineCore/HighLevel/Game/Game.h"
#include "EngineCore/HighLevel/Game/GameOption.h"

#include "EngineCore/HighLevel/AI/AIController.h"
#include "EngineCore/HighLevel/AI/AIModel.h"
#include "EngineCore/HighLevel/AI/AIRuntime.h"
#include "EngineCore/HighLevel/AI/MessageManager.h"
#include "EngineCore/HighLevel/Game/GameFileReader.h"
#include "EngineCore/HighLevel/Game/GamePlayer.h"
#include "EngineCore/HighLevel/Game/GameViewportCapture.h"
#include "EngineCore/HighLevel/HUD/HUDTree.h"
#include "EngineCore/HighLevel/Input/INPDevice.h"
#include "EngineCore/HighLevel/Model/ObjectModel.h"
#include "EngineCore/HighLevel/Model/ObjectModelFactory.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectFactory.h"
#include "EngineCore/HighLevel/Object/ObjectGroupAttributes.h"
#include "EngineCore/HighLevel/Rendering/Renderer.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/HighLevel/Scene/SceneFactory.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Core/CoreServices.h"
#include "EngineCore/LowLevel/Core/Crc32.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Core/MD5.h"
#include "EngineCore/LowLevel/Core/Resource.h"
#include "EngineCore/LowLevel/Core/System.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderTarget.h"
#include "EngineCore/LowLevel/Movie/MOVMovieManager.h"
#include "EngineCore/LowLevel/Sound/SNDDevice.h"
#include "EngineCore/LowLevel/Video/VIDDevice.h"
#include "EngineCore/QelX/Plugin.h"

#include <algorithm>
#include <bit>
#include <cfloat>
#include <cmath>
#include <unistd.h>

namespace Quorin::EngineCore
{
namespace
{
constexpr uint32 kPluginHandle1Version = 0x01090006;
constexpr uint32 kPluginHandle2Version = 0x01090100;
constexpr uint32 kNewestKnownPluginVersion = 0x02000000;

// Plug-ins linked into the program; filled before the kernel starts.
struct StaticPluginTable
{
    uint32 iCount = 0;
    QelX::Plugin* aInstances[Game::kStaticPluginCapacity] = {};
    const char* aIdentifiers[Game::kStaticPluginCapacity] = {};
};
StaticPluginTable gStaticPlugins;

bool IsNativePluginEvent(uint32 code)
{
    switch (code)
    {
    case Game::kEventGameStarted:
    case Game::kEventFrameBegins:
    case Game::kEventFrameEnds:
    case Game::kEventPaused:
    case Game::kEventResumed:
    case Game::kEventApplicationWillQuit:
    case Game::kEventRenderBegins:
    case Game::kEventRenderEnds: return true;
    default: return false;
    }
}

uint32 SceneKey(const String& name) { return Crc32::Compute(name.GetCharCount(), name.GetBuffer(), 0); }

constexpr uint32 FloatWord(float value) { return std::bit_cast<uint32>(value); }

struct OptionDefault
{
    uint8 iOption;
    uint32 iValue;
};

// Applied in this order by every new game; the options not listed stay 0 without effect.
constexpr OptionDefault kOptionDefaults[] = {
    {1, 1},        {5, 1},         {4, 0},        {9, 0},        {10, 1},       {11, 2},       {12, 0},       {13, 0},
    {16, 4},       {17, 1024},     {18, 1},       {19, 0},       {20, 0},       {37, 1},       {38, 1},       {39, 1},
    {21, 1},       {25, 1},        {27, 512},     {33, 4096},    {50, 4096},    {34, 0},       {45, 0},       {23, 1},
    {40, 1},       {41, 1},        {43, 6},       {44, 12},      {71, 128},     {60, 1},       {51, 1},       {52, 1},
    {53, 8},       {54, 1048576},  {55, 1},       {56, 5},       {57, 1},       {59, 4},       {61, 1},       {62, 8192},
    {72, 1},       {73, 1},        {31, FloatWord(0.064f)},      {32, FloatWord(0.0f)},        {63, FloatWord(0.0f)},
    {64, FloatWord(0.0f)},         {65, FloatWord(0.0f)},        {66, FloatWord(0.0f)},        {67, FloatWord(1.0f)},
    {68, FloatWord(1.0f)},         {69, FloatWord(0.0f)},        {70, FloatWord(0.0f)}};

// Option 2's presets 1 to 5: shadow buffer count, screen-space blur, PCF samples.
struct ShadowPreset
{
    uint8 iBufferCount;
    bool bBlur;
    uint8 iPCFSamples;
};
constexpr ShadowPreset kShadowPresets[] = {{3, false, 0}, {3, true, 0}, {4, true, 0}, {4, true, 4}, {4, true, 8}};
constexpr uint32 kPresetShadowBufferSize = 1024;

// Option 12's values: screen rotation in degrees.
constexpr int16 kViewportRotationAngles[] = {0, -90, 180, 90};

bool IsShadowBufferSize(uint32 size)
{
    return size == 128 || size == 256 || size == 512 || size == 1024 || size == 2048 || size == 4096;
}
}

Game::Game()
{
    Kernel* kernel = Kernel::GetInstance();
    iSaveFormat = uint8(kernel->GetDefaultSaveFormat());
    oStopwatch.Reset();
    sNativePluginFolder = kernel->GetRootPath();
    sNativePluginFolder += "Plugins/";

    pMessageManager = QUORIN_NEW(MessageManager, kMemoryTagMessages);
    if (pMessageManager && !pMessageManager->IsValid())
    {
        Memory::Delete(pMessageManager, kMemoryTagMessages);
        pMessageManager = nullptr;
    }
    if (pMessageManager)
        pMessageManager->SetTargetResolver(&Game::ResolveMessageTarget, this);

    pAIRuntime = QUORIN_NEW(AIRuntime, kMemoryTagAI);
    if (pAIRuntime)
    {
        pAIRuntime->SetScriptAPI(kernel->GetAIScriptAPI());
        pAIRuntime->SetNativeAPI(kernel->GetAINativeAPI());
    }
    for (const OptionDefault& option : kOptionDefaults)
        SetOption(option.iOption, option.iValue, true);
    if (kernel->GetEngineMode() == 0)
        sPackDirectory = kernel->GetRootPath();
}

Game::~Game()
{
    Log::MessageF(0, "Average FPS : %f", std::fabs(fAverageFrameTime) < 0.000001f ? 0.0 : 1.0 / fAverageFrameTime);
    StopOverlayMovie();
    DestroyAllPlayers();
    DestroyAllRuntimeObjects();
    ReleaseStayLoaded();
    while (aUserAIModels.GetCount())
        RemoveUserAIModelAt(0);
    SetUserMainObjectModel(nullptr);
    SetUserMainCameraModel(nullptr);
    SetAudioListenerObject(nullptr);
    for (uint32 i = 0; i < oScenes.GetCount(); ++i)
        if (Scene* scene = oScenes.GetAt(i).pScene)
            scene->Release();
    oScenes.RemoveAll();
    Memory::Delete(pMessageManager, kMemoryTagMessages);
    pMessageManager = nullptr;
    UnregisterNativePlugins();
    if (GameFactory* factory = Kernel::GetInstance()->GetGameFactory())
        factory->RemoveGame(this);
    Memory::Delete(pAIRuntime, kMemoryTagAI);
    pAIRuntime = nullptr;
}

void Game::Release()
{
    if (DropReference())
        delete this;
}

bool Game::Load() { return GameFileReader::Load(*this); }

void Game::MakeCurrent(bool current) { Kernel::GetInstance()->SetCurrentGame(current ? this : nullptr); }

// Life cycle -------------------------------------------------------------------------------------

bool Game::Start()
{
    if (!bRunning && !bPaused)
    {
        Stop();
        Kernel::GetInstance()->SetDefaultDataRootPath(sDataProfileName);
        if (!RegisterReferencedNativePlugins())
            Log::Warning(6, "Could not register all referenced native plugins !");
        if (GamePlayer* user = CreatePlayer(iMainUserID, kNextRuntimeObjectID, kNextRuntimeObjectID))
        {
            for (uint32 i = 0; i < oScenes.GetCount(); ++i)
                if (Scene* scene = oScenes.GetAt(i).pScene)
                    scene->Reinit();
            if (user->GetHUDTree())
                user->GetHUDTree()->Clear(true);
            if (user->GetAIController())
                user->GetAIController()->ResetAll();
        }
        MakeCurrent(true);
        SendNativePluginEvent(kEventGameStarted);
        MakeCurrent(false);
    }
    bRunning = true;
    bPaused = false;
    return true;
}

bool Game::Stop()
{
    Kernel* kernel = Kernel::GetInstance();
    oStopwatch.Reset();
    bUseAverageFrameTime = false;
    ResetAverageFrameTime(kDefaultFrameTimeSamples);
    MakeCurrent(true);
    if (pMessageManager)
        pMessageManager->Reset();
    StopOverlayMovie();
    if (SNDDevice* sound = kernel->GetSNDDevice())
        sound->Reset();
    if (VIDDevice* video = kernel->GetVIDDevice())
        video->ResetCaptureSettings();
    DestroyAllPlayers();
    DestroyAllRuntimeObjects();
    ReleaseStayLoaded();
    for (uint32 i = 0; i < oScenes.GetCount(); ++i)
        if (Scene* scene = oScenes.GetAt(i).pScene)
        {
            scene->StopPreloading(true);
            scene->Clear();
        }
    UnregisterNativePlugins();
    oEnteredSession.RemoveAll();
    oLeftSession.RemoveAll();
    if (pAIRuntime)
        pAIRuntime->Reinitialize();
    for (AIModel* model : aUserAIModels)
        model->Reload();
    if (pUserMainObjectModel)
        pUserMainObjectModel->Reload();
    if (pUserMainCameraModel)
        pUserMainCameraModel->Reload();
    SetAudioListenerObject(nullptr);

    bRunning = false;
    bPaused = false;
    fTotalFrameTime = 0.0f;
    fMinFrameTime = kDefaultMinFrameTime;
    fMaxFrameTime = kDefaultMaxFrameTime;
    fFrameTimeFactor = 1.0f;
    iFrameCounter = 0;
    iMainUserID = 0;
    // Last: the kernel's reference may be the one that keeps the game alive.
    MakeCurrent(false);
    return true;
}

void Game::Pause()
{
    if (!bRunning || bPaused)
        return;
    Kernel* kernel = Kernel::GetInstance();
    MakeCurrent(true);
    if (iFrameCounter)
    {
        SendApplicationEventToUsers("onApplicationWillPause");
        if (pMessageManager)
            pMessageManager->FlushAIMessages();
    }
    bRunning = false;
    bPaused = true;
    if (GFXDevice* device = kernel->GetGFXDevice())
        device->Flush(true);
    if (SNDDevice* sound = kernel->GetSNDDevice())
    {
        sound->SetMuted(true);
        sound->Suspend(true);
    }
    if (iFrameCounter)
        SendNativePluginEvent(kEventPaused);
    MakeCurrent(false);
}

bool Game::Resume()
{
    if (!bRunning && !bPaused)
        return Start();
    bRunning = true;
    bPaused = false;
    // The screen orientation may have changed while the game was away.
    SetOption(kOptionViewportRotation, aOptions[kOptionViewportRotation], true);
    if (SNDDevice* sound = Kernel::GetInstance()->GetSNDDevice())
    {
        sound->Suspend(false);
        sound->SetMuted(false);
    }
    if (iFrameCounter)
    {
        SendNativePluginEvent(kEventResumed);
        SendApplicationEventToUsers("onApplicationHasResumed");
    }
    return true;
}

void Game::ApplicationWillQuit()
{
    if (!bRunning && !bPaused)
        return;
    Kernel* kernel = Kernel::GetInstance();
    const bool wasPaused = bPaused;
    // Whoever holds the game may let it go while it is told.
    AddRef();
    MakeCurrent(true);
    StopOverlayMovie();
    if (pMessageManager)
        pMessageManager->Reset();
    SendApplicationEventToUsers("onApplicationWillQuit");
    if (pMessageManager)
        pMessageManager->FlushAIMessages();
    SendNativePluginEvent(kEventApplicationWillQuit);
    MakeCurrent(false);
    SNDDevice* sound = kernel->GetSNDDevice();
    if (wasPaused && kernel->GetEngineMode() == 0 && sound)
    {
        sound->Suspend(false);
        sound->SetMuted(false);
    }
    if (!kernel->IsShutdownRequested())
        Stop();
    Release();
}

Game* Game::Restart()
{
    bRestartRequested = true;
    return this;
}

Game* Game::Quit()
{
    bQuitRequested = true;
    return this;
}

bool Game::Update()
{
    Kernel* kernel = Kernel::GetInstance();
    AddRef();
    if (bRestartRequested)
    {
        ApplicationWillQuit();
        Start();
        bRestartRequested = false;
    }
    if (bQuitRequested)
    {
        ApplicationWillQuit();
        if (oQuit.pfnFunction)
            oQuit.pfnFunction(this, oQuit.pUserData);
        bQuitRequested = false;
        Release();
        return true;
    }
    // Nothing of the game runs before its shader programs are ready.
    if (!PreloadShaders() || kernel->IsShutdownRequested())
    {
        Release();
        return true;
    }

    UpdateFrameTime();
    if (VIDDevice* video = kernel->GetVIDDevice())
        video->Update();
    if (IsOverlayMoviePlaying())
    {
        MOVMovieManager* movies = kernel->GetMOVMovieManager();
        if (movies && movies->UsesPlatformOverlayPlayer() && !movies->IsPlatformOverlayMoviePlaying())
            StopOverlayMovie();
    }

    MakeCurrent(true);
    SendNativePluginEvent(kEventFrameBegins);
    if (iFrameCounter)
    {
        SendUserEnterSessionEvents();
        SendUserLeaveSessionEvents();
        for (uint32 i = 0; i < aLocalPlayers.GetCount(); ++i)
            aLocalPlayers[i]->UpdateScenePresence(true);
        for (uint32 i = 0; i < aLocalPlayers.GetCount(); ++i)
            aLocalPlayers[i]->UpdateScenePresence(false);
    }
    if (pMessageManager)
        pMessageManager->MoveDueMessages(fFrameTime);
    CoreServices::SetFrameNumber(iFrameCounter);
    for (uint32 i = 0; i < aLocalPlayers.GetCount(); ++i)
        if (HUDTree* tree = aLocalPlayers[i]->GetHUDTree())
        {
            tree->SetViewport(aLocalPlayers[i]->GetViewport());
            tree->UpdateFromInput(IsOverlayMoviePlaying());
        }
    if (pMessageManager)
        pMessageManager->FlushAIMessages();

    bool result = true;
    // The list may change under the users' code: it is read again for every user, and the user is
    // held while its steps run. The running flag is read before each step: a game stopped by a user's
    // code runs nothing more this frame.
    for (uint32 i = 0; i < aLocalPlayers.GetCount(); ++i)
    {
        GamePlayer* user = aLocalPlayers[i];
        user->AddRef();
        if (Scene* preloading = user->GetPreloadingScene())
            preloading->UpdatePreloading();
        if (bRunning && user->GetAIController())
            result = user->GetAIController()->RunOneFrame(fFrameTime);
        if (bRunning && user->GetScene())
            user->GetScene()->Update(fFrameTime, iFrameCounter);
        if (bRunning && user->GetHUDTree())
            user->GetHUDTree()->Update(fFrameTime);
        user->Release();
    }

    if (!kernel->IsShutdownRequested())
    {
        UpdateAudioListener();
        if (MOVMovieManager* movies = kernel->GetMOVMovieManager())
            movies->Update();
        DestroyPendingRuntimeObjects();
        ReleaseQueuedScenes();
        if (pAIRuntime)
            pAIRuntime->CollectGarbage(false);
    }
    SendNativePluginEvent(kEventFrameEnds);
    ++iFrameCounter;
    MakeCurrent(false);
    if (pAIRuntime)
        pAIRuntime->GetGCCount();
    Release();
    return result;
}

void Game::UpdateAudioListener()
{
    SNDDevice* sound = Kernel::GetInstance()->GetSNDDevice();
    if (!sound)
        return;
    Object* listener = pAudioListener;
    if (!listener)
        if (GamePlayer* mainUser = GetPlayer(iMainUserID))
            listener = mainUser->GetActiveCamera() ? mainUser->GetActiveCamera() : mainUser->GetDefaultCamera();
    if (!listener)
    {
        sound->UpdateMicrophone(Vector3(0.0f, 0.0f, 0.0f), Vector3(0.0f, 0.0f, -1.0f), Vector3(0.0f, 1.0f, 0.0f));
        return;
    }
    const Transform& transform = listener->GetTransform();
    sound->UpdateMicrophone(transform.GetGlobalTranslation(), -transform.GetGlobalZAxis(), transform.GetGlobalYAxis());
}

// Shaders ----------------------------------------------------------------------------------------

bool Game::PreloadShaders()
{
    const uint32 count = aShaderLinks.GetCount();
    if (iShaderPreloadPosition >= count)
        return true;
    GFXDevice* device = Kernel::GetInstance()->GetGFXDevice();
    if (!device || !device->IsInitialized())
        return false;
    Log::Message(1, "Preloading some shaders...");
    const uint32 end = std::min(uint32(iShaderPreloadPosition) + kShaderLinksPerFrame, count);
    for (; iShaderPreloadPosition < end; ++iShaderPreloadPosition)
    {
        const ShaderLink& link = aShaderLinks[iShaderPreloadPosition];
        if (link.iKind == 0)
            device->SetupProgramFromDescriptor(link.iKind, link.aDescriptor);
    }
    return iShaderPreloadPosition >= count;
}

// Frame timing -----------------------------------------------------------------------------------

float Game::SetMinFrameTime(float seconds) { return fMinFrameTime = std::max(seconds, kDefaultMinFrameTime); }

float Game::SetMaxFrameTime(float seconds) { return fMaxFrameTime = std::min(seconds, kLongestMaxFrameTime); }

float Game::SetFrameTimeFactor(float factor) { return fFrameTimeFactor = std::max(factor, 0.0f); }

float Game::ResetTotalFrameTime(float seconds) { return fTotalFrameTime = std::max(seconds, 0.0f); }

void Game::ResetAverageFrameTime(uint32 sampleCount)
{
    const uint32 capacity = std::clamp(sampleCount, kMinFrameTimeSamples, kMaxFrameTimeSamples);
    if (capacity != oFrameTimeSamples.GetCapacity())
        oFrameTimeSamples.SetCapacity(capacity);
    else
        oFrameTimeSamples.Clear();
}

void Game::UpdateFrameTime()
{
    oStopwatch.Update();
    AdvanceFrameTime(oStopwatch.GetElapsed() * fFrameTimeFactor);
    // After the sleep: the time slept belongs to no frame.
    oStopwatch.Reset();
}

void Game::AdvanceFrameTime(float measured)
{
    if (measured < fMinFrameTime)
    {
        const uint32 milliseconds = uint32((fMinFrameTime - measured) * 1000.0f);
        if (milliseconds)
            usleep(milliseconds * 1000);
    }
    fFrameTime = std::max(fMinFrameTime, std::min(fMaxFrameTime, measured));
    fTotalFrameTime += fFrameTime;

    if (!oFrameTimeSamples.GetCapacity())
    {
        fAverageFrameTime = fFrameTime;
    }
    else
    {
        float dropped;
        if (oFrameTimeSamples.IsFull())
            oFrameTimeSamples.Pop(dropped);
        oFrameTimeSamples.Push(fFrameTime);
        // One outlier at each end leaves the mean: the first largest and the first smallest sample.
        const uint32 count = oFrameTimeSamples.GetCount();
        uint32 largest = kNotFound;
        uint32 smallest = kNotFound;
        float largestValue = FLT_MIN;
        float smallestValue = FLT_MAX;
        float sum = 0.0f;
        for (uint32 k = 0; k < count; ++k)
        {
            const float sample = oFrameTimeSamples[k];
            sum += sample;
            if (sample > largestValue)
            {
                largestValue = sample;
                largest = k;
            }
            if (sample < smallestValue)
            {
                smallestValue = sample;
                smallest = k;
            }
        }
        uint32 kept = count;
        if (largest != kNotFound)
        {
            sum -= oFrameTimeSamples[largest];
            --kept;
        }
        if (smallest != kNotFound && smallest != largest)
        {
            sum -= oFrameTimeSamples[smallest];
            --kept;
        }
        fAverageFrameTime = kept ? sum / float(kept) : fFrameTime;
    }
    if (bUseAverageFrameTime)
        fFrameTime = fAverageFrameTime;
}

unsigned Game::SendApplicationEventToUsers(const char* handlerName)
{
    const String handler(handlerName);
    unsigned visited = 0;
    for (GamePlayer* user : aLocalPlayers)
    {
        user->QueueAIEventToAll(handler, nullptr, 0, false);
        Log::MessageF(6, "Sent application message: %s to user: %d", handlerName, int(user->GetID()));
        ++visited;
    }
    return visited;
}

// Paths and identity -----------------------------------------------------------------------------

String Game::GetUniqueIdentifier() const { return MD5::Compute(String(iGameIdentifier, 10)); }

void Game::SetPackFilePath(const String& path)
{
    sPackFilePath = path;
    sPackFilePath.Replace('\\', '/');
    sPackDirectory = sPackFilePath.GetDirectory(false, true);
    if (sPackDirectory.IsEmpty())
        sPackDirectory = "./";
}

// Options ----------------------------------------------------------------------------------------

void Game::SetOption(uint32 option, uint32 value, bool apply)
{
    if (option >= kOptionCount)
    {
        Log::WarningF(0, "Game::SetOption ( ) : option %u is out of range (0 to %u), ignored", option, kOptionCount - 1);
        return;
    }
    aOptions[option] = value;
    if (!apply)
        return;
    if (oOptionChanged.pfnFunction)
        oOptionChanged.pfnFunction(this, option, value, oOptionChanged.pUserData);
    if (option <= kLastOptionWithEffect)
        ApplyOption(option, value);
}

uint32 Game::GetDefaultOption(uint32 option)
{
    for (const OptionDefault& entry : kOptionDefaults)
        if (entry.iOption == option)
            return entry.iValue;
    return 0;
}

void Game::ApplyOption(uint32 option, uint32 value)
{
    Kernel* kernel = Kernel::GetInstance();
    GFXDevice* device = kernel->GetGFXDevice();
    INPDevice* input = kernel->GetINPDevice();
    SNDDevice* sound = kernel->GetSNDDevice();
    GFXRenderTarget* target = kernel->GetMainRenderTarget();
    const bool on = value != 0;
    // The renderer is made on first use once the device is up; a few options only act on one that
    // exists already.
    Renderer* renderer = nullptr;
    switch (option)
    {
    case kOptionDynamicShadowsQuality:
    case kOptionBloomFilterQuality:
    case kOptionDynamicShadowsBufferCount:
    case kOptionDynamicShadowsBufferSize:
    case kOptionDynamicShadowsScreenSpaceBlur:
    case kOptionDynamicShadowsPCFSampleCount:
    case kOptionDynamicShadowsConstantSampling:
    case kOptionHardwareOcclusion:
    case kOptionUseSoftParticles:
    case kOptionDynamicShadowsDepthBias:
    case kOptionDynamicShadowsScreenSpaceBlurPassCount:
    case kOptionDynamicShadowsScreenSpaceBlurBufferDownScaleU:
    case kOptionDynamicShadowsScreenSpaceBlurBufferDownScaleV: renderer = kernel->GetRenderer(); break;
    case kOptionUseAutomaticRuntimeBatching:
    case kOptionUseLowResolutionParticles:
    case kOptionUseOffscreenRendering:
    case kOptionOffscreenRenderingBufferWidth:
    case kOptionOffscreenRenderingBufferHeight:
    case kOptionOffscreenRenderingBlitToScreen:
    case kOptionRendererSwitch71:
    case kOptionDeviceSwitch72:
    case kOptionOffscreenRenderingRetainedBacking:
    case kOptionOffscreenRenderingAntialiasingSampleCount: renderer = kernel->HasRenderer() ? kernel->GetRenderer() : nullptr; break;
    default: break;
    }
    RendererShadowManager* shadows = renderer ? &renderer->GetShadowManager() : nullptr;
    GFXRenderTarget* rendererTarget = renderer ? target : nullptr;

    switch (option)
    {
    case kOptionFullscreen:
        if (!oOptionChanged.pfnFunction)
        {
            if (on)
                System::SetDisplayMode(device, aOptions[kOptionFullscreenWidth], aOptions[kOptionFullscreenHeight]);
            else
                System::RestoreDisplayMode();
        }
        break;
    case kOptionTexturesQuality:
        if (value <= 4)
        {
            const uint32 level = 1u << value;
            if (device)
                device->SetAnisotropyLevel(level);
            aOptions[kOptionTexturesAnisotropyLevel] = level;
        }
        break;
    case kOptionDynamicShadowsQuality:
        if (value == 0)
        {
            if (shadows)
                shadows->SetShadowsEnabled(false);
        }
        else if (value <= 5)
            ApplyShadowPreset(value);
        break;
    case kOptionSwapInterval:
        if (device && value <= GFXDevice::kMaxSwapInterval)
            device->SetSwapInterval(value);
        break;
    case kOptionBloomFilterQuality:
        if (rendererTarget)
            rendererTarget->SetBloomEnabled(on);
        break;
    case kOptionShadersQuality:
        if (device)
            device->SelectShaderQuality(value);
        break;
    case kOptionViewportRotation:
        if (value < sizeof kViewportRotationAngles / sizeof kViewportRotationAngles[0])
        {
            const int16 angle = kViewportRotationAngles[value];
            if (device)
                device->SetScreenRotation(angle);
            if (input)
                input->SetScreenRotation(angle);
            System::SetScreenOrientation(angle);
        }
        break;
    case kOptionDynamicShadowsBufferCount:
        if (value > RendererShadowManager::kMaxShadowBufferCount)
            Log::Warning(0, "kOptionDynamicShadowsBufferCount : invalid parameter (use 0, 1, 2, 3 or 4)");
        else if (shadows)
        {
            shadows->SetShadowsEnabled(on);
            if (on)
                shadows->SetShadowBufferCount(value);
        }
        break;
    case kOptionDynamicShadowsBufferSize:
        if (!IsShadowBufferSize(value))
            Log::Warning(0, "kOptionDynamicShadowsBufferSize : invalid parameter (use 128, 256, 512, 1024, 2048 or 4096)");
        else if (shadows)
            shadows->SetShadowBufferSize(value);
        break;
    case kOptionDynamicShadowsScreenSpaceBlur:
        if (shadows)
            shadows->SetScreenSpaceBlurEnabled(on);
        break;
    case kOptionDynamicShadowsPCFSampleCount:
        if (shadows && (value == 0 || value == 4 || value == 8))
            shadows->SetPCFSampleCount(value);
        break;
    case kOptionDynamicShadowsConstantSampling:
        if (shadows)
            shadows->SetConstantSampling(on);
        break;
    case kOptionHardwareOcclusion:
        if (renderer)
            renderer->SetHardwareOcclusionEnabled(on);
        break;
    case kOptionAudioMasterVolume:
        if (sound)
            sound->SetMasterVolume(float(value) * 0.01f);
        break;
    case kOptionTexturesAnisotropyLevel:
        if (device && (value == 1 || value == 2 || value == 4 || value == 8 || value == 16))
            device->SetAnisotropyLevel(value);
        break;
    case kOptionTexturesMipmapBias:
        if (device)
            device->SetMipmapBias(std::bit_cast<float>(value));
        break;
    case kOptionRenderingEnabled:
        if (device)
            device->SetRenderingSuspended(!on);
        break;
    case kOptionMaxEventBouncesPerFrame:
        if (pMessageManager)
            pMessageManager->SetMaxEventBouncesPerFrame(value);
        break;
    case kOptionPrioritizeEventBounces:
        if (pMessageManager)
            pMessageManager->SetPrioritizeEventBounces(on);
        break;
    case kOptionDumpShaders:
        if (device)
            device->SetDumpShaders(on);
        break;
    case kOptionUseSoftParticles:
        if (renderer)
            renderer->SetUseSoftParticles(on);
        break;
    case kOptionDynamicShadowsDepthBias:
        if (shadows)
            shadows->SetDepthBias(std::bit_cast<float>(value));
        break;
    case kOptionDynamicShadowsScreenSpaceBlurPassCount:
        if (shadows && value < 5)
            shadows->SetScreenSpaceBlurPassCount(value);
        break;
    case kOptionDynamicShadowsScreenSpaceBlurBufferDownScaleU:
        if (shadows && value < 4)
            shadows->SetScreenSpaceBlurDownScaleU(value);
        break;
    case kOptionDynamicShadowsScreenSpaceBlurBufferDownScaleV:
        if (shadows && value < 4)
            shadows->SetScreenSpaceBlurDownScaleV(value);
        break;
    case kOptionUseAutomaticRuntimeBatching:
        if (renderer)
            renderer->SetUseAutomaticRuntimeBatching(on);
        break;
    case kOptionUseSlopeScaleDepthBias:
        if (device)
            device->SetSlopeScaleDepthBiasEnabled(on);
        break;
    case kOptionDynamicLightingMaxVertexLightsPerPass:
        if (device)
            device->SetMaxVertexLightsPerPass(value & 0xFF);
        break;
    case kOptionDynamicLightingMaxPixelLightsPerPass:
        if (device)
            device->SetMaxPixelLightsPerPass(value & 0xFF);
        break;
    case kOptionUseLowResolutionParticles:
        if (renderer)
            renderer->SetUseLowResolutionParticles(on);
        break;
    case kOptionUseOffscreenRendering:
        if (rendererTarget)
            rendererTarget->SetOffscreenRenderingEnabled(on);
        break;
    case kOptionOffscreenRenderingBufferWidth:
        if (rendererTarget)
            rendererTarget->SetOffscreenBufferWidth(uint16(value));
        break;
    case kOptionOffscreenRenderingBufferHeight:
        if (rendererTarget)
            rendererTarget->SetOffscreenBufferHeight(uint16(value));
        break;
    case kOptionOffscreenRenderingBlitToScreen:
        if (rendererTarget)
            rendererTarget->SetBlitToScreen(on);
        break;
    case kOptionHomeButtonMenuAllowed:
        if (input)
            input->SetHomeButtonMenuAllowed(on);
        break;
    case kOptionMaxJoypadsAllowed:
        if (input)
            input->SetMaxJoypads(uint8(value));
        break;
    case kOptionNativeStringPoolSize:
        if (pAIRuntime)
            pAIRuntime->SetStringPoolSize(value);
        break;
    case kOptionAudioSpatializationEnabled:
        if (sound)
            sound->EnableSpatialization(on);
        break;
    case kOptionParticlesRotationEnabled:
    case kOptionMeshSkinningMaxJointsPerVertex:
    case kOptionParticlesEnabled:
    case kOptionBakeAnimations:
    case kOptionMaxParticlesPerEmitter:
        // The particle systems, vertex skinning and animation clips read these words once they
        // exist; until then the options are only stored.
        break;
    case kOptionRendererSwitch71:
        if (renderer)
            renderer->SetOption71(value);
        break;
    case kOptionDeviceSwitch72:
        if (renderer && device)
            device->SetSecondDepthBiasSwitch(on);
        break;
    case kOptionOffscreenRenderingRetainedBacking:
        if (value > 4)
            Log::Warning(0, "kOptionOffscreenRenderingRetainedBacking : invalid parameter (use 0, 1, 2, 3 or 4)");
        else if (rendererTarget)
            rendererTarget->SetRetainedBacking(on, uint8(value));
        break;
    case kOptionOffscreenRenderingAntialiasingSampleCount:
        if (value > 4)
            Log::Warning(0, "kOptionOffscreenRenderingAntialiasingSampleCount : invalid parameter (use 0, 1, 2, 3 or 4)");
        else if (rendererTarget)
            rendererTarget->SetAntialiasingSampleCount(uint8(value));
        break;
    default: break;
    }
}

void Game::ApplyShadowPreset(uint32 preset)
{
    const ShadowPreset& settings = kShadowPresets[preset - 1];
    aOptions[kOptionDynamicShadowsBufferCount] = settings.iBufferCount;
    aOptions[kOptionDynamicShadowsBufferSize] = kPresetShadowBufferSize;
    aOptions[kOptionDynamicShadowsScreenSpaceBlur] = settings.bBlur;
    aOptions[kOptionDynamicShadowsPCFSampleCount] = settings.iPCFSamples;
    Renderer* renderer = Kernel::GetInstance()->GetRenderer();
    if (!renderer)
        return;
    RendererShadowManager& shadows = renderer->GetShadowManager();
    shadows.SetShadowsEnabled(true);
    shadows.SetShadowBufferCount(settings.iBufferCount);
    shadows.SetScreenSpaceBlurEnabled(settings.bBlur);
    shadows.SetPCFSampleCount(settings.iPCFSamples);
    shadows.SetShadowBufferSize(kPresetShadowBufferSize);
}

// Users ------------------------------------------------------------------------------------------

GamePlayer* Game::GetPlayer(uint32 userID) const
{
    GamePlayer* const* user = oPlayers.Get(userID);
    return user ? *user : nullptr;
}

GamePlayer* Game::CreatePlayer(uint32 userID, uint32 mainObjectID, uint32 defaultCameraID)
{
    if (userID == kAnyUserID)
    {
        // The highest free ID not above the user count: one of those count + 1 IDs is free.
        userID = oPlayers.GetCount();
        while (oPlayers.Contains(userID))
            --userID;
    }
    if (GamePlayer** existing = oPlayers.Get(userID))
        if (*existing)
            return *existing;
    if (!oPlayers.Contains(userID) && !oPlayers.AddEmpty(userID))
        return nullptr;
    GamePlayer* user = new (QUORIN_HERE) GamePlayer();
    if (!user)
    {
        oPlayers.Remove(userID);
        return nullptr;
    }
    *oPlayers.Get(userID) = user;
    user->SetID(userID);
    user->SetGame(this);
    UpdatePlayerLists();

    if (userID == iMainUserID)
    {
        if (AIController* controller = user->GetAIController())
            for (AIModel* model : aUserAIModels)
                controller->AddAIModel(model);
        if (pUserMainObjectModel)
            if (Object* object = CreateRuntimeObject(pUserMainObjectModel, mainObjectID))
                user->SetMainObject(object);
        if (pUserMainCameraModel)
            if (Object* object = CreateRuntimeObject(pUserMainCameraModel, defaultCameraID))
                user->SetDefaultCamera(object);
        CopyEnvironmentTemplate(user);
    }
    oEnteredSession.Add(userID, userID);
    Log::MessageF(6, "Created player %d", int(userID));
    return user;
}

void Game::DestroyPlayer(uint32 userID)
{
    GamePlayer** entry = oPlayers.Get(userID);
    if (!entry)
        return;
    GamePlayer* user = *entry;
    if (!user)
    {
        oPlayers.Remove(userID);
        return;
    }
    const bool distant = !user->IsLocal();
    if (Object* object = user->GetMainObject())
        DestroyRuntimeObject(object->GetID(), false, true);
    if (Object* camera = user->GetDefaultCamera())
        DestroyRuntimeObject(camera->GetID(), false, true);
    if (oUserDestroyed.pfnFunction)
        oUserDestroyed.pfnFunction(user, oUserDestroyed.pUserData);
    user->Release();
    if (!oEnteredSession.Remove(userID))
        oLeftSession.Add(userID, userID);
    Log::MessageF(6, "Destroyed player %d", int(userID));
    oPlayers.Remove(userID);
    if (!distant)
        UpdatePlayerLists();
}

void Game::DestroyAllPlayers()
{
    while (oPlayers.GetCount())
    {
        const uint32 userID = oPlayers.GetKeyAt(0);
        if (GamePlayer* user = oPlayers.GetAt(0))
            user->SetScene(nullptr);
        DestroyPlayer(userID);
    }
    aLocalPlayers.RemoveAll();
    aRenderPlayers.RemoveAll();
}

bool Game::ChangeUserID(uint32 oldID, uint32 newID)
{
    if (oldID == newID)
        return true;
    if (oldID == iMainUserID)
        iMainUserID = newID;
    GamePlayer** entry = oPlayers.Get(oldID);
    if (!entry)
        return true;
    GamePlayer* user = *entry;
    if (!user || !oPlayers.Add(newID, user))
        return false;
    user->SetID(newID);
    oPlayers.Remove(oldID);
    if (pMessageManager)
        pMessageManager->ChangeUserID(oldID, newID);
    if (Scene* scene = user->GetScene())
    {
        scene->RemoveUser(oldID);
        scene->AddUser(newID);
    }
    for (IntegerHashTable<uint32, kMemoryTagNetwork>* table : {&oEnteredSession, &oLeftSession})
        if (table->Remove(oldID))
            table->Add(newID, newID);
    Log::MessageF(6, "Changed user ID from %d to %d", int(oldID), int(newID));

    const String handler("onUserIDChange");
    const float ids[2] = {float(oldID), float(newID)};
    for (GamePlayer* local : aLocalPlayers)
        local->QueueAIEventToAll(handler, ids, 2, false);
    return true;
}

int Game::ComparePlayers(const GamePlayer* a, const GamePlayer* b)
{
    if (a->GetDisplayIndex() != b->GetDisplayIndex())
        return a->GetDisplayIndex() < b->GetDisplayIndex() ? -1 : 1;
    if (a->GetRenderPriority() != b->GetRenderPriority())
        return a->GetRenderPriority() > b->GetRenderPriority() ? -1 : 1;
    if (a->GetID() != b->GetID())
        return a->GetID() < b->GetID() ? -1 : 1;
    return 0;
}

void Game::UpdatePlayerLists()
{
    aLocalPlayers.RemoveAll(false);
    aRenderPlayers.RemoveAll(false);
    for (uint32 i = 0; i < oPlayers.GetCount(); ++i)
    {
        GamePlayer* user = oPlayers.GetAt(i);
        if (!user || !user->IsLocal())
            continue;
        aLocalPlayers.Add(user);
        aRenderPlayers.Add(user);
    }
    std::sort(aRenderPlayers.begin(), aRenderPlayers.end(),
              [](const GamePlayer* a, const GamePlayer* b) { return ComparePlayers(a, b) < 0; });
}

bool Game::IsSceneUsed(uint32 sceneID) const
{
    for (const GamePlayer* user : aLocalPlayers)
        if (user->GetSceneID() == sceneID)
            return true;
    return false;
}

void Game::SendSessionEvents(IntegerHashTable<uint32, kMemoryTagNetwork>& table, const char* handlerName)
{
    if (!table.GetCount())
        return;
    const String handler(handlerName);
    for (GamePlayer* user : aLocalPlayers)
        for (uint32 i = 0; user->GetAIController() && i < user->GetAIController()->GetInstanceCount(); ++i)
            for (uint32 k = 0; k < table.GetCount(); ++k)
            {
                const uint32 userID = table.GetKeyAt(k);
                const float id = float(userID);
                if (userID != user->GetID())
                    user->QueueAIEvent(i, handler, &id, 1, false);
            }
    table.RemoveAll();
}

void Game::SendUserEnterSessionEvents() { SendSessionEvents(oEnteredSession, "onUserEnterSession"); }

void Game::SendUserLeaveSessionEvents() { SendSessionEvents(oLeftSession, "onUserLeaveSession"); }

// Runtime objects --------------------------------------------------------------------------------

bool Game::TakeNextRuntimeObjectID(uint32& objectID)
{
    // Past the last ID the counter would wrap to IDs without the runtime flag.
    if (!(iNextRuntimeObjectID & Object::kRuntimeIDFlag))
    {
        Log::Warning(1, "Could not create a runtime object : no runtime ID left...");
        return false;
    }
    objectID = iNextRuntimeObjectID++;
    return true;
}

Object* Game::CreateRuntimeObject(ObjectModel* model, uint32 objectID)
{
    if (objectID == kNextRuntimeObjectID)
    {
        if (!TakeNextRuntimeObjectID(objectID))
            return nullptr;
    }
    else if (!(objectID & Object::kRuntimeIDFlag))
    {
        Log::Warning(1, "Trying to create a runtime object without the ID runtime flag... ignored");
        return nullptr;
    }
    else
        iNextRuntimeObjectID = std::max(iNextRuntimeObjectID, objectID + 1);

    ObjectFactory* factory = Kernel::GetInstance()->GetObjectFactory();
    Object* object = factory ? factory->CreateObjectFromModel(model, objectID) : nullptr;
    if (!object)
    {
        Log::Warning(1, "Could not create a runtime object : model not found or object pool is full...");
        return nullptr;
    }
    if (!RegisterRuntimeObject(objectID, object))
    {
        Log::Warning(1, "Could not create a runtime object : ID already in use...");
        UnregisterRuntimeObject(object);
        object->Release();
        return nullptr;
    }
    object->Release();
    return object;
}

bool Game::RegisterRuntimeObject(uint32 objectID, Object* object)
{
    if (!oRuntimeObjects.Add(objectID, object))
    {
        Log::Warning(1, "Could not create a runtime object : ID already in use...");
        return false;
    }
    object->AddRef();
    if (const ObjectGroupAttributes* group = object->GetGroupAttributes())
        for (uint32 i = 0; i < group->GetChildCount(); ++i)
        {
            Object* child = group->GetChildAt(i);
            uint32 childID;
            if (!TakeNextRuntimeObjectID(childID))
                return false;
            child->SetID(childID);
            if (!RegisterRuntimeObject(childID, child))
                return false;
        }
    return true;
}

// Takes back what a failed registration had entered: the group and its children, where the table holds them.
void Game::UnregisterRuntimeObject(Object* object)
{
    if (const ObjectGroupAttributes* group = object->GetGroupAttributes())
        for (uint32 i = 0; i < group->GetChildCount(); ++i)
            UnregisterRuntimeObject(group->GetChildAt(i));
    Object** entry = oRuntimeObjects.Get(object->GetID());
    if (entry && *entry == object)
    {
        oRuntimeObjects.Remove(object->GetID());
        object->Release();
    }
}

bool Game::DestroyRuntimeObject(uint32 objectID, bool deferred, bool recursive)
{
    if (!(objectID & Object::kRuntimeIDFlag))
    {
        Log::Warning(1, "Trying to delete a non-runtime object... ignored");
        return false;
    }
    Object** entry = oRuntimeObjects.Get(objectID);
    if (!entry)
        return deferred;
    Object* object = *entry;
    ObjectGroupAttributes* group = object->GetGroupAttributes();

    if (deferred)
    {
        if (group)
        {
            if (recursive)
                DestroyChildren(group, true);
            group->RemoveAllChildren(true);
            object->DestroyAttributes(Object::kTypeGroup, true);
        }
        object->SetRuntimeFlags(Object::kRuntimeDestructionDeferred, object->IsRuntimeObject());
        aPendingDestruction.Add(objectID);
        ForgetObject(object);
        return true;
    }

    Scene* scene = object->GetScene();
    oRuntimeObjects.Remove(objectID);
    if (object->IsActive())
    {
        object->SetRuntimeFlags(Object::kRuntimeActive, false);
        object->Deactivate();
    }
    if (group)
    {
        if (recursive)
            DestroyChildren(group, false);
        else
            group->RemoveAllChildren(true);
    }
    ForgetObject(object);
    if (scene)
        scene->RemoveObject(object, false);
    object->Release();
    return true;
}

// Each child is held while it goes: its destruction may drop the group's last other reference.
void Game::DestroyChildren(ObjectGroupAttributes* group, bool deferred)
{
    for (uint32 i = 0; i < group->GetChildCount(); ++i)
    {
        Object* child = group->GetChildAt(i);
        child->AddRef();
        DestroyRuntimeObject(child->GetID(), deferred, true);
        child->Release();
    }
}

void Game::DestroyPendingRuntimeObjects()
{
    while (aPendingDestruction.GetCount())
    {
        DestroyRuntimeObject(aPendingDestruction.GetLast(), false, true);
        aPendingDestruction.RemoveLast();
    }
}

void Game::DestroyAllRuntimeObjects()
{
    while (oRuntimeObjects.GetCount())
    {
        Object* first = oRuntimeObjects.GetAt(0);
        Object* root = first;
        while (root->GetParent() && root->GetParent()->IsRuntimeObject())
            root = root->GetParent();
        if (DestroyRuntimeObject(root->GetID(), false, false))
            continue;
        // The loop moves on without the entry; the table's reference goes with it.
        oRuntimeObjects.RemoveAt(0);
        first->Release();
    }
    iNextRuntimeObjectID = kFirstRuntimeObjectID;
    // The IDs are given out again from the first: a destruction still queued would hit a new object.
    aPendingDestruction.RemoveAll();
}

Object* Game::FindObject(uint32 objectID, uint32 sceneID) const
{
    if (sceneID)
    {
        const SceneRef* reference = oScenes.Get(sceneID);
        if (!reference || !reference->pScene || !reference->pScene->IsLoaded())
            return nullptr;
        return reference->pScene->FindObject(objectID);
    }
    Object* const* object = oRuntimeObjects.Get(objectID);
    return object ? *object : nullptr;
}

void Game::ForgetObject(Object* object)
{
    if (!object)
        return;
    if (pMessageManager)
        pMessageManager->ForgetObject(object->GetID());
    for (uint32 i = 0; i < oPlayers.GetCount(); ++i)
        if (GamePlayer* user = oPlayers.GetAt(i))
            user->ForgetObject(object);
}

void Game::ForgetSceneObjects(Scene* scene)
{
    for (uint32 i = 0; i < scene->GetObjectCount(); ++i)
        ForgetObject(scene->GetObjectAt(i));
}

void Game::UpdateNextRuntimeObjectID()
{
    iNextRuntimeObjectID = kFirstRuntimeObjectID;
    for (uint32 id : oRuntimeObjects.GetKeys())
        iNextRuntimeObjectID = std::max(iNextRuntimeObjectID, id + 1);
    for (uint32 id : aPendingDestruction)
        iNextRuntimeObjectID = std::max(iNextRuntimeObjectID, id + 1);
}

static_assert(Object::kRuntimeIDFlag == Game::kNextRuntimeObjectID);

// Scenes -----------------------------------------------------------------------------------------

void Game::AddReferencedScene(const String& name, uint32 word)
{
    const uint32 key = SceneKey(name);
    if (oScenes.Contains(key))
        return;
    Kernel* kernel = Kernel::GetInstance();
    SceneFactory* factory = kernel->GetSceneFactory();
    Scene* scene = factory ? factory->GetScene(name, kernel->GetDefaultDataRootPath()) : nullptr;
    if (!scene)
        return;
    SceneRef reference;
    reference.pScene = scene;
    reference.iWord = word;
    if (!oScenes.Add(key, reference))
        scene->Release();
}

Scene* Game::GetReferencedScene(uint32 sceneID) const
{
    const SceneRef* reference = oScenes.Get(sceneID);
    return reference ? reference->pScene : nullptr;
}

void Game::QueueSceneForRelease(uint32 sceneID)
{
    if (aScenesToRelease.Find(sceneID) == kNotFound)
        aScenesToRelease.Add(sceneID);
}

void Game::ReleaseQueuedScenes()
{
    while (aScenesToRelease.GetCount())
    {
        const uint32 sceneID = aScenesToRelease.GetLast();
        Scene* scene = GetReferencedScene(sceneID);
        if (scene && !IsSceneUsed(scene->GetID()))
        {
            for (uint32 i = 0; i < oRuntimeObjects.GetCount();)
            {
                Object* object = oRuntimeObjects.GetAt(i);
                if (object->GetScene() != scene || !DestroyRuntimeObject(object->GetID(), false, false))
                    ++i;
            }
            ForgetSceneObjects(scene);
            UpdateNextRuntimeObjectID();
            scene->StopPreloading(true);
            scene->Clear();
        }
        aScenesToRelease.RemoveLast();
    }
}

// Models and resources ---------------------------------------------------------------------------

void Game::AddReferencedResource(uint8 kind, const String& name)
{
    if (IsResourceReferenced(kind, name))
        return;
    ResourceRef reference;
    reference.iType = kind;
    reference.sName = name;
    aReferencedResources.Add(reference);
}

bool Game::IsResourceReferenced(uint8 kind, const String& name) const
{
    for (const ResourceRef& reference : aReferencedResources)
        if (reference.iType == kind && reference.sName == name)
            return true;
    return false;
}

void Game::AddReferencedModel(const String& name)
{
    if (!IsModelReferenced(name))
        aReferencedModels.Add(name);
}

bool Game::IsModelReferenced(const String& name) const { return aReferencedModels.Find(name) != kNotFound; }

void Game::ForceModelToStayLoaded(const String& name, bool force)
{
    uint32 index = 0;
    while (index < aStayLoadedModels.GetCount() && !(aStayLoadedModels[index]->GetName() == name))
        ++index;
    const bool listed = index < aStayLoadedModels.GetCount();
    if (!listed && force)
    {
        ObjectModelFactory* factory = Kernel::GetInstance()->GetObjectModelFactory();
        ObjectModel* model = factory ? factory->GetObjectModel(name, String()) : nullptr;
        if (model && aStayLoadedModels.Add(model) == kNotFound)
            model->Release();
    }
    else if (listed && !force)
    {
        aStayLoadedModels[index]->Release();
        aStayLoadedModels.RemoveAt(index);
    }
}

void Game::ReleaseStayLoaded()
{
    for (ObjectModel* model : aStayLoadedModels)
        model->Release();
    aStayLoadedModels.RemoveAll();
    for (Resource* resource : aStayLoadedResources)
        resource->Release();
    aStayLoadedResources.RemoveAll();
}

bool Game::AddUserAIModel(AIModel* model)
{
    if (!model || aUserAIModels.Find(model) != kNotFound || aUserAIModels.Add(model) == kNotFound)
        return false;
    model->AddRef();
    return true;
}

void Game::RemoveUserAIModelAt(uint32 index)
{
    if (index >= aUserAIModels.GetCount())
        return;
    AIModel* model = aUserAIModels[index];
    aUserAIModels.RemoveAt(index);
    model->Release();
}

void Game::SetUserMainObjectModel(ObjectModel* model) { HoldReference(pUserMainObjectModel, model); }

void Game::SetUserMainCameraModel(ObjectModel* model) { HoldReference(pUserMainCameraModel, model); }

AIVariable* Game::GetEnvironmentTemplateVariable(const String& name)
{
    if (AIVariable* variable = oEnvironmentTemplate.Get(name))
        return variable;
    return oEnvironmentTemplate.AddEmpty(name) ? oEnvironmentTemplate.Get(name) : nullptr;
}

void Game::CopyEnvironmentTemplate(GamePlayer* user) const
{
    user->ClearEnvironment();
    for (uint32 i = 0; i < oEnvironmentTemplate.GetCount(); ++i)
        user->SetEnvironmentVariable(oEnvironmentTemplate.GetKeyAt(i), oEnvironmentTemplate.GetAt(i));
}

// Native plug-ins --------------------------------------------------------------------------------

void Game::AddReferencedNativePlugin(const String& identifier)
{
    if (aReferencedNativePlugins.Find(identifier) == kNotFound)
        aReferencedNativePlugins.Add(identifier);
}

bool Game::RegisterReferencedNativePlugins()
{
    Log::MessageF(3, "Found %d statically linked native plugin", int(GetStaticPluginCount()));
    bool registered = true;
    for (uint32 i = 0; i < GetStaticPluginCount(); ++i)
        registered = RegisterStaticNativePlugins(i) && registered;
    // Plug-ins in folders need their manifest read and their certificate checked, which comes with
    // the plug-in loader: until then they are reported as not registered.
    for (const String& identifier : aReferencedNativePlugins)
    {
        Log::WarningF(3, "Could not register native plugin : %s", identifier.GetBuffer());
        registered = false;
    }
    return registered;
}

void Game::SetUpNativePlugin(QelX::Plugin* plugin, const String& identifier)
{
    String contents(sNativePluginFolder);
    contents += identifier;
    contents += "/Contents";
    plugin->SetContentsDirectory(contents.GetBuffer());
    const uint32 version = plugin->GetVersion();
    if (version >= kPluginHandle1Version)
        plugin->SetPlatformHandle1(System::GetPlatformHandle1());
    // This platform has no native graphics or sound handle to give.
    if (version >= QelX::Plugin::kEngineEventsVersion)
    {
        plugin->SetGraphicsDeviceHandle(nullptr);
        plugin->SetSoundDeviceHandle(nullptr);
    }
    if (version >= kPluginHandle2Version)
        plugin->SetPlatformHandle2(System::GetPlatformHandle2());
}

bool Game::RegisterStaticNativePlugins(uint32 index)
{
    const char* identifier = GetStaticPluginIdentifier(index);
    QelX::Plugin* plugin = GetStaticPluginInstance(index);
    if (!identifier || !identifier[0])
    {
        Log::WarningF(3, "Failed to register statically linked native plugin %d : no identifier found.", int(index));
        return false;
    }
    if (!plugin)
    {
        Log::WarningF(3, "Failed to register statically linked native plugin %d (%s) : no instance found.", int(index), identifier);
        return false;
    }
    if (plugin->GetVersion() > kNewestKnownPluginVersion)
        Log::WarningF(3, "Statically linked native plugin file %d (%s) has been compiled with a more recent SDK version", int(index),
                      identifier);
    SetUpNativePlugin(plugin, identifier);
    if (!pAIRuntime || !pAIRuntime->RegisterPlugin(plugin))
    {
        Log::WarningF(3, "Could not register statically linked native plugin %d (%s)", int(index), identifier);
        return false;
    }
    const String key(identifier);
    if (!oNativePlugins.Contains(key) && oNativePlugins.AddEmpty(key))
    {
        GameFactory::PluginInfo& record = *oNativePlugins.Get(key);
        record.pPlugin = plugin;
        record.sName = key;
    }
    Log::MessageF(3, "Registered statically linked native plugin %d (%s)", int(index), identifier);
    return true;
}

void Game::UnregisterNativePlugins()
{
    // The sound device forgets the plug-ins' audio back ends once it takes them.
    if (pAIRuntime)
        pAIRuntime->ForgetPlugins();
    for (uint32 i = 0; i < oNativePlugins.GetCount(); ++i)
    {
        GameFactory::PluginInfo& record = oNativePlugins.GetAt(i);
        if (record.bPersistent)
            continue;
        record.oLibrary.Close();
        Log::MessageF(3, "Unregistered native plugin file : %s", record.sName.GetBuffer());
    }
    oNativePlugins.RemoveAll();
}

void Game::SendNativePluginEvent(uint32 code)
{
    if (!IsNativePluginEvent(code))
        return;
    for (uint32 i = 0; i < oNativePlugins.GetCount(); ++i)
    {
        QelX::Plugin* plugin = oNativePlugins.GetAt(i).pPlugin;
        if (plugin && plugin->GetVersion() >= QelX::Plugin::kEngineEventsVersion)
            plugin->OnEngineEvent(code, nullptr, nullptr);
    }
}

bool Game::AddStaticPlugin(QelX::Plugin* instance, const char* identifier)
{
    if (gStaticPlugins.iCount == kStaticPluginCapacity)
        return false;
    gStaticPlugins.aInstances[gStaticPlugins.iCount] = instance;
    gStaticPlugins.aIdentifiers[gStaticPlugins.iCount] = identifier;
    ++gStaticPlugins.iCount;
    return true;
}

void Game::RemoveStaticPlugins() { gStaticPlugins = StaticPluginTable(); }

uint32 Game::GetStaticPluginCount() { return gStaticPlugins.iCount; }

QelX::Plugin* Game::GetStaticPluginInstance(uint32 index) { return index < gStaticPlugins.iCount ? gStaticPlugins.aInstances[index] : nullptr; }

const char* Game::GetStaticPluginIdentifier(uint32 index) { return index < gStaticPlugins.iCount ? gStaticPlugins.aIdentifiers[index] : nullptr; }

// Overlay movie and listener ---------------------------------------------------------------------

// The game's own movie player arrives with the movie subsystem; the host's and the platform's
// players are served here.
void Game::StopOverlayMovie()
{
    if (oStopOverlayMovie.pfnFunction)
        oStopOverlayMovie.pfnFunction(this, oStopOverlayMovie.pUserData);
    MOVMovieManager* movies = Kernel::GetInstance()->GetMOVMovieManager();
    if (movies && movies->UsesPlatformOverlayPlayer())
        movies->StopPlatformOverlayMovie();
    sOverlayMovieName.Empty();
}

bool Game::PlayOverlayExternalMovie(const String& path)
{
    if (!(path == sOverlayMovieName))
    {
        StopOverlayMovie();
        MOVMovieManager* movies = Kernel::GetInstance()->GetMOVMovieManager();
        if (oPlayOverlayExternalMovie.pfnFunction)
        {
            if (oPlayOverlayExternalMovie.pfnFunction(this, path, oPlayOverlayExternalMovie.pUserData))
                sOverlayMovieName = path;
        }
        else if (movies && movies->UsesPlatformOverlayPlayer() && movies->PlayPlatformOverlayMovie(path.GetBuffer()))
        {
            if (movies->IsPlatformOverlayMoviePlaying())
                return true;
            sOverlayMovieName = path;
        }
    }
    return IsOverlayMoviePlaying();
}

bool Game::SetAudioListenerObject(Object* object)
{
    HoldReference(pAudioListener, object);
    return true;
}

AIController* Game::ResolveMessageTarget(uint8 kind, uint32 target, void* game)
{
    const Game* self = static_cast<const Game*>(game);
    if (kind == MessageManager::kKindUserEvent)
    {
        GamePlayer* user = self->GetPlayer(target);
        return user ? user->GetAIController() : nullptr;
    }
    if (kind == MessageManager::kKindObjectEvent)
    {
        Object* object = self->FindObject(target, 0);
        return object ? object->GetAIController() : nullptr;
    }
    return nullptr;
}

bool Game::SaveViewportToTexture(const String& name, bool toCache, uint32 width, uint32 height)
{
    return GameViewportCapture::Save(*this, name, toCache, width, height);
}
}
