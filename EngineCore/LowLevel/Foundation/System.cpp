/*
 * Keeps the host's process-wide state in variables of this file and answers queries from them or
 * from the environment. One flag pairs the start and stop hooks. The screen size, graphics vendor,
 * font search and context query are set from outside, and the functions that depend on them give a
 * default until then. The language flows from the environment through `ReadPreferredLanguageCode`
 * into `GetLanguageIndex`, which stores the index that `GetOSLanguage` returns from then on while
 * it is not 0.
 */
#include "EngineCore/LowLevel/Foundation/System.h"

#include "EngineCore/LowLevel/Foundation/Log.h"
#include "EngineCore/LowLevel/Foundation/String.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace Quorin::EngineCore
{
namespace
{
bool gInitialized = false;
char gCacheFolder[System::kCacheFolderSize] = {};
char gBuildStamp[System::kBuildStampSize] = {};
// 0 stands both for no language yet and for a code that matched nothing; either way
// `GetOSLanguage` falls back to the preferred code.
uint32 gLanguageIndex = 0;
char gPreferredLanguageCode[System::kLanguageCodeLength + 1] = {};
// A flag of its own, because an empty code is a valid result and cannot mean that nothing was
// read.
bool gPreferredLanguageRead = false;
int16 gScreenOrientation = 0;
DisplayMode gScreenMode;
// The driver's GL_VENDOR text, set by the graphics device when it starts.
char gGraphicsVendor[128] = {};
System::SystemFontFinder gSystemFontFinder = nullptr;
System::ContextAPIQuery gContextAPIQuery = nullptr;

struct LanguagePrefix
{
    char aPrefix[3];
    uint8 iIndex;
};

// In the order they are tried. en, pt and zh come last: their variants depend on the whole code.
constexpr LanguagePrefix kLanguagePrefixes[] = {
    {"al", 1},  {"ar", 2},  {"bg", 4},  {"ca", 5},  {"cs", 7},  {"da", 8},  {"nl", 9},  {"fi", 11},
    {"fr", 12}, {"de", 13}, {"el", 14}, {"he", 15}, {"hu", 16}, {"is", 17}, {"it", 18}, {"ja", 19},
    {"ko", 20}, {"no", 21}, {"pl", 22}, {"ro", 25}, {"ru", 26}, {"sh", 27}, {"sk", 28}, {"es", 29},
    {"sv", 30}, {"th", 31}, {"tr", 32}, {"ur", 33},
};

// Expects the code as `GetLanguageIndex` normalises it, lowercase with '-': "en_GB" arrives as
// "en-gb" and gives 36, while "en" or "en-us" gives 10. Returns 0 for other languages.
uint32 LanguageVariant(const char* code)
{
    if (std::strncmp(code, "en", 2) == 0)
        return std::strcmp(code, "en-gb") == 0 ? 36 : 10;
    if (std::strncmp(code, "pt", 2) == 0)
        return std::strcmp(code, "pt-pt") == 0 ? 23 : 35;
    if (std::strncmp(code, "zh", 2) == 0)
        return std::strcmp(code, "zh-tw") == 0 || std::strcmp(code, "zh-hant") == 0 ? 34 : 6;
    return 0;
}
}

bool System::Initialize()
{
    // A failed start leaves the flag false, so the next call tries again.
    if (!gInitialized)
        gInitialized = PlatformInitialize();
    return gInitialized;
}

void System::Shutdown()
{
    // Keeps the stop hook from running without a successful start, or twice for one start.
    if (!gInitialized)
        return;
    PlatformShutdown();
    gInitialized = false;
}

bool System::IsInitialized() { return gInitialized; }

bool System::PlatformInitialize() { return true; }

void System::PlatformShutdown() {}

void System::SetScreenOrientation(int16 degrees)
{
    if (degrees == 0 || degrees == -90 || degrees == 90 || degrees == 180)
        gScreenOrientation = degrees;
}

int16 System::GetScreenOrientation() { return gScreenOrientation; }

uint32 System::SetDisplayMode(GFXDevice*, uint32, uint32) { return 0; }

uint32 System::RestoreDisplayMode() { return 0; }

void System::SetScreenSize(uint16 width, uint16 height)
{
    gScreenMode.iWidth = width;
    gScreenMode.iHeight = height;
}

void System::GetCurrentDisplayMode(GFXDevice*, DisplayMode& mode) { mode = gScreenMode; }

void System::GetDisplayModes(GFXDevice* device, Array<DisplayMode>& modes)
{
    DisplayMode mode;
    GetCurrentDisplayMode(device, mode);
    modes.Add(mode);
}

void System::GetGraphicsVendorName(String& name, GFXDevice*) { name = *gGraphicsVendor ? gGraphicsVendor : "Unknown"; }

// Cuts the text to 127 characters and terminates it. Null is stored as empty text, which brings
// "Unknown" back.
void System::SetGraphicsVendorName(const char* name) { std::snprintf(gGraphicsVendor, sizeof gGraphicsVendor, "%s", name ? name : ""); }

void System::SetContextAPIQuery(ContextAPIQuery query) { gContextAPIQuery = query; }

uint32 System::GetPreferredGraphicsDeviceType(const GFXDevice* device)
{
    return device && gContextAPIQuery && gContextAPIQuery(*device) == kContextAPIGLES2 ? kGraphicsDeviceTypeGLES2 : kGraphicsDeviceTypeGLES;
}

void System::GetDisplayAdapterDriverInfo(String& text) { text.Empty(); }

uint32 System::GetDisplayAdapterMemorySize() { return 0; }

void System::SetSystemFontFinder(SystemFontFinder finder) { gSystemFontFinder = finder; }

bool System::HasSystemFontFiles(const String& name, String& path) { return gSystemFontFinder && gSystemFontFinder(name, path); }

const char* System::GetDefaultSystemFontName() { return "DejaVu Sans"; }

bool System::SetCacheFolder(const String& path)
{
    const char* text = path.GetBuffer();
    uint32 length = uint32(std::strlen(text));
    if (length && (text[length - 1] == '/' || text[length - 1] == '\\'))
        --length;
    // 511 characters is the longest that fits, with one byte for the terminator. Testing before
    // the copy leaves the old folder whole.
    if (length >= kCacheFolderSize)
    {
        Log::WarningF(LogCategory::kNone, "Cache folder path too long (%u characters), kept the previous one", length);
        return false;
    }
    std::memcpy(gCacheFolder, text, length);
    gCacheFolder[length] = 0;
    return true;
}

bool System::GetCacheDirectory(String& folder)
{
    // Without a stored folder the caller's text is left alone, so a default it already holds still
    // gives true.
    if (gCacheFolder[0])
        folder = gCacheFolder;
    return !folder.IsEmpty();
}

bool System::OpenURL(const String&, const String&) { return false; }

namespace
{
// An XDG folder: the variable when it holds an absolute path, else HOME followed by `fallback`.
bool GetUserFolder(const char* variable, const char* fallback, String& folder)
{
    // Relative values of the XDG variables are invalid and ignored.
    const char* value = std::getenv(variable);
    if (value && value[0] == '/')
    {
        folder = value;
        return true;
    }
    const char* home = std::getenv("HOME");
    if (!home || home[0] != '/')
        return false;
    folder = home;
    // HOME may be the root: "/" gives "/.cache", "/home/user" gives "/home/user/.cache".
    if (!folder.EndsWith("/"))
        folder += '/';
    folder += fallback;
    return true;
}

// Built at first use, so a call during another file's static initialisation still finds a
// constructed string.
String& SettingsFolder()
{
    static String folder;
    return folder;
}
}

bool System::GetUserCachesFolder(String& folder) { return GetUserFolder("XDG_CACHE_HOME", ".cache", folder); }

bool System::GetUserSettingsFolder(String& folder) { return GetUserFolder("XDG_CONFIG_HOME", ".config", folder); }

bool System::GetDefaultSettingsFolder(String& folder)
{
    if (!GetUserSettingsFolder(folder))
        return false;
    folder += "/quorin/";
    return true;
}

void System::SetSettingsFolder(const String& path)
{
    String& folder = SettingsFolder();
    folder = path;
    // An empty path must stay empty: a lone "/" would turn "no folder" into the root.
    if (!folder.IsEmpty() && !folder.EndsWith("/"))
        folder += '/';
}

const String& System::GetSettingsFolder() { return SettingsFolder(); }

uint32 System::GetPlatformHandle1() { return 0; }

uint32 System::GetPlatformHandle2() { return 0; }

const char* System::GetBuildStamp()
{
    // A formatted stamp starts with a digit of the year, so a zero first byte means it is still to
    // be made.
    if (!gBuildStamp[0])
        FormatBuildStamp(__DATE__, __TIME__, gBuildStamp);
    return gBuildStamp;
}

// Picks characters by fixed position, so both texts must have their full length. "Mar  5 2014" and
// "09:07:30" give "20140305.090730": 15 characters and the terminator.
void System::FormatBuildStamp(const char* date, const char* time, char stamp[kBuildStampSize])
{
    static const char kMonths[] = "JanFebMarAprMayJunJulAugSepOctNovDec";
    uint32 month = 0;
    for (uint32 i = 0; i < 12; ++i)
        if (std::strncmp(date, kMonths + 3 * i, 3) == 0)
            month = i + 1;
    // "Mmm dd yyyy" and "hh:mm:ss".
    const char digits[kBuildStampSize] = {date[7], date[8], date[9], date[10], char('0' + month / 10), char('0' + month % 10), date[4], date[5], '.',
                                          time[0], time[1], time[3], time[4], time[6], time[7], 0};
    // __DATE__ pads a day below 10 with a space, which becomes '0' here.
    for (uint32 i = 0; i < kBuildStampSize - 1; ++i)
        stamp[i] = digits[i] == ' ' ? '0' : digits[i];
    stamp[kBuildStampSize - 1] = 0;
}

uint32 System::GetLanguageIndex(const char* code)
{
    char normal[kLanguageCodeLength + 1];
    uint32 length = 0;
    // A null code ends the loop at once and counts as empty; characters past the limit are cut
    // off.
    for (; code && code[length] && length < kLanguageCodeLength; ++length)
    {
        const char c = code[length];
        normal[length] = c == '_' ? '-' : (c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c);
    }
    normal[length] = 0;

    uint32 index = 0;
    if (length)
    {
        for (const LanguagePrefix& prefix : kLanguagePrefixes)
            if (std::strncmp(normal, prefix.aPrefix, 2) == 0)
            {
                index = prefix.iIndex;
                break;
            }
        if (!index)
            index = LanguageVariant(normal);
    }
    // An unmatched code stores 0 too, replacing an earlier language.
    gLanguageIndex = index;
    return index;
}

uint32 System::GetOSLanguage()
{
    if (gLanguageIndex)
        return gLanguageIndex;
    // Read once: the process keeps the language it started with.
    if (!gPreferredLanguageRead)
    {
        ReadPreferredLanguageCode(gPreferredLanguageCode);
        gPreferredLanguageRead = true;
    }
    // While the code maps to 0 this lookup repeats on each call, but the environment is not read
    // again.
    return GetLanguageIndex(gPreferredLanguageCode);
}

void System::ReadPreferredLanguageCode(char* code)
{
    code[0] = 0;
    const char* value = nullptr;
    // POSIX precedence; an empty variable counts as unset.
    static const char* const kVariables[] = {"LC_ALL", "LC_MESSAGES", "LANG"};
    for (const char* name : kVariables)
    {
        value = std::getenv(name);
        if (value && value[0])
            break;
        // Keeps an empty last variable from being taken as the value found.
        value = nullptr;
    }
    if (!value)
        return;
    const uint32 length = uint32(std::strcspn(value, ".@:"));
    const uint32 kept = length < kLanguageCodeLength ? length : kLanguageCodeLength;
    std::memcpy(code, value, kept);
    code[kept] = 0;
    // Tested after the cut, so "C.UTF-8" counts as "C" as well.
    if (std::strcmp(code, "C") == 0 || std::strcmp(code, "POSIX") == 0)
        code[0] = 0;
}
}
