/*
 * Connects the player's shell to the engine client through plain functions over state shared by
 * the whole process. Calls from the shell go down to the client, with input and frames held back
 * while the pause flag is set; requests from the client for links, movies and the network come
 * back through callbacks that StartClient installs. InitClient comes before StartClient, and the
 * viewport size, log callbacks and movie host are kept here, so they can be set before the client
 * exists. Movie requests are resolved to a path and passed to the registered host function.
 */
#include "Platform/Shell/QelEngine_Bridge.h"

#include "EngineCore/LowLevel/Core/FileUtils.h"
#include "EngineCore/LowLevel/Foundation/Log.h"
#include "EngineCore/QelX/AIFunction.h"
#include "EngineCore/QelX/AIVariable.h"
#include "Platform/Services/NetworkConnectivity.h"
#include "Platform/Shell/URLOpener.h"

#include <cstdio>
#include <cstring>

// Read once by StartClient, so a later change does not reach the client from here.
int QelEngine_ViewportWidth = 320;
int QelEngine_ViewportHeight = 480;

namespace
{
bool gPaused = false;
// Changed by the game through engine event 1 and put back to true by ResetBridge.
bool gPresent = true;
QelClient_LogCallback gLogMessage = &QelEngine_LogCallback;
QelClient_LogCallback gLogWarning = &QelEngine_LogCallback;
QelClient_LogCallback gLogError = &QelEngine_LogCallback;

// The longest path a movie URI may name, terminator included.
constexpr size_t kMoviePathSize = 1024;
char gBundleFolder[kMoviePathSize] = {};
QelEngine_MovieHostFunction gPlayMovie = nullptr;
void* gPlayMovieUserData = nullptr;

// The client is given this object's address, so it must stay in static storage for as long as the
// handler is registered.
constexpr QelX::AIFunction kEngineEventFunction = {"onEngineEvent", &QelEngine_OnEngineEvent};

void OpenURLCallback(const char* url, const char*, void*) { Quorin::Platform::URLOpener::Open(url); }

bool PlayMovieCallback(const char* uri, void*, void*) { return QelEngine_PlayMovie(uri) == 1; }

// A full-screen movie ends by itself or when the player skips it: the game has nothing to stop.
void StopMovieCallback(void*) {}

int WakeUpNetworkCallback(void*, void*) { return QelEngine_WakeUpNetwork(); }

// Lives until the process ends: the connections' threads may ask it until the client is shut down.
Quorin::Platform::NetworkConnectivity& Connectivity()
{
    // Built on the first call; the language guarantees a single construction even when several
    // threads arrive at once.
    static Quorin::Platform::NetworkConnectivity connectivity;
    return connectivity;
}
}

int QelEngine_InitClient(const char*, const char* documentsFolder, const char* cacheFolder)
{
    // The cache folder is set only after a successful Init; on failure the client is left without
    // it and the caller gets 0.
    if (!QelClient_Init(documentsFolder))
        return 0;
    QelClient_SetCacheFolder(cacheFolder);
    return 1;
}

int QelEngine_StartClient(const char* startupPackURI, const char* mainPackURI)
{
    QelClient_SetScreenOrientation(0);
    QelClient_SetViewport(nullptr, 0, 0, QelEngine_ViewportWidth, QelEngine_ViewportHeight);
    QelClient_SetFullscreen(0);
    QelClient_SetRunMode(1);
    // The callbacks are installed before Start, so they are already in place when the client
    // begins on its packs.
    QelClient_SetOpenURLCallback(&OpenURLCallback, nullptr);
    QelClient_SetNetworkWakeUpCallback(&WakeUpNetworkCallback, nullptr);
    QelClient_SetPlayMovieCallback(&PlayMovieCallback, nullptr);
    QelClient_SetStopMovieCallback(&StopMovieCallback, nullptr);
    // With all three null the client's own log callbacks stay untouched; with at least one set,
    // all three are passed on, nulls included.
    if (gLogMessage || gLogWarning || gLogError)
        QelClient_SetLogCallbacks(gLogMessage, gLogWarning, gLogError);
    QelClient_Start(startupPackURI, mainPackURI, nullptr);
    QelClient_RegisterEngineEventHandler(kEngineEventFunction.pName, &kEngineEventFunction);
    return 1;
}

void QelEngine_StopClient() { QelClient_Shutdown(); }

void QelEngine_PauseClient(bool paused)
{
    gPaused = paused;
    QelClient_Pause(paused ? 1 : 0);
}

// While paused no frame runs and the answer is a fixed 1.
int QelEngine_RunClientFrame() { return gPaused ? 1 : QelClient_RunFrame(); }

bool QelEngine_IsClientPaused() { return gPaused; }

bool QelEngine_IsPresentEnabled() { return gPresent; }

unsigned QelEngine_GetGameFrameCount() { return QelClient_GetGameFrameCount(); }

int QelEngine_IsQuitRequested() { return QelClient_IsQuitRequested() ? 1 : 0; }

int QelEngine_HasGameQuit() { return QelClient_HasGameQuit(); }

int QelEngine_IsGameQuitting() { return QelClient_IsGameQuitting(); }

// Input that arrives during a pause is dropped, not queued, here and in the handlers below.
void QelEngine_OnMouseMove(float x, float y)
{
    if (!gPaused)
        QelClient_OnMouseMove(x, y);
}

void QelEngine_OnMouseButtonDown()
{
    if (!gPaused)
        QelClient_OnMouseButtonDown();
}

void QelEngine_OnMouseButtonUp()
{
    if (!gPaused)
        QelClient_OnMouseButtonUp();
}

