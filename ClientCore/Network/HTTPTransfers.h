#pragma once

#include "EngineCore/LowLevel/Core/Types.h"

namespace Quorin::EngineCore
{
class Buffer;
class String;
}

namespace Quorin::ClientCore
{
// What the game manager needs of the HTTP side of the network: requests queued with a data
// callback. The networking layer implements it over its connection manager; tests script it.
// Callbacks may run on the transfer thread.
class HTTPTransfers
{
public:
    // (data or null, size: new bytes or -2 on failure, announced total, finished, response header,
    // user1, user2). Answers 0 done, -256 pause, -16 out of memory, -2 failed, else go on.
    using DataCallback = int32 (*)(const uint8* data, int32 size, uint32 total, bool finished, const EngineCore::String& responseHeader,
                                   void* user1, void* user2);

    struct Callbacks
    {
        DataCallback pfnData = nullptr;
        void* pDataUser1 = nullptr;
        void* pDataUser2 = nullptr;
    };

    virtual ~HTTPTransfers() = default;

    // An empty cookie text means the server's stored cookies. False when nothing was queued.
    virtual bool CreateGetRequest(const EngineCore::String& url, const EngineCore::String& cookie, const Callbacks& callbacks) = 0;
    // A form or SOAP post of `body`.
    virtual bool CreatePostRequest(const EngineCore::String& url, const EngineCore::String& cookie, const EngineCore::Buffer& body,
                                   const Callbacks& callbacks) = 0;
    // A multipart upload of `content` under `fileName`.
    virtual bool CreateFilePostRequest(const EngineCore::String& url, const EngineCore::String& cookie, const EngineCore::Buffer& content,
                                       const EngineCore::String& fileName, const Callbacks& callbacks) = 0;
};
}
