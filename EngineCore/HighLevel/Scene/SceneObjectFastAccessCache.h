#pragma once

#include "EngineCore/LowLevel/Foundation/HashTable.h"
#include "EngineCore/LowLevel/Foundation/Memory.h"

namespace Quorin::EngineCore
{
class Object;

// A scene's objects by kind: one table per attribute kind and per controller kind, sorted by pointer,
// so that a pass over the lights or the dynamics objects touches only those.
class SceneObjectFastAccessCache
{
public:
    enum Kind : uint8
    {
        kCamera,
        kGroup,
        kLight,
        kSfx,
        kShape,
        kSensor,
        kOccluder,
        kCollider,
        kReflector,
        kProjector,
        kAI,
        kAnimation,
        kDynamics,
        kNavigation,
        kSound,
        kKindCount
    };
    using Table = PointerHashTable<Object*, kMemoryTagObjects>;

    // Whether the object has the type or controller bit of the kind.
    [[nodiscard]] static bool HasKind(const Object& object, Kind kind);

    // Into each table whose bit the object has, out of each other one.
    void Update(Object* object);
    void Remove(const Object* object);
    void Clear();

    [[nodiscard]] const Table& GetTable(Kind kind) const { return aTables[kind]; }
    [[nodiscard]] uint32 GetCount(Kind kind) const { return aTables[kind].GetCount(); }
    [[nodiscard]] Object* GetAt(Kind kind, uint32 index) const { return aTables[kind].GetAt(index); }
    [[nodiscard]] bool Contains(Kind kind, const Object* object) const { return aTables[kind].Contains(object); }

private:
    Table aTables[kKindCount];
};
}
