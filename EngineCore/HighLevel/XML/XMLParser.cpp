#include "EngineCore/HighLevel/XML/XMLParser.h"

#include "EngineCore/HighLevel/XML/XMLDoc.h"
#include "EngineCore/LowLevel/Foundation/SameChars.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#if defined(__SSE2__) && !defined(QUORIN_NO_SIMD)
#define QUORIN_XML_SSE 1
#include <emmintrin.h>
#endif

namespace Quorin::EngineCore
{
namespace
{
enum CharClass : uint8
{
    kWhitespace = 1,
    // Ends an element name: blanks, "/", ">" and the terminator.
    kElementNameEnd = 2,
    // Ends an attribute name: blanks, "=", "/", ">".
    kAttributeNameEnd = 4,
    // Ends an end tag's name or an unquoted value: blanks, ">" and the terminator.
    kValueEnd = 8
};

struct CharClasses
{
    uint8 aClasses[256] = {};

    constexpr CharClasses()
    {
        for (char c : {' ', '\t', '\r', '\n'})
            aClasses[uint8(c)] = kWhitespace | kElementNameEnd | kAttributeNameEnd | kValueEnd;
        aClasses[uint8('/')] = kElementNameEnd | kAttributeNameEnd;
        aClasses[uint8('>')] = kElementNameEnd | kAttributeNameEnd | kValueEnd;
        aClasses[uint8('=')] = kAttributeNameEnd;
        aClasses[0] = kElementNameEnd | kValueEnd;
    }
    bool Is(char c, uint8 mask) const { return aClasses[uint8(c)] & mask; }
};
constexpr CharClasses kClasses;

// Names are short: a loop beats a call.
bool SameBytes(const char* a, const char* b, uint32 count)
{
    for (uint32 i = 0; i < count; ++i)
        if (a[i] != b[i])
            return false;
    return true;
}

// Moves the items from `base` on into `target`, grown once to fit (an empty one takes storage from the
// document's arena, else the arena learns that the tree holds storage of its own); frees them when it
// cannot grow.
template <typename T>
bool AttachPending(Array<T*, kMemoryTagXML>& pending, uint32 base, Array<T*, kMemoryTagXML>& target, XMLArena& arena, void (*release)(T*))
{
    const uint32 count = pending.GetCount() - base;
    if (!count)
        return true;
    void* storage = target.GetCapacity() ? nullptr : arena.AllocateStorage(ContainerBlock::kHeaderSize + uint64(count) * sizeof(T*));
    if (storage)
        target.UseLentBlock(ContainerBlock::Lend(storage, count));
    else
        arena.MarkOutside();
    const uint32 at = target.AddEmpty(count, false);
    if (at != kNotFound)
        std::memcpy(&target[at], &pending[base], count * sizeof(T*));
    else
        for (uint32 i = base; i < base + count; ++i)
            release(pending[i]);
    pending.RemoveAt(base, count);
    return at != kNotFound;
}

// The offset of the first of the 16 bytes at `p` that is `a`, `b` or `c`; 16 when none is. Texts and
// values are scanned for their end, an entity and an escape at once instead of once for each.
uint32 FindAmong16(const char* p, char a, char b, char c)
{
#if QUORIN_XML_SSE
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i hits = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8(a)), _mm_cmpeq_epi8(bytes, _mm_set1_epi8(b))),
                                      _mm_cmpeq_epi8(bytes, _mm_set1_epi8(c)));
    const uint32 mask = uint32(_mm_movemask_epi8(hits));
    return mask ? uint32(__builtin_ctz(mask)) : 16;
#else
    for (uint32 i = 0; i < 16; ++i)
        if (p[i] == a || p[i] == b || p[i] == c)
            return i;
    return 16;
#endif
}

// Most values and texts are a few characters: a loop beats a call there.
bool HasAmpersand(const char* text, uint32 count)
{
    if (count > 32)
        return std::memchr(text, '&', count) != nullptr;
    for (uint32 i = 0; i < count; ++i)
        if (text[i] == '&')
            return true;
    return false;
}

