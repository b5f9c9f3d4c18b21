#pragma once

#include "EngineCore/HighLevel/XML/XMLWriteFormat.h"
#include "EngineCore/LowLevel/Foundation/Array.h"
#include "EngineCore/LowLevel/Foundation/String.h"

namespace Quorin::EngineCore
{
class XMLAttr;
class XMLNode;

// Builds the XML or JSON text of a tree in one growing block, handed to a `String` once at the end.
// Works on its own copy of the format, so the caller's format stays as it was.
class XMLWriter
{
public:
    explicit XMLWriter(const XMLWriteFormat& format);

    void WriteAttribute(const XMLAttr* attribute);
    void WriteNode(const XMLNode* node);
    void WriteJSON(const XMLNode* node);
    // Empties `out` and gives it the text written so far.
    void MoveTo(String& out);

private:
    void WriteJSONElement(const XMLNode* node, bool inArray);
    // The element children of `node` as JSON members (arrays for shared names), separated by ",\n".
    void WriteJSONMembers(const XMLNode* node);

    bool Reserve(uint32 extra);
    void Append(const char* text, uint32 count);
    void Append(const char* text);
    void Append(const String& text) { Append(text.GetBuffer(), text.GetCharCount()); }
    void Append(char c) { Append(&c, 1); }
    void AppendTabs();
    // Characters of the entity set as entities; in an attribute value, tabs and line breaks as references.
    void AppendEncoded(const String& text, bool attribute);
    void AppendJSONString(const String& text, const char* prefix = "");
    void AppendNewLine();

    Array<char, kMemoryTagXML> aText;
    XMLWriteFormat oFormat;
    bool bFailed = false;
};
}
