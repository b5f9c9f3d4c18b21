#pragma once

#include "EngineCore/LowLevel/Foundation/String.h"

namespace Quorin::EngineCore
{
class AIVariable;
class Buffer;
class CommandBuffer;
class Game;
class XMLNode;
class XMLObject;
}

namespace Quorin::ClientCore
{
// Splits an HTTP URL: `https` when the scheme is "https" (any case), the host after "://" up to
// the first "/", the port after a ":" in the host part (443 or 80 without one; 0 when it is not a
// number up to 65535). True when the URL has no path, so that the caller adds "/".
bool ParseURL(const EngineCore::String& url, EngineCore::String& host, uint32& port, bool& https);

// Reads the texts the client receives or loads: HTTP responses and the environment documents of
// users.
class MessageParser
{
public:
    // The header fields a caller can ask for, with the type of their result.
    enum HTTPHeaderField : uint32
    {
        kHTTPFieldStatus = 1,        // uint8: 1 for an accepted status; int32: the status code
        kHTTPFieldCookies = 2,       // String: every cookie's first "name=value", each followed by "; "
        kHTTPFieldContentLength = 4, // int32
        kHTTPFieldLastModified = 16, // String
        kHTTPFieldETag = 32,         // String
        kHTTPFieldChunked = 64       // uint8: 1 for a chunked body (the last coding of its header line)
    };
    // Chunked bodies larger than this are refused, whatever their chunks announce.
    static constexpr uint32 kMaxChunkedBodySize = 256u << 20;

    // Splits the bytes received so far at the header's empty line: the header text (kept when it
    // already has that length) and every byte after it as the body. False, changing nothing, while
    // the header has not ended.
    static bool SplitHTTPResponse(const EngineCore::Buffer& received, EngineCore::String& header, EngineCore::Buffer& body);
    // One field of a response header; false when the header is empty, the output missing or of the
    // wrong type for the field, or the field absent. The status is read from the status line alone
    // (200, 204, 206, 301, 302 and 307 are accepted); a length that is not a number from 0 to
    // 2^31 - 1 counts as absent.
    static bool GetHTTPHeaderField(const EngineCore::String& header, uint32 kind, uint8* out);
    static bool GetHTTPHeaderField(const EngineCore::String& header, uint32 kind, int32* out);
    static bool GetHTTPHeaderField(const EngineCore::String& header, uint32 kind, EngineCore::String* out);
    // The target of a redirect (301, 302 or 307) from its "Location" field; false for any other
    // response.
    static bool GetHTTPRedirectLocation(const EngineCore::String& header, EngineCore::String& location);
    // Joins the chunks of a whole chunked body into `out` (`HTTPChunkedDecoder` reads one as it
    // arrives): 1 once the last chunk and the trailer arrived, 0 while more bytes are needed, -1 for
    // a malformed body or one past `limit` bytes (with a log line). `out` holds the data decoded up
    // to there either way.
    static int DecodeHTTPChunkedBody(const EngineCore::Buffer& body, EngineCore::Buffer& out, uint32 limit = kMaxChunkedBodySize);

    // AI message records, read from their read position, which stays where it is. The target of a
    // record of kind 0x11 (one user) goes to the first output, of kind 0x22 (the session) to the
    // second; false for other kinds and for records too short to hold one.
    static bool ReadMessageTarget(const EngineCore::CommandBuffer& record, uint32& userTarget, uint32& sessionTarget);
    // For a record of kind 0x11: the AI model name followed by the handler name, and the argument
    // count; the position just past the handler name, kNotFound for other kinds and for names or
    // sizes that run past the record.
    static uint32 ReadMessageHandler(const EngineCore::CommandBuffer& record, EngineCore::String& modelAndHandler, uint8& argumentCount);

    // Parses a document that `MessageBuilder` wrote: entities decoded, the backslash an ordinary
    // character (a value ending in one must not swallow its closing tag). False, with a log line and
    // the document left empty, when the text does not parse; false for an absent or empty text.
    static bool ParseXML(EngineCore::XMLObject& document, const char* text);

    // Applies one "VE" element to the game's user that its ID names: the environment name, then every
    // variable that is not nil. False, changing nothing, without element or game, without an ID or when
    // the game has no such user.
    static bool ReadEnvironmentXML(const EngineCore::XMLNode* element, EngineCore::Game* game);
    // Reads one "V" (or "Var") element into `value` and returns its name; the empty text, with the
    // value left as it was, for anything that is not a variable element.
    // A table's children become its elements in order (one that is not a variable a nil element);
    // tables nested deeper than the stored forms allow are cut there, with a log line.
    static EngineCore::String ReadVariableXML(EngineCore::AIVariable& value, const EngineCore::XMLNode* element);

private:
    static EngineCore::String ReadVariable(EngineCore::AIVariable& value, const EngineCore::XMLNode* element, uint32 depth);
};
}
