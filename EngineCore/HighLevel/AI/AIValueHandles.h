#pragma once

#include "EngineCore/LowLevel/Foundation/Types.h"

namespace Quorin::EngineCore
{
class XMLNode;

// Handles that scripts hold into script values (a nested table, a hash table, an XML element or
// attribute) name nothing once the value they point at is freed: the values call these on their way
// out. Nothing is done while the running call holds no such handle.
class AIValueHandles
{
public:
    // A new empty value of a handle kind the data packages make ("newInstance": a table, a hash table
    // or an XML document holding nothing, or a pixel map without a size); null for other kinds or when
    // memory runs out.
    static void* NewOwned(uint8 kind);
    // Frees a value `NewOwned` made: the handle table's release function.
    static void ReleaseOwned(uint8 kind, void* value);

    static void Forget(const void* value);
    // The node, its attributes and its whole subtree.
    static void ForgetXMLTree(const XMLNode* node);
};
}
