/*
 * Creates and frees the values that scripts own through handles, and drops handles to values about
 * to be freed. Creation and release both choose by the handle kind, since the untyped pointer does
 * not tell what it points at. Dropping works on the current handle table and does nothing when
 * there is none or when it holds no value entries.
 */
#include "EngineCore/HighLevel/AI/AIValueHandles.h"

#include "EngineCore/HighLevel/AI/AIVariable.h"
#include "EngineCore/HighLevel/Scripting/ScriptHandleTable.h"
#include "EngineCore/HighLevel/XML/XMLNode.h"
#include "EngineCore/LowLevel/Core/ResourceFactory.h"
#include "EngineCore/LowLevel/Graphics/GFXPixelMap.h"

namespace Quorin::EngineCore
{
namespace
{
// Handles may name any node or attribute below the one freed, so each is dropped by its address.
// The walk reads the nodes, so it must run before they are freed.
void ForgetTree(ScriptHandleTable& handles, const XMLNode* node)
{
    handles.Forget(node);
    for (uint32 i = 0; i < node->GetAttributeCount(); ++i)
        handles.Forget(node->GetAttributeAt(i));
    for (uint32 i = 0; i < node->GetChildCount(); ++i)
        ForgetTree(handles, node->GetChildAt(i));
}
}

void* AIValueHandles::NewOwned(uint8 kind)
{
    switch (kind)
    {
    case ScriptHandleTable::kKindTable: return QUORIN_NEW(AIVariable::Table, AIVariable::kMemoryTag);
    case ScriptHandleTable::kKindHashTable: return QUORIN_NEW(AIVariable::HashTable, AIVariable::kMemoryTag);
    case ScriptHandleTable::kKindXMLDocument: return AIVariable::NewXMLObject();
    case ScriptHandleTable::kKindPixelMap:
    {
        ResourceFactory* factory = Resource::GetFactory();
        // The cast relies on the factory returning the resource type it was asked for.
        return factory ? static_cast<GFXPixelMap*>(factory->CreateTemporaryResource(GFXPixelMap::kResourceType)) : nullptr;
    }
    default: return nullptr;
    }
}

// `kind` must be the one the value was made with: it picks the type to destroy and the way to free
// it. A pixel map is a resource, so it is released, not deleted.
void AIValueHandles::ReleaseOwned(uint8 kind, void* value)
{
    if (kind == ScriptHandleTable::kKindTable)
        Memory::Delete(static_cast<AIVariable::Table*>(value), AIVariable::kMemoryTag);
    else if (kind == ScriptHandleTable::kKindHashTable)
        Memory::Delete(static_cast<AIVariable::HashTable*>(value), AIVariable::kMemoryTag);
    else if (kind == ScriptHandleTable::kKindXMLDocument)
        AIVariable::DeleteXMLObject(static_cast<XMLObject*>(value));
    else if (kind == ScriptHandleTable::kKindPixelMap)
        static_cast<GFXPixelMap*>(value)->Release();
}

void AIValueHandles::Forget(const void* value)
{
    ScriptHandleTable* handles = ScriptHandleTable::GetCurrent();
    if (handles && handles->HoldsValueEntries())
        handles->Forget(value);
}

void AIValueHandles::ForgetXMLTree(const XMLNode* node)
{
    ScriptHandleTable* handles = ScriptHandleTable::GetCurrent();
    // Trees are at most XMLNode::kMaxDepth deep, so the walk's recursion is bounded.
    if (node && handles && handles->HoldsValueEntries())
        ForgetTree(*handles, node);
}
}
