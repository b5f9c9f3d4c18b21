#pragma once

#include "EngineCore/HighLevel/XML/XMLNode.h"
#include "EngineCore/HighLevel/XML/XMLParseInfo.h"
#include "EngineCore/LowLevel/Foundation/ProgressData.h"

namespace Quorin::EngineCore
{
// A document: the node (kind 6) whose children are the top-level nodes, and the parser's settings
// and error state. Its progress follows the parse: the offset of each element as it starts, then
// complete (with the callbacks) when the parse succeeds.
class XMLDoc : public XMLNode, public ProgressData
{
public:
    XMLDoc();
    // The tree goes before the arena that holds its parsed nodes.
    ~XMLDoc() { Clear(); }

    // Frees every top-level node with its subtree. While the parsed nodes hold nothing from outside
    // the arena, they go with it in one step instead of one by one.
    void Clear();

    // Parses a zero-terminated text and appends its top-level element (and the instructions, comments,
    // CDATA sections and DOCTYPEs around it) to this document. Returns the position after the last
    // construct read, or null on failure with the error in `info` (the document's own settings when
    // null); a text without an element, or cut inside one, fails with no error recorded. The
    // document's own info always ends up holding the error state of the last parse.
    const char* Parse(const char* text, XMLParseInfo* info = nullptr);

    // The first child that is an element, or null.
    [[nodiscard]] XMLNode* GetRootElement() const;

    using XMLNode::CopyFrom;
    bool CopyFrom(const XMLDoc* document) { return XMLNode::CopyFrom(document); }

    [[nodiscard]] XMLParseInfo& GetParseInfo() { return oParseInfo; }
    [[nodiscard]] const XMLParseInfo& GetParseInfo() const { return oParseInfo; }

private:
    friend class XMLParser;

    XMLParseInfo oParseInfo;
    XMLArena oArena;
};
}
