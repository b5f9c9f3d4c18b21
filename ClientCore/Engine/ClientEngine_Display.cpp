#include "ClientCore/Engine/ClientEngine.h"

#include "ClientCore/Cache/CacheManager.h"
#include "ClientCore/Engine/ClientOptions.h"
#include "ClientCore/Network/NetworkManager.h"
#include "EngineCore/HighLevel/Input/INPDevice.h"
#include "EngineCore/HighLevel/Rendering/Renderer.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Foundation/System.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Sound/SNDDevice.h"

namespace Quorin::ClientCore
{
using namespace EngineCore;

GFXDevice* ClientEngine::CreateGraphicsDevice(void* window)
{
    if (!pOptions)
        return nullptr;
    if (pOptions->GetEffectiveFullscreen())
        return InitGraphicsDevice({.iWidth = pOptions->GetEffectiveWidth(),
                                   .iHeight = pOptions->GetEffectiveHeight(),
                                   .iAntiAliasLevel = pOptions->GetEffectiveAALevel(),
                                   .iShadowLevel = pOptions->GetEffectiveShadowLevel(),
                                   .iPostRenderLevel = pOptions->GetEffectivePostRELevel(),
                                   .pWindow = window});
    return InitGraphicsDevice({.iX = uint16(pOptions->GetViewportX()),
                               .iY = uint16(pOptions->GetViewportY()),
                               .iWidth = pOptions->GetViewportWidth(),
                               .iHeight = pOptions->GetViewportHeight(),
                               .iAntiAliasLevel = pOptions->GetEffectiveAALevel(),
                               .iShadowLevel = pOptions->GetEffectiveShadowLevel(),
                               .iPostRenderLevel = pOptions->GetEffectivePostRELevel(),
                               .pWindow = window});
}

// The device takes its rectangle only until its back ends arrive: the other levels and the window
// are not used yet.
GFXDevice* ClientEngine::InitGraphicsDevice(const ClientGraphicsSettings& settings)
{
    GFXDevice* device = pKernel->GetGFXDevice();
    if (!device)
        return nullptr;
    if (device->IsInitialized())
        return device;
    if (!device->Init({.iX = settings.iX, .iY = settings.iY, .iWidth = settings.iWidth, .iHeight = settings.iHeight}))
        return nullptr;
    pKernel->SetMainRenderTarget(device->GetMainRenderTarget());
    ApplyShadowLevel(settings.iShadowLevel);
    if (pOptions)
        ApplyScreenRotation(pOptions->GetOrientation(), false);
    return device;
}

void ClientEngine::ApplyShadowLevel(int32 shadowLevel)
{
    if (Renderer* renderer = pKernel->GetRenderer())
        renderer->GetShadowManager().SetShadowsEnabled(shadowLevel == 0);
}

void ClientEngine::ApplyScreenRotation(uint32 orientation, bool withInput)
{
    static constexpr int16 kRotations[] = {0, -90, 180, 90};
    if (orientation >= sizeof kRotations / sizeof kRotations[0])
        return;
    if (GFXDevice* device = pKernel->GetGFXDevice())
        device->SetScreenRotation(kRotations[orientation]);
    if (INPDevice* input = withInput ? pKernel->GetINPDevice() : nullptr)
        input->SetScreenRotation(kRotations[orientation]);
}

void ClientEngine::SwitchDisplay(bool fullscreen)
{
    if (fullscreen)
        System::SetDisplayMode(pKernel->GetGFXDevice(), pOptions->GetEffectiveWidth(), pOptions->GetEffectiveHeight());
    else
        System::RestoreDisplayMode();
    if (INPDevice* input = pKernel->GetINPDevice(); input && fullscreen)
        input->PlatformSetFullscreen(true);
}

void ClientEngine::ApplyDisplayOptions()
{
    const GFXDevice* device = pKernel->GetGFXDevice();
    if (!device || !device->IsInitialized() || !pOptions)
        return;
    // The device's window is never fullscreen on its own.
    if (iState == kStateWaitingForStartupPack || pOptions->GetEffectiveFullscreen())
    {
        SwitchDisplay(pOptions->GetEffectiveFullscreen());
        ApplyScreenRotation(pOptions->GetOrientation(), true);
    }
    ApplyShadowLevel(pOptions->GetEffectiveShadowLevel());
}

void ClientEngine::ApplySoundOptions()
{
    SNDDevice* sound = pKernel->GetSNDDevice();
    if (!sound || !pOptions)
        return;
    if (pOptions->GetSoundLevel() <= 0 && pOptions->GetMusicLevel() <= 0)
    {
        sound->SetMasterVolume(0.0f);
        return;
    }
    sound->SetMasterVolume(1.0f);
    sound->SetSoundVolume(float(pOptions->GetSoundLevel()) / 100.0f);
    sound->SetMusicVolume(float(pOptions->GetMusicLevel()) / 100.0f);
}

void ClientEngine::ApplyNetworkOptions()
{
    if (!pOptions)
        return;
    const uint16 connections = pOptions->GetHTTPConnectionCount();
    if (pCacheManager)
    {
        pCacheManager->SetEmptyCacheOnQuit(pOptions->IsEmptyCacheOnQuit());
        pCacheManager->SetRevalidate(connections != 0);
    }
    if (!pNetworkManager)
        return;
    pNetworkManager->SetMaxHTTPConnections(int16(connections));
    pNetworkManager->SetCertificateAuthorities(pOptions->GetCertificateAuthorities());
    String host;
    uint32 port = 0;
    NetworkManager::SplitHostAndPort(pOptions->GetSOCKSProxy(), host, port, NetworkManager::kDefaultProxyPort);
    pNetworkManager->SetProxy(host, port ? int32(port) : NetworkManager::kDefaultProxyPort);
}

void ClientEngine::SetViewport(void* handle, int32 left, int32 top, int32 right, int32 bottom)
{
    if (!pOptions)
        return;
    const int16 x = int16(left);
    const int16 y = int16(top);
    const uint16 width = uint16(right - left);
    const uint16 height = uint16(bottom - top);
    // The surface's size is the one display mode of this platform.
    System::SetScreenSize(width, height);
    pOptions->Bind(this);
    pOptions->SetViewportX(x);
    pOptions->SetViewportY(y);
    pOptions->SetViewportWidth(width);
    pOptions->SetViewportHeight(height);
    // The main render target keeps the size the device gave it: it cannot be moved yet.
    pViewportHandle = handle;
}

void ClientEngine::SetFullscreen(bool on)
{
    if (!pOptions)
        return;
    const GFXDevice* device = pKernel ? pKernel->GetGFXDevice() : nullptr;
    const bool was = pOptions->GetEffectiveFullscreen();
    pOptions->SetFullscreen(on);
    if (device && device->IsInitialized() && was != pOptions->GetEffectiveFullscreen())
        SwitchDisplay(pOptions->GetEffectiveFullscreen());
}

void ClientEngine::SetScreenOrientation(uint32 orientation)
{
    if (!pOptions)
        return;
    const uint32 previous = pOptions->GetOrientation();
    pOptions->SetOrientation(orientation);
    const GFXDevice* device = pKernel ? pKernel->GetGFXDevice() : nullptr;
    if (device && device->IsInitialized() && orientation != previous)
        ApplyScreenRotation(orientation, true);
}
}
