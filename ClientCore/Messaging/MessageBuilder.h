#pragma once

#include "EngineCore/LowLevel/Foundation/Types.h"

namespace Quorin::EngineCore
{
class AIVariable;
class Buffer;
class GamePlayer;
class String;
}

namespace Quorin::ClientCore
{
// Builds the texts the client sends or stores: HTTP/1.0 requests and the environment documents of
// users ("VE" elements holding one "V" element per variable).
class MessageBuilder
{
public:
    // The header lines of a request, between the "User-Agent" line and the empty line. With
    // `lfMode` they end in "\n" alone; the request, "Host" and "User-Agent" lines always end in
    // "\r\n". Texts from outside (URL, host, cookies, referer, file name) lose any CR or LF, so none
    // can end a line early and add a header of its own.
    static void BuildHTTPHeaders(const EngineCore::String& url, const EngineCore::String& cookies, const EngineCore::String& referer,
                                 bool lfMode, EngineCore::String& headers);
    // A form or SOAP post: the header lines, and the body to send appended to `bodyOut`. Header lines
    // at the front of `body` (each holding a ":", ended by an empty line) become request headers.
    static void BuildHTTPPostHeaders(const EngineCore::String& url, const EngineCore::String& cookies, const EngineCore::String& referer,
                                     const EngineCore::Buffer& body, bool lfMode, EngineCore::String& headers, EngineCore::Buffer& bodyOut);
    // An upload of `file` as the form field "KXFile": the header lines, and the multipart body
    // appended to `bodyOut`.
    static void BuildHTTPMultipartFileBody(const EngineCore::String& url, const EngineCore::String& cookies,
                                           const EngineCore::String& referer, const EngineCore::Buffer& file,
                                           const EngineCore::String& fileName, bool lfMode, EngineCore::String& headers,
                                           EngineCore::Buffer& bodyOut);
    // Asks a resumed download for the bytes from `offset` on; the line ends in "\n" in every mode.
    static void AppendHTTPRangeHeader(EngineCore::String& headers, uint32 offset);
    // Append the whole request text (and a post's body); false, writing nothing, without a buffer.
    static bool BuildHTTPGetRequest(const EngineCore::String& url, const EngineCore::String& host, const EngineCore::String& headers,
                                    EngineCore::Buffer* request);
    static bool BuildHTTPPostRequest(const EngineCore::String& url, const EngineCore::String& host, const EngineCore::String& headers,
                                     const EngineCore::Buffer& body, EngineCore::Buffer* request);
    // The most bytes a form field's name or its value may hold: far past any login, name or saved
    // value, and as much as many servers take for a whole request.
    static constexpr uint32 kMaxFormFieldLength = 1u << 20;
    // Appends "name=value" to form post data, "&" before every pair but the first; name and value
    // are form-encoded so that no text can add a field or cut one short. A name or value longer than
    // `kMaxFormFieldLength` is refused with a warning: false, nothing appended.
    [[nodiscard]] static bool AddFormValue(EngineCore::Buffer& post, const EngineCore::String& name, const EngineCore::String& value);

    // Appends the user's whole environment under the environment name; false without user or buffer.
    static bool WriteEnvironmentXML(const EngineCore::GamePlayer* user, const EngineCore::String& name, EngineCore::Buffer* out);
    // The same element holding only the variables that the filter selects: a wildcard pattern when it
    // holds "*", else one exact name.
    static bool WriteEnvironmentVariablesXML(const EngineCore::GamePlayer* user, const EngineCore::String& name,
                                             const EngineCore::String& filter, EngineCore::Buffer* out);
    // One "V" element; the name attribute is left out when the name is empty.
    // A table holds one unnamed element per value, in order.
    static void WriteVariableXML(const EngineCore::AIVariable& value, const EngineCore::String& name, EngineCore::Buffer& out);

    // Appends text from players, scripts or hosts with "&", "<" and ">" (and in attribute values '"')
    // spelled as entities, so that no text can add or close an element; ordinary text is unchanged.
    static void AppendEscaped(EngineCore::Buffer& out, const EngineCore::String& text, bool attribute);

private:
    static void WriteVariable(const EngineCore::AIVariable& value, const EngineCore::String& name, EngineCore::Buffer& out, uint32 depth);
    static bool WriteEnvironment(const EngineCore::GamePlayer* user, const EngineCore::String& name, const EngineCore::String* filter,
                                 EngineCore::Buffer* out);
};
}
