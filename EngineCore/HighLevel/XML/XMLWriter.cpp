/*
 * Turns a node tree into XML or JSON text by walking it depth first and appending to one byte
 * array. Text and tabs ask `Reserve` for room; a failure there sets a flag that turns later
 * appends into no-ops, so the walk needs no checks of its own, and `MoveTo` then hands out an
 * empty string. The current depth lives in the writer's own copy of the format, raised and lowered
 * around children and read by `AppendTabs`.
 */
#include "EngineCore/HighLevel/XML/XMLWriter.h"

#include "EngineCore/HighLevel/XML/XMLNode.h"
#include "EngineCore/LowLevel/Foundation/Log.h"

#include <algorithm>
#include <cstring>

namespace Quorin::EngineCore
{
namespace
{
// Leaves out the surrogates (0xD800 to 0xDFFF), 0xFFFE, 0xFFFF and the control characters other
// than tab, line feed and carriage return. "&#0;" is thus no reference, and its ampersand is
// handled as plain text.
bool IsXMLCharacter(uint32 code)
{
    return code == 0x9 || code == 0xA || code == 0xD || (code >= 0x20 && code <= 0xD7FF) || (code >= 0xE000 && code <= 0xFFFD) ||
           (code >= 0x10000 && code <= 0x10FFFF);
}

// The length of the well-formed character reference ("&#160;", "&#x263A;") at `p`, 0 when there is none.
uint32 CharacterReferenceLength(const char* p)
{
    // `p[1]` is read after `p[0]` proved to be "&", and `p[2]` after `p[1]` proved to be "#", so
    // the reads stop at the terminator of a short text.
    if (p[0] != '&' || p[1] != '#')
        return 0;
    const bool hex = p[2] == 'x';
    const char* digits = p + (hex ? 3 : 2);
    uint32 code = 0;
    const char* c = digits;
    // Eight digits pass every character; more could only wrap.
    for (; c - digits < 8; ++c)
    {
        uint32 digit;
        if (*c >= '0' && *c <= '9')
            digit = uint32(*c - '0');
        else if (hex && ((*c | 0x20) >= 'a' && (*c | 0x20) <= 'f'))
            digit = uint32((*c | 0x20) - 'a' + 10);
        else
            break;
        code = code * (hex ? 16 : 10) + digit;
    }
    // "&#x263A;" gives 0x263A and a length of 8. After eight digits the next character has to be
    // ";", so a longer run of digits gives 0 whatever its value.
    return c > digits && *c == ';' && IsXMLCharacter(code) ? uint32(c + 1 - p) : 0;
}

// "&#9;", "&#10;", "&#13;" or a hexadecimal form of them, which the parser decodes in attribute values.
bool IsBlankReference(const char* p)
{
    // Expects a reference that `CharacterReferenceLength` accepted: the loop below stops at ";"
    // alone and takes what comes before it for digits. "&#x0D;" gives 0, then 13, so it counts as
    // blank.
    const bool hex = p[2] == 'x';
    uint32 code = 0;
    for (const char* c = p + (hex ? 3 : 2); *c != ';'; ++c)
        code = code * (hex ? 16 : 10) + uint32(*c <= '9' ? *c - '0' : (*c | 0x20) - 'a' + 10);
    return code == 9 || code == 10 || code == 13;
}

// An attribute with neither a name nor a value is left out.
bool IsWritten(const XMLAttr* attribute) { return !attribute->GetName().IsEmpty() || !attribute->GetValue().IsEmpty(); }
}

XMLWriter::XMLWriter(const XMLWriteFormat& format) : oFormat(format) {}

bool XMLWriter::Reserve(uint32 extra)
{
    const uint32 count = aText.GetCount();
    // The limit is compared by subtraction, since `count + extra` could wrap. Once this test is
    // passed, the sums below can't.
    if (bFailed || extra > 0xFFFFFFF0u - count)
    {
        bFailed = true;
        return false;
    }
    if (count + extra <= aText.GetCapacity())
        return true;
    // Doubling keeps a large document's copies linear.
    uint32 capacity = aText.GetCapacity() < 256 ? 256 : aText.GetCapacity();
    // With 200 bytes held and 1000 more wanted, 256 grows to 512, 1024 and 2048. Above 0x7FFFFFFF
    // doubling would wrap, so the capacity jumps to the ceiling, which holds whatever passed the
    // test above, and the loop ends.
    while (capacity < count + extra)
        capacity = capacity > 0x7FFFFFFFu ? 0xFFFFFFF0u : capacity * 2;
    if (!aText.Reserve(capacity))
        bFailed = true;
    return !bFailed;
}

void XMLWriter::Append(const char* text, uint32 count)
{
    if (!count || !Reserve(count))
        return;
    // The room is reserved already, so adding the bytes has no need to move the block, and the
    // pointer from `GetData` holds whichever operand is evaluated first.
    std::memcpy(aText.GetData() + aText.AddEmpty(count, false), text, count);
}

void XMLWriter::Append(const char* text) { Append(text, uint32(std::strlen(text))); }

void XMLWriter::AppendTabs()
{
    // JSON uses these tabs too, but writes its line breaks itself: with `bPretty` off it loses the
    // indentation and keeps the lines.
    if (!oFormat.bPretty || !oFormat.iDepth || !Reserve(oFormat.iDepth))
        return;
    std::memset(aText.GetData() + aText.AddEmpty(oFormat.iDepth, false), '\t', oFormat.iDepth);
}

void XMLWriter::AppendNewLine()
{
    if (!oFormat.bPretty)
        return;
    Append("\r\n", 2);
    AppendTabs();
}

void XMLWriter::AppendEncoded(const String& text, bool attribute)
{
    const XMLEntitySet* entities = oFormat.bEscapeEntities ? oFormat.pEntities : nullptr;
    if (!entities)
    {
        Append(text);
        return;
    }
    // `mark` is the start of the run not yet written. With "<" in the set, "a<b" appends "a", then
    // the entity, and moves `mark` to "b", which the last append writes.
    const char* mark = text.GetBuffer();
    for (const char* c = mark; *c; ++c)
    {
        // References read as written stay as written, so a read and a write give the same document back;
        // but a reader decodes the blank ones of attribute values, so those are text here.
        if (*c == '&' && CharacterReferenceLength(c) && !(attribute && IsBlankReference(c)))
            continue;
        // A reader would turn a tab or line break of an attribute value into a blank.
        const char* reference = attribute ? XMLEntitySet::GetBlankReference(*c) : nullptr;
        // A blank reference wins over an entity of the set for the same character.
        const uint8 index = entities->GetIndexOf(*c);
        if (!reference && index == XMLEntitySet::kNoEntity)
            continue;
        Append(mark, uint32(c - mark));
        if (reference)
            Append(reference);
        else
            Append(entities->GetAt(index).pText, entities->GetAt(index).iLength);
        mark = c + 1;
    }
    Append(mark);
}

// JSON strings are escaped so that any name or text gives valid JSON.
void XMLWriter::AppendJSONString(const String& text, const char* prefix)
{
    Append('"');
    // The prefix is written as it is, without escaping, so it must be valid inside a JSON string.
    Append(prefix);
    const char* mark = text.GetBuffer();
    for (const char* c = mark; *c; ++c)
    {
        // Unsigned, because with a signed `char` the bytes of UTF-8 sequences, 0x80 and up, would
        // compare below 0x20 and be escaped.
        const uint8 byte = uint8(*c);
        if (byte >= 0x20 && byte != '"' && byte != '\\')
            continue;
        Append(mark, uint32(c - mark));
        mark = c + 1;
        switch (byte)
        {
        case '"': Append("\\\"", 2); break;
        case '\\': Append("\\\\", 2); break;
        case '\n': Append("\\n", 2); break;
        case '\r': Append("\\r", 2); break;
        case '\t': Append("\\t", 2); break;
        case '\b': Append("\\b", 2); break;
        case '\f': Append("\\f", 2); break;
        default:
        {
            char escaped[7];
            escaped[0] = '\\';
            escaped[1] = 'u';
            escaped[2] = '0';
            escaped[3] = '0';
            escaped[4] = "0123456789abcdef"[byte >> 4];
            escaped[5] = "0123456789abcdef"[byte & 15];
            Append(escaped, 6);
        }
        }
    }
    Append(mark);
    Append('"');
}

void XMLWriter::MoveTo(String& out)
{
    // Emptied before the failure test, so a failed write leaves no old text and no half-written
    // one.
    out.Empty();
    if (bFailed)
    {
        Log::WarningF(LogCategory::kNone, "Not enough memory to write an XML text of %u bytes", aText.GetCount());
        return;
    }
    out.AddData(aText.GetCount(), aText.GetData());
}

void XMLWriter::WriteAttribute(const XMLAttr* attribute)
{
    const String& name = attribute->GetName();
    const String& value = attribute->GetValue();
    if (!IsWritten(attribute))
        return;
    Append(name);
    if (value.IsEmpty())
    {
        Append("=\"\" ", 4);
        return;
    }
    Append('=');
    Append(oFormat.cQuoteCharacter);
    AppendEncoded(value, true);
    Append(oFormat.cQuoteCharacter);
    // This trailing blank separates the attributes and stays before the end of the tag: a lone x
    // of value 1 on an empty element a gives `<a x="1" />`.
    Append(' ');
}

void XMLWriter::WriteNode(const XMLNode* node)
{
    const uint16 kind = node->GetKind();
    if (kind == XMLNode::kKindDocument)
    {
        // A document has no markup of its own, so its children stay at the same depth.
        for (uint32 i = 0; i < node->GetChildCount(); ++i)
            WriteNode(node->GetChildAt(i));
        return;
    }
    AppendNewLine();
    const char* close = nullptr;
    switch (kind)
    {
    case XMLNode::kKindComment: Append("<!--", 4); close = "-->"; break;
    case XMLNode::kKindCData: Append("<![CDATA[", 9); close = "]]>"; break;
    case XMLNode::kKindDocType: Append("<!DOCTYPE", 9); close = ">"; break;
    }
    // Set for the kinds that are just an opening, a text and an ending. Their text goes out
    // unencoded, since XML reads no entities in comments and CDATA sections. The DOCTYPE opening
    // ends without a blank, so the one before the name has to come from the text.
    if (close)
    {
        Append(node->GetText());
        Append(close);
        return;
    }

    const bool instruction = kind == XMLNode::kKindProcessingInstruction;
    Append(instruction ? "<?" : "<");
    Append(node->GetName());
    // The blank only before attributes that are written: read back, a lone one would be dropped.
    for (uint32 i = 0; i < node->GetAttributeCount(); ++i)
        if (IsWritten(node->GetAttributeAt(i)))
        {
            Append(' ');
            break;
        }
    for (uint32 i = 0; i < node->GetAttributeCount(); ++i)
        WriteAttribute(node->GetAttributeAt(i));
    if (instruction)
    {
        Append("?>", 2);
        return;
    }
    const bool children = node->GetChildCount() != 0;
    // Comments and other non-element children count here too, so an element that holds just a
    // comment still gets an end tag.
    if (!children && node->GetText().IsEmpty())
    {
        Append("/>", 2);
        return;
    }
    Append('>');
    if (children)
    {
        ++oFormat.iDepth;
        for (uint32 i = 0; i < node->GetChildCount(); ++i)
            WriteNode(node->GetChildAt(i));
        --oFormat.iDepth;
    }
    // The text follows the children, wherever it stood between them. With no children it touches
    // both tags, so pretty writing adds no blanks to it.
    AppendEncoded(node->GetText(), false);
    // The depth is back at the element's own level here, which lines the end tag up with the start
    // tag.
    if (children)
        AppendNewLine();
    Append("</", 2);
    Append(node->GetName());
    Append('>');
}

void XMLWriter::WriteJSON(const XMLNode* node)
{
    const uint16 kind = node->GetKind();
    if (kind == XMLNode::kKindElement)
    {
        WriteJSONElement(node, oFormat.bInArray);
        return;
    }
    // Kinds other than elements and documents have no JSON form and leave just the indentation.
    AppendTabs();
    if (kind != XMLNode::kKindDocument)
        return;
    Append("{\n", 2);
    WriteJSONMembers(node);
    Append("}\n", 2);
}

void XMLWriter::WriteJSONElement(const XMLNode* node, bool inArray)
{
    AppendTabs();
    uint32 elements = 0;
    // Counts element children alone, so a comment doesn't turn a plain value into an object.
    for (uint32 i = 0; i < node->GetChildCount(); ++i)
        elements += node->GetChildAt(i)->GetKind() == XMLNode::kKindElement;
    const uint32 attributes = node->GetAttributeCount();
    const String& text = node->GetText();
    // Members of an array have no names of their own; `WriteJSONMembers` wrote the shared one
    // before the bracket.
    if (!inArray)
    {
        AppendJSONString(node->GetName());
        Append(": ", 2);
    }
    if (!attributes && !elements)
    {
        if (text.IsEmpty())
            Append("null", 4);
        else
            AppendJSONString(text);
        return;
    }

    // An element a with attribute x of value 1 and the text t becomes "a": {"@x": "1", "#text":
    // "t"}. Numbers stay strings. JSON allows no comma after the last member, so each one first
    // looks at what is still to come.
    Append("{\n", 2);
    ++oFormat.iDepth;
    for (uint32 i = 0; i < attributes; ++i)
    {
        const XMLAttr* attribute = node->GetAttributeAt(i);
        AppendTabs();
        AppendJSONString(attribute->GetName(), "@");
        Append(": ", 2);
        AppendJSONString(attribute->GetValue());
        Append(i + 1 < attributes || !text.IsEmpty() || elements ? ",\n" : "\n");
    }
    if (!text.IsEmpty())
    {
        AppendTabs();
        Append("\"#text\": ", 9);
        AppendJSONString(text);
        Append(elements ? ",\n" : "\n");
    }
    if (elements)
    {
        ++oFormat.iDepth;
        WriteJSONMembers(node);
        Append('\n');
        --oFormat.iDepth;
    }
    --oFormat.iDepth;
    AppendTabs();
    Append('}');
}

void XMLWriter::WriteJSONMembers(const XMLNode* node)
{
    // Element children, then the same positions ordered by name (ties by position), so that the
    // members sharing a name are found in one pass.
    Array<const XMLNode*, kMemoryTagXML> elements;
    for (uint32 i = 0; i < node->GetChildCount(); ++i)
        if (node->GetChildAt(i)->GetKind() == XMLNode::kKindElement)
            elements.Add(node->GetChildAt(i));
    const uint32 count = elements.GetCount();
    if (!count)
        return;
    Array<uint32, kMemoryTagXML> order;
    // Per element: kSingle, kLater, or where its name's run starts in `order`.
    Array<uint32, kMemoryTagXML> runs;
    constexpr uint32 kSingle = 0xFFFFFFFFu, kLater = 0xFFFFFFFEu;
    // The flag makes `MoveTo` give an empty text instead of JSON that lacks these members.
    if (order.AddEmpty(count, false) == kNotFound || runs.AddEmpty(count, false) == kNotFound)
    {
        bFailed = true;
        return;
    }
    // Positions are sorted, not the elements, so the output below can still follow document order.
    for (uint32 i = 0; i < count; ++i)
        order[i] = i;
    auto nameOrder = [&](uint32 a, uint32 b) {
        const int c = std::strcmp(elements[a]->GetName().GetBuffer(), elements[b]->GetName().GetBuffer());
        return c ? c < 0 : a < b;
    };
    std::sort(order.begin(), order.end(), nameOrder);
    // For the names b, a, b the order is 1, 0, 2. Element 1 is single, `runs[0]` becomes 1 and
    // `runs[2]` becomes `kLater`, so the output is an array b of elements 0 and 2, then a.
    for (uint32 start = 0; start < count;)
    {
        uint32 end = start + 1;
        while (end < count && elements[order[end]]->GetName() == elements[order[start]]->GetName())
            ++end;
        runs[order[start]] = end - start == 1 ? kSingle : start;
        for (uint32 i = start + 1; i < end; ++i)
            runs[order[i]] = kLater;
        start = end;
    }

    bool first = true;
    for (uint32 i = 0; i < count; ++i)
    {
        if (runs[i] == kLater)
            continue;
        if (!first)
            Append(",\n", 2);
        first = false;
        if (runs[i] == kSingle)
        {
            WriteJSONElement(elements[i], false);
            continue;
        }
        AppendTabs();
        AppendJSONString(elements[i]->GetName());
        Append(": [\n", 4);
        ++oFormat.iDepth;
        const String& name = elements[i]->GetName();
        // The run's end isn't stored; it is where the name changes in `order`. Ties were sorted by
        // position, so the array keeps document order.
        for (uint32 k = runs[i]; k < count && elements[order[k]]->GetName() == name; ++k)
        {
            if (k != runs[i])
                Append(",\n", 2);
            WriteJSONElement(elements[order[k]], true);
        }
        Append('\n');
        --oFormat.iDepth;
        AppendTabs();
        Append(']');
    }
}
}