bool StartsWithNoCase(const char* p, const char* limit, const char* opener)
{
    for (; *opener; ++p, ++opener)
    {
        if (p == limit)
            return false;
        char c = *p;
        if (c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
        if (c != *opener)
            return false;
    }
    return true;
}
}

XMLParser::XMLParser(XMLDoc* document, XMLParseInfo* info, const char* text)
    : pDocument(document),
      pInfo(info),
      pBegin(text),
      pEnd(text + std::strlen(text)),
      cEscape(info->cEscapeCharacter),
      bDecode(info->bDecodeEntities && info->pEntities),
      bCondense(info->bCondenseBlanks)
{
}

const char* XMLParser::Fail(const char* at, uint32 code, const char* format, ...)
{
    if (pInfo->bError)
        return nullptr;
    char message[2048];
    std::va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(message, sizeof message, format, arguments);
    va_end(arguments);
    pInfo->bError = true;
    pInfo->iErrorCode = code;
    pInfo->pErrorPosition = at;
    pInfo->iErrorOffset = uint32(at - pBegin);
    pInfo->sErrorMessage = message;
    return nullptr;
}

const char* XMLParser::FailNoMemory(const char* at) { return Fail(at, XMLParseInfo::kErrorNoMemory, "Not enough memory."); }

const char* XMLParser::SkipWhitespace(const char* p, const char* limit) const
{
    while (p < limit && kClasses.Is(*p, kWhitespace))
        ++p;
    return p;
}

const char* XMLParser::FindText(const char* p, const char* text, uint32 length) const
{
    // The closers are a few bytes: their last one is searched, the others compared where it is found.
    const char last = text[length - 1];
    for (const char* at = p + length - 1; at < pEnd; ++at)
    {
        at = static_cast<const char*>(std::memchr(at, last, size_t(pEnd - at)));
        if (!at)
            return nullptr;
        if (SameBytes(at - (length - 1), text, length - 1))
            return at - (length - 1);
    }
    return nullptr;
}

const char* XMLParser::FindDocTypeEnd(const char* p) const
{
    const char* first = static_cast<const char*>(std::memchr(p, '>', size_t(pEnd - p)));
    uint32 depth = 0;
    while (first && p < pEnd)
    {
        // The construct opening at `p`, and what closes it.
        const char* closer = nullptr;
        uint32 closerLength = 1;
        uint32 skip = 1;
        if (*p == '"')
            closer = "\"";
        else if (*p == '\'')
            closer = "'";
        else if (depth && std::strncmp(p, "<!--", 4) == 0)
        {
            closer = "-->";
            closerLength = 3;
            skip = 4;
        }
        else if (depth && p[0] == '<' && p[1] == '?')
        {
            closer = "?>";
            closerLength = 2;
            skip = 2;
        }
        else
        {
            if (*p == '[')
                ++depth;
            else if (*p == ']' && depth)
                --depth;
            else if (*p == '>' && !depth)
                return p;
            ++p;
            continue;
        }
        const char* close = FindText(p + skip, closer, closerLength);
        // A quoted string, comment or instruction left open: read as before, up to the first ">".
        if (!close)
            return first;
        p = close + closerLength;
    }
    return first;
}

const char* XMLParser::FindEscaped(const char* p, const char* limit, char c, bool* ampersand) const
{
    // An escape character makes the next one literal, so an odd run of them in front of `c` does.
    // Bytes that are not looked for stand in for the escape and the ampersand.
    const bool escaping = cEscape && cEscape != c;
    const char escape = escaping ? cEscape : c;
    const char amp = ampersand ? '&' : c;
    for (;;)
    {
        // Blocks of 16 while they fit in the text, then the rest byte by byte.
        uint32 at = 16;
        while (at == 16 && limit - p >= 16)
        {
            at = FindAmong16(p, c, amp, escape);
            p += at;
        }
        if (at == 16)
            while (p < limit && *p != c && *p != amp && *p != escape)
                ++p;
        if (p == limit)
            return nullptr;
        if (escaping && *p == escape)
        {
            if (ampersand && *p == '&')
                *ampersand = true;
            if (++p == limit)
                return nullptr;
        }
        else if (*p == c)
            return p;
        if (ampersand && *p == '&')
            *ampersand = true;
        ++p;
    }
}

