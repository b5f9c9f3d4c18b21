#pragma once

#include "EngineCore/LowLevel/Foundation/Types.h"

namespace Quorin::EngineCore
{
class Buffer;
class String;
}

namespace Quorin::ClientCore
{
class CacheFileEntry;
class CacheManager;

// Where bytes enter and leave the download cache while transfers run: the data and upload callbacks
// and the pause and cancel queries that the transfer thread calls (the entry and the cache manager
// as user data), and the file layer's open and close callbacks (the cache manager as user data).
class CacheTransferCallbacks
{
public:
    static int32 OnDownloadData(const uint8* data, int32 size, uint32 total, bool finished, const EngineCore::String& responseHeader, void* entry,
                                void* manager);
    static int32 OnPackDownloadData(const uint8* data, int32 size, uint32 total, bool finished, const EngineCore::String& responseHeader,
                                    void* entry, void* manager);
    static int32 OnUploadProgress(const uint8* data, int32 sent, uint32 total, bool finished, const EngineCore::String& responseHeader, void* entry,
                                  void* manager);
    static bool IsEntryPaused(void* entry, void* manager);
    static bool IsEntryDropped(void* entry, void* manager);

    static bool OnFileOpen(EngineCore::String& path, EngineCore::Buffer& buffer, float& progress, uint32& offset, uint32& size, void* manager);
    static void OnFileClose(const EngineCore::String& path, void* manager);

    static constexpr int32 kAnswerDone = 0;
    static constexpr int32 kAnswerFailed = -2;
    static constexpr int32 kAnswerOutOfMemory = -16;
    static constexpr int32 kAnswerPause = -256;
    // A stream read copies nothing unless the reader has more room than this.
    static constexpr uint32 kMinimumStreamRoom = 32768;

private:
    // Ends a transfer as failed (received -2) and drops its work file and the bytes it kept.
    static int32 Fail(CacheFileEntry& entry, const EngineCore::String& responseHeader);
    static int32 ReceiveData(const uint8* data, int32 size, uint32 total, bool finished, const EngineCore::String& responseHeader,
                             CacheFileEntry& entry, CacheManager& manager, bool pack);
    // The entry of a path: the path without the data folder, else the path with its leading folders
    // dropped one at a time when `searchSuffixes`.
    static CacheFileEntry* FindServed(CacheManager& manager, const EngineCore::String& path, bool searchSuffixes);
    static void ServeStream(CacheFileEntry& entry, EngineCore::Buffer& buffer);
};
}
