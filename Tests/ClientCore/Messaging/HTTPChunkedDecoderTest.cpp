/*
 * Checks that a chunked HTTP body decodes alike however its bytes are split, where the size limits
 * lie, and what is reported when it stops early. The decoder works in place and keeps its position
 * between calls, so the helpers feed one decoder piece by piece and join the bytes left at the
 * front of each piece. Decode gives 1 once the body has ended, 0 while more is needed and -1 for a
 * refusal. Finish, called after the last piece, turns a 0 into a refusal.
 */
#include "ClientCore/Messaging/HTTPChunkedDecoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Quorin::ClientCore
{
namespace
{
struct Decoded
{
    // The last call's result: a body that ended or was refused in an earlier piece must still say
    // so after later ones.
    int iResult = 0;
    std::string sData;
};

// Decodes `body` in pieces that end at each of `cuts` (and at the body's end), as reads deliver them.
Decoded DecodeInPieces(const std::string& body, const std::vector<size_t>& cuts, uint64 limit)
{
    HTTPChunkedDecoder decoder(limit);
    Decoded decoded;
    size_t from = 0;
    // The cuts must ascend and stay within the body, since a piece starts where the one before it
    // ended. Without cuts there is still one call, even for an empty body.
    std::vector<size_t> ends(cuts);
    ends.push_back(body.size());
    for (const size_t end : ends)
    {
        // A copy, because Decode writes the data over its input and `body` must stay whole for the
        // next cut.
        std::string piece = body.substr(from, end - from);
        uint32 produced = 0;
        decoded.iResult = decoder.Decode(reinterpret_cast<uint8*>(piece.data()), uint32(piece.size()), produced);
        decoded.sData.append(piece.data(), produced);
        from = end;
    }
    return decoded;
}

Decoded DecodeWhole(const std::string& body, uint64 limit) { return DecodeInPieces(body, {}, limit); }

// A read may end anywhere: in a size line, its extension, the data, between CR and LF, the trailer.
TEST(HTTPChunkedDecoder, EveryCutGivesTheWholeBodysResult)
{
    const struct
    {
        const char* pName;
        std::string sBody;
        int iResult;
        std::string sData;
    } cases[] = {
        {"chunks, extension, trailer", "4\r\nWiki\r\n5;name=\"v\"\r\npedia\r\nE\r\n in\r\n\r\nchunks.\r\n0\r\nX-T: 1\r\n\r\n", 1, "Wikipedia in\r\n\r\nchunks."},
        {"line feeds only", "3\nabc\n0\n\n", 1, "abc"},
        {"bytes after the end", "1\r\nx\r\n0\r\n\r\nGARBAGE", 1, "x"},
        {"cut short", "A\r\n01234", 0, "01234"},
        {"bad size", "4\r\nWiki\r\ng\r\n", -1, "Wiki"},
        {"data past its size", "2\r\nabc\r\n0\r\n\r\n", -1, "ab"},
        {"a CR that no LF follows", "1\r\nx\r0\r\n\r\n", -1, "x"},
    };
    for (const auto& test : cases)
    {
        SCOPED_TRACE(test.pName);
        const Decoded whole = DecodeWhole(test.sBody, 1u << 20);
        EXPECT_EQ(whole.iResult, test.iResult);
        EXPECT_EQ(whole.sData, test.sData);
        std::vector<size_t> everyByte;
        for (size_t cut = 1; cut < test.sBody.size(); ++cut)
        {
            const Decoded two = DecodeInPieces(test.sBody, {cut}, 1u << 20);
            EXPECT_EQ(two.iResult, test.iResult) << "cut at " << cut;
            EXPECT_EQ(two.sData, test.sData) << "cut at " << cut;
            everyByte.push_back(cut);
        }
        // With one byte per call, a size, a CR LF pair or the trailer can only be recognised from
        // state kept in the decoder.
        const Decoded single = DecodeInPieces(test.sBody, everyByte, 1u << 20);
        EXPECT_EQ(single.iResult, test.iResult);
        EXPECT_EQ(single.sData, test.sData);
    }
}

TEST(HTTPChunkedDecoder, LimitsHoldToTheByte)
{
    // "1;", the extension and the CR make 2 + (kMaxSizeLine - 3) + 1 = kMaxSizeLine bytes: the CR
    // counts toward the limit, the LF does not.
    const std::string longLine = "1;" + std::string(HTTPChunkedDecoder::kMaxSizeLine - 3, 'e') + "\r";
    // The trailer counts every byte after the last size line, its final empty line included.
    const auto trailer = [](uint32 bytes) { return "0\r\nX: " + std::string(bytes - 7, 't') + "\r\n\r\n"; };
    // Sizes are hexadecimal: 10 is 16 bytes and fits, 11 is 17 and is refused before its data
    // comes; 8 and 9 fit alone but add up to 17. The 17-digit size is 2^64, which would wrap to 0
    // and pass for the last chunk. The run of zeros has the value 0 and no line end, so only its
    // length can refuse it.
    const struct
    {
        const char* pName;
        std::string sBody;
        uint64 iLimit;
        int iResult;
    } cases[] = {
        {"chunk of the limit", "10\r\n0123456789abcdef\r\n0\r\n\r\n", 16, 1},
        {"chunk past the limit", "11\r\n", 16, -1},
        {"chunks past the limit together", "8\r\n01234567\r\n9\r\n", 16, -1},
        {"size past 64 bits", "10000000000000000\r\n", ~0ull, -1},
        {"size line of the limit", longLine + "\nx\r\n0\r\n\r\n", 16, 1},
        {"size line past the limit", "1;" + std::string(HTTPChunkedDecoder::kMaxSizeLine - 2, 'e') + "\r\n", 16, -1},
        {"leading zeros past the limit", std::string(HTTPChunkedDecoder::kMaxSizeLine + 1, '0'), 16, -1},
        {"trailer of the limit", trailer(HTTPChunkedDecoder::kMaxTrailer), 16, 1},
        {"trailer past the limit", trailer(HTTPChunkedDecoder::kMaxTrailer + 1), 16, -1},
    };
    for (const auto& test : cases)
    {
        SCOPED_TRACE(test.pName);
        EXPECT_EQ(DecodeWhole(test.sBody, test.iLimit).iResult, test.iResult);
    }
}

// The connection's end: a body short of its end is refused with why, any other keeps its result.
TEST(HTTPChunkedDecoder, TheEndOfInputRefusesABodyCutShort)
{
    const struct
    {
        const char* pName;
        std::string sBody;
        int iResult;
        const char* pRefusal;
    } cases[] = {
        {"nothing", "", -1, "body cut before its last chunk"},
        {"inside a chunk", "4\r\nabcd\r\n10\r\nabc", -1, "chunk longer than sent"},
        {"between chunks", "4\r\nabcd\r\n", -1, "body cut before its last chunk"},
        {"in the trailer", "0\r\nX-T: 1\r\n", -1, "body cut before its last chunk"},
        {"ended", "1\r\nx\r\n0\r\n\r\n", 1, nullptr},
        {"refused before", "zz\r\n", -1, "bad chunk size"},
    };
    for (const auto& test : cases)
    {
        SCOPED_TRACE(test.pName);
        HTTPChunkedDecoder decoder(1024);
        std::string body = test.sBody;
        uint32 produced = 0;
        decoder.Decode(reinterpret_cast<uint8*>(body.data()), uint32(body.size()), produced);
        // A refusal made by Decode keeps its own reason here; Finish does not replace it with one
        // about the cut.
        EXPECT_EQ(decoder.Finish(), test.iResult);
        EXPECT_STREQ(decoder.GetRefusal() ? decoder.GetRefusal() : "", test.pRefusal ? test.pRefusal : "");
    }
}

TEST(HTTPChunkedDecoder, ARefusalIsFinalAndSaysWhy)
{
    HTTPChunkedDecoder decoder(1024);
    std::string bad = "zz\r\n";
    // Starts at a value the call cannot leave standing, so the 0 below shows that a refusal writes
    // the count too.
    uint32 produced = 9;
    EXPECT_EQ(decoder.Decode(reinterpret_cast<uint8*>(bad.data()), uint32(bad.size()), produced), -1);
    EXPECT_EQ(produced, 0u);
    ASSERT_NE(decoder.GetRefusal(), nullptr);
    EXPECT_STREQ(decoder.GetRefusal(), "bad chunk size");
    // A valid body, so only the remembered refusal can make this call fail.
    std::string good = "1\r\nx\r\n0\r\n\r\n";
    EXPECT_EQ(decoder.Decode(reinterpret_cast<uint8*>(good.data()), uint32(good.size()), produced), -1);
    EXPECT_EQ(produced, 0u);
    EXPECT_EQ(decoder.GetDecodedSize(), 0u);
}
}
}