bool XMLParser::Extract(const char* begin, const char* end, bool decode, bool attribute, String& out)
{
    auto trimmed = [this](char c) { return c == '\t' || c == '\r' || c == '\n' || (bCondense && c == ' '); };
    while (begin < end && trimmed(*begin))
        ++begin;
    while (end > begin && trimmed(end[-1]))
        --end;
    const char* c = begin;
    while (c < end && kClasses.Is(*c, kWhitespace))
        ++c;
    if (c == end)
        return true;
    const uint32 count = uint32(end - begin);
    if (!decode)
        return Store(out, begin, count);
    // Decoding only shrinks a text: it goes into its own place in the copy.
    char* text = CopyThrough(begin, count);
    const uint32 decoded = pInfo->pEntities->Decode(begin, count, text, attribute);
    if (decoded && *text)
        Refer(out, text, decoded);
    return true;
}

inline bool XMLParser::Store(String& out, const char* data, uint32 count)
{
    if (!count || !*data)
        return true;
    // Names, values and texts are referred to in the text's copy, ended there: the byte after one is
    // a delimiter the parser has read in the text itself, never part of another.
    if (pCopy && data >= pBegin && data + count <= pEnd)
    {
        Refer(out, CopyThrough(data, count), count);
        return true;
    }
    return StoreOutside(out, data, count);
}

bool XMLParser::StoreOutside(String& out, const char* data, uint32 count)
{
    char* text = pDocument->oArena.AllocateText(count + 1);
    if (!text)
        return false;
    std::memcpy(text, data, count);
    text[count] = 0;
    out.Refer(text, count + 1);
    return true;
}

void XMLParser::Refer(String& out, char* text, uint32 count)
{
    text[count] = 0;
    out.Refer(text, count + 1);
}

inline char* XMLParser::CopyThrough(const char* data, uint32 count)
{
    if (data + count + 1 > pCopied)
        CopyAhead(data + count + 1);
    return pCopy + (data - pBegin);
}

void XMLParser::CopyAhead(const char* needed)
{
    const char* last = pEnd + 1;
    const char* until = uint64(last - pCopied) > kCopyBlock ? pCopied + kCopyBlock : last;
    if (until < needed)
        until = needed;
    std::memcpy(pCopy + (pCopied - pBegin), pCopied, size_t(until - pCopied));
    pCopied = until;
}

XMLNode* XMLParser::NewNode()
{
    void* block = pDocument->oArena.Allocate(sizeof(XMLNode));
    if (!block)
        return nullptr;
    XMLNode* node = new (block) XMLNode();
    node->bAllocated = true;
    node->pArena = &pDocument->oArena;
    return node;
}

XMLAttr* XMLParser::NewAttribute()
{
    void* block = pDocument->oArena.Allocate(sizeof(XMLAttr));
    if (!block)
        return nullptr;
    XMLAttr* attribute = new (block) XMLAttr();
    attribute->pArena = &pDocument->oArena;
    return attribute;
}

XMLNode* XMLParser::AddNode(XMLNode* parent, uint16 kind, const char* name, uint32 nameLength, const char* text, const char* textEnd)
{
    XMLNode* node = NewNode();
    if (!node)
        return nullptr;
    // The names given here are the parser's own constants.
    if (name)
        node->sName.Refer(name, nameLength + 1);
    node->iKind = kind;
    if (textEnd > text && !Store(node->sText, text, uint32(textEnd - text)))
    {
        XMLNode::Destroy(node);
        return nullptr;
    }
    // Inside an element the parent is the element being read, whose children are still pending.
    Array<XMLNode*, kMemoryTagXML>& siblings = parent == pDocument ? pDocument->aChildren : aPendingChildren;
    if (siblings.Add(node) == kNotFound)
    {
        XMLNode::Destroy(node);
        return nullptr;
    }
    node->pParent = parent;
    return node;
}

bool XMLParser::AttachPendingChildren(XMLNode* node, uint32 base)
{
    return AttachPending(aPendingChildren, base, node->aChildren, pDocument->oArena, XMLNode::Free);
}

