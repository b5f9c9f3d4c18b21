#pragma once

#include "EngineCore/LowLevel/Foundation/Array.h"
#include "EngineCore/LowLevel/Foundation/DisplayMode.h"
#include "EngineCore/LowLevel/Foundation/String.h"

#include <cstdio>
#include <utility>

namespace Quorin::ClientCore
{
class ClientEngine;

// The user-facing settings of the client, read from and written to "QelClient.cfg". Users of the
// options read the effective values, which account for the failsafe mode and the display. Main
// thread only.
class ClientOptions
{
public:
    // Written into the configuration file as "CurrentVersion" and shown to games.
    static constexpr const char* kEngineVersion = "2.2.0.6";

    ClientOptions() = default;
    // Saves into the configuration path when that file already has entries, then closes the log file.
    ~ClientOptions();
    ClientOptions(const ClientOptions&) = delete;
    ClientOptions& operator=(const ClientOptions&) = delete;

    // Only the pointer is kept; with an engine the language column of the kernel's localized texts
    // is chosen for the device and the display modes are taken from the platform.
    void Bind(ClientEngine* engine);
    [[nodiscard]] ClientEngine* GetEngine() const { return pEngine; }

    // Loads the file when the path is not empty.
    void SetConfigPath(const EngineCore::String& path);
    [[nodiscard]] const EngineCore::String& GetConfigPath() const { return sConfigPath; }
    // Applies the file's known keys (the last occurrence wins) and opens the log file. False only when
    // the configuration path's file has no entry and no path was given.
    bool Load(const EngineCore::String& path);
    // Writes the levels, the effective resolution and the cache settings, keeping the file's other
    // lines. With `always`, into `path` or else the configuration path, creating it; without, only
    // into `path` and only when that file already has entries.
    void Save(const EngineCore::String& path, bool always);
    // Hands the keys that the client does not use itself to the kernel's client options.
    void PassOtherKeysToKernel(const EngineCore::String& path);

    // Nothing when ShowLog is off or the path is empty; reopening truncates.
    void OpenLogFile(const EngineCore::String& path);
    void CloseLogFile();
    [[nodiscard]] bool HasLogFile() const { return pLogFile != nullptr; }
    // The open log file, which the log keeps writing to; the caller closes it, the options forget it.
    std::FILE* TakeLogFile() { return std::exchange(pLogFile, nullptr); }

    void SetViewportX(int16 value) { iViewportX = value; }
    void SetViewportY(int16 value) { iViewportY = value; }
    void SetViewportWidth(uint16 value) { iViewportWidth = value; }
    void SetViewportHeight(uint16 value) { iViewportHeight = value; }
    void SetResWidth(uint16 value) { iResWidth = value; }
    void SetResHeight(uint16 value) { iResHeight = value; }
    void SetOrientation(uint32 value) { iOrientation = value; }
    void SetFailsafe(bool on) { bFailsafe = on; }
    void SetRenderLevel(int32 value) { iRenderLevel = value; }
    void SetAALevel(int32 value) { iAALevel = value; }
    void SetShadowLevel(int32 value) { iShadowLevel = value; }
    void SetPostRELevel(int32 value) { iPostRELevel = value; }
    void SetReflectLevel(int32 value) { iReflectLevel = value; }
    void SetMusicLevel(int32 value) { iMusicLevel = value; }
    void SetSoundLevel(int32 value) { iSoundLevel = value; }
    void SetEmptyCacheOnQuit(bool on) { bEmptyCacheOnQuit = on; }
    void SetLogFilePath(const EngineCore::String& path) { sLogFilePath = path; }
    void SetUpdatePath(const EngineCore::String& path) { sUpdatePath = path; }
    void SetShowLog(bool on) { bShowLog = on; }
    void SetAllowExperimentalRenderer(bool on) { bAllowExperimentalRenderer = on; }
    // Also switches the first game of the kernel's game factory, when there is one.
    void SetFullscreen(bool on);

