/*
 * Loads the client's settings from configuration files, keeps them in memory and writes them back.
 * Load runs each file entry through the rule table, while PassOtherKeysToKernel reads the file
 * again and decides by a separate list of names which entries go to the kernel. Bind fetches the
 * display mode that bounds the effective size, and Save writes that effective size. The log file
 * follows the options too: Load opens it once the keys are applied, and the destructor saves
 * before closing it.
 */
#include "ClientCore/Engine/ClientOptions.h"

#include "ClientCore/Engine/ConfigFile.h"
#include "EngineCore/HighLevel/Game/Game.h"
#include "EngineCore/HighLevel/Game/GameFactory.h"
#include "EngineCore/HighLevel/Game/GameOption.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Core/FileUtils.h"
#include "EngineCore/LowLevel/Core/PakFile.h"
#include "EngineCore/LowLevel/Foundation/Localization.h"
#include "EngineCore/LowLevel/Foundation/Log.h"
#include "EngineCore/LowLevel/Foundation/System.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace Quorin::ClientCore
{
using namespace EngineCore;

// How one key of the file is read into the options.
struct ClientOptions::KeyRule
{
    const char* pKey;
    // A plain function pointer is enough because the table's lambdas capture nothing; the options
    // to change come in as an argument.
    void (*pfnApply)(ClientOptions& options, const String& value);
    // Widens what the client trusts (authorities, proxy, native code): only the settings folder's
    // file sets it, never one where content may be written.
    bool bSettingsOnly = false;
};

namespace
{
// An out-of-range value gives the fallback, not the nearest bound: a RenderLevel of 5 becomes 2,
// but an AALevel of 5 becomes 0.
int32 Within(int32 value, int32 low, int32 high, int32 fallback) { return value >= low && value <= high ? value : fallback; }

// Negative levels count as their magnitude; at most 100.
int32 Level(int32 value)
{
    // Widened before the sign is changed, since negating the smallest int32 would overflow. So -30
    // gives 30, and -250 gives 250, which is then cut to 100.
    const int64 magnitude = value < 0 ? -int64(value) : int64(value);
    return magnitude > 100 ? 100 : int32(magnitude);
}

// Only the number 1 switches such a key on; 2 counts as off, unlike ShowLog, which accepts
// anything above 0.
bool IsOne(const String& value) { return ConfigFile::ToInt(value) == 1; }

// The keys that the client reads itself; every other key is the kernel's.
constexpr const char* kClientKeys[] = {"AALevel",     "ResWidth",    "ResHeight",      "RenderLevel",      "PostRELevel", "ShadowLevel",
                                       "SoundLevel",  "MusicLevel",  "ReflectLevel",   "ShowLog",          "WindowResWidth",
                                       "WindowResHeight", "EmptyCacheOnQuit", "Fullscreen", "UpdatePath", "ExtractPlugins", "CacheMaxFileSize"};
}

// The order of the rules does not matter, because Load follows the order of the file's entries.
// CacheSize is clamped before it is narrowed, so 70000 becomes 65535 and -5 becomes 0. The two
// plugin keys change static PakFile settings instead of a field of the options, so they are not
// tied to this object.
const ClientOptions::KeyRule ClientOptions::kKeyRules[] = {
    {"RenderLevel", [](ClientOptions& o, const String& v) { o.iRenderLevel = Within(ConfigFile::ToInt(v), 0, 2, 2); }},
    {"AALevel", [](ClientOptions& o, const String& v) { o.iAALevel = Within(ConfigFile::ToInt(v), 0, 3, 0); }},
    {"ShadowLevel", [](ClientOptions& o, const String& v) { o.iShadowLevel = Within(ConfigFile::ToInt(v), 0, 1, 0); }},
    {"PostRELevel", [](ClientOptions& o, const String& v) { o.iPostRELevel = Within(ConfigFile::ToInt(v), 0, 1, 0); }},
    {"ReflectLevel", [](ClientOptions& o, const String& v) { o.iReflectLevel = Within(ConfigFile::ToInt(v), 0, 1, 0); }},
    {"SoundLevel", [](ClientOptions& o, const String& v) { o.iSoundLevel = Level(ConfigFile::ToInt(v)); }},
    {"MusicLevel", [](ClientOptions& o, const String& v) { o.iMusicLevel = Level(ConfigFile::ToInt(v)); }},
    {"ResWidth", [](ClientOptions& o, const String& v) { o.iResWidth = uint16(ConfigFile::ToInt(v)); }},
    {"ResHeight", [](ClientOptions& o, const String& v) { o.iResHeight = uint16(ConfigFile::ToInt(v)); }},
    {"ShowLog", [](ClientOptions& o, const String& v) { o.bShowLog = ConfigFile::ToInt(v) > 0; }},
    {"EmptyCacheOnQuit", [](ClientOptions& o, const String& v) { o.bEmptyCacheOnQuit = IsOne(v); }},
    {"UpdatePath", [](ClientOptions& o, const String& v) { o.sUpdatePath = v; }},
    {"CacheMaxFileSize", [](ClientOptions& o, const String& v) { o.iCacheMaxFileSize = uint32(std::max(ConfigFile::ToInt(v), 0)); }},
    {"CacheSize", [](ClientOptions& o, const String& v) { o.iCacheSize = uint16(std::clamp(ConfigFile::ToInt(v), 0, 0xFFFF)); }},
    {"CertificateAuthorities", [](ClientOptions& o, const String& v) { o.sCertificateAuthorities = v; }, true},
    {"SOCKSProxy", [](ClientOptions& o, const String& v) { o.sSOCKSProxy = v; }, true},
    {"AllowExperimentalRenderer", [](ClientOptions& o, const String& v) { o.bAllowExperimentalRenderer = IsOne(v); }},
    {"ExternalPlugins", [](ClientOptions&, const String& v) { PakFile::SetUseExternalPlugins(IsOne(v)); }, true},
    {"ExtractPlugins", [](ClientOptions&, const String& v) { PakFile::SetExtractNativePlugins(IsOne(v)); }, true},
};

ClientOptions::~ClientOptions()
{
    // Passing false keeps the destructor from creating a configuration file, and an empty path
    // makes this call do nothing. Saving comes first so that the log is still attached while it
    // runs.
    Save(sConfigPath, false);
    CloseLogFile();
}

void ClientOptions::Bind(ClientEngine* engine)
{
    // Binding null only detaches the engine; the language and display modes found earlier stay.
    pEngine = engine;
    if (!engine)
        return;
    Kernel* kernel = Kernel::GetInstance();
    if (const Localization* localization = kernel->GetLocalization())
        iLanguage = localization->SelectLanguage();
    GFXDevice* device = kernel->GetGFXDevice();
    // Emptied first, so that binding again does not keep modes from the earlier call.
    aDisplayModes.RemoveAll();
    System::GetDisplayModes(device, aDisplayModes);
    System::GetCurrentDisplayMode(device, oCurrentDisplayMode);
}

void ClientOptions::SetConfigPath(const String& path)
{
    // An empty path is stored as well, but nothing is loaded and the current option values remain.
    sConfigPath = path;
    if (!path.IsEmpty())
        Load(path);
}

bool ClientOptions::Load(const String& path)
{
    ConfigFile file(1, PathOr(path));
    // A path given explicitly goes on even without entries, so the log file can still be opened
    // and the result is true.
    if (file.GetEntryCount() == 0 && path.IsEmpty())
        return false;
    // Tested on the path really read, so the configuration path used as a fallback has to pass the
    // same check as a given one.
    const bool settings = IsInSettingsFolder(PathOr(path));
    for (int32 i = 0; i < file.GetEntryCount(); ++i)
        for (const KeyRule& rule : kKeyRules)
        {
            if (file.GetKeyAt(i) != rule.pKey)
                continue;
            // A refused key leaves its option at the value it had; the remaining entries of the
            // file are still applied.
            if (rule.bSettingsOnly && !settings)
                Log::WarningF(LogCategory::kNone, "'%s' of '%s' is ignored: only the settings folder's configuration sets it", rule.pKey,
                              PathOr(path).GetBuffer());
            else
                rule.pfnApply(*this, file.GetValueAt(i));
        }
    // A second file read later (the one beside the main pack) keeps the log of the run so far.
    if (!pLogFile)
        OpenLogFile(sLogFilePath);
    return true;
}

bool ClientOptions::IsInSettingsFolder(const String& path)
{
    String folder(System::GetSettingsFolder());
    // With no settings folder nothing qualifies. Going on would turn the empty text into "/" and
    // let every absolute path match the prefix.
    if (folder.IsEmpty())
        return false;
    // The closing slash keeps out siblings whose name merely starts the same: "/a/set" would
    // otherwise match "/a/set2/x.cfg".
    if (!folder.EndsWith(String("/")))
        folder += "/";
    // The prefix alone would also accept "/a/set/../x.cfg", so the rest of the path is put to the
    // confinement check. The prefix test runs first, so the offset stays within the path's text.
    return path.BeginsWith(folder) && FileUtils::IsConfinedPath(String(path.GetBuffer() + folder.GetCharCount()));
}

void ClientOptions::Save(const String& path, bool always)
{
    // Without always there is no fallback to the configuration path.
    if (!always && path.IsEmpty())
        return;
    ConfigFile file(1, always ? PathOr(path) : path);
    if (!always && file.GetEntryCount() == 0)
        return;
    // The size is saved as effective, not as asked: an unset width of 0 on a 1920 wide display
    // mode is written as 1920, and the next Load reads it as an explicit choice.
    const struct
    {
        const char* pKey;
        int32 iValue;
    } values[] = {{"ResWidth", GetEffectiveWidth()},  {"ResHeight", GetEffectiveHeight()}, {"RenderLevel", GetEffectiveRenderLevel()},
                  {"AALevel", iAALevel},              {"ShadowLevel", iShadowLevel},       {"PostRELevel", iPostRELevel},
                  {"ReflectLevel", iReflectLevel},    {"MusicLevel", iMusicLevel},         {"SoundLevel", iSoundLevel},
                  {"EmptyCacheOnQuit", bEmptyCacheOnQuit ? 1 : 0}, {"CacheSize", iCacheSize}};
    for (const auto& value : values)
        file.SetInt(value.pKey, value.iValue);
    file.Write();
}

void ClientOptions::PassOtherKeysToKernel(const String& path)
{
    ConfigFile file(1, PathOr(path));
    // Gives up only when the fallback path was used and held nothing; a given file without entries
    // simply passes nothing on.
    if (file.GetEntryCount() == 0 && path.IsEmpty())
        return;
    for (int32 i = 0; i < file.GetEntryCount(); ++i)
    {
        const String& key = file.GetKeyAt(i);
        bool own = false;
        // Whether a key is the client's own is decided by this list and not by the rule table, so
        // a new key has to be considered for both.
        for (const char* clientKey : kClientKeys)
            own = own || key == clientKey;
        if (!own)
            Kernel::GetInstance()->SetClientOption(key, file.GetValueAt(i));
    }
}

void ClientOptions::OpenLogFile(const String& path)
{
    // Returning here leaves a log that is already open as it is; turning ShowLog off does not
    // close it.
    if (!bShowLog || path.IsEmpty())
        return;
    // The old file is detached and closed before the open below, which may truncate the same path.
    CloseLogFile();
    // A link planted at the log's name is not followed: the log would overwrite whatever it names.
    const int descriptor = ::open(path.GetBuffer(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
    pLogFile = descriptor >= 0 ? ::fdopen(descriptor, "w") : nullptr;
    // A successful fdopen makes the stream own the descriptor, so fclose will close it. After a
    // failure it is still ours and would leak without this.
    if (descriptor >= 0 && !pLogFile)
        ::close(descriptor);
    if (!pLogFile)
        Log::WarningF(LogCategory::kNone, "Log file '%s' could not be opened", path.GetBuffer());
    // Called after a failure too, with null, so the log and pLogFile agree on whether there is a
    // file.
    Log::SetLogFile(pLogFile, path.GetBuffer());
}

void ClientOptions::CloseLogFile()
{
    // Also the case after TakeLogFile, which clears the pointer: the stream then belongs to the
    // caller and must not be closed here or by the destructor.
    if (!pLogFile)
        return;
    // The log has to let go of the stream first, or a later message could be written to a closed
    // file.
    Log::SetLogFile(nullptr);
    std::fclose(pLogFile);
    // Load reads this null as no open log, and a second close becomes a no-op.
    pLogFile = nullptr;
}

void ClientOptions::SetFullscreen(bool on)
{
    bFullscreen = on;
    // The flag is kept even when no engine is bound; only the switch of a running game is skipped.
    if (!pEngine)
        return;
    const GameFactory* factory = Kernel::GetInstance()->GetGameFactory();
    // Both the factory and its first game may be absent, in which case only the flag changes.
    if (Game* game = factory ? factory->GetGameAt(0) : nullptr)
        game->SetOption(kOptionFullscreen, on, false);
}
}
