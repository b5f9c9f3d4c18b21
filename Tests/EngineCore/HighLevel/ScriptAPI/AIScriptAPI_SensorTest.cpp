/*
 * Exercises the script functions that add, remove, read and change an object's sensor rows, from
 * Lua and natively. ExpectSequence takes a list of calls with their expected results and a setup
 * callable that restores the starting state for each face, so later calls in a list build on
 * earlier ones. After a sequence, the tests look at the stored row itself for what the getters
 * cannot show. Rows are addressed by index, and attributes that have lost their last row are
 * expected to leave the object.
 */
#include "EngineCore/HighLevel/ScriptAPI/AIScriptAPI_Sensor.h"
#include "EngineCore/HighLevel/Object/ObjectSensorAttributes.h"

#include "Tests/Support/ScriptPackageTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace Quorin::EngineCore
{
namespace
{
using namespace Testing;
using Sensors = ObjectSensorAttributes;
using Values = std::vector<std::string>;
// This is what the centre and size getters return when there is no such row: three nils, not a
// single one.
const Values kNils{"nil", "nil", "nil"};

// "Eye" has no sensor at first; "Lamp" is a light that never gets one. Each face starts again
// from there.
class AIScriptAPI_SensorTest : public ScriptPackageTest
{
protected:
    AIScriptAPI_SensorTest() : ScriptPackageTest(AIScriptAPI_Sensor::GetInstance()) {}

    void SetUp() override
    {
        // The base fixture is set up before any object or handle is made. The two handles are
        // taken once, so all sequences can pass them as arguments.
        ScriptPackageTest::SetUp();
        pEye = New();
        pLamp = New(Object::kTypeLight);
        oEye = H(pEye);
        oLamp = H(pLamp);
    }

    // The eye without sensors, then with `rows` rows added by the engine (spheres at the origin).
    void Reset(uint32 rows = 0)
    {
        // Destroying the attributes drops all rows at once, so row indices start at 0 again
        // whatever the previous face or test step left.
        pEye->DestroyAttributes(Object::kTypeSensor, true);
        // Position and scale are restored too, because centres are converted through the eye's
        // transform and a leftover one would shift the results.
        pEye->GetTransform().SetTranslation(Vector3(), kParentSpace);
        pEye->GetTransform().SetScale(Vector3(1.0f, 1.0f, 1.0f));
        for (uint32 i = 0; i < rows; ++i)
        {
            // This is repeated for each row and must leave existing rows alone; Reset ( 2 ) relies
            // on it to end with two.
            pEye->CreateAttributes(Object::kTypeSensor, true);
            int32 index = -1;
            // A failed ASSERT leaves only this function, not the test that called it, so the test
            // would carry on with too few rows.
            ASSERT_TRUE(pEye->GetSensorAttributes()->AddSensor(index));
        }
    }
    // Call this only while the eye has sensor attributes and the index is below the count.
    const Sensors::Sensor& Row(uint32 index) const { return pEye->GetSensorAttributes()->GetSensorAt(index); }

    Object* pEye = nullptr;
    Object* pLamp = nullptr;
    QelX::AIVariable oEye, oLamp;
};

TEST_F(AIScriptAPI_SensorTest, ANewRowIsAnActiveShapeWithIDZeroRadiusOneAndFilterBitOne)
{
    // The shape is cut to its low 8 bits without a check against the known shapes: -1 is stored as
    // 255 and 258 (256 + 2) as 2. A new row has bit 0 set in both filters, and its box is empty
    // with both corners at the origin, even when it is added as a box.
    ExpectSequence({{"getCount", {oEye}, {"0"}},
                    {"add", {oEye, Number(Sensors::kShapeBox)}, {"true"}},
                    {"getCount", {oEye}, {"1"}},
                    {"isActiveAt", {oEye, Number(0)}, {"true"}},
                    {"getIDAt", {oEye, Number(0)}, {"0"}},
                    {"getShapeTypeAt", {oEye, Number(0)}, {"2"}},
                    {"getSphereRadiusAt", {oEye, Number(0)}, {"1"}},
                    {"getCategoryBitAt", {oEye, Number(0), Number(0)}, {"true"}},
                    {"getCategoryBitAt", {oEye, Number(0), Number(1)}, {"false"}},
                    {"getMaskBitAt", {oEye, Number(0), Number(0)}, {"true"}},
                    {"getBoxSizeAt", {oEye, Number(0)}, {"0", "0", "0"}},
                    {"getBoxCenterAt", {oEye, Number(0), Number(0)}, {"0", "0", "0"}},
                    // Any byte is a shape; the low 8 bits of a signed reading.
                    {"add", {oEye, Number(-1)}, {"true"}},
                    {"getShapeTypeAt", {oEye, Number(1)}, {"255"}},
                    {"add", {oEye, Number(258)}, {"true"}},
                    {"getShapeTypeAt", {oEye, Number(2)}, {"2"}},
                    {"getCount", {oEye}, {"3"}}},
                   [this] { Reset(); });
    EXPECT_TRUE(pEye->HasType(Object::kTypeSensor));
    // The kind has no script getter in this sequence, so it is read from the row.
    EXPECT_EQ(Row(0).iKind, Sensors::kSensorKindDefault);
    // A light takes sensors as well.
    EXPECT_EQ(RunLua(LuaCallOf("add", {oLamp, Number(1)})), Values{"true"});
    EXPECT_TRUE(pLamp->HasType(Object::kTypeSensor | Object::kTypeLight));
}

// Without the row: the getters' own failure results, full count; setters change nothing.
TEST_F(AIScriptAPI_SensorTest, WithoutTheRowGettersGiveNilOrFalseAndSettersDoNothing)
{
    const QelX::AIVariable none{};
    // This handle leads to the eye's own pointer but is registered as a scene, so it must be
    // refused for its kind even though the object behind it is real.
    const QelX::AIVariable scene = Testing::Handle(oHandles.AddHandle(ScriptHandleTable::kKindScene, pEye));
    // Only the lamp is a usable object, so only its add gives true; the removeAt that follows
    // takes that row away again before the getters run. The others are nil, a handle of the wrong
    // kind, a plain number with the value of the eye's handle, and a handle number that was not
    // given out here.
    for (const QelX::AIVariable& object : {oLamp, none, scene, Number(float(oEye.iHandle)), Testing::Handle(999)})
        ExpectSequence({{"getCount", {object}, {"0"}},
                        {"add", {object, Number(1)}, {object.iHandle == oLamp.iHandle ? "true" : "false"}},
                        {"removeAt", {object, Number(0)}, {}},
                        {"isActiveAt", {object, Number(0)}, {"false"}},
                        {"getIDAt", {object, Number(0)}, {"nil"}},
                        {"getShapeTypeAt", {object, Number(0)}, {"nil"}},
                        {"getSphereRadiusAt", {object, Number(0)}, {"nil"}},
                        {"getSphereCenterAt", {object, Number(0), Number(0)}, kNils},
                        {"getBoxCenterAt", {object, Number(0), Number(2)}, kNils},
                        {"getBoxSizeAt", {object, Number(0)}, kNils},
                        {"getCategoryBitAt", {object, Number(0), Number(0)}, {"false"}},
                        {"getMaskBitAt", {object, Number(0), Number(0)}, {"false"}}},
                       [&] { pLamp->DestroyAttributes(Object::kTypeSensor, true); });

    // The eye's one row: an index equal to the count names none, and nothing of the row moves.
    Reset(1);
    // With one row the only valid index is 0, so 1 is the nearest index past the end and catches a
    // check that is off by one.
    const QelX::AIVariable past = Number(1);
    ExpectSequence({{"getIDAt", {oEye, past}, {"nil"}},
                    {"isActiveAt", {oEye, past}, {"false"}},
                    {"getSphereCenterAt", {oEye, past, Number(2)}, kNils},
                    {"setActiveAt", {oEye, past, Boolean(false)}, {}},
                    {"setIDAt", {oEye, past, Number(9)}, {}},
                    {"setSphereRadiusAt", {oEye, past, Number(4)}, {}},
                    {"setBoxSizeAt", {oEye, past, Number(4), Number(4), Number(4)}, {}},
                    {"setCategoryBitAt", {oEye, past, Number(3), Boolean(true)}, {}},
                    {"removeAt", {oEye, past}, {}},
                    {"getCount", {oEye}, {"1"}},
                    {"isActiveAt", {oEye, Number(0)}, {"true"}},
                    {"getIDAt", {oEye, Number(0)}, {"0"}},
                    {"getSphereRadiusAt", {oEye, Number(0)}, {"1"}},
                    {"getBoxSizeAt", {oEye, Number(0)}, {"0", "0", "0"}},
                    {"getCategoryBitAt", {oEye, Number(0), Number(3)}, {"false"}}});
}

TEST_F(AIScriptAPI_SensorTest, RemovingTheLastRowTakesTheSensorAttributesAway)
{
    // With two rows, removing index 0 leaves one and keeps the attributes. The index -3 then reads
    // as 0 and removes the last row, and the attributes go with it.
    ExpectSequence({{"removeAt", {oEye, Number(0)}, {}},
                    {"getCount", {oEye}, {"1"}},
                    // A negative index reads as 0.
                    {"removeAt", {oEye, Number(-3)}, {}},
                    {"getCount", {oEye}, {"0"}},
                    {"isActiveAt", {oEye, Number(0)}, {"false"}}},
                   [this] { Reset(2); });
    EXPECT_FALSE(pEye->HasType(Object::kTypeSensor));

    // The add after removeAll has to create the attributes anew, and the count of 1 shows that
    // none of the three old rows came back.
    ExpectSequence({{"removeAll", {oEye}, {}}, {"getCount", {oEye}, {"0"}}, {"add", {oEye, Number(1)}, {"true"}}, {"getCount", {oEye}, {"1"}}},
                   [this] { Reset(3); });

    // An index out of range removes nothing, yet attributes without rows do not stay.
    Reset(1);
    // The engine call removes the row but leaves empty attributes behind, a state the script
    // functions do not produce in these tests. The script's removeAt must then drop the attributes
    // even though index 5 matches no row.
    pEye->GetSensorAttributes()->RemoveSensorAt(0);
    ASSERT_TRUE(pEye->HasType(Object::kTypeSensor));
    RunNative("removeAt", {oEye, Number(5)});
    EXPECT_FALSE(pEye->HasType(Object::kTypeSensor));
}

TEST_F(AIScriptAPI_SensorTest, ActivityIDsAndFilterBitsOfRows)
{
    // IDs keep their low 8 bits, so 300 is stored as 44 (300 - 256). Text is read as a number with
    // blanks around it allowed, while "7a" as a whole counts as 0. Filter bits run from 0 to 15:
    // 16 is ignored, -1 reads as 0 and so clears bit 0, and 4.9 is truncated to 4.
    ExpectSequence({{"setActiveAt", {oEye, Number(-1), Boolean(false)}, {}},
                    {"isActiveAt", {oEye, Number(0)}, {"false"}},
                    {"isActiveAt", {oEye, Number(1)}, {"true"}},
                    {"setAllActive", {oEye, Boolean(false)}, {}},
                    {"isActiveAt", {oEye, Number(1)}, {"false"}},
                    // Native: any non-nil value but a false boolean is true, the number 0 too.
                    {"setActiveAt", {oEye, Number(1), Number(0)}, {}},
                    {"isActiveAt", {oEye, Number(1)}, {"true"}},
                    {"setAllActive", {oEye, QelX::AIVariable()}, {}},
                    {"isActiveAt", {oEye, Number(1)}, {"false"}},
                    {"setIDAt", {oEye, Number(0), Number(300)}, {}},
                    {"getIDAt", {oEye, Number(0)}, {"44"}},
                    {"setIDAt", {oEye, Number(1), Text(" 7 ")}, {}},
                    {"getIDAt", {oEye, Number(1)}, {"7"}},
                    {"setIDAt", {oEye, Number(1), Text("7a")}, {}},
                    {"getIDAt", {oEye, Number(1)}, {"0"}},
                    {"setCategoryBitAt", {oEye, Number(0), Number(15), Boolean(true)}, {}},
                    {"getCategoryBitAt", {oEye, Number(0), Number(15)}, {"true"}},
                    {"setCategoryBitAt", {oEye, Number(0), Number(16), Boolean(true)}, {}},
                    {"getCategoryBitAt", {oEye, Number(0), Number(16)}, {"false"}},
                    {"setCategoryBitAt", {oEye, Number(0), Number(-1), Boolean(false)}, {}},
                    {"getCategoryBitAt", {oEye, Number(0), Number(0)}, {"false"}},
                    {"setMaskBitAt", {oEye, Number(1), Number(4.9f), Boolean(true)}, {}},
                    {"getMaskBitAt", {oEye, Number(1), Number(4)}, {"true"}},
                    {"getMaskBitAt", {oEye, Number(0), Number(4)}, {"false"}}},
                   [this] { Reset(2); });
    // Row 0 began with 0x0001. Bit 15 made it 0x8001, bit 16 changed nothing, and clearing bit -1,
    // read as 0, left 0x8000.
    EXPECT_EQ(Row(0).iCategoryBits, 0x8000);
    EXPECT_EQ(Row(0).iMaskBits, 0x1);
    // Bit 4 (0x10) joins the initial bit 0. Row 0's mask stays at 0x1, which shows that the setter
    // touches only the row it is given.
    EXPECT_EQ(Row(1).iMaskBits, 0x11);
    // The last setAllActive with nil switched both rows off. Switching on a single row below is
    // enough to make the answer true.
    EXPECT_FALSE(pEye->GetSensorAttributes()->HasActiveSensor());
    RunLua(LuaCallOf("setActiveAt", {oEye, Number(1), Boolean(true)}));
    EXPECT_TRUE(pEye->GetSensorAttributes()->HasActiveSensor());
}

// Sphere centres and box minima are one field; a box keeps its size when moved and its centre when
// resized.
TEST_F(AIScriptAPI_SensorTest, SpheresAndBoxesShareTheirFirstCorner)
{
    // Size 2 about the origin gives corners -1 and 1, and centre (1, 1, 1) moves them to 0 and 2.
    // Centre (1, 2, 3) then gives (0, 1, 2) and (2, 3, 4). Size -2 in x swaps that axis to 2 and
    // 0, yet sizes are read as absolute differences, so x still reads 2. Setting the sphere centre
    // to (5, 5, 5) moves only the first corner; against (0, 3, 4) that leaves a size of (5, 2, 1).
    ExpectSequence({{"setBoxSizeAt", {oEye, Number(0), Number(2), Number(2), Number(2)}, {}},
                    {"setBoxCenterAt", {oEye, Number(0), Number(1), Number(1), Number(1), Number(2)}, {}},
                    {"getBoxCenterAt", {oEye, Number(0), Number(2)}, {"1", "1", "1"}},
                    {"getSphereCenterAt", {oEye, Number(0), Number(2)}, {"0", "0", "0"}},
                    {"setBoxCenterAt", {oEye, Number(0), Number(1), Number(2), Number(3), Number(2)}, {}},
                    {"getSphereCenterAt", {oEye, Number(0), Number(2)}, {"0", "1", "2"}},
                    {"getBoxSizeAt", {oEye, Number(0)}, {"2", "2", "2"}},
                    {"setBoxSizeAt", {oEye, Number(0), Number(-2), Number(2), Number(2)}, {}},
                    {"getBoxSizeAt", {oEye, Number(0)}, {"2", "2", "2"}},
                    {"getSphereCenterAt", {oEye, Number(0), Number(2)}, {"2", "1", "2"}},
                    {"setSphereCenterAt", {oEye, Number(0), Number(5), Number(5), Number(5), Number(2)}, {}},
                    {"getBoxSizeAt", {oEye, Number(0)}, {"5", "2", "1"}},
                    // The radius belongs to spheres alone, unclamped.
                    {"setSphereRadiusAt", {oEye, Number(0), Number(-3)}, {}},
                    {"getSphereRadiusAt", {oEye, Number(0)}, {"-3"}},
                    {"getBoxSizeAt", {oEye, Number(0)}, {"5", "2", "1"}}},
                   [this] { Reset(1); });
    // The second corner still holds what the box setters wrote, 0 in x and 3 in y, since moving
    // the sphere centre does not carry it along.
    EXPECT_EQ(Row(0).oMax.x, 0.0f) << "the x corners swapped";
    EXPECT_EQ(Row(0).oMax.y, 3.0f);
}

// Rows are kept in the object's own space: the eye stands at (10, 0, 0) with scale 2, a child of a
// group at (0, 5, 0).
TEST_F(AIScriptAPI_SensorTest, CentresCrossFromAndIntoEachSpace)
{
    // The group is built once outside the setup callable, because Reset touches only the eye.
    Object* group = New();
    Attach(group, pEye);
    Place(group, Vector3(0.0f, 5.0f, 0.0f));
    const auto placed = [&] {
        // Reset has to come first, since it puts the eye's translation and scale back to their
        // defaults and would undo the two lines after it.
        Reset(1);
        pEye->GetTransform().SetScale(Vector3(2.0f, 2.0f, 2.0f));
        Place(pEye, Vector3(10.0f, 0.0f, 0.0f));
    };
    // Space 0 is global, 1 the parent's and 2 the object's own. Global (12, 5, 0) less the group's
    // (0, 5, 0) is (12, 0, 0) in the parent, and less the eye's 10, divided by scale 2, it is (1,
    // 0, 0) in the row. In the same way (14, 2, 0) in parent space is stored as (2, 1, 0). Space 9
    // is unknown, so (3, 0, 0) is stored unchanged. The box size still reads 2 under scale 2, as
    // only centres are converted.
    ExpectSequence({{"setSphereCenterAt", {oEye, Number(0), Number(12), Number(5), Number(0), Number(0)}, {}},
                    {"getSphereCenterAt", {oEye, Number(0), Number(2)}, {"1", "0", "0"}},
                    {"getSphereCenterAt", {oEye, Number(0), Number(1)}, {"12", "0", "0"}},
                    {"getSphereCenterAt", {oEye, Number(0), Number(0)}, {"12", "5", "0"}},
                    // Unknown spaces are the row's own; a negative one reads as 0.
                    {"getSphereCenterAt", {oEye, Number(0), Number(7)}, {"1", "0", "0"}},
                    {"getSphereCenterAt", {oEye, Number(0), Number(-1)}, {"12", "5", "0"}},
                    {"setSphereCenterAt", {oEye, Number(0), Number(14), Number(2), Number(0), Number(1)}, {}},
                    {"getSphereCenterAt", {oEye, Number(0), Number(2)}, {"2", "1", "0"}},
                    {"setSphereCenterAt", {oEye, Number(0), Number(3), Number(0), Number(0), Number(9)}, {}},
                    {"getSphereCenterAt", {oEye, Number(0), Number(2)}, {"3", "0", "0"}},
                    {"setBoxSizeAt", {oEye, Number(0), Number(2), Number(2), Number(2)}, {}},
                    {"setBoxCenterAt", {oEye, Number(0), Number(10), Number(5), Number(0), Number(0)}, {}},
                    {"getBoxCenterAt", {oEye, Number(0), Number(2)}, {"0", "0", "0"}},
                    {"getBoxCenterAt", {oEye, Number(0), Number(0)}, {"10", "5", "0"}},
                    // Sizes and radii are never converted.
                    {"getBoxSizeAt", {oEye, Number(0)}, {"2", "2", "2"}}},
                   placed);
}
}
}