bool XMLParser::AttachPendingAttributes(XMLNode* node, uint32 base)
{
    return AttachPending(aPendingAttributes, base, node->aAttributes, pDocument->oArena, XMLNode::FreeAttribute);
}

const char* XMLParser::Run()
{
    // One copy of the whole text instead of one per name, value and text.
    const uint64 size = uint64(pEnd - pBegin);
    pCopy = pDocument->oArena.AllocateText(size + 1);
    if (!pCopy)
        return FailNoMemory(pBegin);
    pCopied = pBegin;
    XMLNode* root = NewNode();
    if (!root)
        return FailNoMemory(pBegin);
    root->pParent = pDocument;
    bool isElement = false;
    const char* end = ParseElement(root, pBegin, 1, true, isElement);
    // A text without an element fails without a message.
    if (!isElement)
        end = nullptr;
    if (end && pDocument->aChildren.Add(root) == kNotFound)
        end = FailNoMemory(end);
    if (!end)
    {
        root->pParent = nullptr;
        XMLNode::Destroy(root);
        return nullptr;
    }
    const char* after = ParseMiscRun(end, pDocument);
    if (!after)
        pDocument->RemoveChild(root);
    return after;
}

const char* XMLParser::ParseMiscRun(const char* p, XMLNode* parent)
{
    for (;;)
    {
        const char* start = SkipWhitespace(p, pEnd);
        const char* after = ParseMisc(start, parent);
        if (after == start)
            return p;
        if (!after)
            return nullptr;
        p = after;
    }
}

const char* XMLParser::ParseMisc(const char* p, XMLNode* parent)
{
    if (p == pEnd || p[0] != '<' || (p[1] != '?' && p[1] != '!'))
        return p;
    if (p[1] == '?')
    {
        // Escaped "?" characters do not close the instruction.
        const char* close = p + 2;
        while ((close = FindEscaped(close, pEnd, '?')) && close[1] != '>')
            ++close;
        if (!close)
            return Fail(p, XMLParseInfo::kErrorDelimiter, "%s expected.", "?>");
        // A "?" before the close stays in the target: the attributes would start on the byte that ends
        // the target's copy, and read as a name of one zero byte.
        const char* target = p + 2;
        while (target < close && !kClasses.Is(*target, kWhitespace) && *target != '>')
            ++target;
        XMLNode* node = AddNode(pDocument, XMLNode::kKindProcessingInstruction, nullptr, 0, nullptr, nullptr);
        if (!node)
            return FailNoMemory(p);
        if (!Store(node->sName, p + 2, uint32(target - p - 2)))
            return FailNoMemory(p);
        return ParseAttributes(node, target, close, true) ? close + 2 : nullptr;
    }

    struct Opener
    {
        const char* pText;
        uint32 iLength;
        const char* pClose;
        uint32 iCloseLength;
        uint16 iKind;
        const char* pName;
        uint32 iNameLength;
    };
    static constexpr Opener kOpeners[] = {
        {"<!--", 4, "-->", 3, XMLNode::kKindComment, "#COMMENT", 8},
        {"<![CDATA[", 9, "]]>", 3, XMLNode::kKindCData, "#CDATA", 6},
        {"<!DOCTYPE", 9, ">", 1, XMLNode::kKindDocType, "#DOCTYPE", 8},
    };
    for (const Opener& opener : kOpeners)
    {
        if (!StartsWithNoCase(p, pEnd, opener.pText))
            continue;
        const char* content = p + opener.iLength;
        const char* close = opener.iKind == XMLNode::kKindDocType ? FindDocTypeEnd(content) : FindText(content, opener.pClose, opener.iCloseLength);
        if (!close)
            return Fail(p, XMLParseInfo::kErrorDelimiter, "%s expected.", opener.pClose);
        if (!AddNode(parent, opener.iKind, opener.pName, opener.iNameLength, content, close))
            return FailNoMemory(p);
        return close + opener.iCloseLength;
    }
    return p;
}

