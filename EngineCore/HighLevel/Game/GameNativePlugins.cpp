/*
 * Registers native plug-ins with the AI runtime and the sound device, sends them engine events and
 * lets them go again. A plug-in from a folder goes through manifest reading, verification, loading
 * from the verified bytes, its entry point, set-up and hand-over, in that order, and a failure on
 * the way takes its record out of the table again. Linked plug-ins come from a process-wide table,
 * skip the file steps and share the same set-up. The record table joins both kinds: events,
 * unregistering and the duplicate check work on it. The calls made here into a plug-in run inside
 * ForeignCall, so that one that throws is reported or passed over.
 */
#include "EngineCore/HighLevel/Game/GameNativePlugins.h"

#include "EngineCore/HighLevel/AI/AIRuntime.h"
#include "EngineCore/HighLevel/Game/LibraryDependencies.h"
#include "EngineCore/HighLevel/Game/NativePluginExtractor.h"
#include "EngineCore/HighLevel/Game/NativePluginNotifications.h"
#include "EngineCore/HighLevel/Game/NativePluginTrust.h"
#include "EngineCore/HighLevel/XML/XMLNode.h"
#include "EngineCore/HighLevel/XML/XMLObject.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Core/PakFile.h"
#include "EngineCore/LowLevel/Foundation/Buffer.h"
#include "EngineCore/LowLevel/Foundation/ForeignCall.h"
#include "EngineCore/LowLevel/Foundation/Log.h"
#include "EngineCore/LowLevel/Foundation/System.h"
#include "EngineCore/LowLevel/Sound/SNDDevice.h"
#include "EngineCore/QelX/Plugin.h"

#include <cstring>

