#include "ClientCore/Cache/CacheManager.h"

#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Core/FileUtils.h"
#include "EngineCore/LowLevel/Core/System.h"

namespace Quorin::ClientCore
{
using namespace EngineCore;

void CacheManager::Attach(NetworkManager* networkManager, Kernel* kernel)
{
    pNetworkManager = networkManager;
    pKernel = kernel;
}

void CacheManager::SetCacheFolder(const String& path)
{
    sCacheFolderOverride = path;
    System::SetCacheFolder(path);
}

void CacheManager::ApplyCacheFolder(const String& folder)
{
    sCacheFolder = sCacheFolderOverride.IsEmpty() ? folder : sCacheFolderOverride;
    FileUtils::NormalizeFileURL(sCacheFolder);
    sCacheFolder += "/";
    System::SetCacheFolder(sCacheFolder);
}

void CacheManager::SetCurrentGame(const String& url)
{
    if (pKernel)
    {
        String folder(pKernel->GetRootPath());
        folder += "Cache";
        ApplyCacheFolder(folder);
    }
    BeginGame(url);
}

float CacheManager::GetProgress(const String& key, bool needPrepared) const
{
    (void)needPrepared;
    const String path = GetLocalPath(key);
    return !path.IsEmpty() && FileUtils::FileExists(path) ? kProgressComplete : kProgressFailed;
}

float CacheManager::OnGetFileStatus(const String& key) const { return key.IsEmpty() ? kProgressUnknown : GetProgress(key, true); }

String CacheManager::GetLocalPath(const String& uri) const
{
    String path(uri);
    if (path.BeginsWith("file://"))
        FileUtils::NormalizeFileURL(path);
    else if (path.FindFirst("://") != kNotFound)
        path.Empty();
    return path;
}
}