    [[nodiscard]] int16 GetViewportX() const { return iViewportX; }
    [[nodiscard]] int16 GetViewportY() const { return iViewportY; }
    [[nodiscard]] uint16 GetViewportWidth() const { return iViewportWidth; }
    [[nodiscard]] uint16 GetViewportHeight() const { return iViewportHeight; }
    [[nodiscard]] uint16 GetResWidth() const { return iResWidth; }
    [[nodiscard]] uint16 GetResHeight() const { return iResHeight; }
    [[nodiscard]] uint32 GetOrientation() const { return iOrientation; }
    [[nodiscard]] bool IsFullscreen() const { return bFullscreen; }
    [[nodiscard]] bool IsFailsafe() const { return bFailsafe; }
    [[nodiscard]] bool IsExperimentalRendererAllowed() const { return bAllowExperimentalRenderer; }
    [[nodiscard]] int32 GetRenderLevel() const { return iRenderLevel; }
    [[nodiscard]] int32 GetAALevel() const { return iAALevel; }
    [[nodiscard]] int32 GetShadowLevel() const { return iShadowLevel; }
    [[nodiscard]] int32 GetPostRELevel() const { return iPostRELevel; }
    [[nodiscard]] int32 GetReflectLevel() const { return iReflectLevel; }
    [[nodiscard]] uint32 GetDeviceTuning() const { return iDeviceTuning; }
    [[nodiscard]] int32 GetMusicLevel() const { return iMusicLevel; }
    [[nodiscard]] int32 GetSoundLevel() const { return iSoundLevel; }
    [[nodiscard]] const EngineCore::String& GetLogFilePath() const { return sLogFilePath; }
    [[nodiscard]] const EngineCore::String& GetUpdatePath() const { return sUpdatePath; }
    // A PEM file of certificate authorities for https in place of the system's ("CertificateAuthorities").
    [[nodiscard]] const EngineCore::String& GetCertificateAuthorities() const { return sCertificateAuthorities; }
    // "host:port" of a SOCKS4 proxy for plain HTTP that cannot connect directly ("SOCKSProxy").
    [[nodiscard]] const EngineCore::String& GetSOCKSProxy() const { return sSOCKSProxy; }
    [[nodiscard]] bool IsShowLog() const { return bShowLog; }
    [[nodiscard]] bool IsEmptyCacheOnQuit() const { return bEmptyCacheOnQuit; }
    // "CacheSize": megabytes a game's stores may hold in the cache; 0 for the cache's default.
    [[nodiscard]] uint16 GetCacheSize() const { return iCacheSize; }
    // "CacheMaxFileSize": megabytes one cache file may hold; 0 (or no key) for the cache's default.
    [[nodiscard]] uint32 GetCacheMaxFileSize() const { return iCacheMaxFileSize; }
    [[nodiscard]] uint16 GetHTTPConnectionCount() const { return iHTTPConnectionCount; }
    [[nodiscard]] const EngineCore::Array<EngineCore::DisplayMode>& GetDisplayModes() const { return aDisplayModes; }
    [[nodiscard]] const EngineCore::DisplayMode& GetCurrentDisplayMode() const { return oCurrentDisplayMode; }
    // The column of the game's localized texts for the device language; 0 until bound.
    [[nodiscard]] uint32 GetLanguage() const { return iLanguage; }

    [[nodiscard]] bool GetEffectiveFullscreen() const { return bFullscreen; }
    // 0 in failsafe mode.
    [[nodiscard]] int32 GetEffectiveRenderLevel() const { return bFailsafe ? 0 : iRenderLevel; }
    // The asked size, bounded by the current display mode's (0 means unset on either side).
    [[nodiscard]] uint16 GetEffectiveWidth() const { return Effective(iResWidth, oCurrentDisplayMode.iWidth); }
    [[nodiscard]] uint16 GetEffectiveHeight() const { return Effective(iResHeight, oCurrentDisplayMode.iHeight); }
    [[nodiscard]] int32 GetEffectiveAALevel() const { return iAALevel ? iAALevel : 1; }
    [[nodiscard]] int32 GetEffectiveShadowLevel() const { return iShadowLevel; }
    [[nodiscard]] int32 GetEffectivePostRELevel() const { return iPostRELevel; }

private:
    struct KeyRule;
    static const KeyRule kKeyRules[];

    static uint16 Effective(uint16 asked, uint16 mode) { return asked == 0 || (mode != 0 && asked >= mode) ? mode : asked; }
    static bool IsInSettingsFolder(const EngineCore::String& path);
    // The given path when not empty, else the configuration path.
    const EngineCore::String& PathOr(const EngineCore::String& path) const { return path.IsEmpty() ? sConfigPath : path; }

    ClientEngine* pEngine = nullptr;

    int16 iViewportX = 0;
    int16 iViewportY = 0;
    uint16 iViewportWidth = 0;
    uint16 iViewportHeight = 0;
    uint16 iResWidth = 0;
    uint16 iResHeight = 0;
    uint32 iOrientation = 0;
    bool bFullscreen = false;
    bool bFailsafe = false;
    bool bAllowExperimentalRenderer = false;
    int32 iRenderLevel = 2;
    int32 iAALevel = 0;
    int32 iShadowLevel = 0;
    int32 iPostRELevel = 0;
    int32 iReflectLevel = 0;
    uint32 iDeviceTuning = 255;
    EngineCore::Array<EngineCore::DisplayMode> aDisplayModes;
    EngineCore::DisplayMode oCurrentDisplayMode;
    uint32 iLanguage = 0;

    int32 iMusicLevel = 100;
    int32 iSoundLevel = 100;

    EngineCore::String sLogFilePath;
    EngineCore::String sUpdatePath;
    EngineCore::String sCertificateAuthorities;
    EngineCore::String sSOCKSProxy;
    bool bShowLog = false;
    std::FILE* pLogFile = nullptr;

    bool bEmptyCacheOnQuit = false;
    uint16 iCacheSize = 100;
    uint32 iCacheMaxFileSize = 0;
    uint16 iHTTPConnectionCount = 1;

    EngineCore::String sConfigPath;
};
}
