#pragma once

#include "EngineCore/LowLevel/Foundation/Array.h"
#include "EngineCore/LowLevel/Foundation/DisplayMode.h"

namespace Quorin::EngineCore
{
class GFXDevice;
class String;

// Process-wide services of the host: start and stop hooks, the client cache folder, the build
// stamp and the device language. Main thread only.
class System
{
public:
    static constexpr uint32 kCacheFolderSize = 512;
    static constexpr uint32 kBuildStampSize = 16;
    // Longest preferred-language code kept, terminator excluded.
    static constexpr uint32 kLanguageCodeLength = 254;

    // Starts the platform layer once; the result is kept as the initialised flag.
    static bool Initialize();
    static void Shutdown();
    [[nodiscard]] static bool IsInitialized();
    static bool PlatformInitialize();
    static void PlatformShutdown();

    // Drops one trailing '/' or '\\'. A path that does not fit the buffer is refused with a warning
    // and the previous folder stays.
    static bool SetCacheFolder(const String& path);
    // Assigns the stored folder when there is one; true when `folder` then holds text.
    [[nodiscard]] static bool GetCacheDirectory(String& folder);
    // The user's caches folder on this host: XDG_CACHE_HOME when absolute, else HOME + "/.cache".
    [[nodiscard]] static bool GetUserCachesFolder(String& folder);
    // The user's settings folder on this host: XDG_CONFIG_HOME when absolute, else HOME + "/.config".
    [[nodiscard]] static bool GetUserSettingsFolder(String& folder);
    // The player's own folder in it ("quorin/", with a final "/"): its settings folder when the host
    // names none.
    [[nodiscard]] static bool GetDefaultSettingsFolder(String& folder);
    // The player's own settings (the client configuration, the plug-in trust store) live in this
    // folder, kept apart from the data folder so that no game content, pack extraction or cache write
    // reaches them. Kept with a final "/"; empty until the host sets it, and then nothing is read or
    // written there.
    static void SetSettingsFolder(const String& path);
    [[nodiscard]] static const String& GetSettingsFolder();

    // Opening a URL in the system's browser is not available on this host: false.
    static bool OpenURL(const String& url, const String& target);
    // The status-bar orientation of the phone hosts; here it is only kept. Degrees: 0, -90, 90 or 180.
    static void SetScreenOrientation(int16 degrees);
    [[nodiscard]] static int16 GetScreenOrientation();
    // Display mode switches: this host leaves the display as it is and answers 0.
    static uint32 SetDisplayMode(GFXDevice* device, uint32 width, uint32 height);
    static uint32 RestoreDisplayMode();
    // This host has one display mode: the size of the screen, window or surface that the host
    // records when it makes one (0 by 0 before). The device is not consulted.
    static void SetScreenSize(uint16 width, uint16 height);
    static void GetCurrentDisplayMode(GFXDevice* device, DisplayMode& mode);
    // Appends the modes to `modes`: only the current one here.
    static void GetDisplayModes(GFXDevice* device, Array<DisplayMode>& modes);
    // The vendor of the driver the graphics device started on, "Unknown" before one did.
    static void GetGraphicsVendorName(String& name, GFXDevice* device);
    static void SetGraphicsVendorName(const char* name);
    // The back end that suits the device's current context: OpenGL ES 2.0 (kGraphicsDeviceTypeGLES2)
    // when the context is of API 2 (kContextAPIGLES2), else OpenGL ES 1.x. The device is a layer above
    // and installs how its context is read; until it does, or without a device, the answer is 1.x.
    static constexpr uint32 kContextAPIGLES2 = 2;
    static constexpr uint32 kGraphicsDeviceTypeGLES = 2;
    static constexpr uint32 kGraphicsDeviceTypeGLES2 = 3;
    using ContextAPIQuery = uint32 (*)(const GFXDevice& device);
    static void SetContextAPIQuery(ContextAPIQuery query);
    [[nodiscard]] static uint32 GetPreferredGraphicsDeviceType(const GFXDevice* device);
    // Neither the driver's details nor the adapter's memory (in megabytes) are known on this host:
    // "" and 0.
    static void GetDisplayAdapterDriverInfo(String& text);
    [[nodiscard]] static uint32 GetDisplayAdapterMemorySize();

    // System fonts are files here: the platform layer installs its search by family name; without
    // it there are none. The family used when none of a font's is there.
    using SystemFontFinder = bool (*)(const String& family, String& path);
    static void SetSystemFontFinder(SystemFontFinder finder);
    [[nodiscard]] static bool HasSystemFontFiles(const String& name, String& path);
    [[nodiscard]] static const char* GetDefaultSystemFontName();

