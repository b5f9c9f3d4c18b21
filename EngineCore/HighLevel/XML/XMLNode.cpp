/*
 * Builds, edits, searches, copies and frees trees in which each node owns its attributes and
 * children. Callers' child insertions funnel into `InsertChildAt`, which asks `CanAdopt` and sets
 * the parent link only once the child is in the array; removals clear the link or flag before
 * freeing, as the public `Destroy` functions refuse anything still held. Copies come from the
 * engine allocator, whatever made the source. Edits that add or replace content call `MarkEdited`
 * first, so that a document's arena is no longer dropped whole.
 */
#include "EngineCore/HighLevel/XML/XMLNode.h"

#include "EngineCore/HighLevel/XML/XMLWriter.h"

#include "EngineCore/LowLevel/Foundation/Log.h"

#include <utility>

namespace Quorin::EngineCore
{
namespace
{
bool IsWhitespaceOnly(const String& text)
{
    const char* c = text.GetBuffer();
    for (; *c; ++c)
        if (*c != ' ' && *c != '\t' && *c != '\r' && *c != '\n')
            return false;
    return true;
}

// The first item of that name; a null or empty name finds the first item with an empty name.
template <typename T>
T* FindNamed(const Array<T*, kMemoryTagXML>& items, const char* name)
{
    for (T* item : items)
        if (name && *name ? item->GetName() == name : item->GetName().IsEmpty())
            return item;
    return nullptr;
}
}

void XMLNode::FreeAttribute(XMLAttr* attribute)
{
    attribute->bAttached = false;
    XMLAttr::Destroy(attribute);
}

XMLNode* XMLNode::Create(const char* name, const char* text)
{
    XMLNode* node = QUORIN_NEW(XMLNode, kMemoryTagXML);
    if (!node)
        return nullptr;
    node->bAllocated = true;
    node->sName = name;
    node->sText = text;
    return node;
}

void XMLNode::Destroy(XMLNode* node)
{
    if (!node)
        return;
    if (!node->bAllocated || node->pParent)
    {
        Log::Warning(LogCategory::kNone, "XML node not freed: it was not made by XMLNode::Create or a parent holds it");
        return;
    }
    Free(node);
}

// Skips the checks of `Destroy`, since children being freed still have their parent set. The
// destructor frees the subtree before this node's own block goes back, so the arena's count cannot
// reach zero, and release the chunks, while the node is still in use.
void XMLNode::Free(XMLNode* node)
{
    if (XMLArena* arena = node->pArena)
    {
        node->~XMLNode();
        arena->Free(node, sizeof(XMLNode));
        return;
    }
    Memory::Delete(node, kMemoryTagXML);
}

void XMLNode::Clear()
{
    for (XMLAttr* attribute : aAttributes)
        FreeAttribute(attribute);
    aAttributes.RemoveAll();
    for (XMLNode* child : aChildren)
        Free(child);
    aChildren.RemoveAll();
}

void XMLNode::FreeChildrenOutside(const XMLArena* arena)
{
    // Only the top level is looked at: a node inserted deeper, under a parsed one, has marked the
    // arena, and the owner then frees one by one.
    for (XMLNode* child : aChildren)
        if (child->pArena != arena)
            Free(child);
    aChildren.RemoveAll();
}

uint32 XMLNode::GetLevel() const
{
    uint32 level = 0;
    for (const XMLNode* node = pParent; node; node = node->pParent)
        ++level;
    return level;
}

uint32 XMLNode::GetHeight() const
{
    uint32 height = 0;
    for (const XMLNode* child : aChildren)
    {
        const uint32 below = child->GetHeight() + 1;
        if (below > height)
            height = below;
    }
    return height;
}

bool XMLNode::CanAdopt(const XMLNode* node) const
{
    if (!node->bAllocated || node->pParent)
    {
        Log::Warning(LogCategory::kNone, "XML node refused: it was not made by XMLNode::Create or a parent holds it already");
        return false;
    }
    uint32 level = 0;
    for (const XMLNode* ancestor = this; ancestor; ancestor = ancestor->pParent, ++level)
        if (ancestor == node)
        {
            Log::Warning(LogCategory::kNone, "XML node refused: a node cannot hold itself or one of its ancestors");
            return false;
        }
    // `level` now counts this node and its ancestors, which is the level `node` would get: under a
    // parent at level 255 a leaf makes 256 + 0 and fits, a node with a child makes 257 and is
    // refused.
    if (level + node->GetHeight() > kMaxDepth)
    {
        Log::WarningF(LogCategory::kNone, "XML node refused: the tree would nest deeper than %u levels", kMaxDepth);
        return false;
    }
    return true;
}

XMLNode* XMLNode::InsertChildAt(uint32 index, XMLNode* node)
{
    if (!node || !sText.IsEmpty() || !CanAdopt(node))
        return nullptr;
    // Comes before the insertion, which may give the array new storage outside the arena.
    MarkEdited();
    if (!aChildren.InsertAt(index, node))
        return nullptr;
    // Set last: after a failed insertion the node has no parent, so its caller can still destroy
    // it.
    node->pParent = this;
    return node;
}

XMLNode* XMLNode::AppendChild(XMLNode* node) { return InsertChildAt(aChildren.GetCount(), node); }

XMLNode* XMLNode::AddChild(const char* name, const char* text)
{
    if (!sText.IsEmpty())
        return nullptr;
    XMLNode* node = Create(name, text);
    if (node && !AppendChild(node))
    {
        Destroy(node);
        return nullptr;
    }
    return node;
}

XMLNode* XMLNode::InsertChild(XMLNode* reference, XMLNode* node, bool after)
{
    // A null reference, or one that is not a child here, means the end of the list; with the
    // reference at 2, the node goes to 2 before it or 3 after it.
    const uint32 index = reference ? aChildren.Find(reference) : kNotFound;
    return InsertChildAt(index == kNotFound ? aChildren.GetCount() : index + (after ? 1 : 0), node);
}

XMLNode* XMLNode::InsertChildCopy(XMLNode* reference, const XMLNode* node, bool after)
{
    if (!node || !sText.IsEmpty())
        return nullptr;
    if (GetLevel() + 1 + node->GetHeight() > kMaxDepth)
    {
        Log::WarningF(LogCategory::kNone, "XML node refused: the tree would nest deeper than %u levels", kMaxDepth);
        return nullptr;
    }
    // The copy is a separate tree, so `node` may even be this node or one of its ancestors.
    XMLNode* copy = MakeCopy(node);
    if (copy && !InsertChild(reference, copy, after))
    {
        Destroy(copy);
        return nullptr;
    }
    return copy;
}

XMLNode* XMLNode::AppendChildCopy(const XMLNode* node) { return InsertChildCopy(nullptr, node, true); }
XMLNode* XMLNode::InsertChildBefore(XMLNode* reference, XMLNode* node) { return InsertChild(reference, node, false); }
XMLNode* XMLNode::InsertChildAfter(XMLNode* reference, XMLNode* node) { return InsertChild(reference, node, true); }
XMLNode* XMLNode::InsertChildCopyBefore(XMLNode* reference, const XMLNode* node) { return InsertChildCopy(reference, node, false); }
XMLNode* XMLNode::InsertChildCopyAfter(XMLNode* reference, const XMLNode* node) { return InsertChildCopy(reference, node, true); }

bool XMLNode::RemoveChild(XMLNode* node) { return node && RemoveChildAt(aChildren.Find(node)); }

bool XMLNode::RemoveChildAt(uint32 index)
{
    // Also turns away the `kNotFound` that `RemoveChild` passes on for a node that is not a child.
    if (index >= aChildren.GetCount())
        return false;
    XMLNode* child = aChildren[index];
    aChildren.RemoveAt(index);
    child->pParent = nullptr;
    Destroy(child);
    return true;
}

XMLNode* XMLNode::FindChild(const char* name) const { return FindNamed(aChildren, name); }

// A null name means any child here, while an empty one still looks for an empty name.
XMLNode* XMLNode::GetFirstChild(const char* name) const { return name ? FindChild(name) : GetChildAt(0); }

XMLNode* XMLNode::GetNextSibling(const char* name) const
{
    if (!pParent)
        return nullptr;
    const Array<XMLNode*, kMemoryTagXML>& siblings = pParent->aChildren;
    // Each call searches for this node from the first sibling on, so for a long list an index and
    // `GetChildAt` are cheaper.
    const uint32 index = siblings.Find(const_cast<XMLNode*>(this));
    const uint32 start = index == kNotFound ? 1 : index + 1;
    for (uint32 i = start; i < siblings.GetCount(); ++i)
        if (!name || !*name || siblings[i]->sName == name)
            return siblings[i];
    return nullptr;
}

XMLAttr* XMLNode::GetAttribute(const char* name) const { return FindNamed(aAttributes, name); }

const char* XMLNode::GetAttributeValue(const char* name) const
{
    // Only null asks for the text; an empty name looks for an attribute without a name.
    if (!name)
        return sText.GetBuffer();
    const XMLAttr* attribute = GetAttribute(name);
    return attribute ? attribute->sValue.GetBuffer() : nullptr;
}

XMLAttr* XMLNode::AddAttribute(const char* name, const char* value)
{
    XMLAttr* attribute = XMLAttr::Create(name, value);
    if (attribute && !AppendAttribute(attribute))
    {
        XMLAttr::Destroy(attribute);
        return nullptr;
    }
    return attribute;
}

XMLAttr* XMLNode::AppendAttribute(XMLAttr* attribute)
{
    if (!attribute)
        return nullptr;
    if (attribute->bAttached)
    {
        Log::Warning(LogCategory::kNone, "XML attribute refused: a node holds it already");
        return nullptr;
    }
    MarkEdited();
    // Names are not compared: an attribute whose name is already present is added behind the
    // first, which is the one `GetAttribute` finds.
    if (aAttributes.Add(attribute) == kNotFound)
        return nullptr;
    attribute->bAttached = true;
    return attribute;
}

bool XMLNode::RemoveAttribute(XMLAttr* attribute) { return attribute && RemoveAttributeAt(aAttributes.Find(attribute)); }

bool XMLNode::RemoveAttributeAt(uint32 index)
{
    if (index >= aAttributes.GetCount())
        return false;
    XMLAttr* attribute = aAttributes[index];
    aAttributes.RemoveAt(index);
    FreeAttribute(attribute);
    return true;
}

bool XMLNode::CopyContentFrom(const XMLNode* node)
{
    sName = node->sName;
    iKind = node->iKind;
    // Blank text is left out, which leaves the copy's text empty and the copy open to
    // `AppendChild`.
    if (!IsWhitespaceOnly(node->sText))
        sText = node->sText;
    if (!aAttributes.Reserve(node->aAttributes.GetCount()) || !aChildren.Reserve(node->aChildren.GetCount()))
        return false;
    for (const XMLAttr* attribute : node->aAttributes)
        if (!AddAttribute(attribute->sName.GetBuffer(), attribute->sValue.GetBuffer()))
            return false;
    for (const XMLNode* child : node->aChildren)
    {
        XMLNode* copy = MakeCopy(child);
        if (!copy)
            return false;
        // Linked by hand, as `AppendChild` would refuse children beside a text and measure each
        // subtree again. `Reserve` has made the room, so `Add` needs no check.
        copy->pParent = this;
        aChildren.Add(copy);
    }
    return true;
}

XMLNode* XMLNode::MakeCopy(const XMLNode* node)
{
    XMLNode* copy = Create();
    if (copy && !copy->CopyContentFrom(node))
    {
        Destroy(copy);
        return nullptr;
    }
    return copy;
}

bool XMLNode::CopyFrom(const XMLNode* node)
{
    if (!node)
        return false;
    if (node == this)
        return true;
    // No extra level, unlike in `InsertChildCopy`: the copied content takes this node's own place.
    if (GetLevel() + node->GetHeight() > kMaxDepth)
    {
        Log::WarningF(LogCategory::kNone, "XML node refused: the tree would nest deeper than %u levels", kMaxDepth);
        return false;
    }
    // Copied aside first: `node` may lie inside this node's subtree.
    XMLNode* copy = MakeCopy(node);
    if (!copy)
        return false;
    MarkEdited();
    // From here on `node` may be gone, so only `copy` is read.
    Clear();
    const bool moved = aAttributes.Append(copy->aAttributes) && aChildren.Append(copy->aChildren);
    if (!moved)
    {
        // The copy still owns whatever was appended, so the pointers are dropped without freeing;
        // this node ends without children and attributes but keeps its name, kind and text.
        aAttributes.RemoveAll();
        aChildren.RemoveAll();
        Destroy(copy);
        return false;
    }
    sName = std::move(copy->sName);
    iKind = copy->iKind;
    sText = std::move(copy->sText);
    // Emptied before `Destroy`, which would otherwise free the attributes and children that this
    // node now holds.
    copy->aAttributes.RemoveAll();
    copy->aChildren.RemoveAll();
    for (XMLNode* child : aChildren)
        child->pParent = this;
    Destroy(copy);
    return true;
}

void XMLNode::ToString(String& out, const XMLNode* node, const XMLWriteFormat& format)
{
    XMLWriter writer(format);
    if (node)
        writer.WriteNode(node);
    writer.MoveTo(out);
}

void XMLNode::ToJSONString(String& out, const XMLNode* node, const XMLWriteFormat& format)
{
    XMLWriter writer(format);
    if (node)
        writer.WriteJSON(node);
    writer.MoveTo(out);
}
}
