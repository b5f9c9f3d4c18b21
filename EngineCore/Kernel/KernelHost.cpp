/*
 * Carries requests from game code to the functions the client has installed, and first turns the
 * file names scripts give into names the cache understands. Each forwarder looks at its slot when
 * it is called, so a callback can be installed, replaced or removed between calls. Most cache
 * calls go through one helper that checks the slot, maps the name and only then calls the host.
 * The pack calls share two of the cache slots but pass a URI without mapping it. The calls that
 * open or close a network session also record a status in the kernel before the host runs.
 */
#include "EngineCore/Kernel/KernelHost.h"

#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Kernel/KernelNetworkInfos.h"
#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Core/FileUtils.h"
#include "EngineCore/LowLevel/Core/ResourceFactory.h"
#include "EngineCore/LowLevel/Core/ResourceKind.h"
#include "EngineCore/LowLevel/Foundation/Log.h"
#include "EngineCore/LowLevel/Foundation/LogName.h"
#include "EngineCore/LowLevel/Foundation/System.h"
#include "EngineCore/LowLevel/Graphics/GFXPixelWork.h"
#include "EngineCore/LowLevel/Graphics/ImageUtils.h"

#include <algorithm>
#include <cstring>

namespace Quorin::EngineCore
{
namespace
{
constexpr const char* kCacheNotAvailable = "Cache system not available...";
constexpr const char* kPackInstallNotAvailable = "Pack install system not available...";
constexpr const char* kNetworkingNotAvailable = "Networking system not available...";

// Function and user data are replaced together, so a new function is never called with the data of
// the one before. A null function marks the slot as empty, since the forwarders test `pfnFunction`
// alone, except for the server search, which needs the user data too.
template <typename F>
void Store(HostCallback<F>& callback, F function, void* userData)
{
    callback.pfnFunction = function;
    callback.pUserData = userData;
}

// "filename.ext": at least five characters, the fourth from the end a '.'.
bool HasThreeLetterExtension(const String& name)
{
    const uint32 length = name.GetCharCount();
    // The length test comes first because `length - 4` is unsigned and would wrap for shorter
    // names. "a.dds" passes with five characters and the dot at index 1; ".dds" is too short, and
    // "file.jpeg" fails because index 5 holds 'j'.
    return length >= 5 && name[length - 4] == '.';
}

// The last three characters, lower-cased.
String GetLowerExtension(const String& name)
{
    // Zeroed, so the fourth byte ends the string whatever the loop writes.
    char extension[4] = {};
    const uint32 length = name.GetCharCount();
    // A name of fewer than three characters skips the loop and gives an empty extension. No dot is
    // looked for here: "abcdds" also gives "dds", so callers that need the full form check it
    // themselves.
    for (uint32 i = 0; i < 3 && length >= 3; ++i)
    {
        const char c = name[length - 3 + i];
        // Only ASCII letters are folded, so the result does not depend on the locale.
        extension[i] = c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
    }
    return String(extension);
}

// The factory's folder followed by the name.
template <typename Factory>
String InFolder(Factory* factory, const String& (*getFolder)(Factory*), const String& name)
{
    String path;
    // Without the factory or its hook the name comes back with no folder in front, so the caller
    // still gets a usable name and not an empty one, which would mean a refusal.
    if (factory && getFolder)
        path = getFolder(factory);
    path += name;
    return path;
}

// A folder separator or drive colon at or after `from`.
bool HasSeparatorFrom(const String& name, uint32 from)
{
    // A `from` at or past the end finds nothing. Backslash and colon count on every platform, so
    // "a\b.dds" and "c:a.dds" are refused as "a/b.dds" is.
    for (uint32 i = from; i < name.GetCharCount(); ++i)
        if (name[i] == '/' || name[i] == '\\' || name[i] == ':')
            return true;
    return false;
}

void WarnInvalidCacheName(const String& name)
{
    Log::WarningF(LogCategory::kDebug, "Cache : invalid file name ( '%s' ) : format must be 'filename.ext'", name.GetBuffer());
}

// The callback with the cache's name for `name`: false, with the warning when one is given, without
// a callback; false when the name maps to nothing.
template <typename F, typename Call>
bool CallWithMappedName(const KernelHost& host, const HostCallback<F>& callback, const char* missingWarning, const String& name, Call call)
{
    // The slot is tested before the name is mapped, so without a host cache a bad name gives no
    // warning of its own.
    if (!callback.pfnFunction)
    {
        if (missingWarning)
            Log::Warning(LogCategory::kNone, missingWarning);
        return false;
    }
    const String mapped = host.MapCacheFileName(name);
    // The mapping has already logged why it refused the name, so nothing is added here.
    if (mapped.IsEmpty())
        return false;
    // Runs before this function returns, which is what lets the callers' lambdas capture their
    // locals by reference. Those callers ignore the returned bool: the value they set beforehand
    // stands when the call is not made.
    call(mapped);
    return true;
}
}

// Host callbacks ----------------------------------------------------------------------------------

void KernelHost::SetCacheAddFileCallback(CacheAddFileCallback function, void* userData) { Store(oCacheAddFile, function, userData); }
// The slots keep bare pointers and own nothing: the user data has to stay valid until its slot is
// replaced or cleared.
void KernelHost::SetCacheGetFileStatusCallback(CacheGetFileStatusCallback function, void* userData) { Store(oCacheGetFileStatus, function, userData); }
void KernelHost::SetCachePauseFileReceivingCallback(CacheFileCallback function, void* userData) { Store(oCachePauseFileReceiving, function, userData); }
void KernelHost::SetCacheResumeFileReceivingCallback(CacheFileCallback function, void* userData) { Store(oCacheResumeFileReceiving, function, userData); }
// Has the same function type as the receiving status, so the compiler will not notice if the two
// are swapped.
void KernelHost::SetCacheGetFileSendStatusCallback(CacheGetFileStatusCallback function, void* userData) { Store(oCacheGetFileSendStatus, function, userData); }
void KernelHost::SetCacheGetFileHTTPHeaderCallback(CacheGetFileHTTPHeaderCallback function, void* userData) { Store(oCacheGetFileHTTPHeader, function, userData); }
void KernelHost::SetCacheStoreBufferCallback(CacheStoreBufferCallback function, void* userData) { Store(oCacheStoreBuffer, function, userData); }
void KernelHost::SetCacheRemoveFileCallback(CacheRemoveFileCallback function, void* userData) { Store(oCacheRemoveFile, function, userData); }
void KernelHost::SetCacheSendFileCallback(CacheSendFileCallback function, void* userData) { Store(oCacheSendFile, function, userData); }
void KernelHost::SetCacheEmptyCallback(CacheEmptyCallback function, void* userData) { Store(oCacheEmpty, function, userData); }
void KernelHost::SetPackLaunchCallback(PackLaunchCallback function, void* userData) { Store(oPackLaunch, function, userData); }
// Once set, this takes the place of the system's own URL opener, which `OpenURL` uses only while
// the slot is empty.
void KernelHost::SetOpenURLCallback(OpenURLCallback function, void* userData) { Store(oOpenURL, function, userData); }
void KernelHost::SetNetworkCreateServerCallback(NetworkPortCallback function, void* userData) { Store(oNetworkCreateServer, function, userData); }
// Null user data makes the search count as unavailable, even with a function set.
void KernelHost::SetNetworkSearchForServersCallback(NetworkPortCallback function, void* userData) { Store(oNetworkSearchForServers, function, userData); }
void KernelHost::SetNetworkAuthenticateCallback(NetworkAuthenticateCallback function, void* userData) { Store(oNetworkAuthenticate, function, userData); }
void KernelHost::SetNetworkDisconnectCallback(NetworkDisconnectCallback function, void* userData) { Store(oNetworkDisconnect, function, userData); }
// No forwarder here calls this one; it is handed out through `GetUserRenderFilterCallback`.
void KernelHost::SetUserRenderFilterCallback(UserRenderFilterCallback function, void* userData) { Store(oUserRenderFilter, function, userData); }

// Cache -------------------------------------------------------------------------------------------

String KernelHost::MapCacheFileName(const String& name) const
{
    // Script names become paths under the cache: a plain "filename.ext", with no scheme, folder part or
    // NUL, so that none can name a file of its own choosing.
    // A temporary name may hold one folder part, the marker itself (a document's transfer file).
    const uint32 markerLength = uint32(std::strlen(kTemporaryCacheMarker));
    const bool temporary = name.BeginsWith(kTemporaryCacheMarker);
    // The index from which separators are forbidden. The marker has 19 characters, so
    // "Quorin@@Cache@@Temp/a.xml" is checked from index 20 and its one slash is allowed, while
    // "Quorin@@Cache@@Temp/a/b" fails on the second. With nothing after the slash the check starts
    // at 0 and the name is refused.
    const uint32 plainFrom = temporary && name.GetCharCount() > markerLength + 1 && name[markerLength] == '/' ? markerLength + 1 : 0;
    if (!FileUtils::IsConfinedPath(name) || HasSeparatorFrom(name, plainFrom))
    {
        WarnInvalidCacheName(name);
        return String();
    }
    // Temporary names need no extension, so they leave before that test, but only after the checks
    // on confinement and separators.
    if (temporary)
        return name;
    if (!HasThreeLetterExtension(name))
    {
        WarnInvalidCacheName(name);
        return String();
    }
    // Lower-cased for the comparisons only: "Level.SCN" is treated as a scene, yet its name keeps
    // its own case in the mapped path.
    const String extension = GetLowerExtension(name);
    if (extension == "kpk")
        return name;
    if (extension == "scn")
        return InFolder(oKernel.GetSceneFactory(), oKernel.GetHooks().pfnGetSceneFolder, name);
    if (extension == "mdo")
        return InFolder(oKernel.GetObjectModelFactory(), oKernel.GetHooks().pfnGetObjectModelFolder, name);
    // Type 0 stands for an extension that no resource type claims; such a name stays as it is, at
    // the top of the cache.
    const uint32 type = ResourceFactory::GetResourceTypeFromExtension(extension);
    if (type == 0)
        return name;
    // The parts are joined as they are, with no separator added between them.
    String mapped(ResourceFactory::kResourceFolder);
    mapped += ResourceFactory::GetTypeFolder(type);
    mapped += name;
    return mapped;
}

bool KernelHost::CacheAddFile(const String& name, const String& uri, const String& optionalHeader, bool stream)
{
    // Only movies are played while they arrive.
    const bool streamed = stream && ResourceFactory::GetResourceTypeFromExtension(GetLowerExtension(name)) == ResourceKind::kMovie;
    bool taken = false;
    // A null warning keeps this silent without a host cache; the caller sees only false, the same
    // answer as for a refused name or a file the host turned down.
    CallWithMappedName(*this, oCacheAddFile, nullptr, name, [&](const String& mapped) {
        taken = oCacheAddFile.pfnFunction(mapped, uri, optionalHeader, streamed, oCacheAddFile.pUserData);
    });
    return taken;
}

float KernelHost::CacheGetFileStatus(const String& name)
{
    // The answer when there is no callback or the name is refused. It lies below any progress from
    // 0 to 1, so a caller can tell it from a transfer that has just begun.
    float status = -1.0f;
    CallWithMappedName(*this, oCacheGetFileStatus, kCacheNotAvailable, name,
                       [&](const String& mapped) { status = oCacheGetFileStatus.pfnFunction(mapped, oCacheGetFileStatus.pUserData); });
    return status;
}

float KernelHost::CacheGetFileSendStatus(const String& name)
{
    float status = -1.0f;
    CallWithMappedName(*this, oCacheGetFileSendStatus, kCacheNotAvailable, name,
                       [&](const String& mapped) { status = oCacheGetFileSendStatus.pfnFunction(mapped, oCacheGetFileSendStatus.pUserData); });
    return status;
}

void KernelHost::CachePauseFileReceiving(const String& name)
{
    CallWithMappedName(*this, oCachePauseFileReceiving, kCacheNotAvailable, name,
                       [&](const String& mapped) { oCachePauseFileReceiving.pfnFunction(mapped, oCachePauseFileReceiving.pUserData); });
}

void KernelHost::CacheResumeFileReceiving(const String& name)
{
    CallWithMappedName(*this, oCacheResumeFileReceiving, kCacheNotAvailable, name,
                       [&](const String& mapped) { oCacheResumeFileReceiving.pfnFunction(mapped, oCacheResumeFileReceiving.pUserData); });
}

void KernelHost::CacheCancelFileReceiving(const String& name)
{
    // Mapped once, so a bad name is reported once.
    String mapped;
    // With neither callback there is nothing to pass a name to, so it is not mapped, and only the
    // missing cache is reported.
    if (oCacheGetFileStatus.pfnFunction || oCacheRemoveFile.pfnFunction)
    {
        mapped = MapCacheFileName(name);
        if (mapped.IsEmpty())
            return;
    }
    // Stays at -1 without a status callback, which counts as incomplete below: the file is then
    // removed if a remove callback exists.
    float status = -1.0f;
    if (oCacheGetFileStatus.pfnFunction)
        status = oCacheGetFileStatus.pfnFunction(mapped, oCacheGetFileStatus.pUserData);
    else
        Log::Warning(LogCategory::kNone, kCacheNotAvailable);
    // A file at 0.5 is removed, one at 1.0 is kept. The remove callback's result is dropped.
    if (status < 1.0f && oCacheRemoveFile.pfnFunction)
        oCacheRemoveFile.pfnFunction(mapped, oCacheRemoveFile.pUserData);
}

bool KernelHost::CacheRemoveFile(const String& name)
{
    bool removed = false;
    CallWithMappedName(*this, oCacheRemoveFile, nullptr, name,
                       [&](const String& mapped) { removed = oCacheRemoveFile.pfnFunction(mapped, oCacheRemoveFile.pUserData); });
    return removed;
}

bool KernelHost::CacheStoreBuffer(const String& name, const Buffer& buffer)
{
    bool stored = false;
    CallWithMappedName(*this, oCacheStoreBuffer, nullptr, name,
                       [&](const String& mapped) { stored = oCacheStoreBuffer.pfnFunction(mapped, buffer, oCacheStoreBuffer.pUserData); });
    return stored;
}

bool KernelHost::CacheSendFile(const String& name, const String& uri)
{
    bool sent = false;
    CallWithMappedName(*this, oCacheSendFile, nullptr, name,
                       [&](const String& mapped) { sent = oCacheSendFile.pfnFunction(mapped, uri, oCacheSendFile.pUserData); });
    return sent;
}

String KernelHost::CacheGetFileHTTPHeader(const String& name)
{
    // The callback fills this in place; it stays empty without a callback or for a refused name,
    // so an empty header does not tell which happened.
    String header;
    CallWithMappedName(*this, oCacheGetFileHTTPHeader, kCacheNotAvailable, name,
                       [&](const String& mapped) { oCacheGetFileHTTPHeader.pfnFunction(header, mapped, oCacheGetFileHTTPHeader.pUserData); });
    return header;
}

void KernelHost::CacheEmpty()
{
    // Takes no name, so nothing is mapped, and an empty slot is passed over without a warning.
    if (oCacheEmpty.pfnFunction)
        oCacheEmpty.pfnFunction(oCacheEmpty.pUserData);
}

bool KernelHost::CacheGetFileProperty(const String& name, uint32 property, float& value)
{
    // Tested before the property is looked at, so a malformed name is reported even when the
    // property is unknown. `value` is written only on the paths that return true.
    if (!HasThreeLetterExtension(name))
    {
        WarnInvalidCacheName(name);
        return false;
    }
    // Image sizes take the plain name and not the mapped one, because `ReadImageSize` builds its
    // own path under the texture folder.
    if (property == kPropertyWidth || property == kPropertyHeight)
    {
        uint32 width = 0, height = 0;
        if (!ReadImageSize(name, width, height))
            return false;
        value = float(property == kPropertyWidth ? width : height);
        return true;
    }
    if (property != kPropertySize)
        return false;
    const String mapped = MapCacheFileName(name);
    uint32 size = 0;
    // The label is the script function that a refusal line in the log will name.
    if (mapped.IsEmpty() || !GetScriptFileSize("cache.getFileProperty", mapped, size))
        return false;
    // A float holds whole numbers exactly up to 16777216; larger sizes are rounded to the nearest
    // value it can hold.
    value = float(size);
    return true;
}

bool KernelHost::ReadImageSize(const String& name, uint32& width, uint32& height) const
{
    const String extension = GetLowerExtension(name);
    const bool tga = extension == "tga", jpg = extension == "jpg", dds = extension == "dds", ddz = extension == "ddz";
    // Other formats are turned down without a log line, before any path is built or budget spent.
    if (!tga && !jpg && !dds && !ddz)
        return false;
    // The name is put under the texture folder as it stands: it may name no other folder.
    if (!FileUtils::IsConfinedPath(name) || HasSeparatorFrom(name, 0))
    {
        WarnInvalidCacheName(name);
        return false;
    }
    String path(oKernel.GetRootPath());
    path += ResourceFactory::kResourceFolder;
    path += ResourceFactory::GetTypeFolder(ResourceKind::kTexture);
    path += name;
    // Only the header is read, and what of it a pack unpacks is paid for before.
    const uint32 headSize = tga ? ImageUtils::kTGAHeaderReadSize : jpg ? ImageUtils::kJPGHeaderReadSize : dds ? ImageUtils::kDDSHeaderReadSize : ImageUtils::kDDZHeaderReadSize;
    // The smaller of the two sizes is charged, so a pack entry shorter than the header read costs
    // only its own length. When the budget refuses, the file is not opened.
    if (!GFXPixelWork::Pay(GFXPixelWork::kRead, std::min(headSize, File::GetUnpackedSizeInPakFiles(path.GetBuffer()))))
        return false;
    // Two of the readers demand this output; it is not used further.
    uint32 bytesPerPixel = 0;
    if (tga)
        return ImageUtils::ReadTGAHeaderFromFile(path.GetBuffer(), width, height, bytesPerPixel);
    if (jpg)
        return ImageUtils::ReadJPGHeaderFromFile(path.GetBuffer(), width, height);
    if (dds)
        return ImageUtils::ReadDDSHeaderFromFile(path.GetBuffer(), width, height, bytesPerPixel);
    return ImageUtils::ReadDDZHeaderFromFile(path.GetBuffer(), width, height);
}

// Packs, URLs and networking ----------------------------------------------------------------------

void KernelHost::PackInstall(const String& uri)
{
    if (!oCacheAddFile.pfnFunction)
    {
        Log::Warning(LogCategory::kNone, kPackInstallNotAvailable);
        return;
    }
    // The empty name marks a request that has only a URI. It goes straight to the callback, since
    // the mapping would refuse an empty name. The host's answer is dropped; progress is asked for
    // through `PackGetInstallationStatus`.
    oCacheAddFile.pfnFunction(String(), uri, String(), false, oCacheAddFile.pUserData);
}

// Only a status of 1 or more counts, so 0.99 is still not installed. Without the callback the
// status is 0, and each query logs the warning again.
bool KernelHost::PackIsInstalled(const String& uri) { return PackGetInstallationStatus(uri) >= 1.0f; }

float KernelHost::PackGetInstallationStatus(const String& uri)
{
    if (!oCacheGetFileStatus.pfnFunction)
    {
        Log::Warning(LogCategory::kNone, kPackInstallNotAvailable);
        return 0.0f;
    }
    // The same callback that reports cache files, given the URI where those calls give a mapped
    // name.
    return oCacheGetFileStatus.pfnFunction(uri, oCacheGetFileStatus.pUserData);
}

bool KernelHost::PackLaunch(const String& packURI, const String& configURI)
{
    if (!oPackLaunch.pfnFunction)
    {
        Log::Warning(LogCategory::kNone, kPackInstallNotAvailable);
        return false;
    }
    return oPackLaunch.pfnFunction(packURI, configURI, oPackLaunch.pUserData);
}

bool KernelHost::ConfineToGameFile(const char* function, String& path) const
{
    // Null means the path was accepted; otherwise the result is the reason, used as the end of the
    // log line. `path` may be changed by the call, so callers should go on with it and not with
    // the text they started from.
    const char* refused = FileUtils::ConfineToGameFile(path, sGameFolder);
    if (refused)
        LogRefusedFile(function, path, refused);
    return !refused;
}

bool KernelHost::AcceptScriptFileText(const char* function, const char* text, uint32 length) const
{
    // `length` has to be the script's own byte count: one taken with strlen would stop at the very
    // byte looked for. An empty text passes.
    if (!std::memchr(text, 0, length))
        return true;
    // The string made here ends at the first NUL, so for "a.xml", a NUL and ".png" the log shows
    // just "a.xml".
    LogRefusedFile(function, String(text), "a NUL byte in the name");
    return false;
}

void KernelHost::LogRefusedFile(const char* function, const String& path, const char* reason)
{
    // The temporary `LogName` lives until the end of the whole statement, so its buffer is still
    // valid while the line is formatted.
    Log::WarningF(LogCategory::kScripting, "%s : '%s' refused : %s", function, LogName(path).GetBuffer(), reason);
}

void KernelHost::OpenURL(const String& url, const String& target)
{
    // The host's callback returns nothing, so a failure on its side is not seen here; the warning
    // covers only the system's opener.
    if (oOpenURL.pfnFunction)
        oOpenURL.pfnFunction(url, target, oOpenURL.pUserData);
    else if (!System::OpenURL(url, target))
        Log::Warning(LogCategory::kNone, "OpenURL system not available or did fail...");
}

void KernelHost::NetworkAuthenticate(const String& url, const String& login, const String& password)
{
    if (!oNetworkAuthenticate.pfnFunction)
    {
        Log::Warning(LogCategory::kNone, kNetworkingNotAvailable);
        return;
    }
    // Set before the call, so a status the host writes during the callback is not overwritten
    // afterwards. Without a callback the function has already returned and the status is
    // untouched; without network infos the request is still sent.
    if (Kernel::NetworkInfos* infos = oKernel.GetNetworkInfos())
        infos->iNetworkStatus = 1;
    oNetworkAuthenticate.pfnFunction(url, login, password, oNetworkAuthenticate.pUserData);
}

void KernelHost::NetworkCreateServer(uint32 port)
{
    if (!oNetworkCreateServer.pfnFunction)
    {
        Log::Warning(LogCategory::kNone, kNetworkingNotAvailable);
        return;
    }
    // The same status and order as for authentication, so the status alone does not tell the two
    // apart.
    if (Kernel::NetworkInfos* infos = oKernel.GetNetworkInfos())
        infos->iNetworkStatus = 1;
    oNetworkCreateServer.pfnFunction(port, oNetworkCreateServer.pUserData);
}

void KernelHost::NetworkDisconnect()
{
    if (!oNetworkDisconnect.pfnFunction)
    {
        Log::Warning(LogCategory::kNone, kNetworkingNotAvailable);
        return;
    }
    // Cleared before the host is told, so code running inside the callback already sees the new
    // status.
    if (Kernel::NetworkInfos* infos = oKernel.GetNetworkInfos())
        infos->iNetworkStatus = 0;
    oNetworkDisconnect.pfnFunction(oNetworkDisconnect.pUserData);
}

void KernelHost::NetworkSearchForServers(uint32 port)
{
    // The network manager installs itself as the user data: without it there is no one to search.
    if (!oNetworkSearchForServers.pfnFunction || !oNetworkSearchForServers.pUserData)
    {
        Log::Warning(LogCategory::kNone, kNetworkingNotAvailable);
        return;
    }
    // Unlike the other network calls, a search leaves `iNetworkStatus` as it is.
    oNetworkSearchForServers.pfnFunction(port, oNetworkSearchForServers.pUserData);
}

void KernelHost::NotifyLongOperation()
{
    // An optional notice: with no callback it does nothing and logs nothing, so it can be called
    // often. The function takes no user data.
    if (pfnLongOperation)
        pfnLongOperation();
}
}
