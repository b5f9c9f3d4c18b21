/*
 * Lets scripts read and edit the sensor rows of an object, and publishes those functions as the
 * "sensor" package. Calls on a single row look it up through RowOf first, so a missing row makes a
 * setter do nothing and a getter answer nil or false. The sensor attributes come and go with the
 * rows: adding creates them when needed, and removing the last row destroys them. Shapes are
 * stored in the object's own space, so centers are converted from the caller's space on the way in
 * and back on the way out, while radii and sizes pass unconverted.
 */
#include "EngineCore/HighLevel/ScriptAPI/AIScriptAPI_Sensor.h"

#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectSensorAttributes.h"
#include "EngineCore/HighLevel/ScriptAPI/AIScriptAPIConventions.h"
#include "EngineCore/LowLevel/Foundation/Box.h"
#include "EngineCore/LowLevel/Foundation/Sphere.h"

#include <cmath>

namespace Quorin::EngineCore
{
namespace
{
namespace SensorPackage
{
using Conventions = AIScriptAPIConventions;
using Sensors = ObjectSensorAttributes;
using Number = ScriptOptional<float>;
using Triple = std::tuple<Number, Number, Number>;

// The sensor attributes when row `index` exists; null otherwise.
Sensors* RowOf(AIScriptObject object, uint32 index)
{
    Sensors* sensors = object->GetSensorAttributes();
    // The index is unsigned, so this one comparison bounds it on both sides. With three rows, 0 to
    // 2 pass and 3 gives null, the same answer as an object without sensor attributes.
    return sensors && index < sensors->GetSensorCount() ? sensors : nullptr;
}

// Marks all three numbers as present. The getters return an empty Triple instead when the row is
// missing, which gives three nils and so differs from a center at 0, 0, 0.
Triple Present(const Vector3& v) { return {{v.x, true}, {v.y, true}, {v.z, true}}; }

uint32 GetCount(AIScriptObject object)
{
    const Sensors* sensors = object->GetSensorAttributes();
    return sensors ? sensors->GetSensorCount() : 0;
}

bool Add(AIScriptObject object, int32 shape)
{
    // The first sensor of an object has to create the attributes, which is why they are fetched
    // again below and checked for null there.
    if (!object->GetSensorAttributes())
        object->CreateAttributes(Object::kTypeSensor, true);
    Sensors* sensors = object->GetSensorAttributes();
    // AddSensor fills in the new row's index. The -1 is never used as a row, since a failed add
    // returns before the shape is set.
    int32 index = -1;
    if (!sensors || !sensors->AddSensor(index))
        return false;
    // The shape is narrowed to a byte before it is stored, so only the low eight bits of the
    // script's number count.
    sensors->SetSensorShapeAt(uint32(index), uint8(shape));
    return true;
}

void RemoveAt(AIScriptObject object, uint32 index)
{
    Sensors* sensors = object->GetSensorAttributes();
    if (!sensors)
        return;
    // An index past the end removes nothing, but the check for an empty set below still runs.
    if (index < sensors->GetSensorCount())
        sensors->RemoveSensorAt(index);
    // Attributes without rows are not kept, whether this call removed the last row or found none.
    // The pointer must not be used after this, so it stays the last step.
    if (!sensors->GetSensorCount())
        object->DestroyAttributes(Object::kTypeSensor, true);
}

void RemoveAll(AIScriptObject object)
{
    if (Sensors* sensors = object->GetSensorAttributes())
    {
        // The rows go first, then the attributes that held them; nothing may touch `sensors` after
        // the second call.
        sensors->RemoveAllSensors();
        object->DestroyAttributes(Object::kTypeSensor, true);
    }
}

void SetActiveAt(AIScriptObject object, uint32 index, bool active)
{
    Sensors* sensors = RowOf(object, index);
    // The setter is called only when the state really changes, so repeating the current state has
    // no effect.
    if (sensors && sensors->GetSensorAt(index).IsActive() != active)
        sensors->SetSensorActiveAt(index, active);
}

bool IsActiveAt(AIScriptObject object, uint32 index)
{
    const Sensors* sensors = RowOf(object, index);
    return sensors && sensors->GetSensorAt(index).IsActive();
}

void SetAllActive(AIScriptObject object, bool active)
{
    // Each row goes through SetActiveAt, so rows already in the wanted state are skipped here as
    // well.
    if (Sensors* sensors = object->GetSensorAttributes())
        for (uint32 i = 0; i < sensors->GetSensorCount(); ++i)
            SetActiveAt(object, i, active);
}

void SetIDAt(AIScriptObject object, uint32 index, uint32 id)
{
    // Only the low byte of the ID is kept: 300 is stored as 44, and getIDAt then reads 44.
    if (Sensors* sensors = RowOf(object, index))
        sensors->SetSensorIDAt(index, uint8(id));
}

// A byte of the row, nil without the row.
template <uint8 Sensors::Sensor::*Field>
ScriptOptional<uint32> GetByteAt(AIScriptObject object, uint32 index)
{
    // One template serves both the ID and the shape type, chosen by the member pointer. The byte
    // is widened for the script, and nil keeps a missing row apart from a stored 0.
    const Sensors* sensors = RowOf(object, index);
    return sensors ? ScriptOptional<uint32>{sensors->GetSensorAt(index).*Field, true} : ScriptOptional<uint32>{};
}

void SetSphereCenterAt(AIScriptObject object, uint32 index, float x, float y, float z, uint32 space)
{
    // The setter takes a whole sphere, so the current radius is read back and passed along with
    // the converted center.
    if (Sensors* sensors = RowOf(object, index))
        sensors->SetSensorSphereAt(index, Sphere(Conventions::ToKept(object->GetTransform(), Vector3(x, y, z), space, kLocalSpace, Conventions::kPoint),
                                                 sensors->GetSensorAt(index).fRadius));
}

void SetSphereRadiusAt(AIScriptObject object, uint32 index, float radius)
{
    // The counterpart of the center setter: the stored center is passed back unchanged. It is
    // already in the object's space, so converting it here would move the sphere.
    if (Sensors* sensors = RowOf(object, index))
        sensors->SetSensorSphereAt(index, Sphere(sensors->GetSensorAt(index).oCenterOrMin, radius));
}

Triple GetSphereCenterAt(AIScriptObject object, uint32 index, uint32 space)
{
    const Sensors* sensors = RowOf(object, index);
    if (!sensors)
        return {};
    return Present(Conventions::FromKept(object->GetTransform(), sensors->GetSensorAt(index).oCenterOrMin, kLocalSpace, space, Conventions::kPoint));
}

Number GetSphereRadiusAt(AIScriptObject object, uint32 index)
{
    const Sensors* sensors = RowOf(object, index);
    return sensors ? Number{sensors->GetSensorAt(index).fRadius, true} : Number{};
}

// The midpoint comes out the same whichever corner is the larger: corners at 3 and 7, or at 7 and
// 3, both give 5. Box rows whose corners were swapped by a negative size therefore still report
// the right center.
Vector3 BoxCenter(const Sensors::Sensor& row) { return (row.oCenterOrMin + row.oMax) * 0.5f; }

void SetBoxCenterAt(AIScriptObject object, uint32 index, float x, float y, float z, uint32 space)
{
    Sensors* sensors = RowOf(object, index);
    if (!sensors)
        return;
    const Sensors::Sensor& row = sensors->GetSensorAt(index);
    // Both corners shift by the same amount, which keeps the size and the order of the corners.
    // With corners at 0 and 2 on x and a new center of 5, the old center is 1, the move is 4 and
    // the corners become 4 and 6.
    const Vector3 move = Conventions::ToKept(object->GetTransform(), Vector3(x, y, z), space, kLocalSpace, Conventions::kPoint) - BoxCenter(row);
    sensors->SetSensorBoxAt(index, Box(row.oCenterOrMin + move, row.oMax + move));
}

// A negative size swaps the corners on its axis. The sizes are numbers that their record names "s".
using Size = ScriptMisnamed<float>;
void SetBoxSizeAt(AIScriptObject object, uint32 index, Size sx, Size sy, Size sz)
{
    Sensors* sensors = RowOf(object, index);
    if (!sensors)
        return;
    // The center is taken before the corners are replaced, so the box grows or shrinks around it.
    const Vector3 center = BoxCenter(sensors->GetSensorAt(index));
    // With a center of 5, a size of 4 gives corners at 3 and 7, while a size of -4 gives 7 and 3.
    const Vector3 half = Vector3(sx.oValue, sy.oValue, sz.oValue) * 0.5f;
    sensors->SetSensorBoxAt(index, Box(center - half, center + half));
}

Triple GetBoxCenterAt(AIScriptObject object, uint32 index, uint32 space)
{
    const Sensors* sensors = RowOf(object, index);
    if (!sensors)
        return {};
    return Present(Conventions::FromKept(object->GetTransform(), BoxCenter(sensors->GetSensorAt(index)), kLocalSpace, space, Conventions::kPoint));
}

Triple GetBoxSizeAt(AIScriptObject object, uint32 index)
{
    const Sensors* sensors = RowOf(object, index);
    if (!sensors)
        return {};
    // Swapped corners make the difference negative, so the absolute value is returned: corners at
    // 7 and 3 read as 4, even when the script had set -4.
    const Vector3 size = sensors->GetSensorAt(index).oMax - sensors->GetSensorAt(index).oCenterOrMin;
    return Present(Vector3(std::fabs(size.x), std::fabs(size.y), std::fabs(size.z)));
}

// The category or mask bits of a row; numbers past 15 name no bit.
template <uint16 Sensors::Sensor::*Bits>
struct FilterBit
{
    static void Set(AIScriptObject object, uint32 index, uint32 bit, bool value)
    {
        Sensors* sensors = RowOf(object, index);
        if (!sensors || bit > 15)
            return;
        // A reference into the row itself: the assignment below changes the stored bits directly,
        // with no setter call in between.
        uint16& bits = sensors->GetSensorAt(index).*Bits;
        // The shift and the complement work on wider integers, hence the cast back to 16 bits.
        // From 0x0005, setting bit 1 gives 0x0007 and clearing bit 0 gives 0x0004.
        bits = uint16(value ? bits | 1u << bit : bits & ~(1u << bit));
    }
    static bool Get(AIScriptObject object, uint32 index, uint32 bit)
    {
        const Sensors* sensors = RowOf(object, index);
        // The tests run left to right, so the row is read only when it exists and the shift stays
        // within 16 bits. A missing row, a bit past 15 and a clear bit all read as false.
        return sensors && bit <= 15 && ((sensors->GetSensorAt(index).*Bits >> bit) & 1u) != 0;
    }
};
using CategoryBit = FilterBit<&Sensors::Sensor::iCategoryBits>;
using MaskBit = FilterBit<&Sensors::Sensor::iMaskBits>;

constexpr ScriptAPIConstant kConstants[] = {ScriptAPINumber("kShapeTypeSphere", Sensors::kShapeSphere), ScriptAPINumber("kShapeTypeBox", Sensors::kShapeBox)};

// Each row ties a function to its script name, its result names and its argument names. The names
// follow the order of the C++ parameters, so a changed signature needs its strings changed too.
constexpr ScriptAPIFunction kFunctions[] = {
    ScriptAPIRow<&GetCount>("sensor", "getCount", "nCount", "hObject"),
    ScriptAPIRow<&Add>("sensor", "add", "bOK", "hObject, kShapeType"),
    ScriptAPIRow<&RemoveAt>("sensor", "removeAt", "", "hObject, nIndex"),
    ScriptAPIRow<&RemoveAll>("sensor", "removeAll", "", "hObject"),
    ScriptAPIRow<&SetActiveAt>("sensor", "setActiveAt", "", "hObject, nIndex, bActive"),
    ScriptAPIRow<&IsActiveAt>("sensor", "isActiveAt", "bActive", "hObject, nIndex"),
    ScriptAPIRow<&SetAllActive>("sensor", "setAllActive", "", "hObject, bActive"),
    ScriptAPIRow<&SetIDAt>("sensor", "setIDAt", "", "hObject, nIndex, nID"),
    ScriptAPIRow<&GetByteAt<&Sensors::Sensor::iID>>("sensor", "getIDAt", "nID", "hObject, nIndex"),
    ScriptAPIRow<&GetByteAt<&Sensors::Sensor::iShape>>("sensor", "getShapeTypeAt", "kShapeType", "hObject, nIndex"),
    ScriptAPIRow<&SetSphereCenterAt>("sensor", "setSphereCenterAt", "", "hObject, nIndex, x, y, z, kSpace"),
    ScriptAPIRow<&SetSphereRadiusAt>("sensor", "setSphereRadiusAt", "", "hObject, nIndex, nRadius"),
    ScriptAPIRow<&GetSphereCenterAt>("sensor", "getSphereCenterAt", "x, y, z", "hObject, nIndex, kSpace"),
    ScriptAPIRow<&GetSphereRadiusAt>("sensor", "getSphereRadiusAt", "nRadius", "hObject, nIndex"),
    ScriptAPIRow<&SetBoxCenterAt>("sensor", "setBoxCenterAt", "", "hObject, nIndex, x, y, z, kSpace"),
    ScriptAPIRow<&SetBoxSizeAt>("sensor", "setBoxSizeAt", "", "hObject, nIndex, sx, sy, sz"),
    ScriptAPIRow<&GetBoxCenterAt>("sensor", "getBoxCenterAt", "x, y, z", "hObject, nIndex, kSpace"),
    ScriptAPIRow<&GetBoxSizeAt>("sensor", "getBoxSizeAt", "sx, sy, sz", "hObject, nIndex"),
    ScriptAPIRow<&CategoryBit::Set>("sensor", "setCategoryBitAt", "", "hObject, nIndex, nBit, bValue"),
    ScriptAPIRow<&CategoryBit::Get>("sensor", "getCategoryBitAt", "bValue", "hObject, nIndex, nBit"),
    ScriptAPIRow<&MaskBit::Set>("sensor", "setMaskBitAt", "", "hObject, nIndex, nBit, bValue"),
    ScriptAPIRow<&MaskBit::Get>("sensor", "getMaskBitAt", "bValue", "hObject, nIndex, nBit")};

// Built at compile time, so it is ready before any code that runs at startup asks for it.
constinit const ScriptAPIPackage oPackage("sensor", ScriptAPIPackage::MakeList(kFunctions, kConstants));
}
}

const ScriptAPIPackage& AIScriptAPI_Sensor::GetInstance() { return SensorPackage::oPackage; }
}
