/*
 * Ties the game's cache entries, their files on disk and the network transfers together. Host
 * callbacks land in small functions that turn the user pointer back into the manager and forward
 * to its methods. AddFile finds or creates an entry, then points it at a local file or starts a
 * transfer whose callbacks carry that entry. pGameEntry owns the entries and is changed under
 * oLock, since worker threads search it; an entry's buffers and download state have the entry's
 * own lock. oSpace counts what the cache holds, so code that adds or removes cache files must keep
 * it in step.
 */
#include "ClientCore/Cache/CacheManager.h"

#include "ClientCore/Cache/CacheFileHeader.h"
#include "ClientCore/Cache/CacheGameEntry.h"
#include "ClientCore/Cache/CacheTransferCallbacks.h"
#include "ClientCore/Cache/MakeCacheFileName.h"
#include "ClientCore/Network/CacheTransfers.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Core/FileManager.h"
#include "EngineCore/LowLevel/Core/FileUtils.h"
#include "EngineCore/LowLevel/Core/FolderWriter.h"
#include "EngineCore/LowLevel/Foundation/Buffer.h"
#include "EngineCore/LowLevel/Foundation/Log.h"
#include "EngineCore/LowLevel/Foundation/LogName.h"
#include "EngineCore/LowLevel/Foundation/System.h"

#include <cstdio>
#include <ctime>
#include <unistd.h>

namespace Quorin::ClientCore
{
using namespace EngineCore;
using Entry = CacheFileEntry;

namespace
{
constexpr const char* kFileScheme = "file://";
constexpr uint32 kFileSchemeLength = 7;

// Days since 1 January in local time, from 0 to 365; AddEntry compares it with the day in a file's
// header to mark a stale one.
uint32 GetDayOfYear()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return uint32(local.tm_yday);
}

// Kernel callbacks: each checks for a manager and a name first.
CacheManager* Named(const String& name, void* userData) { return userData && !name.IsEmpty() ? static_cast<CacheManager*>(userData) : nullptr; }

// The name may be empty here, unlike in the callbacks that go through Named: AddScriptFile then
// uses the URI as the key.
bool OnAddFile(const String& name, const String& uri, const String& postData, bool stream, void* userData)
{
    CacheManager* manager = static_cast<CacheManager*>(userData);
    return manager && !uri.IsEmpty() && manager->AddScriptFile(name, uri, postData, stream);
}

bool OnRemoveFile(const String& name, void* userData)
{
    CacheManager* manager = Named(name, userData);
    return manager && manager->RemoveFile(name);
}

void OnPauseFileReceiving(const String& name, void* userData)
{
    if (CacheManager* manager = Named(name, userData))
        manager->PauseFileReceiving(name);
}

void OnResumeFileReceiving(const String& name, void* userData)
{
    if (CacheManager* manager = Named(name, userData))
        manager->ResumeFileReceiving(name);
}

float OnGetFileStatus(const String& name, void* userData)
{
    CacheManager* manager = Named(name, userData);
    return manager ? manager->GetScriptProgress(name) : CacheManager::kProgressUnknown;
}

float OnGetFileSendStatus(const String& name, void* userData)
{
    CacheManager* manager = Named(name, userData);
    return manager ? manager->GetSendProgress(name) : CacheManager::kProgressUnknown;
}

void OnGetFileHTTPHeader(String& header, const String& name, void* userData)
{
    CacheManager* manager = Named(name, userData);
    header = manager ? manager->GetFileHTTPHeader(name) : String();
}

bool OnStoreBuffer(const String& name, const Buffer& buffer, void* userData)
{
    CacheManager* manager = Named(name, userData);
    return manager && manager->StoreBuffer(name, buffer);
}

bool OnSendFile(const String& name, const String& url, void* userData)
{
    CacheManager* manager = Named(name, userData);
    return manager && manager->SendScriptFile(name, url);
}

void OnEmptyCache(void* userData)
{
    if (userData)
        static_cast<CacheManager*>(userData)->Purge();
}

// Cuts the trailing slashes but leaves a lone one, so "/a//" becomes "/a" and "/" stays as it is.
String WithoutFinalSlash(const String& path)
{
    String result(path);
    while (result.GetCharCount() > 1 && result.EndsWith(String("/")))
        result.RemoveData(result.GetCharCount() - 1, 1);
    return result;
}
}

// The kernel instance has to exist already, since the data folder is read from its root path. No
// callback is registered until Attach.
CacheManager::CacheManager() : iToday(GetDayOfYear())
{
    String folder(GetDataFolder());
    folder += "/Cache";
    ApplyCacheFolder(folder);
}

CacheManager::~CacheManager()
{
    RegisterCallbacks(false);
    Memory::Delete(SwapGameEntry(nullptr), kMemoryTagCache);
}

CacheGameEntry* CacheManager::SwapGameEntry(CacheGameEntry* entry)
{
    // Only the swap is locked: destroying entries reaches the file manager, whose worker holds its
    // own locks while it calls the open-file callback, which takes this one.
    MutexLock lock(oLock);
    CacheGameEntry* old = pGameEntry;
    pGameEntry = entry;
    return old;
}

