#pragma once

#include "EngineCore/HighLevel/XML/XMLParseInfo.h"
#include "EngineCore/LowLevel/Foundation/Array.h"

namespace Quorin::EngineCore
{
class XMLAttr;
class XMLDoc;
class XMLNode;

// One parse of a zero-terminated text into a document: a single pass of pointer scans over the text,
// which is copied once into the document's arena; names, values and texts refer to that copy.
class XMLParser
{
public:
    XMLParser(XMLDoc* document, XMLParseInfo* info, const char* text);

    // The position after the last construct read, or null with the error recorded in the info; a text
    // that holds no element, or ends inside one's tags or content, fails with none recorded.
    const char* Run();

private:
    // At the first "<" from `p`: an element parsed into `node`, a new one whose parent is set. `isElement` tells
    // whether a named one was found: an end tag ends the search, as do a comment, CDATA section or
    // DOCTYPE inside an element, which join the parent.
    const char* ParseElement(XMLNode* node, const char* p, uint32 level, bool topLevel, bool& isElement);
    // Character data, children, comments and the end tag, after the start tag's ">".
    const char* ParseContent(XMLNode* node, const char* p, uint32 level);
    const char* ParseContentItems(XMLNode* node, const char* p, uint32 level);
    // Up to "/" or ">" (or `limit`, the "?>" of an instruction); returns the position of that end.
    const char* ParseAttributes(XMLNode* node, const char* p, const char* limit, bool instruction);
    const char* ParseAttributeItems(XMLNode* node, const char* p, const char* limit, bool instruction);
    // Children and attributes wait on these stacks until their element is complete, which then takes
    // them into arrays of the exact size.
    bool AttachPendingChildren(XMLNode* node, uint32 base);
    bool AttachPendingAttributes(XMLNode* node, uint32 base);
    // One instruction, comment, CDATA section or DOCTYPE at `p`: the position after it, `p` when none
    // starts there, null on error.
    const char* ParseMisc(const char* p, XMLNode* parent);
    // Misc constructs one after the other, blanks between: the position after the last one.
    const char* ParseMiscRun(const char* p, XMLNode* parent);

    XMLNode* NewNode();
    XMLAttr* NewAttribute();
    XMLNode* AddNode(XMLNode* parent, uint16 kind, const char* name, uint32 nameLength, const char* text, const char* textEnd);
    // The characters of [begin, end) without leading and trailing tabs, CR and LF (and blanks when
    // condensing); nothing when only blanks are left; entities decoded when asked, which the caller
    // does only when an "&" lies in there. In an attribute
    // value the references to a tab, a line feed or a carriage return are decoded too: the writer
    // writes those characters so.
    bool Extract(const char* begin, const char* end, bool decode, bool attribute, String& out);
    // `count` bytes of `data` in the document's storage, for `out` to refer to: in the copy of the text
    // when they lie in the text, else copied on their own; an empty text leaves `out` as it is. False
    // when memory runs out.
    [[gnu::always_inline]] bool Store(String& out, const char* data, uint32 count);
    bool StoreOutside(String& out, const char* data, uint32 count);
    // `count` bytes at `text` in the document's storage, ended there, for `out` to refer to.
    static void Refer(String& out, char* text, uint32 count);
    // The place in the copy of the text's bytes at `data`, copied up to the byte after `count` of them.
    [[gnu::always_inline]] char* CopyThrough(const char* data, uint32 count);
    // Extends the copy a block at a time, and at least through `needed`.
    void CopyAhead(const char* needed);
    // The first `c` in [p, limit) that no escape character makes literal, null when there is none;
    // `ampersand`, when given, is set when an "&" lies before it.
    [[nodiscard]] const char* FindEscaped(const char* p, const char* limit, char c, bool* ampersand = nullptr) const;
    // The first `text` of `length` bytes from `p` on, null when there is none.
    [[nodiscard]] const char* FindText(const char* p, const char* text, uint32 length) const;
    // The ">" that ends a DOCTYPE whose name starts at `p`: outside quoted strings and outside the
    // internal subset's brackets, whose comments and instructions are passed whole. When one of these is
    // left open, the first ">" as documents with no subset have it; null when there is none.
    [[nodiscard]] const char* FindDocTypeEnd(const char* p) const;
    [[nodiscard]] const char* SkipWhitespace(const char* p, const char* limit) const;
    // The first error wins; always null, for `return Fail(...)`.
    const char* Fail(const char* at, uint32 code, const char* format, ...) __attribute__((format(printf, 4, 5)));
    const char* FailNoMemory(const char* at);

    XMLDoc* pDocument;
    XMLParseInfo* pInfo;
    const char* pBegin;
    const char* pEnd;
    // The text's copy in the document's storage, which the parsed strings refer to.
    char* pCopy = nullptr;
    // The copy is made in blocks just ahead of what the parser stores, so that the terminators it
    // writes there land in lines still in cache (a page's block measured best): the text before this
    // position is copied.
    const char* pCopied = nullptr;
    static constexpr uint32 kCopyBlock = 4 * 1024;
    char cEscape;
    bool bDecode;
    bool bCondense;
    Array<XMLNode*, kMemoryTagXML> aPendingChildren;
    Array<XMLAttr*, kMemoryTagXML> aPendingAttributes;
};
}
