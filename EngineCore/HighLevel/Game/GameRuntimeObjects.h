#pragma once

#include "EngineCore/LowLevel/Foundation/Array.h"
#include "EngineCore/LowLevel/Foundation/HashTable.h"

namespace Quorin::EngineCore
{
class Game;
class Object;
class ObjectGroupAttributes;
class ObjectModel;
class Scene;

// The objects a game makes at run time, under IDs with the runtime flag, and their deferred
// destruction. The table holds one reference of each.
class GameRuntimeObjects
{
public:
    // Asks `Create` for the next free runtime ID.
    static constexpr uint32 kNextID = 0x80000000;
    static constexpr uint32 kFirstID = 0x80000008;

    // The game is told of every object that goes, so that its users and messages forget it.
    explicit GameRuntimeObjects(Game& game) : oGame(game) {}
    GameRuntimeObjects(const GameRuntimeObjects&) = delete;
    GameRuntimeObjects& operator=(const GameRuntimeObjects&) = delete;

    // An empty object without a model.
    Object* Create(ObjectModel* model, uint32 objectID);
    bool Destroy(uint32 objectID, bool deferred, bool recursive);
    // The frame's deferred destruction, last queued first.
    void DestroyPending();
    // Every object, roots first; the IDs start again from the first.
    void DestroyAll();
    // The objects of a scene that is let go.
    void DestroySceneObjects(const Scene* scene);
    [[nodiscard]] Object* Find(uint32 objectID) const;
    // Past the highest ID in use or queued for destruction.
    void UpdateNextID();
    [[nodiscard]] uint32 GetNextID() const { return iNextID; }
    [[nodiscard]] uint32 GetCount() const { return oObjects.GetCount(); }

private:
    bool TakeNextID(uint32& objectID);
    bool Register(uint32 objectID, Object* object);
    void Unregister(Object* object);
    void DestroyChildren(ObjectGroupAttributes* group, bool deferred);

    Game& oGame;
    // Mutable: a lookup may build the ID index again after removals (messages find objects by ID).
    mutable IndexedIntegerHashTable<Object*, kMemoryTagObjects> oObjects;
    uint32 iNextID = kFirstID;
    Array<uint32, kMemoryTagMisc> aPendingDestruction;
};
}