// Off passes null for both the function and the user pointer. The two File callbacks do not hang
// on a kernel, so they are set or cleared even when none is attached.
void CacheManager::RegisterCallbacks(bool on)
{
    if (pKernel)
    {
        void* self = on ? this : nullptr;
        pKernel->GetHost().SetCacheAddFileCallback(on ? OnAddFile : nullptr, self);
        pKernel->GetHost().SetCacheRemoveFileCallback(on ? OnRemoveFile : nullptr, self);
        pKernel->GetHost().SetCachePauseFileReceivingCallback(on ? OnPauseFileReceiving : nullptr, self);
        pKernel->GetHost().SetCacheResumeFileReceivingCallback(on ? OnResumeFileReceiving : nullptr, self);
        pKernel->GetHost().SetCacheGetFileStatusCallback(on ? OnGetFileStatus : nullptr, self);
        pKernel->GetHost().SetCacheGetFileSendStatusCallback(on ? OnGetFileSendStatus : nullptr, self);
        pKernel->GetHost().SetCacheGetFileHTTPHeaderCallback(on ? OnGetFileHTTPHeader : nullptr, self);
        pKernel->GetHost().SetCacheStoreBufferCallback(on ? OnStoreBuffer : nullptr, self);
        pKernel->GetHost().SetCacheSendFileCallback(on ? OnSendFile : nullptr, self);
        pKernel->GetHost().SetCacheEmptyCallback(on ? OnEmptyCache : nullptr, self);
    }
    File::SetOpenFileCallback(on ? CacheTransferCallbacks::OnFileOpen : nullptr, on ? this : nullptr);
    File::SetCloseFileCallback(on ? CacheTransferCallbacks::OnFileClose : nullptr, on ? this : nullptr);
}

// pKernel has to be stored before RegisterCallbacks, which reads it to reach the host. The pointer
// is borrowed, and the destructor uses it once more to clear the callbacks, so the kernel must
// outlive the manager.
void CacheManager::Attach(CacheTransfers* transfers, Kernel* kernel)
{
    pTransfers = transfers;
    pKernel = kernel;
    RegisterCallbacks(true);
}

void CacheManager::SetCacheFolder(const String& path)
{
    sFolderOverride = path;
    System::SetCacheFolder(path);
}

// The override wins over the folder given. The result ends in a slash, because GetLocalPath and
// EmptyCache append a file name straight to it.
void CacheManager::ApplyCacheFolder(const String& folder)
{
    sCacheFolder = sFolderOverride.IsEmpty() ? folder : sFolderOverride;
    FileUtils::NormalizeFileURL(sCacheFolder);
    if (!sCacheFolder.EndsWith(String("/")))
        sCacheFolder += "/";
    System::SetCacheFolder(sCacheFolder);
}

void CacheManager::SetCurrentGame(const String& url)
{
    // The old game's files go from the folder they were written to.
    if (bEmptyOnGameChange && !sGameURL.IsEmpty())
        Purge();
    String folder(GetDataFolder());
    folder += "/Cache";
    ApplyCacheFolder(folder);
    // Purged already: a second purge would empty the new folder.
    ReplaceGame(url);
    // The folder may be another one now, so EnsureFolder has to create it again before a download
    // writes there.
    bFolderReady = false;
}

void CacheManager::BeginGame(const String& url)
{
    // The purge cancels each entry's transfers; the rest stop with the game's table.
    if (bEmptyOnGameChange && !sGameURL.IsEmpty())
        Purge();
    ReplaceGame(url);
}

// Transfers are stopped before the swap because their callbacks hold bare pointers to the old
// entries. When the new table cannot be allocated, pGameEntry becomes null, a state that Find,
// AddEntry and AddFile answer by doing nothing.
void CacheManager::ReplaceGame(const String& url)
{
    if (pTransfers)
        pTransfers->Reset(true);
    sGameURL = url;
    CacheGameEntry* entry = QUORIN_NEW(CacheGameEntry, kMemoryTagCache);
    if (entry)
        entry->sKey = url;
    Memory::Delete(SwapGameEntry(entry), kMemoryTagCache);
    // What earlier runs and games left counts as well.
    oSpace.Recount(sCacheFolder);
}

String CacheManager::GetDataFolder() const
{
    // The client's data folder is the kernel root path; the game's data root is a name inside packs.
    return WithoutFinalSlash(Kernel::GetInstance()->GetRootPath());
}

// Turns an absolute name below the data folder into a relative key: with "/d" as data folder,
// "/d/a/b.png" gives "a/b.png". A name that does not begin with the folder comes back unchanged.
String CacheManager::StripDataFolder(const String& key) const
{
    const String data(GetDataFolder());
    if (data.IsEmpty() || !key.BeginsWith(data))
        return key;
    String rest(key);
    rest.RemoveData(0, data.GetCharCount());
    if (rest.BeginsWith(String("/")))
        rest.RemoveData(0, 1);
    return rest;
}

// The character after the folder must be a slash, or "/data" would also take in "/database/x". The
// folder itself counts as inside. The comparison is on text alone; ConfineLocalPath leaves a path
// that climbs back out to IsConfinedPath.
bool CacheManager::IsInFolder(const String& path, const String& folder) const
{
    const String base(WithoutFinalSlash(folder));
    if (base.IsEmpty() || !path.BeginsWith(base))
        return false;
    return path.GetCharCount() == base.GetCharCount() || path[base.GetCharCount()] == '/';
}

