#pragma once

#include "EngineCore/HighLevel/XML/XMLDoc.h"

namespace Quorin::EngineCore
{
class Buffer;
class Resource;
class XMLTemplate;

// The XML value that scripts hold: a document, the template it was made from (one reference held),
// and the receive status of a document fetched over the network.
class XMLObject : public XMLDoc
{
public:
    enum ReceiveStatus : int32
    {
        kReceiveNone = 0,
        kReceiveParsed = 1,
        kReceiveParseFailed = -3
    };

    XMLObject() = default;
    ~XMLObject();

    // An absent or empty text fails and leaves the document as it was; otherwise the document is
    // replaced by the text's, and left empty when the text does not parse.
    bool CreateFromString(const char* text);
    // Empties the document; a resource that is not an XML template fails and keeps the template held
    // so far. Otherwise holds the template instead of the previous one and parses its text.
    bool CreateFromTemplate(Resource* resource);
    // Empties the document and parses the file's text (the file layer serves cache files too). False,
    // with the document left empty, when the file is missing, empty, holds a NUL or does not parse;
    // only a failed parse records its error.
    bool CreateFromFile(const char* path);

    [[nodiscard]] bool IsEmpty() const { return GetChildCount() == 0; }
    [[nodiscard]] int32 GetReceiveStatus() const { return iReceiveStatus; }
    void SetReceiveStatus(int32 status) { iReceiveStatus = status; }
    [[nodiscard]] XMLDoc& GetDocument() { return *this; }
    [[nodiscard]] const XMLDoc& GetDocument() const { return *this; }
    [[nodiscard]] XMLTemplate* GetTemplate() const { return pTemplate; }

    // A document that sends or receives holds a transfer outside it (a file of the host cache and the
    // requests that fill or send it) until the transfer ends: `end` gives that back, once, when
    // `EndTransfer` is called, and at the latest when the document goes. Null holds none.
    using TransferEnd = void (*)(XMLObject& document);
    void HoldTransfer(TransferEnd end) { pfnTransferEnd = end; }
    void EndTransfer();

    // The document as XML in the default format, without blanks and line breaks at either end; false,
    // with `out` untouched, when the last parse failed.
    bool WriteToString(String& out) const;
    // The same text appended to `buffer` without a terminator; false when the last parse failed or the
    // buffer cannot grow.
    bool WriteToBuffer(Buffer& buffer) const;

private:
    // The written text in `text`, and where its trimmed part lies.
    bool Write(String& text, const char*& begin, uint32& count) const;

    XMLTemplate* pTemplate = nullptr;
    int32 iReceiveStatus = kReceiveNone;
    TransferEnd pfnTransferEnd = nullptr;
};
}
