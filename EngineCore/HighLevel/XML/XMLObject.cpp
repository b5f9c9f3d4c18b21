/*
 * Fills an XML document from a string, a template or a file and writes it back as trimmed text.
 * The template and file paths both end in CreateFromString, which does the parsing. Both writers
 * go through Write, which refuses while a parse error is recorded. A held transfer is ended at the
 * latest by the destructor.
 */
#include "EngineCore/HighLevel/XML/XMLObject.h"

#include "EngineCore/HighLevel/XML/XMLTemplate.h"
#include "EngineCore/HighLevel/XML/XMLWriteFormat.h"
#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Foundation/Buffer.h"

#include <cstring>

#include <utility>

namespace Quorin::EngineCore
{
XMLObject::~XMLObject()
{
    // Comes first because the callback receives this object: its document and template must still
    // be there.
    EndTransfer();
    Clear();
    if (pTemplate)
        pTemplate->Release();
}

void XMLObject::EndTransfer()
{
    // The pointer is cleared before the call, so a callback that calls EndTransfer again finds
    // null and does not run twice.
    if (const TransferEnd end = std::exchange(pfnTransferEnd, nullptr))
        end(*this);
}

bool XMLObject::CreateFromTemplate(Resource* resource)
{
    Clear();
    if (!resource || resource->GetType() != XMLTemplate::kResourceType)
        return false;
    // The new reference first: the template may be the one already held, with its last reference here.
    XMLTemplate* held = static_cast<XMLTemplate*>(resource);
    held->AddRef();
    if (pTemplate)
        pTemplate->Release();
    pTemplate = held;
    return CreateFromString(held->GetText().GetBuffer());
}

bool XMLObject::CreateFromString(const char* text)
{
    if (!text || !*text)
        return false;
    Clear();
    SetTotal(uint32(std::strlen(text)));
    if (Parse(text))
        return true;
    Clear();
    return false;
}

bool XMLObject::CreateFromFile(const char* path)
{
    Clear();
    // An earlier parse's error must not be taken for this file's.
    GetParseInfo().Reset();
    File file;
    if (!path || !file.OpenForLoad(path, false, nullptr, false))
        return false;
    String text;
    file.ReadString(text);
    file.Close();
    // The parser reads up to the first NUL: a text holding one is not a document.
    if (std::strlen(text.GetBuffer()) != text.GetCharCount())
        return false;
    return CreateFromString(text.GetBuffer());
}

bool XMLObject::Write(String& text, const char*& begin, uint32& count) const
{
    if (GetParseInfo().HasError())
        return false;
    XMLNode::ToString(text, this, XMLWriteFormat::GetDefault());
    // The range points into `text`, so callers must keep that string alive and unchanged while
    // they use it.
    begin = text.GetBuffer();
    const char* end = begin + text.GetCharCount();
    auto edge = [](char c) { return c == ' ' || c == '\r' || c == '\n'; };
    // Tabs are kept. For "\r\n<a/>\n", `begin` moves up 2, `end` moves back 1, and the count is 4.
    while (begin < end && edge(*begin))
        ++begin;
    while (end > begin && edge(end[-1]))
        --end;
    count = uint32(end - begin);
    return true;
}

bool XMLObject::WriteToString(String& out) const
{
    String text;
    const char* begin;
    uint32 count;
    if (!Write(text, begin, count))
        return false;
    String trimmed;
    trimmed.AddData(count, begin);
    out = std::move(trimmed);
    return true;
}

bool XMLObject::WriteToBuffer(Buffer& buffer) const
{
    String text;
    const char* begin;
    uint32 count;
    // A failed Write leaves the buffer untouched.
    return Write(text, begin, count) && buffer.AddData(count, begin);
}
}