// Decides whether a local path may be used and makes a relative one absolute: with "/d" as data
// folder, "a.png" becomes "/d/a.png". The settings check comes last because it needs the absolute
// form. A refused path may already have been rewritten, so callers must go by the result.
bool CacheManager::ConfineLocalPath(String& path) const
{
    bool allowed = false;
    if (path.BeginsWith(String("/")))
    {
        // Absolute: inside the data or cache folder, with no way back out of it.
        String rest(path);
        rest.RemoveData(0, 1);
        allowed = (rest.IsEmpty() || FileUtils::IsConfinedPath(rest)) && (IsInFolder(path, GetDataFolder()) || IsInFolder(path, sCacheFolder));
    }
    else if (FileUtils::IsConfinedPath(path) && !GetDataFolder().IsEmpty())
    {
        String full(GetDataFolder());
        full += "/";
        full += path;
        path = full;
        allowed = true;
    }
    // The player's own settings are never the cache's, wherever the host put them.
    allowed = allowed && !IsInFolder(path, System::GetSettingsFolder());
    if (!allowed)
        Log::WarningF(LogCategory::kEnvironment, "Cache : '%s' is outside the game's folders", LogName(path).GetBuffer());
    return allowed;
}

// The narrower check, for paths that come from a script: sGameFolder is the limit here, where
// ConfineLocalPath allows the data and cache folders. FileUtils returns null for a path it
// accepts, otherwise the reason to log.
bool CacheManager::ConfineToGameFile(String& path) const
{
    const char* refused = FileUtils::ConfineToGameFile(path, sGameFolder);
    if (refused)
        Log::WarningF(LogCategory::kEnvironment, "Cache : '%s' refused : %s", LogName(path).GetBuffer(), refused);
    return !refused;
}

bool CacheManager::IsRemote(const String& url) { return url.BeginsWith(String("http://")) || url.BeginsWith(String("https://")) || url.BeginsWith(String("ftp://")); }

bool CacheManager::ConfineScriptKey(String& key) const
{
    if (!key.BeginsWith(String(kFileScheme)))
        return true;
    String path(key);
    if (!ConfineToGameFile(path))
        return false;
    key = kFileScheme;
    key += path;
    return true;
}

// True tells only that the request passed the checks and went to AddFile; how it fares is read
// later through the status callback. A file without a name is keyed by its URI and installed as a
// pack.
bool CacheManager::AddScriptFile(const String& name, const String& uri, const String& postData, bool stream)
{
    String url(uri);
    if (pTransfers)
        pTransfers->ResolveURL(url, uri);
    String key(name.IsEmpty() ? uri : name);
    if (!ConfineScriptKey(key))
        return false;
    if (!IsRemote(url) && !ConfineToGameFile(url))
    {
        // The name the script polls reads as failed, not as a file still to come.
        Entry* entry = pGameEntry ? pGameEntry->Find(key) : nullptr;
        if (!entry && pGameEntry && !key.BeginsWith(String(kFileScheme)))
            entry = AddEntry(key);
        if (entry)
        {
            entry->RemoveFlags(Entry::kFlagDropped);
            entry->AddFlags(Entry::kFlagComplete | Entry::kFlagReceiveFinished);
            // Here as elsewhere -2 marks a failure and -1 a file that is not available; SendFile
            // refuses an entry whose received value is -2.
            entry->SetReceiveState(-2, uint64(-2), true);
        }
        return false;
    }
    AddFile(key, url, String(), postData, nullptr, nullptr, nullptr, stream, name.IsEmpty());
    return true;
}

bool CacheManager::SendScriptFile(const String& name, const String& url)
{
    String target(url);
    if (!target.BeginsWith(String(kFileScheme)) || ConfineScriptKey(target))
        return SendFile(name, target);
    if (Entry* entry = pGameEntry ? FindNamed(name) : nullptr)
    {
        entry->SetSendState(-2, false);
        entry->SetSendTotal(uint32(-2));
    }
    return false;
}

float CacheManager::GetScriptProgress(const String& key)
{
    // A "file://" name (a pack a script installs) is looked at only inside the game's folder.
    String confined(key);
    return ConfineScriptKey(confined) ? GetProgress(confined, true) : kProgressUnknown;
}

String CacheManager::GetLocalPath(const String& key) const
{
    if (key.BeginsWith(String(kFileScheme)))
    {
        String path(key);
        path.RemoveData(0, kFileSchemeLength);
        return ConfineLocalPath(path) ? path : String();
    }
    String path(sCacheFolder);
    path += MakeCacheFileName(key);
    return path;
}

CacheFileEntry* CacheManager::Find(const String& key) const { return pGameEntry ? pGameEntry->Find(key) : nullptr; }

void CacheManager::EnsureFolder()
{
    if (!bFolderReady)
        bFolderReady = FileUtils::CreateDirectory(WithoutFinalSlash(sCacheFolder));
}

