#pragma once

#include "EngineCore/LowLevel/Foundation/Array.h"
#include "EngineCore/LowLevel/Foundation/HashTable.h"
#include "EngineCore/LowLevel/Foundation/Memory.h"
#include "EngineCore/LowLevel/Foundation/String.h"

namespace Quorin::EngineCore
{
class MessageManager;
class Object;
class Ray3;
class Scene;

// The scene's sensor pass: the objects whose sensors take part this frame, the pairs of sensor rows
// that touch, and the begin, ongoing and end events sent to the AI models of the objects involved.
// Also the ray queries against sensor rows.
class SceneSensorManager
{
public:
    // A pair entry's state.
    static constexpr int8 kPairBegan = 3;
    static constexpr int8 kPairTouching = 2;
    static constexpr int8 kPairNotSeen = 1;

    explicit SceneSensorManager(Scene* scene);
    ~SceneSensorManager();
    SceneSensorManager(const SceneSensorManager&) = delete;
    SceneSensorManager& operator=(const SceneSensorManager&) = delete;

    // Emptied at the start of every step that runs objects; each listed object is held.
    void ClearList();
    // Joins when it has sensor attributes with an active row and is active. The scene's frame offers
    // only objects whose type bit says they carry sensors, without reading further into the others.
    void Offer(Object* object);
    [[nodiscard]] uint32 GetListCount() const { return aObjects.GetCount(); }

    // Detection, then the events of every pair; nothing without a current message queue.
    void Process();
    // The list and the pairs.
    void Clear();
    [[nodiscard]] uint32 GetPairCount() const { return oPairs.GetCount(); }

    // The pair key keeps each object's whole ID beside its row ID, the object of the smaller ID in
    // the high half, so that no two pairs share a key; pairs of IDs that fit in 23 bits sort as
    // they would by runtime bit, row ID and ID.
    static uint128 MakePairKey(uint32 idA, uint8 rowA, uint32 idB, uint8 rowB);
    static void SplitPairKey(const uint128& key, uint32& idHigh, uint8& rowHigh, uint32& idLow, uint8& rowLow);

    // The active default-kind row nearest along the ray whose ID lies in first..last, over the
    // scene's sensor objects; `distance` is squared, as the ray tests give it.
    [[nodiscard]] bool GetFirstHit(const Ray3& ray, uint8 first, uint8 last, Object*& object, float& distance, uint8& rowID) const;

private:
    void Detect();
    void TestRows(Object* a, Object* b);
    void SendEvents(MessageManager& messages);

    Scene* pScene;
    // Begin, ongoing, end: the handlers the events call.
    String aEventNames[3];
    Array<Object*, kMemoryTagObjects> aObjects;
    IntegerHashTable128<int8, kMemoryTagMisc> oPairs;
};
}
