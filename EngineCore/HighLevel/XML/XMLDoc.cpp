/*
 * Runs the parser over a document and empties it again, choosing between dropping the arena whole
 * and freeing node by node.
 */
#include "EngineCore/HighLevel/XML/XMLDoc.h"

#include "EngineCore/HighLevel/XML/XMLParser.h"

namespace Quorin::EngineCore
{
XMLDoc::XMLDoc() : XMLNode(kKindDocument) {}

const char* XMLDoc::Parse(const char* text, XMLParseInfo* info)
{
    XMLParseInfo* active = info ? info : &oParseInfo;
    oParseInfo.Reset();
    // A caller's info may still hold an earlier error, which would keep this parse's from being recorded.
    active->Reset();
    XMLParser parser(this, active, text ? text : "");
    const char* end = parser.Run();
    if (end)
        Complete();
    else if (active != &oParseInfo)
        oParseInfo.CopyErrorFrom(*active);
    return end;
}

void XMLDoc::Clear()
{
    if (oArena.HoldsAll())
    {
        // Reads each child's `pArena`, so it must come before `Reset` takes away the memory of the
        // parsed children.
        FreeChildrenOutside(&oArena);
        oArena.Reset();
    }
    // Still needed after the shortcut: it frees the document's own attributes.
    XMLNode::Clear();
}

XMLNode* XMLDoc::GetRootElement() const
{
    for (XMLNode* child : aChildren)
        if (child->GetKind() == kKindElement)
            return child;
    return nullptr;
}
}