// Makes the entry of a key not yet in the table and settles from the disk whether its file can be
// used; no download starts here. Null means there was no game or no memory, and nothing was added.
CacheFileEntry* CacheManager::AddEntry(const String& key)
{
    if (!pGameEntry)
        return nullptr;
    Entry* entry = QUORIN_NEW(Entry, kMemoryTagCache);
    if (!entry)
        return nullptr;
    entry->sKey = key;
    entry->SetKind(Entry::GetKindOfKey(key));
    entry->SetToday(iToday);
    entry->sLocalPath = GetLocalPath(key);
    FileUtils::NormalizeFileURL(entry->sLocalPath);
    AdoptCacheFile(*entry);

    const uint16 kind = entry->GetKind();
    const String& path = entry->sLocalPath;
    bool available = false;
    // A file that is there but does not open (a pack that is not one) has failed, not gone missing.
    bool failed = false;
    if (kind == Entry::kKindMemory || kind == Entry::kKindStream || !FileUtils::FileExists(path))
        available = false;
    else if (IsInFolder(path, sCacheFolder))
    {
        if (entry->ReadCacheHeader(path))
        {
            entry->RemoveFlags(Entry::kFlagHeaderStale);
            // A header from another day only marks the entry stale; the file still counts as
            // available unless revalidation is on.
            if (entry->GetHeaderDay() != iToday)
                entry->AddFlags(Entry::kFlagHeaderStale);
            available = !IsRevalidating();
        }
        else if (entry->ReadSecuredHeader(path))
        {
            entry->RemoveFlags(Entry::kFlagHeaderStale);
            available = true;
        }
    }
    else
    {
        entry->SetHeaderSize(0);
        // Outside the cache folder only a file without a cache header is taken, as a plain local
        // file, which DropEntry will not delete.
        if (!entry->ReadCacheHeader(path))
        {
            entry->RemoveFlags(Entry::kFlagHeaderStale);
            entry->AddFlags(Entry::kFlagPlainLocalFile);
            available = true;
        }
    }
    if (available)
    {
        entry->AddFlags(Entry::kFlagReceiveFinished | Entry::kFlagComplete);
        entry->SetReceiveState(1, 1, true);
        // Preparing waits until a game is set. If it fails, the file becomes unavailable with -2,
        // unless the preload flag is set.
        if (!sGameURL.IsEmpty() && !entry->HasFlags(Entry::kFlagPrepared))
        {
            const bool prepared = entry->Prepare();
            entry->SetFlags(Entry::kFlagPrepared, prepared);
            if (!prepared && !entry->HasFlags(Entry::kFlagPreloadRequested))
                available = false, failed = true;
        }
    }
    if (!available)
    {
        entry->RemoveFlags(Entry::kFlagReceiveFinished | Entry::kFlagComplete);
        entry->SetReceiveState(failed ? -2 : -1, 0, false);
    }
    if (!entry->HasFlags(Entry::kFlagComplete))
        EnsureFolder();
    // A pack counts as prepared when no game is set, although Prepare was skipped above.
    if (entry->IsPack() && (entry->HasFlags(Entry::kFlagPrepared) || sGameURL.IsEmpty()))
        entry->AddFlags(Entry::kFlagPrepared);
    // Comes last because worker threads can find the entry as soon as it is in the table. Until
    // then this method owns it and has to delete it on failure.
    if (!AddToTable(key, entry))
    {
        Memory::Delete(entry, kMemoryTagCache);
        return nullptr;
    }
    return entry;
}

bool CacheManager::AddToTable(const String& key, CacheFileEntry* entry)
{
    // The workers search the table under the lock: growing it moves its storage.
    MutexLock lock(oLock);
    return pGameEntry->Add(key, entry);
}

void CacheManager::SetLocalPath(CacheFileEntry& entry, const String& path)
{
    // The file worker hands the path to the file layer under the manager's lock, the transfer thread
    // reads it under the entry's: both are taken, in the order the file worker takes them.
    MutexLock lock(oLock);
    MutexLock entryLock(entry.GetLock());
    entry.sLocalPath = path;
}

