#pragma once

#include "EngineCore/HighLevel/XML/XMLEntitySet.h"

namespace Quorin::EngineCore
{
// How a tree is written back to text.
class XMLWriteFormat
{
public:
    XMLWriteFormat() : pEntities(XMLEntitySet::GetDefault()) {}

    // The process-wide format every writer of the engine uses.
    [[nodiscard]] static XMLWriteFormat& GetDefault();

    // Every node on a new line ("\r\n") indented by one tab per level.
    bool bPretty = true;
    // Attribute values and element texts spelled with the entity set.
    bool bEscapeEntities = true;
    // Set while the members of a JSON array are written.
    bool bInArray = false;
    char cQuoteCharacter = '"';
    const XMLEntitySet* pEntities;
    // Indentation level the writing starts at.
    uint32 iDepth = 0;
};
}