const char* XMLParser::ParseElement(XMLNode* node, const char* p, uint32 level, bool topLevel, bool& isElement)
{
    isElement = false;
    pDocument->SetCurrent(uint32(p - pBegin));
    // Only the top level searches: a child starts at its "<".
    const char* open = *p == '<' ? p : static_cast<const char*>(std::memchr(p, '<', size_t(pEnd - p)));
    if (!open)
        return nullptr;
    for (;;)
    {
        if (open[1] == '/')
            return open;
        // Inside an element the caller has read the other constructs already.
        if (!topLevel && open[1] != '?' && open[1] != '!')
            break;
        const char* after = topLevel ? ParseMiscRun(open, node->pParent) : ParseMisc(open, node->pParent);
        if (!after)
            return nullptr;
        if (after == open)
            break;
        if (!topLevel)
            return after;
        open = static_cast<const char*>(std::memchr(after, '<', size_t(pEnd - after)));
        if (!open)
            return nullptr;
    }

    const char* name = open + 1;
    const char* q = name;
    while (!kClasses.Is(*q, kElementNameEnd))
        ++q;
    if (q == pEnd)
        return Fail(open, XMLParseInfo::kErrorDelimiter, "'%c' not found.", '>');
    if (!Store(node->sName, name, uint32(q - name)))
        return FailNoMemory(open);
    // A nameless element is read to its end and then dropped: written back it would read as an end tag.
    isElement = q > name;
    if (*q != '>' && *q != '/')
    {
        q = ParseAttributes(node, q, pEnd, false);
        if (!q)
            return nullptr;
    }
    if (*q == '/')
        return q[1] == '>' ? q + 2 : Fail(q, XMLParseInfo::kErrorNotClosed, "%s is not closed.", node->sName.GetBuffer());
    return ParseContent(node, q + 1, level);
}

const char* XMLParser::ParseContent(XMLNode* node, const char* p, uint32 level)
{
    const uint32 base = aPendingChildren.GetCount();
    const char* end = ParseContentItems(node, p, level);
    // Also on failure: the children then go with the element.
    if (!AttachPendingChildren(node, base))
        return end ? FailNoMemory(p) : nullptr;
    return end;
}

const char* XMLParser::ParseContentItems(XMLNode* node, const char* p, uint32 level)
{
    const char* name = node->sName.GetBuffer();
    for (;;)
    {
        if (*p != '<')
        {
            // Layout between tags, the common case, is skipped without a search.
            const char* blank = p;
            while (kClasses.Is(*blank, kWhitespace))
                ++blank;
            if (*blank == '<')
            {
                p = blank;
                continue;
            }
            bool ampersand = false;
            const char* open = FindEscaped(p, pEnd, '<', &ampersand);
            // Once the element holds its text, what follows is searched as a child's start.
            if (!open && !node->sText.IsEmpty())
                return Fail(p, XMLParseInfo::kErrorDelimiter, "'%c' not found.", '<');
            if (!open)
                return Fail(p, XMLParseInfo::kErrorNotClosed, "%s is not closed.", name);
            // Character data after the first run is dropped.
            if (node->sText.IsEmpty() && !Extract(p, open, bDecode && ampersand, false, node->sText))
                return FailNoMemory(p);
            p = open;
            continue;
        }
        if (p[1] == '/')
        {
            const char* tag = SkipWhitespace(p + 2, pEnd);
            // An end tag cut before its name fails without a message.
            if (tag == pEnd)
                return nullptr;
            const char* tagEnd = tag;
            while (!kClasses.Is(*tagEnd, kValueEnd))
                ++tagEnd;
            // Mostly the name's end is the ">" itself.
            const char* close = *tagEnd == '>' ? tagEnd : tagEnd < pEnd ? static_cast<const char*>(std::memchr(tagEnd, '>', size_t(pEnd - tagEnd))) : nullptr;
            if (!close)
                return Fail(p, XMLParseInfo::kErrorNotClosed, "%s is not closed.", name);
            if (HasSameChars(node->sName, tag, uint32(tagEnd - tag)))
                return close + 1;
            if (!pInfo->bAcceptMismatchedEndTags)
                return Fail(p, XMLParseInfo::kErrorDelimiter, "%s is not closed.", name);
            // A tolerated end tag may end the text: the element ends with it.
            p = close + 1;
            if (p == pEnd)
                return p;
            continue;
        }
        const char* after = p[1] == '?' || p[1] == '!' ? ParseMisc(p, node) : p;
        if (!after)
            return nullptr;
        if (after != p)
        {
            // Content that ends with the text leaves the element open, which fails without a message.
            if (after == pEnd)
                return nullptr;
            p = after;
            continue;
        }
        // Elements stop one level short of the limit, so that what they hold stays within it.
        if (level + 1 >= XMLNode::kMaxDepth)
            return Fail(p, XMLParseInfo::kErrorTooDeep, "Elements nest deeper than %u levels.", XMLNode::kMaxDepth - 1);
        XMLNode* child = NewNode();
        if (!child)
            return FailNoMemory(p);
        child->pParent = node;
        bool isElement = false;
        const char* end = ParseElement(child, p, level + 1, false, isElement);
        if (end && end != pEnd && isElement && aPendingChildren.Add(child) != kNotFound)
        {
            p = end;
            continue;
        }
        child->pParent = nullptr;
        XMLNode::Destroy(child);
        if (!end || end == pEnd)
            return nullptr;
        if (isElement)
            return FailNoMemory(p);
        p = end;
    }
}