// Gets a file into the cache from a local path or by a transfer. An empty key means the URL is the
// key. There is no return value: the outcome is left in the entry's receive state, which
// GetProgress reads.
void CacheManager::AddFile(const String& key, const String& url, const String& cookie, const String& postData, void* callback, void* user1,
                           void* user2, bool stream, bool install)
{
    if (url.IsEmpty() || !pGameEntry)
        return;
    // A caller with its own callback takes the data itself: the request goes out without an entry,
    // and nothing is recorded in the table.
    if (callback || user1 || user2)
    {
        if (!pTransfers)
            return;
        CacheTransfers::Callbacks callbacks;
        callbacks.pfnData = reinterpret_cast<CacheTransfers::DataCallback>(callback);
        callbacks.pDataUser1 = user1;
        callbacks.pDataUser2 = user2;
        StartRequest(url, cookie, postData, callbacks);
        return;
    }

    const String& entryKey = key.IsEmpty() ? url : key;
    Entry* entry = pGameEntry->Find(entryKey);
    if (entry)
    {
        // Cancelled before the buffers are touched, because the running request's callbacks work
        // on this same entry.
        if (pTransfers)
            pTransfers->CancelRequestsFor(entry);
        entry->RemoveFlags(Entry::kFlagDropped | Entry::kFlagReaderClosed);
        MutexLock lock(entry->GetLock());
        entry->AbandonDownload();
        entry->KeepFirstBufferEmpty();
    }
    else
        entry = AddEntry(entryKey);
    if (!entry)
        return;
    if (install)
        entry->SetKind(Entry::kKindInstalledPack);
    // A complete pack, or a complete file asked for by URL alone, is kept and not fetched again. A
    // named file that is no pack goes on to be fetched anew, as does one held in memory.
    if (entry->HasFlags(Entry::kFlagComplete) && (entry->IsPack() || (key.IsEmpty() && entry->GetKind() != Entry::kKindMemory)))
        return;

    // Local files are used where they lie and not copied into the cache folder, so the entry's
    // path is moved to them and its header size is 0.
    if (!IsRemote(url))
    {
        String path(url);
        if (path.BeginsWith(String(kFileScheme)))
            path.RemoveData(0, kFileSchemeLength);
        const bool confined = ConfineLocalPath(path);
        entry->RemoveFlags(Entry::kFlagHeaderStale);
        entry->AddFlags(Entry::kFlagPlainLocalFile);
        if (confined && FileUtils::FileExists(path))
        {
            SetLocalPath(*entry, path);
            entry->AddFlags(Entry::kFlagReceiveFinished | Entry::kFlagComplete);
            entry->SetHeaderSize(0);
            entry->SetReceiveState(1, 1, true);
            if (entry->GetKind() == Entry::kKindMemory)
            {
                MutexLock lock(entry->GetLock());
                if (Buffer* buffer = entry->GetLastBuffer())
                    ReadLocalFile(path, *buffer);
            }
            if (!entry->HasFlags(Entry::kFlagPrepared))
                entry->SetFlags(Entry::kFlagPrepared, entry->Prepare());
        }
        else
        {
            entry->RemoveFlags(Entry::kFlagReceiveFinished | Entry::kFlagComplete | Entry::kFlagHeaderStale);
            entry->SetHeaderSize(0);
            entry->SetReceiveState(-1, 0, false);
        }
        return;
    }

    if (FileManager* manager = Kernel::GetInstance()->GetFileManager())
        manager->UnloadFile(entry->sLocalPath);
    entry->RemoveFlags(Entry::kFlagPrepared | Entry::kFlagPreloadRequested | Entry::kFlagReceiveFinished | Entry::kFlagComplete |
                       Entry::kFlagHeaderChecked | Entry::kFlagPlainLocalFile);
    // A new download rewrites its header: appending to the old file would leave a headerless one.
    if (entry->IsStoredOnDisk())
        entry->AddFlags(Entry::kFlagHeaderStale);
    entry->SetReceiveState(0, 0, false);
    if (stream)
        entry->SetKind(Entry::kKindStream);
    if (!pTransfers)
        return;
    CacheTransfers::Callbacks callbacks;
    // These callbacks get the bare entry pointer, so code that drops or deletes an entry has to
    // stop its requests first, as DropEntry and ReplaceGame do.
    callbacks.pfnData = key.IsEmpty() || entry->IsPack() ? CacheTransferCallbacks::OnPackDownloadData : CacheTransferCallbacks::OnDownloadData;
    callbacks.pDataUser1 = entry;
    callbacks.pDataUser2 = this;
    callbacks.pfnPause = CacheTransferCallbacks::IsEntryPaused;
    callbacks.pPauseUser1 = entry;
    callbacks.pPauseUser2 = this;
    callbacks.pfnCancel = CacheTransferCallbacks::IsEntryDropped;
    callbacks.pCancelUser1 = entry;
    callbacks.pCancelUser2 = this;
    StartRequest(url, cookie, postData, callbacks);
}

// pTransfers must be set; both callers in AddFile have checked. Post data collects in the
// transfers object before the request is made, so what an earlier request left is cleared first.
void CacheManager::StartRequest(const String& url, const String& cookie, const String& postData, const CacheTransfers::Callbacks& callbacks)
{
    if (postData.IsEmpty())
    {
        pTransfers->CreateGetRequest(url, cookie, callbacks);
        return;
    }
    pTransfers->ClearPostData();
    pTransfers->AddPostData(postData);
    pTransfers->CreatePostRequest(url, cookie, callbacks);
}

// Asking has an effect: a key the table does not hold gets an entry through AddEntry, which looks
// for its file on disk. A file from an earlier run is found that way without a new request.
// needPrepared counts only while bPreparePacks is on.
float CacheManager::GetProgress(const String& key, bool needPrepared)
{
    if (!pGameEntry)
        return kProgressUnknown;
    Entry* entry = pGameEntry->Find(key);
    // A temporary file is never found on disk: one the cache does not hold is unknown, and asking
    // leaves nothing behind.
    if (!entry && Entry::GetKindOfKey(key) == Entry::kKindMemory)
        return kProgressUnknown;
    if (!entry)
        entry = AddEntry(key);
    return entry ? entry->GetReceiveStatus(needPrepared && bPreparePacks) : kProgressUnknown;
}

float CacheManager::GetSendProgress(const String& key)
{
    Entry* entry = Find(key);
    return entry ? entry->GetSendStatus() : kProgressUnknown;
}

