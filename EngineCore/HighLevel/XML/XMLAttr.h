#pragma once

#include "EngineCore/HighLevel/XML/XMLText.h"

namespace Quorin::EngineCore
{
class XMLArena;
class XMLWriteFormat;

// One attribute of an element, or one pseudo-attribute of a processing instruction.
class XMLAttr
{
public:
    // Null when memory runs out. Free with `Destroy` unless a node took it.
    static XMLAttr* Create(const char* name, const char* value);
    static void Destroy(XMLAttr* attribute);

    // Empties `out`, then writes name="value" and a blank (nothing when name and value are empty).
    static void ToString(String& out, const XMLAttr* attribute, const XMLWriteFormat& format);

    [[nodiscard]] const String& GetName() const { return sName; }
    [[nodiscard]] const String& GetValue() const { return sValue; }
    void SetName(const char* name);
    void SetValue(const char* value);

    XMLAttr(const XMLAttr&) = delete;
    XMLAttr& operator=(const XMLAttr&) = delete;

private:
    friend class Memory;
    friend class XMLNode;
    friend class XMLParser;

    XMLAttr() = default;
    ~XMLAttr() = default;

    XMLText sName;
    XMLText sValue;
    // A node holds it: another node may not take it as well.
    bool bAttached = false;
    // The arena of the document whose parser made this attribute; null for attributes made by `Create`.
    XMLArena* pArena = nullptr;
};
}
