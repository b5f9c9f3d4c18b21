/*
 * Carries the client's options over to the kernel's devices and the network and cache managers,
 * and takes in the host's viewport, fullscreen and orientation changes. Device creation turns the
 * options into settings, initializes the device once, and then adjusts failsafe, shadows and
 * rotation to it. The setters store a value in the options first and touch the device only when it
 * is initialized, so a change made earlier waits there until device creation reads it. The Apply
 * methods push stored options again and use the kernel pointer unchecked, so they need a kernel to
 * be set.
 */
#include "ClientCore/Engine/ClientEngine.h"

#include "ClientCore/Cache/CacheManager.h"
#include "ClientCore/Engine/ClientOptions.h"
#include "ClientCore/Network/NetworkManager.h"
#include "EngineCore/HighLevel/Input/INPDevice.h"
#include "EngineCore/HighLevel/Rendering/Renderer.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Foundation/System.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXWindowSettings.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderTarget.h"
#include "EngineCore/LowLevel/Sound/SNDDevice.h"

namespace Quorin::ClientCore
{
using namespace EngineCore;

// Fullscreen takes the effective resolution and leaves the offset at its default; windowed takes
// the host's viewport rectangle. Without options there is no size to use, so no device is made.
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

// Needs a kernel. Settings count only on the call that initializes the device: a later call
// returns the same device and ignores them. Returns null when the kernel has no device or its
// initialization fails.
GFXDevice* ClientEngine::InitGraphicsDevice(const ClientGraphicsSettings& settings)
{
    GFXDevice* device = pKernel->GetGFXDevice();
    if (!device)
        return nullptr;
    // A later pack keeps the device and only lets go of what the last one drew with.
    if (device->IsInitialized())
    {
        device->ReleaseInputResources();
        return device;
    }
    // Without options the level is 0, which selects the minimal renderer below. It is read before
    // ApplyFailsafe can change the failsafe flag, so the device starts with the level configured
    // up to then.
    const int32 renderLevel = pOptions ? pOptions->GetEffectiveRenderLevel() : 0;
    if (pOptions)
        device->SetTuningWord(pOptions->GetDeviceTuning());
    // Antialias level 2 asks for 2 taps and level 3 for 4; other levels, 1 included, give 0.
    // Render level 1 sets the reduced renderer, 0 the minimal one, and higher levels neither.
    const GFXWindowSettings window = {.iX = settings.iX,
                                      .iY = settings.iY,
                                      .iWidth = settings.iWidth,
                                      .iHeight = settings.iHeight,
                                      .bFullscreen = false,
                                      .bSecondWindow = true,
                                      .iMultisampleTaps = settings.iAntiAliasLevel == 2 ? 2u : (settings.iAntiAliasLevel == 3 ? 4u : 0u),
                                      .bPostRenderOff = settings.iPostRenderLevel == 0,
                                      .bReducedRenderer = renderLevel == 1,
                                      .bMinimalRenderer = renderLevel == 0,
                                      .bExperimentalRenderer = pOptions && pOptions->IsExperimentalRendererAllowed(),
                                      .pWindow = settings.pWindow};
    if (!device->Init(window))
        return nullptr;
    // Has to follow Init, because the decision rests on the capabilities of the initialized
    // device.
    if (pOptions)
        ApplyFailsafe(*device);
    pKernel->SetMainRenderTarget(device->GetMainRenderTarget());
    ApplyShadowLevel(settings.iShadowLevel);
    // Turns the picture alone; input is left out here and gets its rotation from the later calls
    // that pass true.
    if (pOptions)
        ApplyScreenRotation(pOptions->GetOrientation(), false);
    return device;
}

// The caller must have checked that options exist. The flag is written both ways, so a device with
// programs clears a failsafe set before.
void ClientEngine::ApplyFailsafe(const GFXDevice& device)
{
    // A device without programs draws only the lowest level.
    pOptions->SetFailsafe(!device.GetCaps().bProgramsSupported && pOptions->GetEffectiveRenderLevel() != 0);
    const auto& modes = pOptions->GetDisplayModes();
    // A width of 1024 with two or more modes is replaced by the second mode's size; a width of 640
    // or less stays, as does any width when fewer than two modes are listed.
    if (pOptions->IsFailsafe() && pOptions->GetEffectiveWidth() > 640 && modes.GetCount() >= 2)
    {
        pOptions->SetResWidth(modes[1].iWidth);
        pOptions->SetResHeight(modes[1].iHeight);
    }
}

// The scale runs downwards: 0 turns shadows on, any other level turns them off.
void ClientEngine::ApplyShadowLevel(int32 shadowLevel)
{
    if (Renderer* renderer = pKernel->GetRenderer())
    {
        // The level bounds the game too: options it sets later turn shadows on only where it allows them.
        renderer->GetShadowManager().SetShadowsAllowed(shadowLevel == 0);
        renderer->GetShadowManager().SetShadowsEnabled(shadowLevel == 0);
    }
}

void ClientEngine::ApplyScreenRotation(uint32 orientation, bool withInput)
{
    static constexpr int16 kRotations[] = {0, -90, 180, 90};
    // The table has four entries, so 3 gives 90 and 4 returns before the lookup. Being unsigned,
    // the index needs no check below zero.
    if (orientation >= sizeof kRotations / sizeof kRotations[0])
        return;
    if (GFXDevice* device = pKernel->GetGFXDevice())
        device->SetScreenRotation(kRotations[orientation]);
    if (INPDevice* input = withInput ? pKernel->GetINPDevice() : nullptr)
        input->SetScreenRotation(kRotations[orientation]);
}

// Needs options. Fullscreen sets the display mode from the effective resolution; windowed restores
// the mode first and then puts the render target back on the stored viewport.
void ClientEngine::SwitchDisplay(bool fullscreen)
{
    GFXDevice* device = pKernel->GetGFXDevice();
    if (fullscreen)
        System::SetDisplayMode(device, pOptions->GetEffectiveWidth(), pOptions->GetEffectiveHeight());
    else
    {
        System::RestoreDisplayMode();
        // Back in its window, the game draws where the host's view is, at that view's size.
        if (GFXRenderTarget* target = device ? device->GetMainRenderTarget() : nullptr)
        {
            target->SetOffset(uint16(pOptions->GetViewportX()), uint16(pOptions->GetViewportY()));
            target->SetSize(pOptions->GetViewportWidth(), pOptions->GetViewportHeight());
        }
    }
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
    // With both levels at zero or below, the master volume mutes everything and the separate
    // volumes keep their last values. One level above zero is enough to go on: sound 0 and music
    // 80 give master 1.0, sound 0.0 and music 0.8.
    if (pOptions->GetSoundLevel() <= 0 && pOptions->GetMusicLevel() <= 0)
    {
        sound->SetMasterVolume(0.0f);
        return;
    }
    sound->SetMasterVolume(1.0f);
    sound->SetSoundVolume(float(pOptions->GetSoundLevel()) / 100.0f);
    sound->SetMusicVolume(float(pOptions->GetMusicLevel()) / 100.0f);
}

// Each manager is optional by itself: the cache gets its options even when there is no network
// manager.
void ClientEngine::ApplyNetworkOptions()
{
    if (!pOptions)
        return;
    const uint16 connections = pOptions->GetHTTPConnectionCount();
    if (pCacheManager)
    {
        pCacheManager->SetEmptyCacheOnQuit(pOptions->IsEmptyCacheOnQuit());
        // A connection count of 0 also turns revalidation off in the cache.
        pCacheManager->SetRevalidate(connections != 0);
    }
    if (!pNetworkManager)
        return;
    pNetworkManager->SetMaxHTTPConnections(int16(connections));
    pNetworkManager->SetCertificateAuthorities(pOptions->GetCertificateAuthorities());
    String host;
    uint32 port = 0;
    NetworkManager::SplitHostAndPort(pOptions->GetSOCKSProxy(), host, port, NetworkManager::kDefaultProxyPort);
    // A port of 0 after the split falls back to the default proxy port.
    pNetworkManager->SetProxy(host, port ? int32(port) : NetworkManager::kDefaultProxyPort);
}

// The rectangle comes as edges and is stored as offset and size in 16 bits: left 100 and right 740
// give x 100 and width 640.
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
    // Compared before the setters below run; afterwards old and new would be equal and the target
    // would never move.
    const bool changed = x != pOptions->GetViewportX() || y != pOptions->GetViewportY() || width != pOptions->GetViewportWidth() ||
                         height != pOptions->GetViewportHeight();
    pOptions->SetViewportX(x);
    pOptions->SetViewportY(y);
    pOptions->SetViewportWidth(width);
    pOptions->SetViewportHeight(height);
    // A new view only takes the place; the view the device draws in moves its target.
    if (handle != pViewportHandle)
    {
        pViewportHandle = handle;
        return;
    }
    const GFXDevice* device = pKernel ? pKernel->GetGFXDevice() : nullptr;
    GFXRenderTarget* target = device ? device->GetMainRenderTarget() : nullptr;
    // In fullscreen the new rectangle is just stored, and SwitchDisplay uses it on the way back to
    // the window.
    if (target && device->IsInitialized() && !pOptions->GetEffectiveFullscreen() && changed)
    {
        target->SetOffset(uint16(x), uint16(y));
        target->SetSize(width, height);
    }
}

void ClientEngine::SetFullscreen(bool on)
{
    if (!pOptions)
        return;
    const GFXDevice* device = pKernel ? pKernel->GetGFXDevice() : nullptr;
    // The effective value is compared before and after, not the requested one, so the display
    // switches only if storing the request really changed the outcome.
    const bool was = pOptions->GetEffectiveFullscreen();
    pOptions->SetFullscreen(on);
    if (device && device->IsInitialized() && was != pOptions->GetEffectiveFullscreen())
        SwitchDisplay(pOptions->GetEffectiveFullscreen());
}

// The value is stored even when it is outside 0 to 3; ApplyScreenRotation then leaves the rotation
// as it was. Before the device is up, storing is all that happens, and InitGraphicsDevice picks
// the value up.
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
