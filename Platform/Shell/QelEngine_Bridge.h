#pragma once

// The plain functions between the platform shell and the client's entry functions: the start
// sequence, the paused flag (while the application is inactive no frames and no input reach the
// engine), the present flag (which the game sets through the client function "onEngineEvent") and
// the host callbacks. Main thread only.

#include "ClientCore/Engine/QelClient.h"

namespace QelX
{
struct AIVariable;
}

// One report slot of a touch: state 0 empty, 1 began, 2 moved, 3 stationary, 4 ended, 5 cancelled.
struct QelEngine_TouchSlot
{
    int iState = 0;
    int iTapCount = 0;
    float fX = 0.0f;
    float fY = 0.0f;
};
constexpr unsigned kQelEngine_TouchSlots = 5;

// The viewport handed to the client at start: the drawable's backing size once the view made it.
extern int QelEngine_ViewportWidth;
extern int QelEngine_ViewportHeight;

// 1 when the client initialised with the documents folder (its data folder); the cache folder is
// then set. The library folder is not used.
int QelEngine_InitClient(const char* libraryFolder, const char* documentsFolder, const char* cacheFolder);
// The start sequence: orientation, viewport, display, host callbacks, the packs, "onEngineEvent".
int QelEngine_StartClient(const char* startupPackURI, const char* mainPackURI);
void QelEngine_StopClient();
void QelEngine_PauseClient(bool paused);
// 1 while paused, without running the engine.
int QelEngine_RunClientFrame();
bool QelEngine_IsClientPaused();
bool QelEngine_IsPresentEnabled();
unsigned QelEngine_GetGameFrameCount();
int QelEngine_IsQuitRequested();
int QelEngine_HasGameQuit();
// The game asked to quit in its last frame; it hears it in its next.
int QelEngine_IsGameQuitting();

// Dropped while paused.
void QelEngine_OnMouseMove(float x, float y);
void QelEngine_OnMouseButtonDown();
void QelEngine_OnMouseButtonUp();
void QelEngine_OnMouseWheel(float delta);
void QelEngine_OnAcceleration(float x, float y, float z);
void QelEngine_OnJoypadStickMove(unsigned char joypad, unsigned char stick, float x, float y);
void QelEngine_OnJoypadButton(unsigned char joypad, unsigned char button, float pressure);
void QelEngine_OnMultiTouch(const QelEngine_TouchSlot slots[kQelEngine_TouchSlots]);
void QelEngine_OnKeyboardEvent(unsigned short character, unsigned char keyCode, bool down);
// Answer also while paused.
int QelEngine_IsMultiTouchEnabled();
int QelEngine_IsVirtualKeyboardNeeded();
// The virtual keyboard's calls (answer also while paused): the focused edit component's text ("" for
// none), the whole text given to it, the component it edits (null for none), and the end of editing.
const char* QelEngine_GetVirtualKeyboardText();
void QelEngine_SetVirtualKeyboardText(const char* text);
void* QelEngine_GetVirtualKeyboardTarget();
void QelEngine_CloseVirtualKeyboard();

// The log functions the start sequence installs; by default one function for all three that writes
// the text alone. Three nulls keep the functions installed already.
void QelEngine_SetLogCallbacks(QelClient_LogCallback message, QelClient_LogCallback warning, QelClient_LogCallback error);
void QelEngine_LogCallback(unsigned category, const char* text);
// The client function "onEngineEvent": (1, boolean) sets the present flag; any other call changes
// nothing. No results.
int QelEngine_OnEngineEvent(int argumentCount, const QelX::AIVariable* arguments, QelX::AIVariable* results);
// The engine's network wake-up callback: 1 when the network can be reached as the machine's network
// service last said (also where it does not run), 0 when it said it cannot; any thread. Nothing is
// sent anywhere to find out.
int QelEngine_WakeUpNetwork();
// Takes in what the network service announced, without waiting (joining the system bus the first
// time); the frame pump calls it on every tick.
void QelEngine_ServeNetworkState();
// The bridge's flags as a new process has them (paused clear, present set), no movie host, and the
// network service left (joined again by the next tick).
void QelEngine_ResetBridge();

// Where full-screen movies play: the view's player, and the bundle folder that relative "file://"
// URIs lie in. A null function leaves the play-movie callback answering 0.
using QelEngine_MovieHostFunction = bool (*)(const char* path, void* userData);
void QelEngine_SetMovieHost(const char* bundleFolder, QelEngine_MovieHostFunction play, void* userData);
// The engine's play-movie host callback: 1 when the movie started playing full screen, else 0 (no
// URI, a "file://" path with no file, a path too long, or a movie that cannot be opened).
int QelEngine_PlayMovie(const char* uri);
// A full-screen movie ended: the client stops the running game's overlay movie.
void QelEngine_OnMovieFinished();