String CacheManager::GetFileHTTPHeader(const String& key)
{
    Entry* entry = Find(key);
    return entry ? entry->GetResponseHeader() : String();
}

uint16 CacheManager::GetHeaderSize(const String& key)
{
    Entry* entry = Find(key);
    return entry ? entry->GetHeaderSize() : 0;
}

CacheFileEntry* CacheManager::PauseFileReceiving(const String& key)
{
    Entry* entry = Find(key);
    if (entry)
        entry->AddFlags(Entry::kFlagPaused);
    return entry;
}

CacheFileEntry* CacheManager::ResumeFileReceiving(const String& key)
{
    Entry* entry = Find(key);
    if (entry)
        entry->RemoveFlags(Entry::kFlagPaused);
    return entry;
}

CacheFileEntry* CacheManager::FindNamed(const String& name) const { return Find(StripDataFolder(name)); }

// Empties an entry but leaves it in the table, marked as dropped; RemoveFile and Purge decide
// whether the object itself goes. Requests are cancelled first, then the loaded copy is forgotten
// and the buffers destroyed, so that the users of the file go before the file.
void CacheManager::DropEntry(CacheFileEntry& entry)
{
    if (pTransfers)
        pTransfers->CancelRequestsFor(&entry);
    entry.RemoveFlags(Entry::kFlagPrepared | Entry::kFlagPreloadRequested | Entry::kFlagReceiveFinished | Entry::kFlagComplete);
    entry.AddFlags(Entry::kFlagDropped | Entry::kFlagHeaderStale);
    entry.ForgetInFileManager();
    entry.SetReceiveState(-1, 0, false);
    entry.SetSendState(-1, false);
    entry.SetSendTotal(0);
    {
        MutexLock lock(entry.GetLock());
        entry.AbandonDownload();
        entry.DestroyBuffers();
    }
    // A plain local file was used where it lay and is not the cache's to delete; a stream entry
    // has its file left alone too.
    if (entry.GetKind() != Entry::kKindStream && !entry.HasFlags(Entry::kFlagPlainLocalFile) && !entry.sLocalPath.IsEmpty())
        FileUtils::RemoveFile(entry.sLocalPath);
    entry.ReleaseStored();
}

// Ties an entry to the shared count with the size of its file. A file outside the cache folder, or
// one that is not there, counts as 0, so releasing the entry later takes nothing off.
void CacheManager::AdoptCacheFile(CacheFileEntry& entry)
{
    entry.SetSpace(&oSpace);
    uint32 size = 0;
    const bool found = IsInFolder(entry.sLocalPath, sCacheFolder) && FileUtils::GetFileSizeByPath(entry.sLocalPath, size);
    entry.AdoptStored(found ? size : 0);
}

bool CacheManager::RemoveFile(const String& name)
{
    if (!pGameEntry)
        return false;
    Entry* entry = FindNamed(name);
    if (!entry)
        return false;
    DropEntry(*entry);
    // A temporary file is its maker's alone: removed, it is nobody's, and goes whole.
    if (Entry::GetKindOfKey(entry->sKey) == Entry::kKindMemory)
        ForgetEntry(*entry);
    return true;
}

// Destroys the entry, so the caller must not touch the reference afterwards. pGameEntry must not
// be null.
void CacheManager::ForgetEntry(CacheFileEntry& entry)
{
    CacheFileEntry* taken = nullptr;
    {
        // Only the table's change is locked, as in `SwapGameEntry`.
        MutexLock lock(oLock);
        taken = pGameEntry->Take(entry.sKey);
    }
    Memory::Delete(taken, kMemoryTagCache);
}

