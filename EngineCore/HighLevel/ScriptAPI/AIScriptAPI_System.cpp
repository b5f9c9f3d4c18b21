/*
 * Answers the calls a script makes on the "system" package, by asking the kernel's graphics
 * device, location manager and host, or the platform layer, and turning the reply into script
 * values. The kernel's objects are fetched again on every use, and a missing device or location
 * manager becomes a neutral answer such as 0, false, an empty string or no value. Folder names
 * from scripts pass through OpenGameFolder, and the listing or space query then works on the
 * opened descriptor, not on the path. The tables at the end tie functions and constants to their
 * script names and are joined in `oPackage`, which GetInstance hands out.
 */
#include "EngineCore/HighLevel/ScriptAPI/AIScriptAPI_System.h"

#include "EngineCore/HighLevel/AI/AIVariable.h"
#include "EngineCore/HighLevel/ScriptAPI/AIScriptAPI_SystemClientCall.h"
#include "EngineCore/HighLevel/Scripting/ScriptHandleTable.h"
#include "EngineCore/HighLevel/Scripting/ScriptFunction.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Core/FileUtils.h"
#include "EngineCore/LowLevel/Foundation/FileDescriptor.h"
#include "EngineCore/LowLevel/Foundation/LocationManager.h"
#include "EngineCore/LowLevel/Foundation/Log.h"
#include "EngineCore/LowLevel/Foundation/LogName.h"
#include "EngineCore/LowLevel/Foundation/System.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"

#include <cstdio>

