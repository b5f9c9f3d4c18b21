#pragma once

#include "EngineCore/HighLevel/XML/XMLArena.h"
#include "EngineCore/HighLevel/XML/XMLAttr.h"
#include "EngineCore/HighLevel/XML/XMLText.h"
#include "EngineCore/LowLevel/Foundation/Array.h"

namespace Quorin::EngineCore
{
// A node of an XML tree. A node owns its attributes and children. Nodes are made with `Create` and
// freed with `Destroy`, or by the parent that holds them.
class XMLNode
{
public:
    enum Kind : uint16
    {
        kKindElement = 1,
        kKindProcessingInstruction = 2,
        kKindComment = 3,
        kKindCData = 4,
        kKindDocType = 5,
        kKindDocument = 6
    };

    // No tree grows deeper than this many levels below its top node: parsing and editing refuse it,
    // so copying, writing and freeing a tree recurse a bounded number of times.
    static constexpr uint32 kMaxDepth = 256;

    // A new element; null when memory runs out.
    static XMLNode* Create(const char* name = nullptr, const char* text = nullptr);
    // Frees a node made by `Create` that no parent holds, with its subtree.
    static void Destroy(XMLNode* node);

    // Frees every attribute and child; name, kind and text stay.
    void Clear();

    [[nodiscard]] const String& GetName() const { return sName; }
    [[nodiscard]] const String& GetText() const { return sText; }
    [[nodiscard]] uint16 GetKind() const { return iKind; }
    void SetName(const char* name)
    {
        MarkEdited();
        sName = name;
    }
    void SetText(const char* text)
    {
        MarkEdited();
        sText = text;
    }

    // Children. A node given to an append or insert belongs to this node when the call returns it; on
    // null it stays the caller's. A node that a parent already holds, this node or one of its
    // ancestors, a document, and a subtree that would end deeper than kMaxDepth are refused.
    XMLNode* AppendChild(XMLNode* node);
    XMLNode* AddChild(const char* name, const char* text);
    XMLNode* AppendChildCopy(const XMLNode* node);
    XMLNode* InsertChildBefore(XMLNode* reference, XMLNode* node);
    XMLNode* InsertChildAfter(XMLNode* reference, XMLNode* node);
    XMLNode* InsertChildCopyBefore(XMLNode* reference, const XMLNode* node);
    XMLNode* InsertChildCopyAfter(XMLNode* reference, const XMLNode* node);
    bool RemoveChild(XMLNode* node);
    bool RemoveChildAt(uint32 index);

    [[nodiscard]] uint32 GetChildCount() const { return aChildren.GetCount(); }
    [[nodiscard]] XMLNode* GetChildAt(uint32 index) const { return index < aChildren.GetCount() ? aChildren[index] : nullptr; }
    [[nodiscard]] XMLNode* GetParent() const { return pParent; }
    // A null or empty name finds the first child with an empty name.
    [[nodiscard]] XMLNode* FindChild(const char* name) const;
    [[nodiscard]] XMLNode* GetFirstChild(const char* name = nullptr) const;
    [[nodiscard]] XMLNode* GetNextSibling(const char* name = nullptr) const;

    [[nodiscard]] uint32 GetAttributeCount() const { return aAttributes.GetCount(); }
    [[nodiscard]] XMLAttr* GetAttributeAt(uint32 index) const { return index < aAttributes.GetCount() ? aAttributes[index] : nullptr; }
    // A null or empty name finds an attribute with an empty name.
    [[nodiscard]] XMLAttr* GetAttribute(const char* name) const;
    // The attribute's value, null when there is none; without a name this node's text.
    [[nodiscard]] const char* GetAttributeValue(const char* name = nullptr) const;
    XMLAttr* AddAttribute(const char* name, const char* value);
    // Takes an attribute made by `XMLAttr::Create` that no node holds; null otherwise.
    XMLAttr* AppendAttribute(XMLAttr* attribute);
    bool RemoveAttribute(XMLAttr* attribute);
    bool RemoveAttributeAt(uint32 index);

    // Replaces this node's name, kind, text, attributes and children with a deep copy of `node`'s.
    bool CopyFrom(const XMLNode* node);

    // Empty `out` first. Neither changes `format`.
    static void ToString(String& out, const XMLNode* node, const XMLWriteFormat& format);
    static void ToJSONString(String& out, const XMLNode* node, const XMLWriteFormat& format);

    XMLNode(const XMLNode&) = delete;
    XMLNode& operator=(const XMLNode&) = delete;

protected:
    friend class Memory;
    friend class XMLParser;

    explicit XMLNode(uint16 kind = kKindElement) : iKind(kind) {}
    ~XMLNode() { Clear(); }

    // A copy of `node` and its subtree made with `Create`, null when memory runs out.
    static XMLNode* MakeCopy(const XMLNode* node);
    static void FreeAttribute(XMLAttr* attribute);
    // An edit that may put a string, array or node outside the arena: its document must then free node
    // by node. Removals only free, so they leave the arena's state as it is.
    void MarkEdited()
    {
        if (pArena)
            pArena->MarkOutside();
    }
    // Frees a node with its subtree, back to its document's arena or to the engine allocator.
    static void Free(XMLNode* node);
    // Frees the children that `arena` did not make and drops the others unvisited, for an owner about
    // to release that arena whole.
    void FreeChildrenOutside(const XMLArena* arena);
    bool CopyContentFrom(const XMLNode* node);
    // Levels between this node and the top of its tree.
    [[nodiscard]] uint32 GetLevel() const;
    // Levels below this node; 0 for a leaf.
    [[nodiscard]] uint32 GetHeight() const;
    [[nodiscard]] bool CanAdopt(const XMLNode* node) const;
    XMLNode* InsertChildAt(uint32 index, XMLNode* node);
    XMLNode* InsertChild(XMLNode* reference, XMLNode* node, bool after);
    XMLNode* InsertChildCopy(XMLNode* reference, const XMLNode* node, bool after);

    XMLText sName;
    uint16 iKind;
    // Set on nodes made by `Create` or by a parser: only those can be handed to a parent, which frees them.
    bool bAllocated = false;
    XMLNode* pParent = nullptr;
    // The arena of the document whose parser made this node; null for nodes made by `Create`.
    XMLArena* pArena = nullptr;
    Array<XMLAttr*, kMemoryTagXML> aAttributes;
    Array<XMLNode*, kMemoryTagXML> aChildren;
    XMLText sText;
};
}