void QelEngine_OnMouseWheel(float delta)
{
    if (!gPaused)
        QelClient_OnMouseWheel(delta);
}

void QelEngine_OnAcceleration(float x, float y, float z)
{
    if (!gPaused)
        QelClient_OnAcceleration(x, y, z);
}

void QelEngine_OnJoypadStickMove(unsigned char joypad, unsigned char stick, float x, float y)
{
    if (!gPaused)
        QelClient_OnJoypadStickMove(joypad, stick, x, y);
}

void QelEngine_OnJoypadButton(unsigned char joypad, unsigned char button, float pressure)
{
    if (!gPaused)
        QelClient_OnJoypadButton(joypad, button, pressure);
}

// The client takes the slots as separate arguments, so the array must hold all five, idle ones
// included.
void QelEngine_OnMultiTouch(const QelEngine_TouchSlot s[kQelEngine_TouchSlots])
{
    if (!gPaused)
        QelClient_OnMultiTouch(uint8_t(s[0].iState), s[0].iTapCount, s[0].fX, s[0].fY, uint8_t(s[1].iState), s[1].iTapCount, s[1].fX, s[1].fY,
                               uint8_t(s[2].iState), s[2].iTapCount, s[2].fX, s[2].fY, uint8_t(s[3].iState), s[3].iTapCount, s[3].fX, s[3].fY,
                               uint8_t(s[4].iState), s[4].iTapCount, s[4].fX, s[4].fY);
}

void QelEngine_OnKeyboardEvent(unsigned short character, unsigned char keyCode, bool down)
{
    if (!gPaused)
        QelClient_OnKeyboardEvent(character, keyCode, down ? 1 : 0);
}

int QelEngine_IsMultiTouchEnabled() { return QelClient_IsMultiTouchEnabled(); }

int QelEngine_IsVirtualKeyboardNeeded() { return QelClient_IsVirtualKeyboardNeeded(); }

const char* QelEngine_GetVirtualKeyboardText() { return QelClient_GetVirtualKeyboardText(); }

void QelEngine_SetVirtualKeyboardText(const char* text) { QelClient_SetVirtualKeyboardText(text); }

void* QelEngine_GetVirtualKeyboardTarget() { return QelClient_GetVirtualKeyboardTarget(); }

void QelEngine_CloseVirtualKeyboard() { QelClient_CloseVirtualKeyboard(); }

// Only stores the callbacks; they reach the client at the next StartClient, so set them before it.
void QelEngine_SetLogCallbacks(QelClient_LogCallback message, QelClient_LogCallback warning, QelClient_LogCallback error)
{
    gLogMessage = message;
    gLogWarning = warning;
    gLogError = error;
}

void QelEngine_LogCallback(unsigned, const char* text) { std::printf("%s\n", text); }

int QelEngine_OnEngineEvent(int argumentCount, const QelX::AIVariable* arguments, QelX::AIVariable*)
{
    // Other argument counts, types or event numbers are ignored. The arguments (1, false) turn
    // presenting off, and (1, true) turns it on again.
    if (argumentCount == 2 && arguments[0].iType == QelX::AIVariable::kTypeNumber && int(arguments[0].fNumber) == 1 &&
        arguments[1].iType == QelX::AIVariable::kTypeBoolean)
        gPresent = arguments[1].GetBooleanValue();
    return 0;
}

int QelEngine_WakeUpNetwork() { return Connectivity().IsReachable() ? 1 : 0; }

// Works on the same connectivity object that WakeUpNetwork asks.
void QelEngine_ServeNetworkState() { Connectivity().Poll(); }

// Puts back the pause and present flags without telling the client, closes the connectivity and
// forgets the movie host. The log callbacks and viewport size keep their values.
void QelEngine_ResetBridge()
{
    gPaused = false;
    gPresent = true;
    Connectivity().Close();
    QelEngine_SetMovieHost(nullptr, nullptr, nullptr);
}

void QelEngine_SetMovieHost(const char* bundleFolder, QelEngine_MovieHostFunction play, void* userData)
{
    // The folder is copied, so the caller's string may go away afterwards; the user data is kept
    // as a bare pointer and must stay valid while the host is set.
    std::snprintf(gBundleFolder, sizeof(gBundleFolder), "%s", bundleFolder ? bundleFolder : "");
    gPlayMovie = play;
    gPlayMovieUserData = userData;
}

int QelEngine_PlayMovie(const char* uri)
{
    // Without a host, as after ResetBridge, each request answers 0.
    if (!uri || !*uri || !gPlayMovie)
        return 0;
    char path[kMoviePathSize];
    const char* movie = uri;
    if (std::strncmp(uri, "file://", 7) == 0)
    {
        const char* rest = uri + 7;
        const int length = *rest == '/' ? std::snprintf(path, sizeof(path), "%s", rest) : std::snprintf(path, sizeof(path), "%s/%s", gBundleFolder, rest);
        // snprintf returns the length it needed, not what it wrote, so 1024 or more means the path
        // was cut; 1023 characters still fit.
        if (length < 0 || size_t(length) >= sizeof(path))
        {
            Quorin::EngineCore::Log::WarningF(Quorin::EngineCore::LogCategory::kNone, "movie path too long: %s", uri);
            return 0;
        }
        if (!Quorin::EngineCore::FileUtils::FileExists(Quorin::EngineCore::String(path)))
            return 0;
        movie = path;
    }
    return gPlayMovie(movie, gPlayMovieUserData) ? 1 : 0;
}

// Not held back by a pause, unlike input, so the client still learns that the movie ended.
void QelEngine_OnMovieFinished() { QelClient_OnMovieFinished(); }