    // The host's facts, read once (uname, /proc) and kept for the process.
    static constexpr uint32 kOSTypeLinux = 4;
    [[nodiscard]] static uint32 GetOSType() { return kOSTypeLinux; }
    // The kernel's name ("Linux") and release ("6.1.0-13-amd64").
    [[nodiscard]] static const char* GetOSName();
    [[nodiscard]] static const char* GetOSRelease();
    // The release's leading "major.minor.patch" numbers; missing ones are 0. False when it starts
    // with no number.
    [[nodiscard]] static bool GetOSVersion(uint32& major, uint32& minor, uint32& patch);
    // Parses a release text as GetOSVersion does.
    static bool ParseOSVersion(const char* release, uint32& major, uint32& minor, uint32& patch);
    // The hardware name ("x86_64") and the machine's host name.
    [[nodiscard]] static const char* GetDeviceModel();
    [[nodiscard]] static const char* GetDeviceName();
    // The processor's model name from /proc/cpuinfo ("Unknown" when it has none), its speed in MHz
    // (0 when unknown), the processors online, and the memory in megabytes (0 when unknown).
    [[nodiscard]] static const char* GetProcessorName();
    [[nodiscard]] static uint32 GetProcessorSpeed();
    [[nodiscard]] static uint32 GetProcessorCount();
    [[nodiscard]] static uint32 GetSystemMemorySize();

    // Folders by the XDG rules: HOME; the user's documents and pictures folders from the XDG variable,
    // else "user-dirs.dirs" in the configuration folder, else HOME/Documents and HOME/Pictures; the
    // data folder from XDG_DATA_HOME (absolute only), else HOME/.local/share. False when none can be had.
    [[nodiscard]] static bool GetHomeDirectory(String& folder);
    [[nodiscard]] static bool GetDocumentsDirectory(String& folder);
    [[nodiscard]] static bool GetPicturesDirectory(String& folder);
    [[nodiscard]] static bool GetUserDataFolder(String& folder);
    // 32 lowercase hexadecimal digits: the digest of a random identity made once per install and kept
    // in "Quorin/DeviceIdentifier" of the data folder (written through the folder writer). Without a
    // data folder, or when it cannot be written, an identity for this process only. Stable after the
    // first call.
    [[nodiscard]] static const char* GetDeviceUniqueIdentifier();
    // Forgets the cached identifier (tests and a changed data folder).
    static void ForgetDeviceUniqueIdentifier();

    // The clipboard is the platform host's: it installs these. Without them there is none.
    using SetClipboardFunction = bool (*)(const char* text, void* userData);
    using GetClipboardFunction = bool (*)(String& text, void* userData);
    static void SetClipboardHost(SetClipboardFunction set, GetClipboardFunction get, void* userData);
    // An empty text leaves the clipboard as it is; false without a clipboard.
    static bool SetClipboardText(const String& text);
    // Empties `text` first; true when the clipboard held text.
    [[nodiscard]] static bool GetClipboardText(String& text);

    // The local time, field by field as the C library's broken-down time gives it.
    struct LocalTime
    {
        uint16 iYearSince1900 = 0;
        // 0 for January.
        uint16 iMonth = 0;
        // 0 for Sunday.
        uint16 iDayOfWeek = 0;
        uint16 iDayOfMonth = 0;
        uint16 iHour = 0;
        uint16 iMinute = 0;
        uint16 iSecond = 0;
        uint16 iReserved = 0;
    };
    // Now, in the process's time zone; false when the clock or the zone cannot be read.
    [[nodiscard]] static bool GetLocalTime(LocalTime& time);
    // `unixTime` (seconds since 1970) in the process's time zone.
    static bool ToLocalTime(int64 unixTime, LocalTime& time);
    [[nodiscard]] static int64 GetUnixTime();

    // Keeping the screen awake is the platform host's (the desktop's screensaver inhibit): it
    // installs this. Without it there is no screen to keep awake and the request does nothing.
    using SetWakeLockFunction = void (*)(bool keepAwake, void* userData);
    static void SetWakeLockHost(SetWakeLockFunction function, void* userData);
    static void SetWakeLock(bool keepAwake);

    // Values handed to native plug-ins; nothing sets them on this host.
    [[nodiscard]] static uint32 GetPlatformHandle1();
    [[nodiscard]] static uint32 GetPlatformHandle2();

    // "YYYYMMDD.hhmmss" of this build.
    [[nodiscard]] static const char* GetBuildStamp();
    // `date` and `time` in the forms of __DATE__ ("Mar  5 2014") and __TIME__ ("09:07:30").
    static void FormatBuildStamp(const char* date, const char* time, char stamp[kBuildStampSize]);

    // Maps a locale code ("fr-CA", "en_GB", "zh-Hant") to a language index, stores it as the process
    // language and returns it; 0 when nothing matches.
    [[nodiscard]] static uint32 GetLanguageIndex(const char* code);
    // The process language, computed from the preferred language code while it is 0.
    [[nodiscard]] static uint32 GetOSLanguage();
    // The preferred language code of this host from LC_ALL, LC_MESSAGES or LANG (the first one set),
    // without codeset, modifier or further entries ("en_GB.UTF-8@euro" gives "en_GB"). Empty for the "C" and "POSIX"
    // locales and when none is set. `code` holds at least kLanguageCodeLength + 1 bytes.
    static void ReadPreferredLanguageCode(char* code);
};
}
