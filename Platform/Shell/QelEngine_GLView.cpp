#include "Platform/Shell/QelEngine_GLView.h"

#include "EngineCore/HighLevel/Input/INPDevice.h"
#include "EngineCore/LowLevel/Core/FileUtils.h"
#include "EngineCore/LowLevel/Foundation/LocationManager.h"
#include "EngineCore/LowLevel/Foundation/Log.h"
#include "EngineCore/LowLevel/Foundation/System.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXGLFunctions.h"
#include "EngineCore/LowLevel/Graphics/GFXFont.h"
#include "EngineCore/LowLevel/Video/VIDDevice.h"
#include "Platform/Host/PlatformHost.h"
#include "Platform/Services/FontConfigFonts.h"
#include "Platform/Shell/QelEngine_Bridge.h"
#include "Platform/Shell/QelEngine_NotificationCenter.h"
#include "Platform/Shell/QelEngine_SplashView.h"
#include "Platform/Shell/QuitSignals.h"

#include <algorithm>
#include <cstring>

namespace Quorin::Platform
{
using EngineCore::Log;
namespace LogCategory = EngineCore::LogCategory;

bool QelEngine_GLView::InitWithFrame(uint16 width, uint16 height, const QelEngine_ViewOptions& options, const QelEngine_ViewLaunch& launch)
{
    fContentScale = 1.0f;
    iViewWidth = width;
    HostSurfaceOptions surface;
    surface.iSamples = options.iMSAASamples > 1 ? uint32(options.iMSAASamples) : 0;
    surface.fContentScale = options.fContentScale;
    surface.bRetainedBacking = options.bRetainedBacking;
    rHost.SetSurfaceOptions(surface);
    if (!rHost.Create(width, height, !options.bAllowGLES2))
        return false;
    // The capped count replaces the one asked for.
    iMSAASamples = rHost.GetSamples();
    if (!CreateFramebuffer())
    {
        rHost.Destroy();
        return false;
    }
    // The shell draws and discards before a pack opens and the graphics device fills the table.
    EngineCore::GFXGLFunctions& gl = EngineCore::GL();
    gl.Load([](const char* name, void* host) { return static_cast<const PlatformHost*>(host)->GetProcAddress(name); }, &rHost);
    const char* extensions = gl.pfnGetString ? reinterpret_cast<const char*>(gl.pfnGetString(GL_EXTENSIONS)) : nullptr;
    bCanDiscard = extensions && std::strstr(extensions, "GL_EXT_discard_framebuffer") && gl.pfnDiscardFramebufferEXT;
    // A window that never turns has every orientation at once: what a set of none allows.
    if (options.iNativeOrientations != 1 || options.iMoviePlayerOrientations != 0)
        Log::MessageF(LogCategory::kNone, "QelOptionNativeOrientations %d, QelOptionMoviePlayerOrientations %d: the view does not turn on this platform",
                      int(options.iNativeOrientations), int(options.iMoviePlayerOrientations));
    // The desktop always has a keyboard: its text comes as typed.
    rHost.SetTextInput(true);
    EngineCore::System::SetClipboardHost([](const char* text, void* host) { return static_cast<PlatformHost*>(host)->SetClipboardText(text); },
                                         [](EngineCore::String& text, void* host) { return static_cast<PlatformHost*>(host)->GetClipboardText(text); },
                                         &rHost);
    EngineCore::System::SetWakeLockHost([](bool keepAwake, void* host) { static_cast<PlatformHost*>(host)->SetWakeLock(keepAwake); }, &rHost);
    EngineCore::INPDevice::SetRumbleHost([](uint8 joypad, float strength, uint32 milliseconds, void* host) {
        return static_cast<PlatformHost*>(host)->Rumble(joypad, strength, milliseconds);
    }, &rHost);
    EngineCore::System::SetSystemFontFinder(&FontConfigFonts::FindFamily);
    EngineCore::LocationManager::SetSource(&oLocationSource);
    EngineCore::VIDDevice::SetPlatform(&oCamera);
    QelEngine_SetMovieHost(launch.sBundleFolder.GetBuffer(),
                           [](const char* path, void* view) { return static_cast<QelEngine_GLView*>(view)->PlayMovieAtURL(path); }, this);
    if (QelEngine_InitClient(launch.sLibraryFolder.GetBuffer(), launch.sDocumentsFolder.GetBuffer(), launch.sCacheFolder.GetBuffer()))
    {
        QelClient_SetGraphicsDeviceHost(&rHost);
        const char* startup = launch.sStartupPackURI.IsEmpty() ? nullptr : launch.sStartupPackURI.GetBuffer();
        if (QelEngine_StartClient(startup, launch.sMainPackURI.GetBuffer()))
        {
            QelEngine_RunClientFrame();
            ++iEngineFramesRun;
            sStartupMovieName = launch.sBundleFolder;
            sStartupMovieName += "/Default.ogg";
            bStartupMovieNeedsToBePlayed = !launch.sBundleFolder.IsEmpty() && EngineCore::FileUtils::FileExists(sStartupMovieName);
        }
    }
    fAnimationInterval = kActiveInterval;
    DrawView();
    return true;
}

QelEngine_GLView::~QelEngine_GLView()
{
    StopAnimation();
    QelEngine_SetMovieHost(nullptr, nullptr, nullptr);
    EngineCore::System::SetClipboardHost(nullptr, nullptr, nullptr);
    EngineCore::System::SetWakeLockHost(nullptr, nullptr);
    EngineCore::INPDevice::SetRumbleHost(nullptr, nullptr);
    EngineCore::System::SetSystemFontFinder(nullptr);
    FontConfigFonts::Shutdown();
    EngineCore::LocationManager::SetSource(nullptr);
    EngineCore::VIDDevice::SetPlatform(nullptr);
}

bool QelEngine_GLView::CreateFramebuffer()
{
    if (bFramebuffer)
        return true;
    rHost.GetBackingSize(iBackingWidth, iBackingHeight);
    if (!iBackingWidth || !iBackingHeight)
    {
        Log::WarningF(LogCategory::kNone, "failed to make complete framebuffer object %x", 0u);
        return false;
    }
    fContentScale = iViewWidth ? float(iBackingWidth) / float(iViewWidth) : 1.0f;
    QelEngine_ViewportWidth = int(iBackingWidth);
    QelEngine_ViewportHeight = int(iBackingHeight);
    // The drawable is this platform's screen.
    EngineCore::System::SetScreenSize(uint16(iBackingWidth), uint16(iBackingHeight));
    bFramebuffer = true;
    return true;
}

void QelEngine_GLView::DrawView()
{
    QelEngine_NotificationCenter::FlushNotifications();
    // What the machine's services sent between ticks.
    QelEngine_ServeNetworkState();
    if (bStartupMovieRequested && bStartupMovieNeedsToBePlayed && QelEngine_GetGameFrameCount() > 0)
        StartDefaultMovie();
    // The movie needs the drawable, which an inactive view has not.
    if (IsHeldForStartupMovie())
    {
        if (bFramebuffer)
            oMoviePlayer.Draw(rHost);
        return;
    }
    if (QelEngine_IsClientPaused() || bStopped)
        return;
    if (bOverlayMovieIsPlaying)
    {
        // The game goes on under the movie; the movie alone reaches the screen.
        QelEngine_RunClientFrame();
        ++iEngineFramesRun;
        oMoviePlayer.Draw(rHost);
    }
    else
    {
        rHost.MakeCurrent();
        QelEngine_RunClientFrame();
        ++iEngineFramesRun;
        DiscardDepth();
        if (QelEngine_IsPresentEnabled())
        {
            // The splash lies above the view.
            if (pSplashView)
                pSplashView->Draw(rHost, iBackingWidth, iBackingHeight);
            rHost.Present();
        }
        SyncVirtualKeyboard();
    }
    if (pSplashView && QelEngine_GetGameFrameCount() >= kSplashGameFrames)
        pSplashView->Hide();
    // A game that asked to quit hears it in its next frame: its quit handlers run under the stop's
    // deadline, as after a signal.
    if (QelEngine_IsGameQuitting() == 1)
        QuitSignals::Arm("the game quit");
    if (QelEngine_IsQuitRequested() == 1)
    {
        QuitSignals::Arm("the engine stopped");
        bGameQuit = QelEngine_HasGameQuit() == 1;
        StopClient();
        StopAnimation();
        bStopped = true;
    }
}

void QelEngine_GLView::DiscardDepth()
{
    if (!bCanDiscard)
        return;
    const EngineCore::GFXGLFunctions& gl = EngineCore::GL();
    GLint bound = 0;
    gl.pfnGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
    // The drawable's colour is what is presented, resolved from its samples by the presentation:
    // only the depth goes. A framebuffer of the engine's own is the engine's to discard.
    if (bound != 0)
        return;
    const GLenum depth = GL_DEPTH_EXT;
    gl.pfnDiscardFramebufferEXT(GL_FRAMEBUFFER, 1, &depth);
}

// The host's text input stands for the phone's keyboard: a game that asks for an automatic virtual
// keyboard gets it while one of its edit components has the focus. Its field holds the whole text,
// which the engine gets after every change; a change of focus takes the new component's text.
void QelEngine_GLView::SyncVirtualKeyboard()
{
    const bool needed = QelEngine_IsVirtualKeyboardNeeded() == 1;
    if (bVirtualKeyboardVisible && !needed)
        HideVirtualKeyboard();
    else if (needed && !bVirtualKeyboardVisible)
        ShowVirtualKeyboard();
    else if (needed && QelEngine_GetVirtualKeyboardTarget() != pVirtualKeyboardTarget)
        ResetVirtualKeyboard();
}

void QelEngine_GLView::ShowVirtualKeyboard()
{
    if (!bVirtualKeyboardField)
    {
        sVirtualKeyboardText = QelEngine_GetVirtualKeyboardText();
        bVirtualKeyboardField = true;
    }
    pVirtualKeyboardTarget = QelEngine_GetVirtualKeyboardTarget();
    rHost.SetTextInput(true);
    bVirtualKeyboardVisible = true;
}

void QelEngine_GLView::ResetVirtualKeyboard()
{
    if (!bVirtualKeyboardField)
        return;
    sVirtualKeyboardText = QelEngine_GetVirtualKeyboardText();
    pVirtualKeyboardTarget = QelEngine_GetVirtualKeyboardTarget();
}

void QelEngine_GLView::HideVirtualKeyboard()
{
    if (bVirtualKeyboardField)
    {
        rHost.SetTextInput(false);
        bVirtualKeyboardField = false;
        sVirtualKeyboardText.Empty();
        pVirtualKeyboardTarget = nullptr;
    }
    bVirtualKeyboardVisible = false;
}

void QelEngine_GLView::StartAnimation()
{
    bAnimating = true;
    oTimer.Reset();
}

void QelEngine_GLView::SetAnimationInterval(double seconds)
{
    fAnimationInterval = seconds;
    // One timer at the new interval, counting from now.
    if (bAnimating)
        StartAnimation();
}

bool QelEngine_GLView::FireTimerIfDue()
{
    if (!bAnimating || GetTimeToNextTick() > 0.0)
        return false;
    // A run of N frames ends in its time whether the view was paused or not.
    if (QelEngine_IsClientPaused() && !bStopped)
        iFramesPaused += uint32(double(oTimer.GetElapsed()) / kActiveInterval + 0.5);
    oTimer.Reset();
    DrawView();
    return true;
}

double QelEngine_GLView::GetTimeToNextTick()
{
    oTimer.Update();
    return std::max(0.0, fAnimationInterval - double(oTimer.GetElapsed()));
}

void QelEngine_GLView::ApplicationWillResignActive()
{
    rHost.MakeCurrent();
    QelEngine_PauseClient(true);
    SetAnimationInterval(kInactiveInterval);
    DestroyFramebuffer();
}

void QelEngine_GLView::ApplicationDidBecomeActive()
{
    rHost.MakeCurrent();
    CreateFramebuffer();
    SetAnimationInterval(kActiveInterval);
    QelEngine_PauseClient(false);
}

void QelEngine_GLView::ApplicationWillStop() { StopClient(); }

void QelEngine_GLView::StopClient()
{
    rHost.WillStopEngine();
    QelEngine_StopClient();
}

bool QelEngine_GLView::PlayMovieAtURL(const char* path)
{
    if (!oMoviePlayer.Play(path))
        return false;
    bOverlayMovieIsPlaying = true;
    return true;
}

bool QelEngine_GLView::IsHeldForStartupMovie() const
{
    return bStartupMovieIsPlaying || (bStartupMovieNeedsToBePlayed && QelEngine_GetGameFrameCount() > 0);
}

void QelEngine_GLView::PlayDefaultMovieIfAny()
{
    bStartupMovieRequested = true;
    if (QelEngine_GetGameFrameCount() > 0)
        StartDefaultMovie();
}

void QelEngine_GLView::StartDefaultMovie()
{
    if (bStartupMovieNeedsToBePlayed && EngineCore::FileUtils::FileExists(sStartupMovieName))
    {
        bStartupMovieIsPlaying = true;
        oStartupMovieTimer.Reset();
        // One that cannot be played ends at once, as a finished one does.
        if (PlayMovieAtURL(sStartupMovieName.GetBuffer()))
            Log::MessageF(LogCategory::kNone, "Startup movie %s plays: the game waits until it ends (a key, click or touch skips it)",
                          sStartupMovieName.GetBuffer());
        else
        {
            // Its warning said why; it never played.
            bStartupMovieIsPlaying = false;
            MyMovieFinishedCallback();
        }
    }
    bStartupMovieNeedsToBePlayed = false;
}

// Runs once per movie: the player calls back only for the movie it still held.
void QelEngine_GLView::MyMovieFinishedCallback()
{
    // An inactive view keeps the bridge paused: becoming active resumes it.
    if (QelEngine_IsClientPaused() && bFramebuffer)
        QelEngine_PauseClient(false);
    QelEngine_OnMovieFinished();
    if (bStartupMovieIsPlaying)
    {
        oStartupMovieTimer.Update();
        Log::MessageF(LogCategory::kNone, "Startup movie ended after %.1f s: the game goes on", double(oStartupMovieTimer.GetElapsed()));
    }
    bStartupMovieIsPlaying = false;
    bOverlayMovieIsPlaying = false;
}
}
