#pragma once

#include "EngineCore/LowLevel/Foundation/Types.h"

namespace Quorin::EngineCore
{
class Buffer;
class String;
}

namespace Quorin::ClientCore
{
// What the download cache needs of the HTTP side of the network manager. The networking layer
// implements it over its connection manager; the cache never talks HTTP itself.
//
// Every callback runs on the transfer thread. Once `CancelRequestsFor(owner)` or `Reset` returns, no
// callback of those requests runs any more, so their user data may go.
class CacheTransfers
{
public:
    // (data or null, size: new bytes or -2 on failure, announced total, finished, response header,
    // user1, user2). Answers 0 done, -256 pause (what it was handed is taken), -16 out of memory, -2
    // failed, else go on.
    using DataCallback = int32 (*)(const uint8* data, int32 size, uint32 total, bool finished, const EngineCore::String& responseHeader,
                                   void* user1, void* user2);
    using QueryCallback = bool (*)(void* user1, void* user2);
    // What a data callback answers; any other value means the bytes were taken and the transfer goes on.
    static constexpr int32 kAnswerDone = 0;
    static constexpr int32 kAnswerNothingTaken = -1;
    static constexpr int32 kAnswerFailed = -2;
    // Keep the bytes: they come again with the next ones.
    static constexpr int32 kAnswerKeep = -16;
    static constexpr int32 kAnswerPause = -256;

    struct Callbacks
    {
        DataCallback pfnData = nullptr;
        void* pDataUser1 = nullptr;
        void* pDataUser2 = nullptr;
        QueryCallback pfnPause = nullptr;
        void* pPauseUser1 = nullptr;
        void* pPauseUser2 = nullptr;
        QueryCallback pfnCancel = nullptr;
        void* pCancelUser1 = nullptr;
        void* pCancelUser2 = nullptr;
    };

    virtual ~CacheTransfers() = default;

    // An empty cookie text means the server's stored cookies. False when nothing was queued.
    virtual bool CreateGetRequest(const EngineCore::String& url, const EngineCore::String& cookie, const Callbacks& callbacks) = 0;
    // The body is the pending post data at the time of the call.
    virtual bool CreatePostRequest(const EngineCore::String& url, const EngineCore::String& cookie, const Callbacks& callbacks) = 0;
    // A multipart upload of `content` under `fileName`.
    virtual bool CreateFilePostRequest(const EngineCore::String& url, const EngineCore::String& cookie, const EngineCore::Buffer& content,
                                       const EngineCore::String& fileName, const Callbacks& callbacks) = 0;
    virtual void ClearPostData() = 0;
    virtual void AddPostData(const EngineCore::String& text) = 0;
    // "name=" and the raw bytes.
    virtual void AddPostBinaryValue(const EngineCore::String& name, const EngineCore::Buffer& data, uint32 size) = 0;
    // Every request whose first data user value is `owner`.
    virtual void CancelRequestsFor(void* owner) = 0;
    // Drops every request, telling unfinished ones to their data callback when asked.
    virtual void Reset(bool reportUnfinished) = 0;
    // Uploads count as finished as soon as they are handed over.
    virtual bool GetFinishNotification() const = 0;
    // An absolute URL for `path`: kept when it holds "://", else put under the current page.
    virtual void ResolveURL(EngineCore::String& url, const EngineCore::String& path) = 0;
    // Whether downloaded files may be copied to "file://" targets.
    virtual bool GetAllowLocalCopy() const = 0;
};
}