namespace Quorin::EngineCore
{
namespace
{
// Versions are compared as plain integers. SetUp calls a plug-in's handle setter only from the
// version given here on: a plug-in of version 0x01090006 gets handle 1 but not handle 2, as
// 0x01090100 is greater.
constexpr uint32 kPluginHandle1Version = 0x01090006;
constexpr uint32 kPluginHandle2Version = 0x01090100;
// A plug-in above this version is still registered, with a warning.
constexpr uint32 kNewestKnownPluginVersion = 0x02000000;
// Entries of a plug-in's audio back end list that the sound device looks at.
constexpr uint32 kMaxAudioBackends = 62;

// Plug-ins linked into the program; filled before the kernel starts.
struct StaticPluginTable
{
    // The first iCount entries of both arrays are in use, and an instance and its identifier share
    // an index.
    uint32 iCount = 0;
    QelX::Plugin* aInstances[GameNativePlugins::kStaticCapacity] = {};
    // Only the pointers are kept, so the strings must live as long as their entries.
    const char* aIdentifiers[GameNativePlugins::kStaticCapacity] = {};
};
// Shared by every game in the process, unlike the records, which belong to one GameNativePlugins.
StaticPluginTable gStaticPlugins;
// Not owned: nothing here deletes it.
QelX::NotificationCenter* gNotificationCenter = nullptr;

// Lets through the codes of NativePluginEvent and no others. A new event needs its case here as
// well as its enumerator, or SendEvent drops it without a message.
bool IsNativePluginEvent(uint32 code)
{
    switch (code)
    {
    case GameNativePlugins::kEventGameStarted:
    case GameNativePlugins::kEventFrameBegins:
    case GameNativePlugins::kEventFrameEnds:
    case GameNativePlugins::kEventPaused:
    case GameNativePlugins::kEventResumed:
    case GameNativePlugins::kEventApplicationWillQuit:
    case GameNativePlugins::kEventRenderBegins:
    case GameNativePlugins::kEventRenderEnds: return true;
    default: return false;
    }
}

// What ReadManifest takes from one manifest file. Its fields are mere claims until Verify has
// checked the certificate, the signature and the library's digest.
struct Manifest
{
    String sName;
    String sLibrary;
    String sDigest;
    String sCertificate;
    // The libraries the plug-in's library may ask the system loader for.
    Array<String, kMemoryTagMisc> aDependencies;
    // The bytes as stored, which the signature covers.
    Buffer oText;
    // Carried into the record, where it decides whether Unregister closes the library.
    bool bPersistent = false;
};

// A plug-in whose manifest is not there: what its pack did with it says why, in place of a manifest
// line about a file that was never written.
bool SayWhyNotInstalled(const String& folder, const String& identifier)
{
    // True means that the reason has been logged and the caller stays quiet; false leaves the
    // caller to log its general line about the manifest file.
    switch (NativePluginExtractor::GetOutcome(folder, identifier))
    {
    case NativePluginExtractor::kOutcomeRefused:
        Log::WarningF(LogCategory::kLoadSave, "Could not register native plugin : %s (its pack's copy was refused, for the reason above)",
                      identifier.GetBuffer());
        return true;
    case NativePluginExtractor::kOutcomeExpected:
        // Plug-ins kept beside the pack are the author's to put there.
        if (PakFile::GetUseExternalPlugins())
            return false;
        Log::WarningF(LogCategory::kLoadSave,
                      "Could not register native plugin : %s (not extracted from its pack: \"ExtractPlugins=1\" in the player's \"QelClient.cfg\" turns extraction on)",
                      identifier.GetBuffer());
        return true;
    default: return false;
    }
}

// Fills `manifest` from the file at `path`. Each failure logs one warning and returns false, and
// `manifest` may then be partly filled, so a caller must not use it.
bool ReadManifest(const String& path, const String& folder, const String& identifier, Manifest& manifest)
{
    // The file is loaded straight into the manifest because Verify needs the whole text as stored,
    // not just the part that is parsed.
    Buffer& text = manifest.oText;
    String xml;
    XMLObject document;
    // A manifest that came in a pack carries its pack signatures after its end marker.
    const bool loaded = text.LoadFromFile(path.GetBuffer());
    // Asked only after a failed load: a manifest that is there is judged by its contents, whatever
    // the extractor has noted about it.
    if (!loaded && SayWhyNotInstalled(folder, identifier))
        return false;
    // The XML parser sees the text up to the end marker only; oText keeps the bytes after it.
    if (loaded)
        xml.AddData(uint32(GameNativePlugins::FindManifestEnd(text.GetData(), text.GetDataSize())), reinterpret_cast<const char*>(text.GetData()));
    // Reached by an unreadable file with no better explanation and by text that is not XML; both
    // give the same message.
    if (!loaded || !document.CreateFromString(xml.GetBuffer()))
    {
        Log::WarningF(LogCategory::kLoadSave, "Could not open or parse native plugin manifest file : %s", path.GetBuffer());
        return false;
    }
    // Each lookup yields null when the one before it did, so the single test of name and files
    // below also covers a missing root, a root of another name and a missing plugin element.
    const XMLNode* root = document.GetRootElement();
    const XMLNode* plugin = root && root->GetName() == "manifest" ? root->GetFirstChild("plugin") : nullptr;
    const char* name = plugin ? plugin->GetAttributeValue("name") : nullptr;
    const XMLNode* files = plugin ? plugin->GetFirstChild("files") : nullptr;
    if (!name || !files)
    {
        Log::WarningF(LogCategory::kLoadSave, "Malformed native plugin manifest file : %s", path.GetBuffer());
        return false;
    }
    const char* persistent = plugin->GetAttributeValue("persistent");
    // Just these two spellings switch it on: a missing attribute or a value such as "yes" leaves
    // the plug-in not persistent.
    manifest.bPersistent = persistent && (String(persistent) == "1" || String(persistent) == "true");
    const XMLNode* platform = GameNativePlugins::FindPlatform(*files);
    if (!platform)
    {
        Log::WarningF(LogCategory::kLoadSave, "No native library file found for this platform in native plugin manifest file : %s", path.GetBuffer());
        return false;
    }
    const XMLNode* arch = platform->GetFirstChild("arch");
    while (arch && !arch->GetAttribute("type"))
        arch = arch->GetNextSibling("arch");
    if (!arch)
    {
        Log::WarningF(LogCategory::kLoadSave, "No native library file found for this architecture in native plugin manifest file : %s", path.GetBuffer());
        return false;
    }
    // With an empty name the library path built in Register would end at the platform folder.
    if (arch->GetText().IsEmpty())
    {
        Log::WarningF(LogCategory::kLoadSave, "Empty library file name for this platform/architecture in native plugin manifest file : %s", path.GetBuffer());
        return false;
    }
    manifest.sName = name;
    manifest.sLibrary = arch->GetText();
    // Dependencies are children of the platform element, not of the arch element. A plug-in that
    // names none leaves the list empty, and its library may then ask for no other library at all.
    for (const XMLNode* dependency = platform->GetFirstChild("dependency"); dependency; dependency = dependency->GetNextSibling("dependency"))
        manifest.aDependencies.Add(dependency->GetText());
    // A missing digest becomes an empty string, which the test further down refuses together with
    // a missing certificate.
    const char* digest = arch->GetAttributeValue("digest");
    manifest.sDigest = digest ? digest : "";
    const XMLNode* certificate = plugin->GetFirstChild("certificate");
    // An element that is there but empty gets its own message, so this test comes before the one
    // for a missing certificate.
    if (certificate && certificate->GetText().IsEmpty())
    {
        Log::WarningF(LogCategory::kLoadSave, "Empty certificate found in native plugin manifest file : %s", path.GetBuffer());
        return false;
    }
    if (!certificate || manifest.sDigest.IsEmpty())
    {
        Log::WarningF(LogCategory::kLoadSave, "No certificate found in native plugin manifest file : %s", path.GetBuffer());
        return false;
    }
    // Only converts the text to PEM form; whether the certificate is accepted is decided in
    // Verify.
    NativePluginTrust::MakeCertificatePem(certificate->GetText().GetBuffer(), certificate->GetText().GetCharCount(), manifest.sCertificate);
    return true;
}

// Every library the plug-in's library asks for must be one its signed manifest names (a system library,
// found by the system loader): a run path of its own or a name with a folder would bring in code the
// signature does not cover.
bool HasSignedDependencies(const Manifest& manifest, const Buffer& bytes, const String& library)
{
    // Reads the library from memory, from the same bytes that Verify compared with the digest, so
    // the answer holds for what gets loaded.
    LibraryDependencies dependencies;
    if (!dependencies.Read(bytes.GetData(), bytes.GetDataSize()))
    {
        Log::WarningF(LogCategory::kLoadSave, "Native plugin file is not a library for this platform : %s", library.GetBuffer());
        return false;
    }
    if (dependencies.bHasSearchPath)
    {
        Log::WarningF(LogCategory::kLoadSave, "Native plugin file carries a library search path of its own : %s", library.GetBuffer());
        return false;
    }
    // The slash test comes on top of the list: "./libm.so.6" is refused even when the manifest
    // names it in exactly that form. The first library that fails ends the check and is the one
    // logged.
    for (const String& needed : dependencies.aNeeded)
        if (needed.FindFirstOf("/\\") != kNotFound || manifest.aDependencies.Find(needed) == kNotFound)
        {
            Log::WarningF(LogCategory::kLoadSave, "Native plugin file needs a library its manifest does not name : %s (%s)", library.GetBuffer(), needed.GetBuffer());
            return false;
        }
    return true;
}

// `bytes` ends as the library's bytes exactly as checked: the ones to load.
bool Verify(const String& manifestPath, const Manifest& manifest, const String& library, const String& trustStore, Buffer& bytes)
{
    // The checks form a chain, each resting on the one before: the trust store vouches for the
    // certificate, the certificate for the manifest's text, and the text for the digest and the
    // dependency names. Changing the order would mean relying on values not yet proven.
    if (!NativePluginTrust::VerifyCertificate(manifest.sCertificate, trustStore))
    {
        Log::WarningF(LogCategory::kLoadSave, "Invalid certificate found in native plugin manifest file : %s", manifestPath.GetBuffer());
        return false;
    }
    // The signature lies beside the manifest, as "Manifest.xml.sig".
    String signaturePath(manifestPath);
    signaturePath += GameNativePlugins::kSignatureSuffix;
    Buffer signature;
    if (!signature.LoadFromFile(signaturePath.GetBuffer()) ||
        !NativePluginTrust::VerifySignature(manifest.sCertificate, signature, manifest.oText))
    {
        Log::WarningF(LogCategory::kLoadSave, "Invalid signature of native plugin manifest file : %s", manifestPath.GetBuffer());
        return false;
    }
    String digest;
    // The digest is taken from the bytes in memory, not from a second reading of the file, so a
    // file that changes afterwards makes no difference to what is loaded.
    if (!NativePluginTrust::ReadLibrary(library, bytes) || !NativePluginTrust::Digest(bytes.GetData(), bytes.GetDataSize(), digest) ||
        !(digest == manifest.sDigest))
    {
        Log::WarningF(LogCategory::kLoadSave, "Native plugin file does not match its manifest : %s", library.GetBuffer());
        return false;
    }
    // Logs its own reason, so nothing is added here.
    if (!HasSignedDependencies(manifest, bytes, library))
        return false;
    Log::MessageF(LogCategory::kLoadSave, "Valid certificate found in native plugin manifest file : %s", manifestPath.GetBuffer());
    return true;
}
}

void GameNativePlugins::AddReference(const String& identifier)
{
    // Keeps the list free of duplicates, so that RegisterReferenced tries each identifier once.
    if (aReferences.Find(identifier) == kNotFound)
        aReferences.Add(identifier);
}

// Linked plug-ins go first. A referenced identifier that a linked plug-in has already entered in
// the table is then answered by Register with true, without a look at any folder.
bool GameNativePlugins::RegisterReferenced(const String& folder, AIRuntime* runtime)
{
    Log::MessageF(LogCategory::kLoadSave, "Found %d statically linked native plugin", int(GetStaticCount()));
    bool registered = true;
    // The call stands left of the && on purpose: after one failure the others are still tried,
    // where the other order would skip them. The loop over the references does the same.
    for (uint32 i = 0; i < GetStaticCount(); ++i)
        registered = RegisterStatic(i, folder, runtime) && registered;
    for (const String& identifier : aReferences)
        registered = Register(identifier, folder, runtime) && registered;
    // A plug-in the pack carries for nothing: its author most likely forgot to name it.
    Array<String, kMemoryTagMisc> packed;
    // Runs after the registrations and only warns; it does not alter the result.
    NativePluginExtractor::GetPacked(folder, packed);
    for (const String& identifier : packed)
        if (aReferences.Find(identifier) == kNotFound)
            Log::WarningF(LogCategory::kLoadSave,
                          "Native plugin %s is in the game's pack but its game file does not name it (qelgame --plugin): it is not registered at start",
                          identifier.GetBuffer());
    // False says that at least one plug-in failed; those that succeeded stay registered.
    return registered;
}

uint64 GameNativePlugins::FindManifestEnd(const uint8* text, uint64 size)
{
    // The sizeof of the array counts the terminating zero, hence the - 1: the marker is 11
    // characters long.
    constexpr uint64 kMarkerLength = sizeof(kManifestEndMarker) - 1;
    const void* marker = memmem(text, size_t(size), kManifestEndMarker, kMarkerLength);
    // A marker found at offset 500 gives 511, so the marker itself belongs to the text. Without a
    // marker the whole size is returned.
    return marker ? uint64(static_cast<const uint8*>(marker) - text) + kMarkerLength : size;
}

const XMLNode* GameNativePlugins::FindPlatform(const XMLNode& files)
{
    const XMLNode* platform = files.GetFirstChild("platform");
    // The type is tested for null before a String is made from it. A platform element with a
    // toolset attribute is passed over even when its type matches.
    while (platform && !(platform->GetAttributeValue("type") && String(platform->GetAttributeValue("type")) == kPlatformFolder &&
                         !platform->GetAttribute("toolset")))
        platform = platform->GetNextSibling("platform");
    return platform;
}

bool GameNativePlugins::IsSafeIdentifier(const String& identifier)
{
    // A script names a plug-in: the name may only pick a folder directly under the plug-in folder.
    return !identifier.IsEmpty() && identifier.FindFirstOf("/\\") == kNotFound && !(identifier == ".") && !(identifier == "..");
}

bool GameNativePlugins::Register(const String& identifier, const String& folder, AIRuntime* runtime)
{
    // Makes a repeated call harmless to the existing record: the plug-in is neither loaded nor set
    // up a second time.
    if (oRegistered.Contains(identifier))
        return true;
    // Has to come before any path is built from the identifier: ".." would otherwise lead out of
    // the plug-in folder.
    if (!IsSafeIdentifier(identifier))
    {
        Log::WarningF(LogCategory::kLoadSave, "Could not register native plugin : %s", identifier.GetBuffer());
        return false;
    }
    // The identifier is appended directly, so `folder` must end with a slash: "plugins/" and "Pad"
    // give "plugins/Pad/Manifest.xml", with the library under "plugins/Pad/Contents/Linux/".
    String pluginFolder(folder);
    pluginFolder += identifier;
    pluginFolder += "/";
    String manifestPath(pluginFolder);
    manifestPath += kManifestName;
    String contents(pluginFolder);
    contents += "Contents";
    Manifest manifest;
    if (!ReadManifest(manifestPath, folder, identifier, manifest))
        return false;
    String library(contents);
    library += "/";
    library += kPlatformFolder;
    library += "/";
    library += manifest.sLibrary;
    // The library's bytes are checked before any of its code can run, and those bytes are what runs.
    Buffer bytes;
    // Verify has logged which check failed; the line below adds the plug-in's name.
    if (!Verify(manifestPath, manifest, library, sTrustStore, bytes))
    {
        Log::WarningF(LogCategory::kLoadSave, "Could not register native plugin : %s", manifest.sName.GetBuffer());
        return false;
    }
    // The record enters the table before the library is opened, as the record holds the library.
    // From here on each failure has to take it out again.
    if (!oRegistered.AddEmpty(identifier))
        return false;
    // Refers to the entry inside the table, so it must not be used after Remove or Drop.
    GameFactory::PluginInfo& record = *oRegistered.Get(identifier);
    if (!record.oLibrary.OpenImage(bytes.GetData(), bytes.GetDataSize(), manifest.bPersistent))
    {
        // The library did not open, so there is nothing to close and Drop is not needed.
        oRegistered.Remove(identifier);
        Log::WarningF(LogCategory::kLoadSave, "Could not open native plugin file : %s", library.GetBuffer());
        return false;
    }
    using Entry = QelX::Plugin* (*)();
    const Entry entry = reinterpret_cast<Entry>(record.oLibrary.GetSymbol("GetPlugin"));
    QelX::Plugin* plugin = nullptr;
    // A missing symbol skips the call and leaves `plugin` null, which the next test catches along
    // with an entry point that returned null.
    if (entry && !ForeignCall::Run([&] { plugin = entry(); }))
    {
        Log::WarningF(LogCategory::kLoadSave, "Could not register native plugin : %s (its entry point threw)", manifest.sName.GetBuffer());
        // No runtime is passed, because it has not been given the plug-in yet.
        Drop(identifier, nullptr);
        return false;
    }
    if (!plugin)
    {
        Log::WarningF(LogCategory::kLoadSave, "Could not find valid entry point in native plugin file : %s", library.GetBuffer());
        Drop(identifier, nullptr);
        return false;
    }
    // Must be set before SetUp, which calls the plug-in through the record.
    record.pPlugin = plugin;
    record.sName = manifest.sName;
    record.bPersistent = manifest.bPersistent;
    if (!SetUp(record, folder, identifier))
    {
        Log::WarningF(LogCategory::kLoadSave, "Could not register native plugin : %s (it threw while it was set up)", manifest.sName.GetBuffer());
        Drop(identifier, nullptr);
        return false;
    }
    if (record.iVersion > kNewestKnownPluginVersion)
        Log::WarningF(LogCategory::kLoadSave, "Native plugin file has been compiled with a more recent SDK version : %s", library.GetBuffer());
    // The sound device comes last and takes no back end from a plug-in that throws: any failure here
    // leaves nothing that points into the library dropped.
    SNDDevice* sound = Kernel::GetInstance()->GetSNDDevice();
    // Evaluated from left to right: without a runtime the registration fails, while a missing
    // sound device or a plug-in older than the audio back ends just skips the last step.
    if (!runtime || !runtime->RegisterPlugin(plugin) ||
        (sound && record.iVersion >= QelX::Plugin::kAudioBackendsVersion && !sound->RegisterAudioBackends(*plugin, kMaxAudioBackends)))
    {
        Log::WarningF(LogCategory::kLoadSave, "Could not register native plugin : %s", manifest.sName.GetBuffer());
        // The runtime is passed this time, since it may already hold the plug-in when the sound
        // device refuses it.
        Drop(identifier, runtime);
        return false;
    }
    GiveNotificationCenter(record);
    // Unregister leaves this plug-in's library open, so the game factory is given its record
    // before the game's own table is emptied.
    if (manifest.bPersistent)
        Kernel::GetInstance()->GetGameFactory()->RegisterPersistentPlugin(identifier, record);
    Log::MessageF(LogCategory::kLoadSave, "Registered native plugin : %s", manifest.sName.GetBuffer());
    return true;
}

void GameNativePlugins::Drop(const String& identifier, AIRuntime* runtime)
{
    // A failed plug-in leaves nothing that events, scripts or a later registration would find.
    GameFactory::PluginInfo* record = oRegistered.Get(identifier);
    if (!record)
        return;
    // pPlugin is still null when the entry point failed. The runtime has to forget the plug-in
    // before the library closes, as the plug-in's code goes with it.
    if (runtime && record->pPlugin)
        runtime->ForgetPlugin(record->pPlugin);
    record->oLibrary.Close();
    oRegistered.Remove(identifier);
}

bool GameNativePlugins::SetUp(GameFactory::PluginInfo& record, const String& folder, const String& identifier)
{
    String contents(folder);
    contents += identifier;
    contents += "/Contents";
    // The version is asked once, behind the guard like every other call: the engine goes by the answer.
    QelX::Plugin* plugin = record.pPlugin;
    // A reference into the record: the version is stored as soon as the plug-in answers, for the
    // later checks in registration and in SendEvent.
    uint32& version = record.iVersion;
    // One guard covers the whole sequence, so the first call that throws ends it, the remaining
    // calls are not made and the result is false.
    return ForeignCall::Run([&] {
        version = plugin->GetVersion();
        plugin->SetContentsDirectory(contents.GetBuffer());
        if (version >= kPluginHandle1Version)
            plugin->SetPlatformHandle1(System::GetPlatformHandle1());
        // This platform has no native graphics or sound handle to give.
        if (version >= QelX::Plugin::kEngineEventsVersion)
        {
            plugin->SetGraphicsDeviceHandle(nullptr);
            plugin->SetSoundDeviceHandle(nullptr);
        }
        if (version >= kPluginHandle2Version)
            plugin->SetPlatformHandle2(System::GetPlatformHandle2());
    });
}

// Checks the identifier first, since the messages that follow print it. An index beyond the table
// yields a null identifier and fails here as well.
bool GameNativePlugins::RegisterStatic(uint32 index, const String& folder, AIRuntime* runtime)
{
    const char* identifier = GetStaticIdentifier(index);
    QelX::Plugin* plugin = GetStaticInstance(index);
    if (!identifier || !identifier[0])
    {
        Log::WarningF(LogCategory::kLoadSave, "Failed to register statically linked native plugin %d : no identifier found.", int(index));
        return false;
    }
    if (!plugin)
    {
        Log::WarningF(LogCategory::kLoadSave, "Failed to register statically linked native plugin %d (%s) : no instance found.", int(index), identifier);
        return false;
    }
    // A local record, so a failure up to the runtime's registration leaves the table as it was.
    GameFactory::PluginInfo staticRecord;
    staticRecord.pPlugin = plugin;
    staticRecord.sName = identifier;
    // The identifier doubles as the folder name: a linked plug-in finds its contents under
    // `folder`, its identifier and "/Contents".
    if (!SetUp(staticRecord, folder, staticRecord.sName))
    {
        Log::WarningF(LogCategory::kLoadSave, "Could not register statically linked native plugin %d (%s)", int(index), identifier);
        return false;
    }
    if (staticRecord.iVersion > kNewestKnownPluginVersion)
        Log::WarningF(LogCategory::kLoadSave, "Statically linked native plugin file %d (%s) has been compiled with a more recent SDK version", int(index),
                      identifier);
    if (!runtime || !runtime->RegisterPlugin(plugin))
    {
        Log::WarningF(LogCategory::kLoadSave, "Could not register statically linked native plugin %d (%s)", int(index), identifier);
        // The runtime is told to forget the plug-in even though its registration failed, as Drop
        // does for a plug-in from a folder.
        if (runtime)
            runtime->ForgetPlugin(plugin);
        return false;
    }
    // If the identifier is already in the table, the earlier record stays, no notification centre
    // is given here and the result is still true.
    if (!oRegistered.Contains(staticRecord.sName) && oRegistered.AddEmpty(staticRecord.sName))
    {
        GameFactory::PluginInfo& record = *oRegistered.Get(staticRecord.sName);
        // The library member is left unopened, because the plug-in's code is part of the program.
        record.pPlugin = plugin;
        record.sName = staticRecord.sName;
        record.iVersion = staticRecord.iVersion;
        GiveNotificationCenter(record);
    }
    Log::MessageF(LogCategory::kLoadSave, "Registered statically linked native plugin %d (%s)", int(index), identifier);
    return true;
}

// The array holds plain pointers, so the views have to be deleted explicitly. After Unregister the
// array is empty and this does nothing.
GameNativePlugins::~GameNativePlugins() { TakeNotificationCenters(); }

// Plug-ins that are registered already are not told of a new centre.
void GameNativePlugins::SetNotificationCenter(QelX::NotificationCenter* center) { gNotificationCenter = center; }

QelX::NotificationCenter* GameNativePlugins::GetNotificationCenter() { return gNotificationCenter; }

void GameNativePlugins::GiveNotificationCenter(const GameFactory::PluginInfo& record)
{
    // Not an error: without a centre, or with a plug-in too old for notifications, the
    // registration stands as it is.
    if (!gNotificationCenter || record.iVersion < QelX::Plugin::kNotificationsVersion)
        return;
    QelX::Plugin& plugin = *record.pPlugin;
    // Each plug-in gets a view of its own instead of the shared centre, so that its observers can
    // be removed by deleting that view.
    NativePluginNotifications* view = new (QUORIN_HERE) NativePluginNotifications(plugin, *gNotificationCenter);
    if (!view)
        return;
    // The view is listed before the plug-in sees it. If the list cannot take it, it is deleted
    // while nobody else holds its address.
    if (aNotifications.Add(view) == kNotFound)
    {
        delete view;
        return;
    }
    // The result is ignored: a plug-in that throws here stays registered, and its view stays
    // listed for deletion.
    ForeignCall::Run([&] { plugin.SetNotificationCenter(view); });
}

void GameNativePlugins::TakeNotificationCenters()
{
    for (NativePluginNotifications* view : aNotifications)
        delete view;
    aNotifications.RemoveAll();
}

// Lets go of the plug-ins from the outside in: first the views, the audio back ends and the
// runtime's references, which may all lead into plug-in code, and only then the libraries.
void GameNativePlugins::Unregister(AIRuntime* runtime)
{
    TakeNotificationCenters();
    if (SNDDevice* sound = Kernel::GetInstance()->GetSNDDevice())
        sound->UnregisterAudioBackends();
    if (runtime)
        runtime->ForgetPlugins();
    for (uint32 i = 0; i < oRegistered.GetCount(); ++i)
    {
        GameFactory::PluginInfo& record = oRegistered.GetAt(i);
        // A persistent plug-in's library stays open, and no message is logged for it.
        if (record.bPersistent)
            continue;
        record.oLibrary.Close();
        Log::MessageF(LogCategory::kLoadSave, "Unregistered native plugin file : %s", record.sName.GetBuffer());
    }
    // Persistent records leave this table too, so IsRegistered then answers false for them. The
    // references are kept, and RegisterReferenced can start from them again.
    oRegistered.RemoveAll();
}

// Returns nothing to the caller: a plug-in that throws does not keep the event from those after
// it, and plug-ins older than the engine events are passed over.
void GameNativePlugins::SendEvent(uint32 code)
{
    if (!IsNativePluginEvent(code))
        return;
    for (uint32 i = 0; i < oRegistered.GetCount(); ++i)
    {
        const GameFactory::PluginInfo& record = oRegistered.GetAt(i);
        QelX::Plugin* plugin = record.pPlugin;
        if (plugin && record.iVersion >= QelX::Plugin::kEngineEventsVersion)
            ForeignCall::Run([&] { plugin->OnEngineEvent(code, nullptr, nullptr); });
    }
}

// Refuses the 65th plug-in. A null instance or identifier is accepted here and turned down later
// by RegisterStatic.
bool GameNativePlugins::AddStatic(QelX::Plugin* instance, const char* identifier)
{
    if (gStaticPlugins.iCount == kStaticCapacity)
        return false;
    gStaticPlugins.aInstances[gStaticPlugins.iCount] = instance;
    gStaticPlugins.aIdentifiers[gStaticPlugins.iCount] = identifier;
    ++gStaticPlugins.iCount;
    return true;
}

// Empties the table without deleting the instances, which it does not own.
void GameNativePlugins::RemoveStatics() { gStaticPlugins = StaticPluginTable(); }

uint32 GameNativePlugins::GetStaticCount() { return gStaticPlugins.iCount; }

QelX::Plugin* GameNativePlugins::GetStaticInstance(uint32 index)
{
    // Slots past the count answer null instead of being read, so callers may pass any index.
    return index < gStaticPlugins.iCount ? gStaticPlugins.aInstances[index] : nullptr;
}

const char* GameNativePlugins::GetStaticIdentifier(uint32 index)
{
    return index < gStaticPlugins.iCount ? gStaticPlugins.aIdentifiers[index] : nullptr;
}
}
