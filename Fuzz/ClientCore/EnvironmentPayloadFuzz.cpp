// Reads arbitrary bytes as the payload of a saved player environment, writes back what was read
// and reads that again: the second reading must succeed and give the same bytes when written, so
// no value can change or vanish between a save and its reload.
#include "ClientCore/GameManager/EnvironmentPayload.h"
#include "EngineCore/LowLevel/Foundation/Buffer.h"
#include "EngineCore/LowLevel/Foundation/Log.h"

#include <cstdlib>
#include <cstring>

namespace
{
using namespace Quorin;
using namespace Quorin::EngineCore;
using ClientCore::EnvironmentPayload;

void Write(const AIVariable::HashTable& table, Buffer& out)
{
    EnvironmentPayload::WriteCount(out, table.GetCount());
    for (uint32 i = 0; i < table.GetCount(); ++i)
        EnvironmentPayload::WriteVariable(out, table.GetKeyAt(i), table.GetAt(i));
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
    if (size > (1u << 20))
        return 0;
    AIVariable::HashTable first;
    EnvironmentPayload::Read(data, uint32(size), first);
    Buffer written;
    Write(first, written);
    AIVariable::HashTable second;
    if (!EnvironmentPayload::Read(written.GetData(), written.GetDataSize(), second))
        std::abort();
    Buffer again;
    Write(second, again);
    if (again.GetDataSize() != written.GetDataSize() || std::memcmp(again.GetData(), written.GetData(), written.GetDataSize()) != 0)
        std::abort();
    return 0;
}