// Keeps a buffer the game made as an entry, in memory or as a file, depending on the kind its name
// gives. Room is claimed before the bytes are written, and the old claim is restored when a later
// step fails.
bool CacheManager::StoreBuffer(const String& name, const Buffer& buffer)
{
    if (!pGameEntry)
        return false;
    // A stored buffer becomes a cache file, named by its key's digest: a name may not pick a file of
    // its own (a scheme), climb out (".."), or hide a shorter name behind a NUL.
    if (!FileUtils::IsConfinedPath(name) || name.FindFirst(":") != kNotFound)
    {
        oWarnings.Warn(CacheWarnings::Cause::kStoreName, "Cache : refused to store '%s' : not a cache file name", name.GetBuffer());
        return false;
    }
    oWarnings.Settle();
    Entry* entry = pGameEntry->Find(name);
    const uint32 size = buffer.GetDataSize();
    const uint16 kind = Entry::GetKindOfKey(name);
    String localPath(GetLocalPath(name));
    FileUtils::NormalizeFileURL(localPath);
    // A new entry starts from the size of a file already on disk under that name, left by an
    // earlier run, so replacing it claims only the difference.
    if (!entry)
    {
        entry = QUORIN_NEW(Entry, kMemoryTagCache);
        if (!entry)
            return false;
        entry->sKey = name;
        entry->sLocalPath = localPath;
        AdoptCacheFile(*entry);
        if (!AddToTable(name, entry))
        {
            Memory::Delete(entry, kMemoryTagCache);
            return false;
        }
    }
    // A store under a new name each frame would fill the disk: what the cache holds at once is bound,
    // a store replacing a file counting only what it adds.
    const uint64 before = entry->GetStoredSize();
    // A 100-byte buffer claims 100 in memory but 104 as a file, for the four-byte prefix. If the
    // entry held 60 before, a failed store sets the claim back to 60.
    if (!entry->ClaimStored(kind == Entry::kKindMemory ? size : uint64(size) + CacheFileHeader::kSecuredSize, name))
        return false;
    // A store that fails leaves what was there, in its room.
    const auto keepBefore = [&] {
        entry->ClaimStored(before, name);
        return false;
    };
    entry->SetKind(kind);
    entry->SetToday(iToday);
    SetLocalPath(*entry, localPath);
    entry->RemoveFlags(Entry::kFlagHeaderStale | Entry::kFlagDropped);
    entry->AddFlags(Entry::kFlagComplete);
    entry->SetReceiveState(size, size, entry->HasFlags(Entry::kFlagReceiveFinished));
    if (entry->GetKind() == Entry::kKindMemory)
    {
        MutexLock lock(entry->GetLock());
        Buffer* last = entry->GetLastBuffer();
        // Success is judged by comparing sizes after the copy; a missing buffer counts as a
        // failure too.
        return (last && (*last = buffer, last->GetDataSize() == size)) || keepBefore();
    }
    Buffer file;
    if (!file.Reserve(size + CacheFileHeader::kSecuredSize) || !CacheFileHeader::AppendSecuredPrefix(file) || !file.AddData(size, buffer.GetData()))
        return keepBefore();
    // A new file beside the old one, flushed and renamed over it: a failure leaves the old file whole,
    // and the entry no longer claims the new bytes.
    if (!FolderWriter::WriteFile(sCacheFolder, MakeCacheFileName(name), file.GetData(), file.GetDataSize()))
    {
        // Complete was set above, before the write, and has to be taken back here.
        entry->RemoveFlags(Entry::kFlagComplete | Entry::kFlagPrepared);
        entry->SetReceiveState(-1, 0, false);
        return keepBefore();
    }
    // The copy handed to the file manager begins with the prefix just as the file on disk does, so
    // one header size of 4 fits both.
    entry->SetHeaderSize(CacheFileHeader::kSecuredSize);
    if (FileManager* manager = Kernel::GetInstance()->GetFileManager())
        manager->StoreLoadedFile(entry->sLocalPath, file.GetDataSize(), file.GetData(), 1);
    entry->AddFlags(Entry::kFlagPrepared);
    {
        MutexLock lock(entry->GetLock());
        entry->KeepFirstBufferEmpty();
    }
    return true;
}

// Splits a path into one of the folders and the part below it, for calls that work relative to a
// folder. Something must follow the slash: with "/d", "/d/a" gives "a", while "/d/" does not fit.
// Folders are tried in the order listed and the first that fits is used.
bool CacheManager::SplitLocalPath(const String& path, String& folder, String& relative) const
{
    // The innermost of the folders a local transfer may reach is the one trusted as it stands.
    for (const String& root : {sGameFolder, GetDataFolder(), sCacheFolder})
    {
        folder = WithoutFinalSlash(root);
        if (folder.IsEmpty() || !IsInFolder(path, folder) || path.GetCharCount() <= folder.GetCharCount() + 1)
            continue;
        relative = path.GetBuffer() + folder.GetCharCount() + 1;
        return true;
    }
    return false;
}

bool CacheManager::ReadLocalFile(const String& path, Buffer& content) const
{
    String folder, relative;
    const int descriptor = SplitLocalPath(path, folder, relative) ? FileUtils::OpenFileBelow(folder, relative) : -1;
    std::FILE* file = descriptor >= 0 ? fdopen(descriptor, "rb") : nullptr;
    if (!file)
    {
        // fdopen takes over the descriptor only when it succeeds, so after a failure it must be
        // closed here. Otherwise fclose closes both.
        if (descriptor >= 0)
            close(descriptor);
        content.SetDataSize(0);
        return false;
    }
    const bool read = content.LoadFromFileHandle(file, 0, 0);
    std::fclose(file);
    return read;
}

bool CacheManager::WriteLocalCopy(const String& target, const Buffer& content) const
{
    String folder, relative;
    return SplitLocalPath(target, folder, relative) && FolderWriter::WriteFile(folder, relative, content.GetData(), content.GetDataSize());
}

