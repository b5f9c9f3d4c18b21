/*
 * Keeps one table of objects per kind, so that a single kind can be walked or tested without a
 * search through the rest. Update files an object by its present type and controller bits, so it
 * has to run again after these bits change, and Remove takes the object out of every table.
 */
#include "EngineCore/HighLevel/Scene/SceneObjectFastAccessCache.h"

#include "EngineCore/HighLevel/Object/Object.h"

#include <iterator>

namespace Quorin::EngineCore
{
namespace
{
// The first ten kinds follow the type bits; the controller kinds their state bits.
constexpr uint32 kControllerBits[] = {Object::kFlagHasAIController, Object::kFlagHasAnimController, Object::kFlagHasDYNController,
                                      Object::kFlagHasNAVController, Object::kFlagHasSoundController};
static_assert(SceneObjectFastAccessCache::kAI == Object::kAttributeKindCount);
static_assert(std::size(kControllerBits) == SceneObjectFastAccessCache::kKindCount - Object::kAttributeKindCount);
}

bool SceneObjectFastAccessCache::HasKind(const Object& object, Kind kind)
{
    if (kind < Object::kAttributeKindCount)
        return object.HasType(1u << kind);
    // kAI is 10 and reads entry 0, kSound is 14 and reads entry 4; kKindCount itself would read
    // past the array.
    return (object.GetFlags() & kControllerBits[kind - Object::kAttributeKindCount]) != 0;
}

void SceneObjectFastAccessCache::Update(Object* object)
{
    for (uint32 kind = 0; kind < kKindCount; ++kind)
    {
        Table& table = aTables[kind];
        if (HasKind(*object, Kind(kind)))
        {
            if (!table.Contains(object))
                table.Add(object, object);
        }
        else
            table.Remove(object);
    }
}

void SceneObjectFastAccessCache::Remove(const Object* object)
{
    for (Table& table : aTables)
        table.Remove(object);
}

void SceneObjectFastAccessCache::Clear()
{
    for (Table& table : aTables)
        table.RemoveAll();
}
}
