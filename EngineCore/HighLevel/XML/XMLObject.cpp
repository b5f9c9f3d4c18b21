#include "EngineCore/HighLevel/XML/XMLObject.h"

#include "EngineCore/HighLevel/XML/XMLWriteFormat.h"

#include <utility>

namespace Quorin::EngineCore
{
bool XMLObject::CreateFromString(const char* text)
{
    if (!text || !*text)
        return false;
    Clear();
    if (Parse(text))
        return true;
    Clear();
    return false;
}

bool XMLObject::WriteToString(String& out) const
{
    if (GetParseInfo().HasError())
        return false;
    String text;
    XMLNode::ToString(text, this, XMLWriteFormat::GetDefault());
    const char* begin = text.GetBuffer();
    const char* end = begin + text.GetCharCount();
    auto edge = [](char c) { return c == ' ' || c == '\r' || c == '\n'; };
    while (begin < end && edge(*begin))
        ++begin;
    while (end > begin && edge(end[-1]))
        --end;
    String trimmed;
    trimmed.AddData(uint32(end - begin), begin);
    out = std::move(trimmed);
    return true;
}
}
