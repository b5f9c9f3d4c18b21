// Reads arbitrary bytes as queued AI message records, from every read position a queue could leave:
// the readers stay inside the record, never move its read position, and a handler they accept is two
// zero-ended names whose sizes add up to the position they answer.
#include "ClientCore/Messaging/MessageParser.h"
#include "EngineCore/LowLevel/Foundation/CommandBuffer.h"
#include "EngineCore/LowLevel/Foundation/String.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace
{
using namespace Quorin;
using namespace Quorin::EngineCore;
using ClientCore::MessageParser;

uint32 Word(const uint8_t* bytes) { return uint32(bytes[0]) | uint32(bytes[1]) << 8 | uint32(bytes[2]) << 16 | uint32(bytes[3]) << 24; }

// Starts tried per input: the front, then a few later ones, as records sit back to back.
constexpr uint32 kStarts = 8;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 0x10000)
        return 0;
    CommandBuffer record;
    if (size && !record.AddData(uint32(size), data))
        return 0;
    for (uint32 start = 0; start <= size && start < kStarts; ++start)
    {
        record.SetReadPosition(start);
        uint32 user = 0, session = 0;
        if (MessageParser::ReadMessageTarget(record, user, session) != (size >= start + 7u && (data[start + 2] == 0x11 || data[start + 2] == 0x22)))
            std::abort();
        String names("kept");
        uint8 count = 0;
        const uint32 end = MessageParser::ReadMessageHandler(record, names, count);
        if (record.GetReadPosition() != start)
            std::abort();
        if (end == kNotFound)
        {
            if (names != "kept")
                std::abort();
            continue;
        }
        // Kind 0x11, then the model name and the handler name, each counted with its zero.
        const uint64 modelLength = Word(data + start + 7);
        const uint64 handlerLength = Word(data + start + 11 + modelLength + 2);
        if (end > size || data[start + 2] != 0x11 || uint64(end) != start + 11 + modelLength + 6 + handlerLength ||
            count != data[start + 11 + modelLength] || std::strlen(names.GetBuffer()) != names.GetCharCount() ||
            names.GetCharCount() > modelLength + handlerLength - 2)
            std::abort();
    }
    return 0;
}
