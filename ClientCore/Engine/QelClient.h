#pragma once

// The plain functions through which the platform layer drives the client: one engine per process,
// made by `QelClient_Init` and destroyed by `QelClient_Shutdown`. Every function but those two and
// `QelClient_SetLogCallbacks` does nothing (and answers 0 or null) while there is no engine. Main
// thread only.

namespace Quorin::EngineCore
{
class GFXDeviceHost;
}

extern "C" {
using QelClient_PlayMovieCallback = bool (*)(const char* uri, void* userData, void* userData2);
using QelClient_StopMovieCallback = void (*)(void* userData);
using QelClient_LogCallback = void (*)(unsigned category, const char* text);
using QelClient_OpenURLCallback = void (*)(const char* url, const char* target, void* userData);
using QelClient_NetworkWakeUpCallback = int (*)(void* userData, void* networkManager);

// Before `QelClient_Init`: the folder of the player's own settings (its configuration and plug-in
// trust store), which must lie outside the data folder. Without one, the user's settings folder
// (XDG_CONFIG_HOME, else HOME/.config) followed by "quorin".
void QelClient_SetSettingsFolder(const char* path);
// 1 when the engine is made and initialised with its data folder, else 0.
int QelClient_Init(const char* dataFolder);
// What to load: the startup pack (null or empty for none), the main pack and its configuration (null
// for none). A path without "://" is taken as a local file.
void QelClient_Start(const char* startupPackURI, const char* mainPackURI, const char* configURI);
int QelClient_RunFrame();
// 1 pauses the first game, any other value resumes it.
void QelClient_Pause(int pause);
void QelClient_Shutdown();
// 1 when the engine stopped or its game ended or no longer runs.
int QelClient_IsQuitRequested();
// 1 when the quit is the game's own (it ended, as `application.quit` ends it), not a failure's.
int QelClient_HasGameQuit();
// 1 from the game's `application.quit` to the next frame, which serves it: the frame drawn meanwhile is
// the game's last.
int QelClient_IsGameQuitting();
unsigned QelClient_GetGameFrameCount();
// 1 while the client waits for a pack to arrive and open: from the start until the first pack's game
// runs, and from a game's request for another pack until that one's game runs.
int QelClient_IsWaitingForPack();
// 1 while the startup pack's game runs and has asked for no other pack.
int QelClient_IsStartupGameRunning();
// A screenshot of what the first game's main view shows, opaque, encoded by the name's extension (bmp,
// tga or jpg) and handed to `save` with the name; 1 when `save` answered non-zero. Called between a
// frame's drawing and its presentation, it holds the frame about to be shown.
using QelClient_SaveFileCallback = int (*)(const char* fileName, const void* bytes, unsigned size, void* userData);
int QelClient_SaveScreen(const char* fileName, QelClient_SaveFileCallback save, void* userData);

// 0 web player, 1 application, 2 options screen, 3 about screen.
void QelClient_SetRunMode(int mode);
void QelClient_SetViewport(void* handle, int left, int top, int right, int bottom);
void QelClient_SetFullscreen(unsigned on);
// 0 to 3: upright, then turned by -90, 180 and 90 degrees.
void QelClient_SetScreenOrientation(int orientation);
void QelClient_SetCacheFolder(const char* path);
// The platform's GL context and entry points, which the graphics device draws through once a pack
// opens; set after `QelClient_Init` and kept until `QelClient_Shutdown` (not owned). 0 without an engine.
int QelClient_SetGraphicsDeviceHost(Quorin::EngineCore::GFXDeviceHost* host);

// Installed on the games loaded afterwards.
void QelClient_SetPlayMovieCallback(QelClient_PlayMovieCallback function, void* userData);
void QelClient_SetStopMovieCallback(QelClient_StopMovieCallback function, void* userData);
// The host's way to open a URL that a game asks for; null leaves it to the system services.
void QelClient_SetOpenURLCallback(QelClient_OpenURLCallback function, void* userData);
// The host's answer whether the network can be reached (0: it cannot), asked on a connection's own
// thread after a connection could not be made: with 0 the connection fails, with any other answer the
// next poll tries again, until the request's timeout. Null removes it (a connection not made then
// fails at once).
void QelClient_SetNetworkWakeUpCallback(QelClient_NetworkWakeUpCallback function, void* userData);
// With or without an engine.
void QelClient_SetLogCallbacks(QelClient_LogCallback message, QelClient_LogCallback warning, QelClient_LogCallback error);
// Makes the native function record `function` callable by the game's scripts under `name`; 0 for an
// empty name, a null record, no initialised kernel or a name already taken.
int QelClient_RegisterEngineEventHandler(const char* name, const void* function);
// The host's full-screen movie ended.
void QelClient_OnMovieFinished();

// Input, as the platform measures it; nothing before the kernel runs.
void QelClient_OnMouseMove(float x, float y);
void QelClient_OnMouseButtonDown();
void QelClient_OnMouseButtonUp();
// A turn of the mouse wheel, positive away from the user.
void QelClient_OnMouseWheel(float delta);
void QelClient_OnAcceleration(float x, float y, float z);
// An analogue stick of a joypad moved to (x, y), each -1 to 1.
void QelClient_OnJoypadStickMove(unsigned char joypad, unsigned char stick, float x, float y);
// A joypad button's pressure, 0 released to 1 fully pressed.
void QelClient_OnJoypadButton(unsigned char joypad, unsigned char button, float pressure);
// Five touches, each a first state, a second state, x and y. The touches whose second state is at
// least 1 fill the input's touch slots from the first on; the other slots are cleared. 5 after an
// update, else 0.
int QelClient_OnMultiTouch(unsigned char firstState0, int secondState0, float x0, float y0, unsigned char firstState1, int secondState1,
                           float x1, float y1, unsigned char firstState2, int secondState2, float x2, float y2, unsigned char firstState3,
                           int secondState3, float x3, float y3, unsigned char firstState4, int secondState4, float x4, float y4);
int QelClient_IsMultiTouchEnabled();

// The virtual keyboard serves the focused edit components of the running game's local users. Needed
// (1) while one has the focus and the first game's automatic virtual keyboard option is on. The
// target is the first such component (null for none): the platform compares it with the one its
// keyboard edits. Setting the text gives every such component the whole text; the text read is the
// first one's, valid until its focus or text changes ("" for none). Closing takes the focus from
// them all.
int QelClient_IsVirtualKeyboardNeeded();
void* QelClient_GetVirtualKeyboardTarget();
void QelClient_SetVirtualKeyboardText(const char* text);
const char* QelClient_GetVirtualKeyboardText();
void QelClient_CloseVirtualKeyboard();
// A key pressed (down 1) or released (0): its character (0 for none) and the engine's key code.
void QelClient_OnKeyboardEvent(unsigned short character, unsigned char keyCode, int down);
}
