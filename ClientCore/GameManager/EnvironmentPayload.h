#pragma once

#include "EngineCore/HighLevel/AI/AIVariable.h"

namespace Quorin::EngineCore
{
class Buffer;
}

namespace Quorin::ClientCore
{
// The binary payload of a saved player environment: a uint32 count, then per variable a uint32
// name size (length + 1), the name and a 0, a type byte and its value (a float; a uint32 size,
// the text and a 0; a boolean byte). Numbers, strings and booleans keep exactly that layout; the
// other types follow it: a table as a uint32 count and one type byte and value per element, an
// object as its scene and object IDs, a hash table as a uint32 count and one named entry per key,
// an XML value as its stored text. Little-endian throughout.
class EnvironmentPayload
{
public:
    static void WriteCount(EngineCore::Buffer& out, uint32 count);
    static void WriteVariable(EngineCore::Buffer& out, const EngineCore::String& name, const EngineCore::AIVariable& value);
    // The bytes that WriteVariable would add.
    static uint64 MeasureVariable(const EngineCore::String& name, const EngineCore::AIVariable& value);
    // Replaces the variable of that name, or adds it.
    static void Store(EngineCore::AIVariable::HashTable& table, const EngineCore::String& name, const EngineCore::AIVariable& value);
    // Adds every variable of the payload to the table (replacing same names). False, with the
    // variables read so far kept, when a size or count runs past the bytes: nothing is allocated
    // for more than the payload can hold.
    static bool Read(const uint8* data, uint32 size, EngineCore::AIVariable::HashTable& table);
};
}
