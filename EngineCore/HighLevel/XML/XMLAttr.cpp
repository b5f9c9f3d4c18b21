/*
 * Makes, frees and edits single attributes, which live either in the engine allocator or in a
 * document's arena; `pArena` tells which way one goes back.
 */
#include "EngineCore/HighLevel/XML/XMLAttr.h"

#include "EngineCore/HighLevel/XML/XMLArena.h"
#include "EngineCore/HighLevel/XML/XMLWriter.h"

#include "EngineCore/LowLevel/Foundation/Log.h"

namespace Quorin::EngineCore
{
XMLAttr* XMLAttr::Create(const char* name, const char* value)
{
    XMLAttr* attribute = QUORIN_NEW(XMLAttr, kMemoryTagXML);
    if (!attribute)
        return nullptr;
    attribute->sName = name;
    attribute->sValue = value;
    return attribute;
}

void XMLAttr::Destroy(XMLAttr* attribute)
{
    if (!attribute)
        return;
    // `XMLNode::FreeAttribute` clears this flag first, so only a caller freeing an attribute that
    // a node still lists is turned away.
    if (attribute->bAttached)
    {
        Log::Warning(LogCategory::kNone, "XML attribute not freed: a node holds it");
        return;
    }
    if (XMLArena* arena = attribute->pArena)
    {
        // The strings go while the arena still stands: freeing its last block releases every
        // chunk, this attribute's memory included.
        attribute->~XMLAttr();
        arena->Free(attribute, sizeof(XMLAttr));
        return;
    }
    Memory::Delete(attribute, kMemoryTagXML);
}

// A new name or value may come from outside the arena, which its document's release must then visit.
void XMLAttr::SetName(const char* name)
{
    if (pArena)
        pArena->MarkOutside();
    sName = name;
}

void XMLAttr::SetValue(const char* value)
{
    if (pArena)
        pArena->MarkOutside();
    sValue = value;
}

void XMLAttr::ToString(String& out, const XMLAttr* attribute, const XMLWriteFormat& format)
{
    XMLWriter writer(format);
    if (attribute)
        writer.WriteAttribute(attribute);
    writer.MoveTo(out);
}
}
