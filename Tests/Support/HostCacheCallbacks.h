#pragma once

#include "EngineCore/Kernel/KernelHost.h"

namespace Quorin::EngineCore::Testing
{
// The kernel keeps its host callbacks across runs: a test takes its cache callbacks away when it ends.
inline void RemoveHostCacheCallbacks(KernelHost& host)
{
    host.SetCacheAddFileCallback(nullptr, nullptr);
    host.SetCacheGetFileStatusCallback(nullptr, nullptr);
    host.SetCacheGetFileSendStatusCallback(nullptr, nullptr);
    host.SetCachePauseFileReceivingCallback(nullptr, nullptr);
    host.SetCacheResumeFileReceivingCallback(nullptr, nullptr);
    host.SetCacheGetFileHTTPHeaderCallback(nullptr, nullptr);
    host.SetCacheStoreBufferCallback(nullptr, nullptr);
    host.SetCacheRemoveFileCallback(nullptr, nullptr);
    host.SetCacheSendFileCallback(nullptr, nullptr);
    host.SetCacheEmptyCallback(nullptr, nullptr);
}
}
