/*
 * Builds message records byte by byte and checks how MessageParser reads a target and a handler
 * name out of them. Record lays out a well-formed user message, RecordAt puts it in a
 * CommandBuffer behind unrelated bytes, and the tests read from there. Both readers must leave the
 * read position where it was, and a handler that is refused must leave the outputs untouched.
 */
#include "ClientCore/Messaging/MessageParser.h"
#include "EngineCore/LowLevel/Foundation/CommandBuffer.h"
#include "EngineCore/LowLevel/Foundation/String.h"

#include <gtest/gtest.h>

#include <string>

namespace Quorin::ClientCore
{
namespace
{
using EngineCore::CommandBuffer;
using EngineCore::String;

// Lowest byte first: 0x80000001 becomes 01 00 00 80.
std::string Word(uint32 value) { return std::string{char(value), char(value >> 8), char(value >> 16), char(value >> 24)}; }

// A user message record: two leading bytes, the kind, the target, the model name and the first
// argument (the handler name).
std::string Record(uint8 kind, uint32 target, const std::string& model, uint8 count, const std::string& handler)
{
    // Both lengths count the closing zero, so "Model" is written with length 6. The target starts
    // at offset 3, the model length at 7 and the model at 11.
    return std::string("\x01\x02", 2) + char(kind) + Word(target) + Word(uint32(model.size() + 1)) + model + '\0' + char(count) + '\x02' +
           Word(uint32(handler.size() + 1)) + handler + '\0';
}

// With a prefix the record doesn't start at offset 0, so a reader that counts from the buffer's
// start instead of the read position fails the tests.
struct RecordAt
{
    CommandBuffer oBuffer;
    RecordAt(const std::string& prefix, const std::string& bytes)
    {
        const std::string all = prefix + bytes;
        oBuffer.AddData(uint32(all.size()), all.data());
        oBuffer.SetReadPosition(uint32(prefix.size()));
    }
};

TEST(MessageRecordTest, TargetsByKind)
{
    struct Case
    {
        const char* pName;
        std::string sBytes;
        bool bRead;
        uint32 iUser;
        uint32 iSession;
    };
    // Explicit lengths keep the leading zero bytes, which would otherwise end the literal at once.
    // "too short" has the kind but one target byte of four.
    const Case cases[] = {
        {"one user", Record(0x11, 42, "Model", 1, "onHit"), true, 42, 0},
        {"the session", std::string("\x00\x00\x22", 3) + Word(0x80000001u), true, 0, 0x80000001u},
        {"another kind", std::string("\x00\x00\x05", 3) + Word(7), false, 0, 0},
        {"too short", std::string("\x00\x00\x11\x01", 4), false, 0, 0},
        {"empty", "", false, 0, 0},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.pName);
        RecordAt record("queued", test.sBytes);
        uint32 user = 0;
        uint32 session = 0;
        EXPECT_EQ(MessageParser::ReadMessageTarget(record.oBuffer, user, session), test.bRead);
        EXPECT_EQ(user, test.iUser);
        EXPECT_EQ(session, test.iSession);
        EXPECT_EQ(record.oBuffer.GetReadPosition(), 6u);
    }
}

TEST(MessageRecordTest, HandlerOfAUserMessage)
{
    const std::string bytes = Record(0x11, 3, "Player", 2, "onScore");
    RecordAt record("xy", bytes);
    String text;
    uint8 count = 0;
    // The result is the record's end as a buffer offset, not its length: 2 prefix bytes + 32
    // record bytes = 34.
    EXPECT_EQ(MessageParser::ReadMessageHandler(record.oBuffer, text, count), 2u + bytes.size());
    EXPECT_STREQ(text.GetBuffer(), "PlayeronScore");
    EXPECT_EQ(count, 2);
    EXPECT_EQ(record.oBuffer.GetReadPosition(), 2u);
}

TEST(MessageRecordTest, BrokenHandlersAreRefused)
{
    // 21 bytes: count at 13, handler length at 15, "h" at 19, its zero at 20. The cuts below rely
    // on these offsets.
    const std::string good = Record(0x11, 3, "M", 1, "h");
    struct Case
    {
        const char* pName;
        std::string sBytes;
    };
    const Case cases[] = {
        {"session kind", std::string("\x00\x00\x22", 3) + Word(1) + good.substr(7)},
        {"model length past the end", good.substr(0, 7) + Word(0xFFFFFFF0u) + good.substr(11)},
        {"handler length past the end", good.substr(0, good.size() - 6) + Word(0xFFFFFFFFu) + "h"},
        {"model without its zero", good.substr(0, 7) + Word(1) + "M" + good.substr(13)},
        {"cut short", good.substr(0, good.size() - 1)},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.pName);
        RecordAt record("", test.sBytes);
        // Values no record here holds, so any write before the refusal shows.
        String text("kept");
        uint8 count = 9;
        EXPECT_EQ(MessageParser::ReadMessageHandler(record.oBuffer, text, count), kNotFound);
        EXPECT_STREQ(text.GetBuffer(), "kept");
        EXPECT_EQ(count, 9);
    }
}
}
}