bool CacheManager::SendFile(const String& name, const String& url)
{
    Entry* entry = pGameEntry ? FindNamed(name) : nullptr;
    if (!entry || !entry->HasFlags(Entry::kFlagComplete) || entry->HasFlags(Entry::kFlagDropped) || entry->GetReceived() == -2)
        return false;
    const bool local = url.BeginsWith(String(kFileScheme));
    String target(url);
    if (local)
        target.RemoveData(0, kFileSchemeLength);
    if (local && !ConfineLocalPath(target))
    {
        entry->SetSendState(-2, false);
        entry->SetSendTotal(uint32(-2));
        return false;
    }

    Buffer content;
    if (entry->GetKind() == Entry::kKindMemory)
    {
        MutexLock lock(entry->GetLock());
        if (Buffer* first = entry->GetBufferAt(0))
            content = *first;
    }
    else
    {
        FileManager* manager = Kernel::GetInstance()->GetFileManager();
        // The loaded copy is preferred, and the disk is read only without one. Both calls are
        // given the header size, so the header is not sent along.
        if (!manager || !manager->GetLoadedFileData(entry->sLocalPath, content, entry->GetHeaderSize(), 0))
            content.LoadFromFile(entry->sLocalPath.GetBuffer(), entry->GetHeaderSize(), 0);
    }
    const uint32 size = content.GetDataSize();

    if (local)
    {
        // Memory entries and buffers written by StoreBuffer may be copied out freely, the latter
        // known by their header size. Other files need the transfers object's permission, and
        // without that object there is none.
        if (entry->GetKind() != Entry::kKindMemory && !(pTransfers && pTransfers->GetAllowLocalCopy()) &&
            !CacheFileHeader::IsSecuredSize(entry->GetHeaderSize()))
        {
            entry->SetSendState(-2, false);
            entry->SetSendTotal(uint32(-2));
            return false;
        }
        entry->SetSendTotal(size);
        if (!WriteLocalCopy(target, content))
        {
            entry->SetSendState(-2, false);
            entry->SetSendTotal(uint32(-2));
            return false;
        }
        entry->SetSendState(int32(size), true);
        return true;
    }
    if (!pTransfers)
        return false;
    // Set before the request is made, since its callback reports progress on this same entry from
    // then on.
    entry->SetSendTotal(size);
    entry->SetSendState(0, false);
    CacheTransfers::Callbacks callbacks;
    callbacks.pfnData = CacheTransferCallbacks::OnUploadProgress;
    callbacks.pDataUser1 = entry;
    callbacks.pDataUser2 = this;
    if (entry->GetKind() == Entry::kKindMemory)
    {
        pTransfers->ClearPostData();
        pTransfers->AddPostBinaryValue(String("KXContent"), content, size);
        pTransfers->CreatePostRequest(url, String(), callbacks);
        return true;
    }
    callbacks.pfnCancel = CacheTransferCallbacks::IsEntryDropped;
    callbacks.pCancelUser1 = entry;
    callbacks.pCancelUser2 = this;
    // Only the last part of the name is sent: "a/b.png" becomes "b.png", and a name without a
    // slash goes whole.
    const uint32 slash = name.FindLast("/");
    const String fileName(slash == kNotFound ? name.GetBuffer() : name.GetBuffer() + slash + 1);
    pTransfers->CreateFilePostRequest(url, String(), content, fileName, callbacks);
    return true;
}

// An empty table with the same key takes the old one's place first, so workers that search the
// cache no longer find the old entries while they are dropped and deleted. The current game does
// not change.
void CacheManager::Purge()
{
    CacheGameEntry* emptied = nullptr;
    if (pGameEntry)
    {
        emptied = QUORIN_NEW(CacheGameEntry, kMemoryTagCache);
        if (emptied)
            emptied->sKey = pGameEntry->sKey;
    }
    // If no new table could be made, the old one stays with its entries and only the files are
    // removed below.
    if (CacheGameEntry* old = emptied ? SwapGameEntry(emptied) : nullptr)
    {
        for (uint32 i = 0; i < old->GetEntryCount(); ++i)
        {
            Entry* entry = old->GetEntryAt(i);
            entry->DestroyPack();
            DropEntry(*entry);
        }
        Memory::Delete(old, kMemoryTagCache);
    }
    EmptyCache();
}

// Goes by the folder's listing and not by the table, so files left by earlier runs and other games
// are deleted as well.
void CacheManager::EmptyCache()
{
    Array<String> names;
    String pattern(sCacheFolder);
    pattern += "*";
    FileUtils::ListFiles(pattern, names);
    for (const String& name : names)
    {
        String path(sCacheFolder);
        path += name;
        FileUtils::RemoveFile(path);
    }
    // The entries stay: a file of theirs that went counts no more, or their later release would take
    // it off again, while the memory files they hold go on counting.
    uint64 held = 0;
    for (uint32 i = 0; pGameEntry && i < pGameEntry->GetEntryCount(); ++i)
    {
        Entry& entry = *pGameEntry->GetEntryAt(i);
        // Memory entries have no file for Recount to find in the folder, so their sizes are passed
        // along: entries of 300 and 200 bytes make held 500.
        if (entry.GetKind() == Entry::kKindMemory)
            held += entry.GetStoredSize();
        else
            AdoptCacheFile(entry);
    }
    oSpace.Recount(sCacheFolder, held);
    // Downloads still arriving lost their work files too. After the recount, so a write landing
    // meanwhile is at worst counted on, never taken off twice.
    for (uint32 i = 0; pGameEntry && i < pGameEntry->GetEntryCount(); ++i)
    {
        Entry& entry = *pGameEntry->GetEntryAt(i);
        MutexLock lock(entry.GetLock());
        entry.AdoptDownload();
    }
}

// Lets a caller hold the table's lock across several steps. Lock(true) needs a matching
// Lock(false) on the same thread, and entries must not be destroyed in between, for the reason
// given in SwapGameEntry.
void CacheManager::Lock(bool on)
{
    if (on)
        oLock.Lock();
    else
        oLock.Unlock();
}
}
