// Feeds arbitrary bytes to a request's receive step as a server could send them over its socket, in
// pieces of the sizes the input chooses, with deliveries between them and the server closing at the
// end: the header split, lengths, the body cap, completion and the callback answers. Checks what must
// hold whatever the bytes: no more bytes are delivered than arrived, a complete response with a
// length delivers exactly that length.
#include "ClientCore/Network/HTTPRequest.h"
#include "EngineCore/LowLevel/Foundation/Log.h"
#include "EngineCore/LowLevel/Foundation/String.h"

#include <cstdlib>
#include <memory>
#include <sys/socket.h>
#include <unistd.h>

namespace
{
using namespace Quorin;
using namespace Quorin::EngineCore;
using ClientCore::HTTPRequest;

struct Delivery
{
    uint64 iBytes = 0;
    uint8 iAnswerSeed = 0;
};

int32 OnData(const uint8* data, int32 size, uint32, bool finished, const String&, void* user, void*)
{
    Delivery& delivery = *static_cast<Delivery*>(user);
    if (size < 0 || !data)
        return -1;
    // Answers vary with the input: take, keep, refuse or finish.
    switch (delivery.iAnswerSeed++ % 4)
    {
    case 1:
        return -16;
    case 2:
        return -1;
    default:
        delivery.iBytes += uint64(size);
        return finished ? 0 : size;
    }
}
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    Log::MuteMessages();
    Log::MuteWarnings();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > (64u << 10))
        return 0;
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0, ends) != 0)
        return 0;
    std::unique_ptr<HTTPRequest> request(HTTPRequest::CreateGet("http://fuzz.test/file", String(), String()));
    Delivery delivery;
    delivery.iAnswerSeed = data[0];
    request->iSocket = ends[0];
    request->oSettings.iMaxBodySize = 16u << 10;
    request->oCallbacks.pfnData = OnData;
    request->oCallbacks.pDataUser1 = &delivery;
    const size_t piece = size_t(data[0] % 61) + 1;
    for (size_t at = 1; at <= size; at += piece)
    {
        const size_t count = at + piece <= size ? piece : size - at;
        if (count && write(ends[1], data + at, count) != ssize_t(count))
            break;
        request->ReceiveResponseData();
        request->DeliverData();
        if (request->bSocketError)
            break;
    }
    close(ends[1]);
    request->ReceiveResponseData();
    request->DeliverData();
    if (delivery.iBytes > size)
        std::abort();
    if (request->bComplete && !request->bNoLength && request->bStatusAccepted && !request->bSocketError &&
        request->iBytesTransferred != request->iContentLength)
        std::abort();
    return 0;
}
