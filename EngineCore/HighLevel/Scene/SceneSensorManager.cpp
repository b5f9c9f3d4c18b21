/*
 * Finds sensors of different objects that touch and tells the objects' AI models when a touch
 * begins, lasts and ends. Offer gathers the objects and holds a reference on each until ClearList
 * gives it back. Process runs Detect, which marks the touching pairs in oPairs, and then
 * SendEvents, which reports each pair and resets its mark. The pairs outlive the frame, so one
 * that the next Detect does not mark again is reported as ended and removed. GetFirstHit works
 * apart from this and tests a ray against the scene's own sensor table.
 */
#include "EngineCore/HighLevel/Scene/SceneSensorManager.h"

#include "EngineCore/HighLevel/AI/AIController.h"
#include "EngineCore/HighLevel/AI/AIInstance.h"
#include "EngineCore/HighLevel/AI/AIModel.h"
#include "EngineCore/HighLevel/AI/MessageManager.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectSensorAttributes.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/LowLevel/Foundation/Math.h"
#include "EngineCore/LowLevel/Foundation/Ray3.h"
#include "EngineCore/LowLevel/Foundation/Sphere.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <limits>

namespace Quorin::EngineCore
{
namespace
{
using Sensor = ObjectSensorAttributes::Sensor;

constexpr uint32 kRuntimeBit = 0x80000000;
constexpr uint32 kRowShift = 31;

// The ID's runtime bit above the row ID, above the other 31 bits of the ID.
uint64 PairWord(uint32 id, uint8 row) { return (uint64(id & kRuntimeBit) << 8) | (uint64(row) << kRowShift) | (id & ~kRuntimeBit); }

// Undoes PairWord. ID 0x80000005 with row 3 packs to 0x8180000005: masking out bit 31 leaves 5,
// the shift by 8 brings the runtime bit back to bit 31, and the shift by 31 gives 0x103, whose low
// byte is the row.
void SplitPairWord(uint64 word, uint32& id, uint8& row)
{
    id = uint32(word & ~kRuntimeBit) | (uint32(word >> 8) & kRuntimeBit);
    row = uint8(word >> kRowShift);
}

bool TakesPart(const Sensor& sensor) { return sensor.IsActive() && sensor.iKind == ObjectSensorAttributes::kSensorKindDefault; }

Object* RootOf(Object* object)
{
    while (object->GetParent())
        object = object->GetParent();
    return object;
}

// A world point carried into the object's frame: its placement undone, its scale kept.
Vector3 IntoFrame(const Object& object, const Vector3& point)
{
    // The conjugate is the inverse of a unit rotation. The scale stays because the sensor boxes
    // already include it.
    const Transform& transform = object.GetTransform();
    return (point - transform.QueryGlobalTranslation()) * transform.QueryGlobalRotation().GetConjugate();
}

// Adds up the squared distance by which the point lies outside the box on each axis; inside it the
// sum is 0. A point 2 beyond one face and 1 beyond another gives 4 + 1 = 5. Left squared, as the
// caller compares it with a squared radius.
float SquaredDistanceToBox(const Vector3& point, const Box& box)
{
    float sum = 0.0f;
    for (int axis = 0; axis < 3; ++axis)
    {
        const float p = (&point.x)[axis], lo = (&box.oMin.x)[axis], hi = (&box.oMax.x)[axis];
        const float excess = p < lo ? lo - p : (p > hi ? p - hi : 0.0f);
        sum += excess * excess;
    }
    return sum;
}

// Carries the sphere's centre into the box's frame, where the box is aligned with the axes,
// instead of turning the box. Just touching counts as a hit here.
bool SphereTouchesBox(const Sphere& sphere, const Object& boxObject, const Box& box)
{
    return SquaredDistanceToBox(IntoFrame(boxObject, sphere.oCenter), box) <= sphere.fRadius * sphere.fRadius;
}

struct OrientedBox
{
    Vector3 oHalfSize;
    Vector3 oCenter;
    Vector3 aAxes[3];
};

OrientedBox OrientedBoxOf(const Object& object, const Box& box)
{
    const Transform& transform = object.GetTransform();
    OrientedBox oriented;
    const Vector3 size = box.oMax - box.oMin;
    // The absolute values keep the half sizes positive even if the box's corners are swapped on an
    // axis.
    oriented.oHalfSize = Vector3(std::fabs(size.x), std::fabs(size.y), std::fabs(size.z)) * 0.5f;
    // The box is scaled already: only the turn and the place are carried.
    oriented.oCenter = (box.oMin + box.oMax) * 0.5f;
    transform.LocalToGlobal(oriented.oCenter, true, true, false, false);
    oriented.aAxes[0] = transform.GetXAxis(kGlobalSpace);
    oriented.aAxes[1] = transform.GetYAxis(kGlobalSpace);
    oriented.aAxes[2] = transform.GetZAxis(kGlobalSpace);
    return oriented;
}

// Picks the test by the two shapes; in the mixed cases the sphere's side goes first, whichever
// object it belongs to. A pair with any other shape does not touch.
bool RowsTouch(const Object& a, const ObjectSensorAttributes& sa, uint32 ia, const Object& b, const ObjectSensorAttributes& sb, uint32 ib)
{
    const uint8 shapeA = sa.GetSensorAt(ia).iShape, shapeB = sb.GetSensorAt(ib).iShape;
    constexpr uint8 kSphere = ObjectSensorAttributes::kShapeSphere, kBox = ObjectSensorAttributes::kShapeBox;
    if (shapeA == kSphere && shapeB == kSphere)
    {
        const Sphere first = sa.GetSensorWorldSphereAt(ia), second = sb.GetSensorWorldSphereAt(ib);
        const float reach = first.fRadius + second.fRadius;
        // Squared on both sides to spare the root, and strict: radii 2 and 3 with the centres 5
        // apart do not touch, as 25 < 25 fails.
        return (first.oCenter - second.oCenter).GetSquaredLength() < reach * reach;
    }
    if (shapeA == kSphere && shapeB == kBox)
        return SphereTouchesBox(sa.GetSensorWorldSphereAt(ia), b, sb.GetSensorBoxAt(ib));
    if (shapeA == kBox && shapeB == kSphere)
        return SphereTouchesBox(sb.GetSensorWorldSphereAt(ib), a, sa.GetSensorBoxAt(ia));
    if (shapeA == kBox && shapeB == kBox)
    {
        const OrientedBox first = OrientedBoxOf(a, sa.GetSensorBoxAt(ia)), second = OrientedBoxOf(b, sb.GetSensorBoxAt(ib));
        return Math::OrientedBoxesOverlap(first.oHalfSize, first.oCenter, first.aAxes, second.oHalfSize, second.oCenter, second.aAxes);
    }
    return false;
}

void SendEvent(MessageManager& messages, const String& name, const Object& self, const AIModel& model, uint8 ownRow, const Object* other, uint8 otherRow)
{
    const AIHandler* handler = model.GetHandler(name);
    // Decided before the first push, so that no arguments are left waiting without a message to
    // take them.
    if (!handler || (handler->iFlags & AIHandler::kFlagUser))
        return;
    messages.PushMessageArgumentString(name);
    messages.PushMessageArgumentNumber(float(ownRow));
    messages.PushMessageArgumentHandle(other);
    messages.PushMessageArgumentNumber(float(otherRow));
    messages.SendAIMessage(&self, model.GetName(), MessageManager::kKindObjectEvent);
}

// The events of one side of a pair, to every enabled AI instance of the object, in order.
void SendPairEvents(MessageManager& messages, const String (&names)[3], const Object* self, uint8 ownRow, const Object* other, uint8 otherRow, int8 state)
{
    // The object is null when SendEvents no longer finds its ID in the scene; that side gets no
    // events, while the other still gets its own.
    const AIController* controller = self ? self->GetAIController() : nullptr;
    if (!controller)
        return;
    for (uint32 i = 0; i < controller->GetInstanceCount(); ++i)
    {
        const AIInstance* instance = controller->GetInstanceAt(i);
        if (!instance->IsEnabled() || !instance->GetModel())
            continue;
        const AIModel& model = *instance->GetModel();
        // A new pair gets the begin event and, right after it, the ordinary collision event in the
        // same pass. A pair that ended gets the end event alone.
        if (state == SceneSensorManager::kPairBegan)
            SendEvent(messages, names[0], *self, model, ownRow, other, otherRow);
        SendEvent(messages, names[state == SceneSensorManager::kPairNotSeen ? 2 : 1], *self, model, ownRow, other, otherRow);
    }
}
}

// The order of the names matters: SendPairEvents picks 0 for the begin, 1 for a lasting touch and
// 2 for the end.
SceneSensorManager::SceneSensorManager(Scene* scene)
    : pScene(scene), aEventNames{String("onSensorCollisionBegin"), String("onSensorCollision"), String("onSensorCollisionEnd")}
{
}

SceneSensorManager::~SceneSensorManager() { ClearList(); }

// The smaller ID goes into the high words, so the order of the arguments does not matter: objects
// 7 and 4 give the same key as 4 and 7, and a touch found either way round is one entry. Each row
// travels with its own ID.
uint128 SceneSensorManager::MakePairKey(uint32 idA, uint8 rowA, uint32 idB, uint8 rowB)
{
    const bool aFirst = idA < idB;
    const uint64 high = aFirst ? PairWord(idA, rowA) : PairWord(idB, rowB);
    const uint64 low = aFirst ? PairWord(idB, rowB) : PairWord(idA, rowA);
    uint128 key;
    key.aWords[0] = uint32(low);
    key.aWords[1] = uint32(low >> 32);
    key.aWords[2] = uint32(high);
    key.aWords[3] = uint32(high >> 32);
    return key;
}

// The high side comes back as the object with the smaller ID, whichever was passed first to
// MakePairKey.
void SceneSensorManager::SplitPairKey(const uint128& key, uint32& idHigh, uint8& rowHigh, uint32& idLow, uint8& rowLow)
{
    SplitPairWord(uint64(key.aWords[3]) << 32 | key.aWords[2], idHigh, rowHigh);
    SplitPairWord(uint64(key.aWords[1]) << 32 | key.aWords[0], idLow, rowLow);
}

void SceneSensorManager::ClearList()
{
    for (Object* object : aObjects)
        object->Release();
    // The room stays for the next frame's list.
    aObjects.RemoveAll(false);
}

void SceneSensorManager::Offer(Object* object)
{
    const ObjectSensorAttributes* sensors = object->GetSensorAttributes();
    if (!sensors || !sensors->HasActiveSensor() || !object->IsActive())
        return;
    // The reference is taken just when the object got into the list, so that the releases in
    // ClearList match.
    if (aObjects.Add(object) != kNotFound)
        object->AddRef();
}

// Forgets the pairs without reporting them: touches still going on get no end event.
void SceneSensorManager::Clear()
{
    ClearList();
    oPairs.RemoveAll();
}

void SceneSensorManager::Process()
{
    // Without a message manager the pairs are left untouched, so no begin or end is used up
    // unheard.
    MessageManager* messages = MessageManager::GetCurrent();
    if (!messages)
        return;
    Detect();
    SendEvents(*messages);
}

namespace
{
// Where an object starts along the sweep. A script can place an object at NaN: such an object
// starts past every other one and meets none, so the sort keeps a strict order.
float SweepStart(const Object& object)
{
    const float start = object.GetCenterDistance() - object.GetSphereRadius();
    return start == start ? start : std::numeric_limits<float>::infinity();
}
}

void SceneSensorManager::Detect()
{
    // Handlers that ran this frame may have moved the objects: placements and bounds are made current.
    for (Object* object : aObjects)
        RootOf(object)->Update(false);
    // Overlapping spheres differ by at most the sum of their radii in distance from the origin: sorted
    // by where each one starts along that scalar, a sweep stops as soon as the next one starts past.
    std::sort(aObjects.begin(), aObjects.end(), [](const Object* a, const Object* b) {
        // Equal starts are ordered by ID, so the order does not hang on how the objects were
        // offered.
        const float ka = SweepStart(*a), kb = SweepStart(*b);
        return ka != kb ? ka < kb : a->GetID() < b->GetID();
    });
    const uint32 count = aObjects.GetCount();
    for (uint32 i = 0; i < count; ++i)
    {
        Object* a = aObjects[i];
        // The far end of the object's span along the sweep: at distance 10 with radius 2 it covers
        // 8 to 12, and an object that starts at 13 ends the inner loop, as those after it start no
        // earlier.
        const float reach = a->GetCenterDistance() + a->GetSphereRadius();
        for (uint32 j = i + 1; j < count; ++j)
        {
            Object* b = aObjects[j];
            if (SweepStart(*b) > reach)
                break;
            // Cheap tests first. Without an AI controller on either object nobody would hear of
            // the touch, and sectors in separate branches hold separate parts of space.
            if (((a->GetFlags() | b->GetFlags()) & Object::kFlagHasAIController) &&
                pScene->GetSectorManager().AreSectorsRelated(a->GetSectorIndex(), b->GetSectorIndex()) && a->GetWorldBox().Overlaps(b->GetWorldBox()))
                TestRows(a, b);
        }
    }
}

// Tries each active default sensor of one object against each of the other, since every touching
// pair of rows has a state and events of its own.
void SceneSensorManager::TestRows(Object* a, Object* b)
{
    const ObjectSensorAttributes& sa = *a->GetSensorAttributes();
    const ObjectSensorAttributes& sb = *b->GetSensorAttributes();
    for (uint32 ia = 0; ia < sa.GetSensorCount(); ++ia)
    {
        const Sensor& rowA = sa.GetSensorAt(ia);
        if (!TakesPart(rowA))
            continue;
        for (uint32 ib = 0; ib < sb.GetSensorCount(); ++ib)
        {
            const Sensor& rowB = sb.GetSensorAt(ib);
            // Each side's mask must accept the other's category: category 1 with mask 2 meets
            // category 2 with mask 1, but not category 2 with mask 4. The shape test comes last
            // because it costs the most.
            if (!TakesPart(rowB) || !(rowA.iCategoryBits & rowB.iMaskBits) || !(rowA.iMaskBits & rowB.iCategoryBits) || !RowsTouch(*a, sa, ia, *b, sb, ib))
                continue;
            const uint128 key = MakePairKey(a->GetID(), rowA.iID, b->GetID(), rowB.iID);
            if (int8* state = oPairs.Get(key))
            {
                // A pair already marked as begun keeps that mark until SendEvents has reported it;
                // overwriting it would lose the begin event.
                if (*state != kPairBegan)
                    *state = kPairTouching;
            }
            else
                oPairs.Add(key, kPairBegan);
        }
    }
}

void SceneSensorManager::SendEvents(MessageManager& messages)
{
    // The index moves on in the body, and just when the entry stays.
    for (uint32 i = 0; i < oPairs.GetCount();)
    {
        uint32 idHigh, idLow;
        uint8 rowHigh, rowLow;
        SplitPairKey(oPairs.GetKeyAt(i), idHigh, rowHigh, idLow, rowLow);
        // The pairs hold IDs rather than pointers, so an object that has left the scene since the
        // last frame is looked up as missing instead of being touched.
        const Object* high = pScene->FindObject(idHigh);
        const Object* low = pScene->FindObject(idLow);
        int8& state = oPairs.GetAt(i);
        // Both sides are told before the state changes, so they hear of the same phase.
        SendPairEvents(messages, aEventNames, high, rowHigh, low, rowLow, state);
        SendPairEvents(messages, aEventNames, low, rowLow, high, rowHigh, state);
        // The removal puts another entry at this index, so it is looked at again without a step
        // forward.
        if (state == kPairNotSeen)
            oPairs.RemoveAt(i);
        else
        {
            // Detect has to mark the pair again before the next pass, or it is reported as ended
            // there.
            state = kPairNotSeen;
            ++i;
        }
    }
}

// Finds the nearest active default sensor on the ray whose row ID lies from first to last, both
// included. Without a hit the outputs are null, FLT_MAX and 0. At equal distances the sensor found
// first stays.
bool SceneSensorManager::GetFirstHit(const Ray3& ray, uint8 first, uint8 last, Object*& object, float& distance, uint8& rowID) const
{
    object = nullptr;
    distance = FLT_MAX;
    rowID = 0;
    const SceneObjectFastAccessCache::Table& table = pScene->GetObjectFastAccessCache().GetTable(SceneObjectFastAccessCache::kSensor);
    for (uint32 i = 0; i < table.GetCount(); ++i)
    {
        Object* candidate = table.GetAt(i);
        if (!candidate->IsActive())
            continue;
        // The sphere test below would miss a moved object if its bounds were still the old ones.
        if (candidate->GetRuntimeFlags() & Object::kRuntimeBoundsOutOfDate)
            candidate->UpdateBoundingVolumes();
        const ObjectSensorAttributes* sensors = candidate->GetSensorAttributes();
        float reach;
        // Spares the row tests when the ray misses the bounding sphere or meets it no nearer than
        // the best hit so far. The negated comparison also drops a NaN distance.
        if (!ray.IntersectSphere(Sphere(candidate->GetSphereCenter(), candidate->GetSphereRadius()), reach) || !(reach < distance) || !sensors ||
            !sensors->GetSensorCount())
            continue;
        for (uint32 row = 0; row < sensors->GetSensorCount(); ++row)
        {
            const Sensor& sensor = sensors->GetSensorAt(row);
            if (!TakesPart(sensor) || sensor.iID < first || sensor.iID > last)
                continue;
            float hit = FLT_MAX;
            bool touched = false;
            // Both ends of the ray are carried into the object's frame, where the box is aligned
            // with the axes. The move keeps lengths, so the hit distance can be compared with
            // those of the spheres, which are tested in world space.
            if (sensor.iShape == ObjectSensorAttributes::kShapeBox)
                touched = Ray3(IntoFrame(*candidate, ray.oStart), IntoFrame(*candidate, ray.oEnd)).IntersectBox(sensors->GetSensorBoxAt(row), hit);
            else if (sensor.iShape == ObjectSensorAttributes::kShapeSphere)
                touched = ray.IntersectSphere(sensors->GetSensorWorldSphereAt(row), hit);
            if (touched && hit < distance)
            {
                object = candidate;
                distance = hit;
                rowID = sensor.iID;
            }
        }
    }
    return object != nullptr;
}
}
