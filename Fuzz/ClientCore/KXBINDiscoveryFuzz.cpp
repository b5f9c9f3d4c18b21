// Reads arbitrary datagrams as local session probes and answers: only the exact forms for the
// game are taken, and an answer always names a port.
#include "ClientCore/Network/KXBIN/KXBINDiscovery.h"
#include "EngineCore/LowLevel/Foundation/Log.h"

#include <cstdlib>

using namespace Quorin;
using Quorin::ClientCore::KXBINDiscovery;

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    EngineCore::Log::MuteMessages();
    EngineCore::Log::MuteWarnings();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    constexpr uint32 kGame = 0x01020304u;
    const uint32 count = uint32(size > 64 ? 64 : size);
    if (KXBINDiscovery::ReadProbe(data, count, kGame) && count != KXBINDiscovery::kProbeSize)
        std::abort();
    uint32 port = 0;
    if (KXBINDiscovery::ReadAnswerBytes(data, count, kGame, port) && (count != KXBINDiscovery::kAnswerSize || port == 0 || port > 65535))
        std::abort();
    return 0;
}