const char* XMLParser::ParseAttributes(XMLNode* node, const char* p, const char* limit, bool instruction)
{
    const uint32 base = aPendingAttributes.GetCount();
    const char* end = ParseAttributeItems(node, p, limit, instruction);
    if (!AttachPendingAttributes(node, base))
        return end ? FailNoMemory(p) : nullptr;
    return end;
}

const char* XMLParser::ParseAttributeItems(XMLNode* node, const char* p, const char* limit, bool instruction)
{
    for (;;)
    {
        p = SkipWhitespace(p, limit);
        // A start tag cut by the end of the text fails without a message.
        if (p == limit)
            return instruction ? p : nullptr;
        if (*p == '/' || *p == '>')
            return p;
        const char* nameEnd = p;
        while (nameEnd < limit && !kClasses.Is(*nameEnd, kAttributeNameEnd))
            ++nameEnd;
        if (nameEnd == limit && !instruction)
            return Fail(p, XMLParseInfo::kErrorAttribute, "%s has an attribute without value.", node->sName.GetBuffer());
        XMLAttr* attribute = NewAttribute();
        if (!attribute || aPendingAttributes.Add(attribute) == kNotFound)
        {
            XMLAttr::Destroy(attribute);
            return FailNoMemory(p);
        }
        attribute->bAttached = true;
        if (!Store(attribute->sName, p, uint32(nameEnd - p)))
            return FailNoMemory(p);
        p = SkipWhitespace(nameEnd, limit);
        if (p == limit || *p != '=')
            continue;
        p = SkipWhitespace(p + 1, limit);
        const char* value = p;
        const char* valueEnd;
        bool ampersand = false;
        if (p < limit && (*p == '"' || *p == '\''))
        {
            value = p + 1;
            valueEnd = FindEscaped(value, limit, *p, &ampersand);
            if (!valueEnd)
                return Fail(p, XMLParseInfo::kErrorAttribute, "End of \"%s\" value not found.", attribute->sName.GetBuffer());
            p = valueEnd + 1;
        }
        else
        {
            valueEnd = p;
            while (valueEnd < limit && !kClasses.Is(*valueEnd, kValueEnd))
                valueEnd += *valueEnd == cEscape && cEscape && valueEnd + 1 < limit ? 2 : 1;
            if (valueEnd == limit && !instruction)
                return Fail(p, XMLParseInfo::kErrorAttribute, "End of \"%s\" value not found.", attribute->sName.GetBuffer());
            p = valueEnd;
            ampersand = HasAmpersand(value, uint32(valueEnd - value));
        }
        if (!Extract(value, valueEnd, bDecode && ampersand, true, attribute->sValue))
            return FailNoMemory(value);
    }
}
}