namespace Quorin::EngineCore
{
namespace
{
namespace SystemPackage
{
using Number = ScriptOptional<float>;
using Size = std::tuple<Number, Number>;

// May be null, so callers that dereference it test it first. Nothing here keeps the pointer from
// one script call to the next.
GFXDevice* Device() { return Kernel::GetInstance()->GetGFXDevice(); }
// Folds a missing device and one that is not initialised into the same null, so the description
// getters need a single test before they read the capabilities.
const GFXDevice* InitializedDevice()
{
    // Fetched once, so that both tests and the result concern the same pointer.
    const GFXDevice* device = Device();
    return device && device->IsInitialized() ? device : nullptr;
}
// May be null like the device; the location and heading functions below test it before each use
// and then answer as if updates were off.
LocationManager* Location() { return Kernel::GetInstance()->GetLocationManager(); }
// A reference, unlike the two above: its callers use the host without any test.
KernelHost& Host() { return Kernel::GetInstance()->GetHost(); }

// OS, device and graphics ------------------------------------------------------------------------

uint32 GetOSType() { return System::GetOSType(); }

// Gives the script three numbers at once, or three zeros when the version cannot be read.
std::tuple<uint32, uint32, uint32> GetOSVersion()
{
    uint32 major = 0, minor = 0, patch = 0;
    // Clears all three together, so a failed call that had already written one of them cannot
    // leave a half-filled version such as 10, 0, 0.
    if (!System::GetOSVersion(major, minor, patch))
        major = minor = patch = 0;
    return {major, minor, patch};
}

const char* GetOSVersionString() { return System::GetOSName(); }
uint32 GetOSLanguage() { return System::GetOSLanguage(); }
// Without an initialised device the script gets an empty string, not a missing value, so it can
// join the result to other text without a test.
const char* GetGPUModelDescription() { return InitializedDevice() ? InitializedDevice()->GetCaps().sGPUDevice : ""; }
const char* GetGPUDriverDescription() { return InitializedDevice() ? InitializedDevice()->GetCaps().sGPUDriver : ""; }
// Only a missing device is ruled out here. Whether the device is initialised is the answer to
// capability 0, so an uninitialised one is still passed on.
bool GetGPUCapability(uint32 capability) { return Device() && AIScriptAPI_System::GetGPUCapability(*Device(), capability); }
const char* GetDeviceUniqueIdentifier() { return System::GetDeviceUniqueIdentifier(); }
const char* GetDeviceModel() { return System::GetDeviceModel(); }
const char* GetDeviceName() { return System::GetDeviceName(); }

// Being 0 without a device, this count also serves as the guard of GetSupportedScreenResolutionAt.
uint32 GetSupportedScreenResolutionCount() { return Device() ? Device()->GetDisplayModes().GetCount() : 0; }

// The index counts from 0: with three display modes, 2 is the last that yields a size, and 3
// yields two absent values.
Size GetSupportedScreenResolutionAt(uint32 index)
{
    // Covers the missing device too: the count is then 0, every unsigned index is at least 0, and
    // the dereference below is never reached.
    if (index >= GetSupportedScreenResolutionCount())
        return {};
    const GFXDevice::DisplayMode& mode = Device()->GetDisplayModes()[index];
    // The flag beside each number marks it as present; the empty return above leaves both flags
    // unset, which keeps "no such mode" apart from a size of 0.
    return {{float(mode.iWidth), true}, {float(mode.iHeight), true}};
}

// Unlike the indexed query, this one reports both values as present in every case. The device is
// passed on as it is, even when null.
Size GetCurrentScreenResolution()
{
    DisplayMode mode;
    System::GetCurrentDisplayMode(Device(), mode);
    return {{float(mode.iWidth), true}, {float(mode.iHeight), true}};
}

float GetCurrentScreenPixelAspectRatio() { return Device() ? Device()->GetPixelAspectRatio() : 0.0f; }
uint32 GetCurrentScreenPixelDensity() { return Device() ? Device()->GetDisplayPPI() : 0; }

// Scripts compare against these numbers through the constants of the same names in `kConstants`,
// which take their values from here. Renumbering them would break a script that has a number
// written into it.
constexpr uint32 kClientTypeStandalone = 0;
constexpr uint32 kClientTypeEmbedded = 1;
constexpr uint32 kClientTypeEditor = 2;

// Engine mode 1 alone does not make a client embedded; the kernel must also hold an embedded
// client. Mode 1 without one falls through to the last line and counts as standalone (0), while
// mode 0 is the editor (2).
uint32 GetClientType()
{
    const Kernel* kernel = Kernel::GetInstance();
    if (kernel->GetEngineMode() == 1 && kernel->GetEmbeddedClient())
        return kClientTypeEmbedded;
    return kernel->GetEngineMode() == 0 ? kClientTypeEditor : kClientTypeStandalone;
}

// Keeps an unknown option apart from an empty one: a name that is not found gives an absent value,
// while an option stored as an empty string gives that string, marked as present.
ScriptOptional<String> GetClientConfigString(ScriptText name)
{
    // Points at the option kept by the lookup, null when there is none; the script is given its
    // own copy of the text.
    const String* value = Kernel::GetInstance()->GetClientOptions().Get(name.ToString());
    return value ? ScriptOptional<String>{*value, true} : ScriptOptional<String>{};
}

// Wake lock and clipboard --------------------------------------------------------------------------

void SetWakeLock(bool keepAwake) { System::SetWakeLock(keepAwake); }

String GetClipboardText()
{
    String text;
    // Empty when the clipboard holds no text.
    (void)System::GetClipboardText(text);
    return text;
}

void SetClipboardText(ScriptText text) { System::SetClipboardText(text.ToString()); }

// Date and time -----------------------------------------------------------------------------------

// A field of the local time now; 0 when the time cannot be read.
template <uint32 (*Field)(const System::LocalTime&)>
uint32 LocalTimeField()
{
    // The field reader is a template parameter, so each instantiation is a plain function without
    // arguments that a row can point to. The clock is read again in every call: a script that asks
    // for the day and then the time around midnight can get values from two different days.
    System::LocalTime time;
    return System::GetLocalTime(time) ? Field(time) : 0;
}
// The platform counts years from 1900, so a stored 99 becomes 1999 and 124 becomes 2024.
uint32 Year(const System::LocalTime& time) { return time.iYearSince1900 + 1900u; }
uint32 Month(const System::LocalTime& time) { return time.iMonth; }
uint32 DayOfMonth(const System::LocalTime& time) { return time.iDayOfMonth; }
uint32 DayOfWeek(const System::LocalTime& time) { return time.iDayOfWeek; }
// Seconds since local midnight: 13:05:30 gives 46800 + 300 + 30 = 47130. Midnight itself gives 0,
// the same number as a clock that cannot be read.
uint32 TimeOfDay(const System::LocalTime& time) { return time.iHour * 3600u + time.iMinute * 60u + time.iSecond; }

// Handed over as text because script numbers are floats here, and a 32-bit float holds whole
// numbers exactly only up to 16777216. A present-day timestamp has ten digits and would be rounded
// by many seconds.
String GetUnixTimestampString()
{
    // The longest 64-bit value, -9223372036854775808, takes 20 characters and a terminator, so 24
    // bytes hold any result uncut.
    char text[24];
    // The cast makes the argument match "%lld" whatever integer type the platform layer returns; a
    // mismatch would be undefined behaviour.
    std::snprintf(text, sizeof text, "%lld", static_cast<long long>(System::GetUnixTime()));
    return String(text);
}

// Location and heading ----------------------------------------------------------------------------

bool AreLocationUpdatesSupported() { return Location() && Location()->AreLocationUpdatesSupported(); }
bool AreLocationUpdatesEnabled() { return Location() && Location()->AreLocationUpdatesEnabled(); }
// The answer is the manager's own, so false can mean that it declined or that there is no manager
// at all.
bool EnableLocationUpdates(bool enable) { return Location() && Location()->EnableLocationUpdates(enable); }

// Without a manager, or with updates off, the empty return makes three zeros, not absent values.
// Latitude 0 and longitude 0 are also a real place, so a script has to ask
// areLocationUpdatesEnabled to tell the two apart.
std::tuple<float, float, float> GetLastKnownLocation()
{
    const LocationManager* location = Location();
    if (!location || !location->AreLocationUpdatesEnabled())
        return {};
    return {location->GetLatitude(), location->GetLongitude(), location->GetAltitude()};
}

bool AreHeadingUpdatesSupported() { return Location() && Location()->AreHeadingUpdatesSupported(); }
bool AreHeadingUpdatesEnabled() { return Location() && Location()->AreHeadingUpdatesEnabled(); }
bool EnableHeadingUpdates(bool enable) { return Location() && Location()->EnableHeadingUpdates(enable); }

// One body serves both heading rows; the member function given as template parameter picks the
// magnetic or the true heading. Without a manager, or with heading updates off, the answer is -1,
// so that a heading of 0 keeps its meaning.
template <float (LocationManager::*Heading)() const>
float GetLastKnownHeadingOf()
{
    const LocationManager* location = Location();
    return location && location->AreHeadingUpdatesEnabled() ? (location->*Heading)() : -1.0f;
}

// Storage, URLs, folders and packs ----------------------------------------------------------------

bool HasPersistentStorageManager() { return FileUtils::HasPersistentStorageManager(); }
// The storage manager's title and description, when given, are not read: there is no manager to show them.
bool OpenPersistentStorageManager(ScriptArguments) { return FileUtils::OpenPersistentStorageManager(); }

void OpenURL(ScriptText url, ScriptText target) { Host().OpenURL(url.ToString(), target.ToString()); }

// Shared by the home, documents and pictures rows, which differ only in the platform function
// named as template parameter. That function fills the string and tells whether it succeeded.
template <bool (*Folder)(String&)>
String GetFolder()
{
    String folder;
    // Drops whatever a failed lookup may have written, so the script sees either a folder or an
    // empty string.
    if (!Folder(folder))
        folder.Empty();
    // Scripts get forward slashes on every platform: C:\Games\Data is returned as C:/Games/Data.
    folder.Replace('\\', '/');
    return folder;
}

// A folder a script names is one of the game's own folder: a relative path with no way back out, the
// game's folder itself when empty. Anything else is refused with a warning; -1 then.
int OpenGameFolder(const char* function, String path)
{
    // Comes before the folder is opened, so that the check is made on the same spelling that is
    // used for opening. `path` is a copy, and the warning below shows it in its normalised form.
    FileUtils::NormalizeFileURL(path);
    const int folder = FileUtils::OpenFolderBelow(Host().GetGameFolder(), path);
    if (folder < 0)
        Log::WarningF(LogCategory::kScripting, "system.%s : '%s' is not a folder of the game's own", function, LogName(path).GetBuffer());
    // A descriptor, not a path, so the caller goes on working with the very folder that was
    // checked. All three callers put it straight into a FileDescriptor, -1 included.
    return folder;
}

using TableHandle = ScriptOptionalHandle<ScriptHandleTable::kKindTable, AIVariable::Table>;

// The names go into the script's table after what it holds; the answer is the listing's.
template <typename List>
bool AppendListing(TableHandle result, List list)
{
    // Names are gathered here first and copied afterwards, so a listing that fails leaves the
    // script's table as it was.
    Array<String> names;
    if (!list(names))
        return false;
    // Without a table the loop does not run, and the script still learns from the result whether
    // the listing succeeded. A table of 2 entries and a listing of 3 names make 5 entries. The
    // value is set only after a successful insert; otherwise GetLast would be an older entry, and
    // its content would be overwritten.
    for (uint32 i = 0; result.pTarget && i < names.GetCount(); ++i)
        if (result.pTarget->InsertEmptyAt(result.pTarget->GetCount()))
            result.pTarget->GetLast().SetStringValue(names[i]);
    return true;
}

bool FindFiles(TableHandle result, ScriptText directory, ScriptText filter)
{
    String path(directory.pText);
    if (!path.IsEmpty())
        path += "/";
    path += filter.pText;
    // If no folder is split off, `folder` stays empty, which OpenGameFolder takes as the game's
    // own folder.
    String folder, pattern(path);
    // A path without a folder stays whole as the pattern.
    (void)path.SplitPath(folder, pattern, true);
    // A refused folder has already been logged and is not tested again: the listing is given -1,
    // and its answer goes back to the script. `opened` has to stay in scope until AppendListing
    // returns, since the lambda refers to it.
    const FileDescriptor opened(OpenGameFolder("findFiles", folder));
    return AppendListing(result, [&](Array<String>& names) { return FileUtils::ListFilesIn(opened.Get(), pattern, names); });
}

// Works as FindFiles does but has no filter, so the directory goes to OpenGameFolder without being
// joined or split.
bool FindDirectories(TableHandle result, ScriptText directory)
{
    const FileDescriptor opened(OpenGameFolder("findDirectories", directory.ToString()));
    return AppendListing(result, [&](Array<String>& names) { return FileUtils::ListDirectoriesIn(opened.Get(), names); });
}

// An absent value means that the folder was refused or the query failed, which a script can tell
// from a full disk's 0. The conversion to float is exact up to 16777216 KB (16 GB in binary
// units); above that the figure is rounded, so 16777217 reads as 16777216.
Number GetDirectoryFreeSpace(ScriptText directory)
{
    const FileDescriptor opened(OpenGameFolder("getDirectoryFreeSpace", directory.ToString()));
    uint32 kilobytes = 0;
    return FileUtils::GetDirectoryFreeSpace(opened.Get(), kilobytes) ? Number{float(kilobytes), true} : Number{};
}

// The four pack functions pass their texts to the host unchecked and unaltered; what a pack name
// means is the host's matter.
void Install(ScriptText pack) { Host().PackInstall(pack.ToString()); }
bool IsInstalled(ScriptText pack) { return Host().PackIsInstalled(pack.ToString()); }
float GetInstallationStatus(ScriptText pack) { return Host().PackGetInstallationStatus(pack.ToString()); }
bool Launch(ScriptText pack, ScriptText configuration) { return Host().PackLaunch(pack.ToString(), configuration.ToString()); }

// Rows --------------------------------------------------------------------------------------------

constexpr ScriptAPIConstant kConstants[] = {
    ScriptAPINumber("kOSTypeWindows", 1),
    ScriptAPINumber("kOSTypeMac", 3),
    ScriptAPINumber("kOSTypeLinux", 4),
    ScriptAPINumber("kOSTypeXbox360", 5),
    ScriptAPINumber("kOSTypeSymbian", 6),
    ScriptAPINumber("kOSTypeIPhone", 7),
    ScriptAPINumber("kOSTypeWii", 8),
    ScriptAPINumber("kOSTypeAngstrom", 9),
    ScriptAPINumber("kOSTypeAndroid", 10),
    ScriptAPINumber("kOSTypePSP", 11),
    ScriptAPINumber("kOSTypePalm", 12),
    ScriptAPINumber("kOSTypePS3", 13),
    ScriptAPINumber("kOSTypeNaCl", 14),
    ScriptAPINumber("kOSType3DS", 16),
    ScriptAPINumber("kOSTypeBada", 17),
    ScriptAPINumber("kOSTypeBrew", 18),
    ScriptAPINumber("kOSTypeWP7", 20),
    ScriptAPINumber("kOSTypeFlash", 21),
    ScriptAPINumber("kOSTypePSVita", 22),
    ScriptAPINumber("kOSTypeBlackBerry", 23),
    ScriptAPINumber("kOSTypeWinRT", 24),
    ScriptAPINumber("kOSTypeXboxOne", 25),
    ScriptAPINumber("kOSTypePS4", 26),
    ScriptAPINumber("kOSTypeHTML5", 27),
    ScriptAPINumber("kClientTypeStandalone", kClientTypeStandalone),
    ScriptAPINumber("kClientTypeEmbedded", kClientTypeEmbedded),
    ScriptAPINumber("kClientTypeEditor", kClientTypeEditor),
    ScriptAPINumber("kLanguageUnknown", 0),
    ScriptAPINumber("kLanguageAlbanian", 1),
    ScriptAPINumber("kLanguageArabic", 2),
    ScriptAPINumber("kLanguageBulgarian", 4),
    ScriptAPINumber("kLanguageCatalan", 5),
    ScriptAPINumber("kLanguageSimplifiedChinese", 6),
    ScriptAPINumber("kLanguageCzech", 7),
    ScriptAPINumber("kLanguageDanish", 8),
    ScriptAPINumber("kLanguageDutch", 9),
    ScriptAPINumber("kLanguageEnglish", 10),
    ScriptAPINumber("kLanguageFinnish", 11),
    ScriptAPINumber("kLanguageFrench", 12),
    ScriptAPINumber("kLanguageGerman", 13),
    ScriptAPINumber("kLanguageGreek", 14),
    ScriptAPINumber("kLanguageHebrew", 15),
    ScriptAPINumber("kLanguageHungarian", 16),
    ScriptAPINumber("kLanguageIcelandic", 17),
    ScriptAPINumber("kLanguageItalian", 18),
    ScriptAPINumber("kLanguageJapanese", 19),
    ScriptAPINumber("kLanguageKorean", 20),
    ScriptAPINumber("kLanguageNorwegian", 21),
    ScriptAPINumber("kLanguagePolish", 22),
    ScriptAPINumber("kLanguagePortuguese", 23),
    ScriptAPINumber("kLanguageRomanian", 25),
    ScriptAPINumber("kLanguageRussian", 26),
    ScriptAPINumber("kLanguageSerboCroatian", 27),
    ScriptAPINumber("kLanguageSlovak", 28),
    ScriptAPINumber("kLanguageSpanish", 29),
    ScriptAPINumber("kLanguageSwedish", 30),
    ScriptAPINumber("kLanguageThai", 31),
    ScriptAPINumber("kLanguageTurkish", 32),
    ScriptAPINumber("kLanguageUrdu", 33),
    ScriptAPINumber("kLanguageTraditionalChinese", 34),
    ScriptAPINumber("kLanguageBrazilianPortuguese", 35),
    ScriptAPINumber("kLanguageBritishEnglish", 36),
    ScriptAPINumber("kGPUCapabilityHardwareRenderingSupport", 0),
    ScriptAPINumber("kGPUCapabilityVertexShaderSupport", 1),
    ScriptAPINumber("kGPUCapabilityPixelShaderSupport", 2),
    ScriptAPINumber("kGPUCapabilityBloomFilterSupport", 3),
    ScriptAPINumber("kGPUCapabilityMonochromeFilterSupport", 4),
    ScriptAPINumber("kGPUCapabilityDynamicShadowsSupport", 5),
    ScriptAPINumber("kGPUCapabilityMotionBlurFilterSupport", 6),
    ScriptAPINumber("kGPUCapabilityDepthBlurFilterSupport", 7),
    ScriptAPINumber("kGPUCapabilityDistortionFilterSupport", 8),
    ScriptAPINumber("kGPUCapabilityHardwareOcclusionSupport", 9),
    ScriptAPINumber("kGPUCapabilityContrastFilterSupport", 10),
    ScriptAPINumber("kGPUCapabilityVelocityBlurFilterSupport", 11),
    ScriptAPINumber("kGPUCapabilityDistortionMapFilterSupport", 12),
    ScriptAPINumber("kGPUCapabilitySoftParticlesSupport", 13),
    ScriptAPINumber("kGPUCapabilityAntialiasingFilterSupport", 14),
    ScriptAPINumber("kGPUCapabilityDistortionMeshFilterSupport", 15),
    ScriptAPINumber("kGPUCapabilityAnisotropicTextureFilteringSupport", 16),
    ScriptAPINumber("kGPUCapabilityOffscreenRenderingSupport", 17),
    ScriptAPINumber("kGPUCapabilityAmbientOcclusionFilterSupport", 18),
    ScriptAPINumber("kGPUCapabilityGammaFilterSupport", 19),
    ScriptAPINumber("kGPUCapabilityColorGradingFilterSupport", 20),
    ScriptAPINumber("kGPUCapabilityChromaticAberrationFilterSupport", 21)};

// A row gives the function, the package, the script name, then the names of the results and of the
// arguments. Those names are written by hand, so a changed signature needs its row changed too:
// the two values of `Size` are "nWidth, nHeight". callClientFunction names raw faces instead of a
// function, because its arguments and results vary from call to call.
constexpr ScriptAPIFunction kFunctions[] = {
    ScriptAPIRow<&GetOSType>("system", "getOSType", "kType"),
    ScriptAPIRow<&GetOSVersion>("system", "getOSVersion", "nMajor, nMinor, nBugfix"),
    ScriptAPIRow<&GetOSVersionString>("system", "getOSVersionString", "sVersion"),
    ScriptAPIRow<&GetOSLanguage>("system", "getOSLanguage", "kLanguage"),
    ScriptAPIRow<&GetGPUModelDescription>("system", "getGPUModelDescription", "sModelDescription"),
    ScriptAPIRow<&GetGPUDriverDescription>("system", "getGPUDriverDescription", "sDriverDescription"),
    ScriptAPIRow<&GetGPUCapability>("system", "getGPUCapability", "bSupport", "kCapability"),
    ScriptAPIRow<&GetDeviceUniqueIdentifier>("system", "getDeviceUniqueIdentifier", "sIdentifier"),
    ScriptAPIRow<&GetDeviceModel>("system", "getDeviceModel", "sModel"),
    ScriptAPIRow<&GetDeviceName>("system", "getDeviceName", "sName"),
    ScriptAPIRow<&GetSupportedScreenResolutionCount>("system", "getSupportedScreenResolutionCount", "nCount"),
    ScriptAPIRow<&GetSupportedScreenResolutionAt>("system", "getSupportedScreenResolutionAt", "nWidth, nHeight", "nIndex"),
    ScriptAPIRow<&GetCurrentScreenResolution>("system", "getCurrentScreenResolution", "nWidth, nHeight"),
    ScriptAPIRow<&GetCurrentScreenPixelAspectRatio>("system", "getCurrentScreenPixelAspectRatio", "nRatio"),
    ScriptAPIRow<&GetCurrentScreenPixelDensity>("system", "getCurrentScreenPixelDensity", "nDensity"),
    ScriptAPIRow<&GetClientType>("system", "getClientType", "kType"),
    ScriptAPIRow<&AIScriptAPI_SystemClientCall::kFaces>("system", "callClientFunction", "...", "sName, ..."),
    ScriptAPIRow<&SetWakeLock>("system", "setWakeLock", "", "bSet"),
    ScriptAPIRow<&GetClipboardText>("system", "getClipboardText", "sText"),
    ScriptAPIRow<&SetClipboardText>("system", "setClipboardText", "", "sText"),
    ScriptAPIRow<&LocalTimeField<&Year>>("system", "getYear", "nYear"),
    ScriptAPIRow<&LocalTimeField<&Month>>("system", "getMonth", "nMonth"),
    ScriptAPIRow<&LocalTimeField<&DayOfMonth>>("system", "getDayOfMonth", "nDayOfMonth"),
    ScriptAPIRow<&LocalTimeField<&DayOfWeek>>("system", "getDayOfWeek", "nDayOfWeek"),
    ScriptAPIRow<&LocalTimeField<&TimeOfDay>>("system", "getTimeOfDay", "nTimeOfDay"),
    ScriptAPIRow<&GetUnixTimestampString>("system", "getUnixTimestampString", "sUnixTimestamp"),
    ScriptAPIRow<&AreLocationUpdatesSupported>("system", "areLocationUpdatesSupported", "bYes"),
    ScriptAPIRow<&AreLocationUpdatesEnabled>("system", "areLocationUpdatesEnabled", "bYes"),
    ScriptAPIRow<&EnableLocationUpdates>("system", "enableLocationUpdates", "bOK", "bEnable"),
    ScriptAPIRow<&GetLastKnownLocation>("system", "getLastKnownLocation", "nLatitude, nLongitude, nAltitude"),
    ScriptAPIRow<&AreHeadingUpdatesSupported>("system", "areHeadingUpdatesSupported", "bYes"),
    ScriptAPIRow<&AreHeadingUpdatesEnabled>("system", "areHeadingUpdatesEnabled", "bYes"),
    ScriptAPIRow<&EnableHeadingUpdates>("system", "enableHeadingUpdates", "bOK", "bEnable"),
    ScriptAPIRow<&GetLastKnownHeadingOf<&LocationManager::GetMagneticHeading>>("system", "getLastKnownHeading", "nHeading"),
    ScriptAPIRow<&GetLastKnownHeadingOf<&LocationManager::GetTrueHeading>>("system", "getLastKnownTrueHeading", "nHeading"),
    ScriptAPIRow<&HasPersistentStorageManager>("system", "hasPersistentStorageManager", "bYes"),
    ScriptAPIRow<&OpenPersistentStorageManager>("system", "openPersistentStorageManager", "bOK"),
    ScriptAPIRow<&OpenURL>("system", "openURL", "", "sURL, sTarget", 0, "Call this function to open an URL."),
    ScriptAPIRow<&GetFolder<&System::GetHomeDirectory>>("system", "getHomeDirectory", "sPath"),
    ScriptAPIRow<&GetFolder<&System::GetDocumentsDirectory>>("system", "getDocumentsDirectory", "sPath"),
    ScriptAPIRow<&GetFolder<&System::GetPicturesDirectory>>("system", "getPicturesDirectory", "sPath"),
    ScriptAPIRow<&FindFiles>("system", "findFiles", "bFound", "tResult, sDirectory, sFilter"),
    ScriptAPIRow<&FindDirectories>("system", "findDirectories", "bFound", "tResult, sDirectory"),
    ScriptAPIRow<&GetDirectoryFreeSpace>("system", "getDirectoryFreeSpace", "nSizeInKb", "sDirectory"),
    ScriptAPIRow<&Install>("system", "install", "", "sPackURI"),
    ScriptAPIRow<&IsInstalled>("system", "isInstalled", "bYes", "sPackURI"),
    ScriptAPIRow<&GetInstallationStatus>("system", "getInstallationStatus", "nStatus", "sPackURI"),
    ScriptAPIRow<&Launch>("system", "launch", "bOK", "sPackURI, sConfURI")};

// Kept out of `kFunctions` and given to the package as a list of its own.
constexpr ScriptAPIFunction kInternal[] = {ScriptAPIRow<&GetClientConfigString>("system", "getClientConfigString", "sValue", "sName", 1)};

// The older name runs the same function as getOSLanguage, so both give the same number. This row
// is for Lua only; plug-ins get no face for it.
constexpr ScriptAPIFunction kDeprecatedFunctions[] = {ScriptAPIRow<&GetOSLanguage, ScriptRowFaces::kLuaOnly>("system", "getLanguage", "kLanguage", "", 1)};
constexpr ScriptAPIConstant kDeprecatedConstants[] = {ScriptAPINumber("kOSTypeWindowsCE", 0, 1)};

// The installation status is registered on both sides of install and isInstalled, as plug-ins
// recording the list expect.
constexpr ScriptNativePlacement kNativePlacements[] = {MakeScriptNativePlacement("system", "getInstallationStatus", "install", true)};

// constinit makes the compiler reject any initialiser that would have to run at start-up, so the
// package is complete before other static objects are constructed and does not depend on their
// order.
constinit const ScriptAPIPackage oPackage("system", ScriptAPIPackage::MakeList(kFunctions, kConstants), ScriptAPIPackage::MakeList(kInternal),
                                          ScriptAPIPackage::MakeList(kDeprecatedFunctions, kDeprecatedConstants), {},
                                          ScriptAPIPackage::MakePlacements(kNativePlacements));
}
}

// Hands out the one constant object; nothing is built on the first call, so there is no order of
// calls to keep.
const ScriptAPIPackage& AIScriptAPI_System::GetInstance() { return SystemPackage::oPackage; }
}
