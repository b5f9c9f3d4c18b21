/*
 * Drives whole scene steps and checks what objects hear and which sensor pairs exist afterwards. A
 * step runs the objects' AI frames first and the sensor pass after them; the pass queues messages,
 * and a flush then delivers them to handlers that write lines into a shared list. Tests compare
 * that list line by line, so the order of events is part of what is checked. Further tests cover
 * ray queries, activation by camera and zone, and handlers that remove, destroy or replace objects
 * while the scene is stepping them.
 */
#include "Tests/Support/SceneTestSupport.h"

#include "EngineCore/HighLevel/AI/AIController.h"
#include "EngineCore/HighLevel/AI/AIInstance.h"
#include "EngineCore/HighLevel/Game/Game.h"
#include "EngineCore/HighLevel/Object/ObjectSensorAttributes.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Foundation/Ray3.h"

#include <functional>
#include <limits>
#include <numbers>

namespace Quorin::EngineCore
{
namespace
{
using Testing::SceneTest;
using Lines = std::vector<std::string>;

constexpr uint8 kSphere = ObjectSensorAttributes::kShapeSphere;
constexpr uint8 kBox = ObjectSensorAttributes::kShapeBox;

// Goes from the instance through its controller to the object, so the controller must still be
// attached to one.
std::string IDOf(const AIInstance& instance) { return std::to_string(instance.GetController()->GetObject()->GetID()); }

// "<id>:<handler>(<own row>,<other id>,<other row>)".
void HearSensor(AIInstance& instance, const AIVariable* arguments, uint32 count, void* name)
{
    // The handler's data is its own name, which lets one function serve all three sensor events.
    std::string line = IDOf(instance) + ":" + static_cast<const char*>(name) + "(";
    // With any other number of arguments the brackets stay empty, so a wrong call shows up as a
    // differing line instead of reading past the arguments.
    if (count == 3)
        line += std::to_string(int(arguments[0].GetNumberValue())) + "," + std::to_string(arguments[1].GetObjectID()) + "," +
                std::to_string(int(arguments[2].GetNumberValue()));
    Testing::Heard::Lines().push_back(line + ")");
}

// Writes the same text whichever handler it is registered for. Tests that use it for both onInit
// and onEnterFrame can't tell the two apart by the line.
void HearFrame(AIInstance& instance, const AIVariable*, uint32, void*) { Testing::Heard::Lines().push_back(IDOf(instance) + ":frame"); }

// Each frame one step along +x.
void Walk(AIInstance& instance, const AIVariable*, uint32, void*)
{
    Object* object = instance.GetController()->GetObject();
    object->GetTransform().Translate(Vector3(1, 0, 0), kParentSpace);
    // The move changes the transform alone. The bounding volumes have to be marked stale as well
    // for the sensor pass of the same step to work with the new place.
    object->InvalidateBoundingVolumesInternal(true, true);
}

// Takes out of the scene the object whose ID the handler was given as its data.
void TakeOut(AIInstance& instance, const AIVariable*, uint32, void* id)
{
    Scene* scene = Scene::Of(instance.GetController()->GetObject()->GetScene());
    // The data pointer is the ID itself cast to a pointer, not an address, and must never be
    // dereferenced. The line is written before the removal because the object taken out may be the
    // handler's own.
    Testing::Heard::Lines().push_back(IDOf(instance) + ":takes out " + std::to_string(reinterpret_cast<uintptr_t>(id)));
    // Does nothing when the handler's object has no scene or the ID is no longer found, as happens
    // on a later frame.
    if (Object* object = scene ? scene->FindObject(uint32(reinterpret_cast<uintptr_t>(id))) : nullptr)
        scene->RemoveObject(object, true);
}

// Destroys through the game, deferred as scripts do, each runtime object whose ID the list holds.
void DestroyRuntime(AIInstance& instance, const AIVariable*, uint32, void* ids)
{
    // The data points to the test's own list and is read on each call, so a test can register the
    // handler with an empty list and fill it later.
    for (uint32 id : *static_cast<const std::vector<uint32>*>(ids))
    {
        Testing::Heard::Lines().push_back(IDOf(instance) + ":destroys " + std::to_string(id));
        Kernel::GetInstance()->GetCurrentGame()->DestroyRuntimeObject(id, true, true);
    }
}

// What a handler that replaces the scene's reference camera uses.
struct CameraSwap
{
    // Both pointers are borrowed. The struct is handed over by address, so it must outlive the
    // steps that run the handler.
    ObjectFactory* pFactory;
    AIModel* pNewcomerModel;
};

// Takes the reference camera out of the scene, then brings in a newcomer, forced inactive, that runs a model.
void SwapCamera(AIInstance& instance, const AIVariable*, uint32, void* data)
{
    const CameraSwap& swap = *static_cast<const CameraSwap*>(data);
    Scene* scene = Scene::Of(instance.GetController()->GetObject()->GetScene());
    Testing::Heard::Lines().push_back(IDOf(instance) + ":swaps the camera");
    // Removing the camera may drop its last reference. The newcomer is created right afterwards,
    // so it could be given the same memory.
    scene->RemoveObject(scene->GetActiveCamera(), true);
    Object* newcomer = swap.pFactory->CreateObject(0, 0);
    newcomer->CreateAIController();
    newcomer->GetAIController()->AddAIModel(swap.pNewcomerModel);
    // Must come before the object is added, so that it is never active in the scene during the
    // running pass.
    newcomer->SetForceInactive(true, false);
    scene->AddObject(newcomer);
    // Gives back the reference from its creation, which leaves the scene as the owner.
    newcomer->Release();
}

// Describes one sensor row for the tables below. For a sphere, oA is the centre and oB is unused;
// for a box, oA and oB are the minimum and maximum corners and the radius is unused. Both are
// relative to the object.
struct Shape
{
    uint8 iShape = kSphere;
    // A sphere's centre and radius, or a box's corners.
    Vector3 oA;
    Vector3 oB;
    float fRadius = 1.0f;
};

Shape SphereAt(const Vector3& center, float radius) { return {kSphere, center, Vector3(), radius}; }
Shape BoxOf(const Vector3& min, const Vector3& max) { return {kBox, min, max, 0.0f}; }

// Sets up a running game whose one scene, the arena, receives the test's sensors. Sensor builds a
// watched object, Step runs the scene and returns what was heard since the last call, and Pairs
// tells how many row pairs are touching. The watcher model answers all three sensor events, and
// tests pass other models for frames or a choice of handlers.
class SceneUpdateTest : public SceneTest
{
protected:
    void SetUp() override
    {
        SceneTest::SetUp();
        pGame = NewGame();
        ASSERT_TRUE(pGame->Start());
        // Messages find the objects of the game's scenes; a start empties them.
        pScene = NewScene("Arena");
        pGame->AddReferencedScene("Arena", 7);
        pKernel->SetCurrentGame(pGame);
        pWatcher = Model("Watcher", {"onSensorCollisionBegin", "onSensorCollision", "onSensorCollisionEnd"}, &HearSensor);
    }

    void TearDown() override
    {
        // Undone before the fixture takes the game and its objects down, so the kernel is not left
        // with a current game that no longer exists.
        pKernel->SetCurrentGame(nullptr);
        SceneTest::TearDown();
    }

    AIModel* Model(const char* name, const std::vector<std::string>& handlers, AIHandler::Function function)
    {
        AIModel* model = NewAIModel(name, {});
        // Each handler gets its own name as data. The name goes through Keep because the handler
        // stores a bare pointer, which must stay valid longer than the string in the caller's
        // list.
        for (const std::string& handler : handlers)
            EXPECT_TRUE(model->AddHandler(handler.c_str(), function, const_cast<char*>(Testing::Heard::Keep(handler))));
        return model;
    }

    // A sensor object of the scene with one row of ID `row` at the place, watched by its AI unless
    // `models` is empty.
    Object* Sensor(uint32 id, const Shape& shape, const Vector3& place = Vector3(), uint8 row = 0, std::vector<AIModel*> models = {nullptr})
    {
        // The default list holds one null entry, which stands for the watcher. An empty list skips
        // the loop and leaves the object without a controller, so it can be touched but hears
        // nothing.
        Object* object = New(Object::kTypeSensor, id);
        AddRow(object, shape, row);
        for (AIModel* model : models)
        {
            // Runs once per model, so the call must also succeed when the controller is already
            // there.
            EXPECT_TRUE(object->CreateAIController());
            EXPECT_TRUE(object->GetAIController()->AddAIModel(model ? model : pWatcher));
        }
        Place(object, place);
        // Added with false so that the object keeps the ID the test chose. The expected lines name
        // these IDs.
        EXPECT_TRUE(pScene->AddObjectInternal(object, false));
        return object;
    }

    static void AddRow(Object* object, const Shape& shape, uint8 row)
    {
        // The object must have been created with the sensor type, otherwise there are no sensor
        // attributes to add a row to.
        ObjectSensorAttributes* sensors = object->GetSensorAttributes();
        int32 index;
        ASSERT_TRUE(sensors->AddSensor(index));
        sensors->SetSensorIDAt(uint32(index), row);
        sensors->SetSensorShapeAt(uint32(index), shape.iShape);
        if (shape.iShape == kBox)
            sensors->SetSensorBoxAt(uint32(index), Box(shape.oA, shape.oB));
        else
            sensors->SetSensorSphereAt(uint32(index), Sphere(shape.oA, shape.fRadius));
        // The object's bounds depend on its rows, so they are brought up to date after each one.
        object->UpdateBoundingVolumes();
    }

    // One scene step and the message flush that delivers what it queued.
    Lines Step(float dt = 0.02f)
    {
        // With kEveryFrame the scene doesn't turn the step down as a repeat, so a test can call
        // this as often as it likes.
        pScene->Update(dt, Scene::kEveryFrame);
        pGame->GetMessageManager()->FlushAIMessages();
        return TakeHeard();
    }

    // Counts pairs of rows, not of objects: two objects can contribute several.
    uint32 Pairs() const { return pScene->GetSensorManager().GetPairCount(); }

    Game* pGame = nullptr;
    Scene* pScene = nullptr;
    AIModel* pWatcher = nullptr;
};

// Follows one pair through its life. Two spheres of radius 1 touch while their centres are less
// than 2 apart: 1.5 begins the pair, 5 ends it, and moving the first to 4 leaves 1 between them
// and begins it anew.
TEST_F(SceneUpdateTest, APairBeginsGoesOnAndEndsWithItsEventsInOrder)
{
    Object* a = Sensor(1, SphereAt(Vector3(), 1.0f), Vector3(0, 0, 0), 4);
    Object* b = Sensor(2, SphereAt(Vector3(), 1.0f), Vector3(1.5f, 0, 0), 9);
    // The object of the smaller ID hears first; each one hears its own row, the other and its row.
    EXPECT_EQ(Step(), (Lines{"1:onSensorCollisionBegin(4,2,9)", "1:onSensorCollision(4,2,9)", "2:onSensorCollisionBegin(9,1,4)",
                             "2:onSensorCollision(9,1,4)"}));
    EXPECT_EQ(Step(), (Lines{"1:onSensorCollision(4,2,9)", "2:onSensorCollision(9,1,4)"}));
    EXPECT_EQ(Pairs(), 1u);
    Place(b, Vector3(5, 0, 0));
    EXPECT_EQ(Step(), (Lines{"1:onSensorCollisionEnd(4,2,9)", "2:onSensorCollisionEnd(9,1,4)"}));
    EXPECT_EQ(Pairs(), 0u);
    EXPECT_TRUE(Step().empty());
    Place(a, Vector3(4, 0, 0));
    // Four lines are a begin and a collision for each of the two objects.
    EXPECT_EQ(Step().size(), 4u) << "touching again begins again";
}

TEST_F(SceneUpdateTest, PairsNeedAnAIControllerOnOneSideAtLeast)
{
    Sensor(1, SphereAt(Vector3(), 1.0f), Vector3(), 0, {});
    Object* watched = Sensor(2, SphereAt(Vector3(), 1.0f), Vector3(0.5f, 0, 0), 0, {});
    EXPECT_TRUE(Step().empty());
    EXPECT_EQ(Pairs(), 0u);
    // The controller comes after the two have already overlapped for a step. The pair then begins
    // as new, because it was not kept while nobody could hear of it.
    ASSERT_TRUE(watched->CreateAIController());
    ASSERT_TRUE(watched->GetAIController()->AddAIModel(pWatcher));
    EXPECT_EQ(Step(), (Lines{"2:onSensorCollisionBegin(0,1,0)", "2:onSensorCollision(0,1,0)"})) << "the object without AI hears nothing";
}

TEST_F(SceneUpdateTest, RowsMeetOnlyWhenEachOnesCategoryMeetsTheOthersMask)
{
    // Both directions must match: A's category with B's mask and B's category with A's mask. With
    // 2/4 against 4/2 both do. With 2/4 against 4/1 A's category misses B's mask, and with 2/4
    // against 8/2 B's category misses A's. A category of 0 meets no mask, not even 0xFFFF.
    struct Case
    {
        uint16 iCategoryA, iMaskA, iCategoryB, iMaskB;
        bool bMeet;
    };
    const Case cases[] = {{1, 1, 1, 1, true}, {0x2, 0x4, 0x4, 0x2, true}, {0x2, 0x4, 0x4, 0x1, false}, {0x2, 0x4, 0x8, 0x2, false}, {0, 0xFFFF, 0xFFFF, 0xFFFF, false}};
    uint32 id = 1;
    for (const Case& test : cases)
    {
        SCOPED_TRACE(id);
        Object* a = Sensor(id++, SphereAt(Vector3(), 1.0f));
        Object* b = Sensor(id++, SphereAt(Vector3(), 1.0f));
        a->GetSensorAttributes()->GetSensorAt(0).iCategoryBits = test.iCategoryA;
        a->GetSensorAttributes()->GetSensorAt(0).iMaskBits = test.iMaskA;
        b->GetSensorAttributes()->GetSensorAt(0).iCategoryBits = test.iCategoryB;
        b->GetSensorAttributes()->GetSensorAt(0).iMaskBits = test.iMaskB;
        Step();
        EXPECT_EQ(Pairs(), test.bMeet ? 1u : 0u);
        pScene->RemoveObject(a, true);
        pScene->RemoveObject(b, true);
        // Steps with both objects gone let the pair end and its messages drain, so the next case
        // counts its own pair alone.
        Step();
        Step();
    }
}

TEST_F(SceneUpdateTest, SpheresAndBoxesTouchAsTheirShapesSay)
{
    Quaternion quarter, eighth;
    // Row vectors turn the other way round the axis: +x goes to +y.
    quarter.SetAxisAngle(Vector3(0, 0, 1), -std::numbers::pi_v<float> / 2.0f);
    // With this turn of 45 degrees the box's half width along x grows from 1 to about 1.41. A box
    // of half width 1 at 2.3 starts at 1.3 and is reached; at 2.5 it starts at 1.5 and is not.
    eighth.SetAxisAngle(Vector3(0, 0, 1), std::numbers::pi_v<float> / 4.0f);
    const Quaternion none;
    // Just the first shape can be turned. Exact contact is decided differently by kind: two
    // spheres of radius 1 and 2 at distance 3 do not touch, while a sphere of radius 1 at 2 does
    // touch a box that ends at 1.
    struct Case
    {
        const char* pName;
        Shape oA;
        Vector3 oPlaceA;
        Quaternion oTurnA;
        Shape oB;
        Vector3 oPlaceB;
        bool bTouch;
    };
    const Case cases[] = {
        {"overlapping spheres", SphereAt(Vector3(), 1.0f), Vector3(), none, SphereAt(Vector3(), 2.0f), Vector3(2.9f, 0, 0), true},
        {"spheres that exactly touch", SphereAt(Vector3(), 1.0f), Vector3(), none, SphereAt(Vector3(), 2.0f), Vector3(3, 0, 0), false},
        {"sphere centres apart from the objects", SphereAt(Vector3(0, 5, 0), 1.0f), Vector3(), none, SphereAt(Vector3(0, 5, 0), 1.0f), Vector3(1, 0, 0), true},
        {"sphere that exactly touches a box", BoxOf(Vector3(-1, -1, -1), Vector3(1, 1, 1)), Vector3(), none, SphereAt(Vector3(), 1.0f), Vector3(2, 0, 0), true},
        {"sphere beside a box", BoxOf(Vector3(-1, -1, -1), Vector3(1, 1, 1)), Vector3(), none, SphereAt(Vector3(), 1.0f), Vector3(2.1f, 0, 0), false},
        {"sphere inside a box", SphereAt(Vector3(), 0.5f), Vector3(0, 0, 0), none, BoxOf(Vector3(-3, -3, -3), Vector3(3, 3, 3)), Vector3(), true},
        // The long side of the turned box lies along +y: a sphere above reaches it, one beside it not.
        {"sphere above a turned box", BoxOf(Vector3(0, -0.5f, -0.5f), Vector3(4, 0.5f, 0.5f)), Vector3(), quarter, SphereAt(Vector3(), 0.5f), Vector3(0, 3.5f, 0), true},
        {"sphere where the box lay before its turn", BoxOf(Vector3(0, -0.5f, -0.5f), Vector3(4, 0.5f, 0.5f)), Vector3(), quarter, SphereAt(Vector3(), 0.5f), Vector3(3.5f, 0, 0), false},
        {"overlapping boxes", BoxOf(Vector3(-1, -1, -1), Vector3(1, 1, 1)), Vector3(), none, BoxOf(Vector3(-1, -1, -1), Vector3(1, 1, 1)), Vector3(1.5f, 1.5f, 0), true},
        // Turned by 45 degrees the first box's corner reaches 1.41 along x.
        {"a turned box's corner", BoxOf(Vector3(-1, -1, -1), Vector3(1, 1, 1)), Vector3(), eighth, BoxOf(Vector3(-1, -1, -1), Vector3(1, 1, 1)), Vector3(2.3f, 0, 0), true},
        {"boxes apart", BoxOf(Vector3(-1, -1, -1), Vector3(1, 1, 1)), Vector3(), eighth, BoxOf(Vector3(-1, -1, -1), Vector3(1, 1, 1)), Vector3(2.5f, 0, 0), false},
    };
    // The IDs keep counting up through the cases, so no object takes an ID that an earlier case
    // used.
    uint32 id = 1;
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.pName);
        Object* a = Sensor(id++, test.oA);
        a->GetTransform().SetRotation(test.oTurnA, kParentSpace);
        Place(a, test.oPlaceA);
        Object* b = Sensor(id++, test.oB, test.oPlaceB);
        Step();
        EXPECT_EQ(Pairs(), test.bTouch ? 1u : 0u);
        pScene->RemoveObject(a, true);
        pScene->RemoveObject(b, true);
        Step();
        Step();
        // An assertion that stops the test: a pair left over here would spoil the count of the
        // next case.
        ASSERT_EQ(Pairs(), 0u);
    }
}

TEST_F(SceneUpdateTest, PairsEndWhenTheirSensorsStopTakingPart)
{
    struct Case
    {
        const char* pName;
        // What is done to the second object between the step that begins the pair and the step
        // that must end it.
        std::function<void(Object*)> stop;
        Lines oEnd;
    };
    const Case cases[] = {
        {"row deactivated", [](Object* b) { b->GetSensorAttributes()->SetSensorActiveAt(0, false); }, {"1:onSensorCollisionEnd(0,2,0)", "2:onSensorCollisionEnd(0,1,0)"}},
        {"row of another kind", [](Object* b) { b->GetSensorAttributes()->GetSensorAt(0).iKind = 1; }, {"1:onSensorCollisionEnd(0,2,0)", "2:onSensorCollisionEnd(0,1,0)"}},
        {"row removed", [](Object* b) { b->GetSensorAttributes()->RemoveSensorAt(0); }, {"1:onSensorCollisionEnd(0,2,0)", "2:onSensorCollisionEnd(0,1,0)"}},
        // An inactive object hears no events: only the other one learns that the pair ended.
        {"object forced inactive", [](Object* b) { b->SetForceInactive(true, false); }, {"1:onSensorCollisionEnd(0,2,0)"}},
        // The object that left the scene is not found any more: the one left hears of a gone object.
        {"object removed", [this](Object* b) { pScene->RemoveObject(b, true); }, {"1:onSensorCollisionEnd(0,0,0)"}},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.pName);
        Object* a = Sensor(1, SphereAt(Vector3(), 1.0f));
        Object* b = Sensor(2, SphereAt(Vector3(), 1.0f));
        // Begins the pair. Step also takes its lines out of the list, so the next call returns the
        // end events alone.
        Step();
        test.stop(b);
        EXPECT_EQ(Step(), test.oEnd);
        EXPECT_EQ(Pairs(), 0u);
        // Both objects must leave, since the next case uses IDs 1 and 2 again. The second one may
        // be out already.
        pScene->RemoveObject(a, true);
        if (b->GetScene())
            pScene->RemoveObject(b, true);
    }
}

TEST_F(SceneUpdateTest, ASensorAddedLaterBeginsItsOwnPair)
{
    Sensor(1, SphereAt(Vector3(), 1.0f));
    Object* b = Sensor(2, SphereAt(Vector3(), 1.0f), Vector3(), 7);
    Step();
    AddRow(b, SphereAt(Vector3(), 1.0f), 8);
    // The first row's pair simply goes on while the new row begins a pair of its own. Each row
    // pair is tracked separately, so touching the same object already does not suppress the begin.
    EXPECT_EQ(Step(), (Lines{"1:onSensorCollision(0,2,7)", "2:onSensorCollision(7,1,0)", "1:onSensorCollisionBegin(0,2,8)", "1:onSensorCollision(0,2,8)",
                             "2:onSensorCollisionBegin(8,1,0)", "2:onSensorCollision(8,1,0)"}));
    EXPECT_EQ(Pairs(), 2u);
}

// Keys kept 23 bits of each ID: objects 7 and 7 + 2^23 were one object to the sensor pass.
TEST_F(SceneUpdateTest, IDsThatDifferOnlyAbove23BitsMakePairsOfTheirOwn)
{
    // 7 + 8388608 = 8388615, which has the same lower 23 bits as 7.
    constexpr uint32 kAlias = 7 + (1u << 23);
    Sensor(5, SphereAt(Vector3(), 1.0f));
    Sensor(7, SphereAt(Vector3(), 1.0f), Vector3(0.5f, 0, 0), 0, {});
    Sensor(kAlias, SphereAt(Vector3(), 1.0f), Vector3(-0.5f, 0, 0), 0, {});
    const std::string alias = std::to_string(kAlias);
    EXPECT_EQ(Step(), (Lines{"5:onSensorCollisionBegin(0,7,0)", "5:onSensorCollision(0,7,0)", "5:onSensorCollisionBegin(0," + alias + ",0)",
                             "5:onSensorCollision(0," + alias + ",0)"}));
    // The two objects without AI are 1 apart and overlap as well, but neither can hear, so they
    // make no third pair.
    EXPECT_EQ(Pairs(), 2u);

    EXPECT_FALSE(SceneSensorManager::MakePairKey(5, 0, 7, 0) == SceneSensorManager::MakePairKey(5, 0, kAlias, 0));
    // A key must give back both IDs and both rows whole, the smaller ID first whatever the order
    // of the arguments. The IDs here reach the top bit and the rows go up to 255, the largest a
    // byte holds.
    struct Case
    {
        uint32 iA;
        uint8 iRowA;
        uint32 iB;
        uint8 iRowB;
    };
    for (const Case& test : {Case{5, 1, kAlias, 255}, Case{0x80000003u, 9, 0x7FFFFFFFu, 0}, Case{0xFFFFFFFFu, 255, 0x80000000u, 3}})
    {
        uint32 high, low;
        uint8 rowHigh, rowLow;
        SceneSensorManager::SplitPairKey(SceneSensorManager::MakePairKey(test.iA, test.iRowA, test.iB, test.iRowB), high, rowHigh, low, rowLow);
        // The comparison is unsigned: 0x7FFFFFFF comes before 0x80000003, although a signed
        // comparison would put it after.
        const bool aFirst = test.iA < test.iB;
        EXPECT_EQ(high, aFirst ? test.iA : test.iB);
        EXPECT_EQ(rowHigh, aFirst ? test.iRowA : test.iRowB);
        EXPECT_EQ(low, aFirst ? test.iB : test.iA);
        EXPECT_EQ(rowLow, aFirst ? test.iRowB : test.iRowA);
    }
}

// Pairs are visited by key: runtime bit, then row ID, then ID of the first object.
TEST_F(SceneUpdateTest, PairsAreVisitedByRuntimeBitThenRowThenID)
{
    Sensor(Object::kRuntimeIDFlag | 1, SphereAt(Vector3(), 1.0f), Vector3(), 0, {});
    Sensor(3, SphereAt(Vector3(), 1.0f), Vector3(), 1);
    Sensor(4, SphereAt(Vector3(), 1.0f), Vector3(), 0);
    Lines begins;
    // Keeps the begin lines alone, as the collision lines would repeat the same order.
    for (const std::string& line : Step())
        if (line.find("Begin") != std::string::npos)
            begins.push_back(line);
    const std::string runtime = std::to_string(Object::kRuntimeIDFlag | 1);
    // The smaller ID leads each key, and row 0 of object 4 sorts before row 1 of object 3: (4 | runtime),
    // (3 | 4), (3 | runtime).
    EXPECT_EQ(begins, (Lines{"4:onSensorCollisionBegin(0," + runtime + ",0)", "3:onSensorCollisionBegin(1,4,0)", "4:onSensorCollisionBegin(0,3,1)",
                             "3:onSensorCollisionBegin(1," + runtime + ",0)"}));
}

TEST_F(SceneUpdateTest, SensorEventsReachEveryEnabledInstanceThatHasTheHandler)
{
    AIModel* ender = Model("Ender", {"onSensorCollisionEnd"}, &HearSensor);
    AIModel* quiet = Model("Quiet", {"onSensorCollisionBegin", "onSensorCollision"}, &HearSensor);
    // The instances are numbered in the order of this list, so index 2 below is the quiet model.
    // Once disabled it hears neither of its two events.
    Object* a = Sensor(1, SphereAt(Vector3(), 1.0f), Vector3(), 0, {ender, pWatcher, quiet});
    Sensor(2, SphereAt(Vector3(), 1.0f), Vector3(), 0, {});
    a->GetAIController()->GetInstanceAt(2)->SetEnabled(false);
    EXPECT_EQ(Step(), (Lines{"1:onSensorCollisionBegin(0,2,0)", "1:onSensorCollision(0,2,0)"}));
    a->GetSensorAttributes()->SetSensorActiveAt(0, false);
    // Two equal lines, one from the ender and one from the watcher. In the step before, the ender
    // was silent because it has no handler for those events.
    EXPECT_EQ(Step(), (Lines{"1:onSensorCollisionEnd(0,2,0)", "1:onSensorCollisionEnd(0,2,0)"}));
}

// What each kind of step runs: objects' frames, the colour-grading fade, the sensors.
TEST_F(SceneUpdateTest, EachKindOfStepRunsItsShareOfTheUpdate)
{
    AIModel* ticker = Model("Ticker", {"onEnterFrame"}, &HearFrame);
    struct Case
    {
        const char* pName;
        bool bPaused;
        uint32 iFrameID;
        bool bShutdown;
        // Whether objects' frames, fade and sensors run at all. They go together: a case has
        // either all three or none.
        bool bStepped;
    };
    const Case cases[] = {
        {"first step of frame 5", false, 5, false, true},
        {"frame 5 again", false, 5, false, false},
        {"frame 6", false, 6, false, true},
        {"every frame", false, Scene::kEveryFrame, false, true},
        {"every frame again", false, Scene::kEveryFrame, false, true},
        {"paused", true, 7, false, false},
        {"shutting down", false, 8, true, false},
    };
    Object* a = Sensor(1, SphereAt(Vector3(), 1.0f), Vector3(), 0, {pWatcher, ticker});
    Sensor(2, SphereAt(Vector3(), 1.0f), Vector3(), 0, {});
    // Initialised on its first frame: the frames after it call onEnterFrame.
    pScene->Update(0.02f, 1);
    pGame->GetMessageManager()->FlushAIMessages();
    TakeHeard();
    // The stepped cases add 4 times 0.25, which stays well below 8, so the timer never reaches its
    // end in this test.
    pScene->SetColorGradingFadeTime(8.0f);
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.pName);
        pScene->SetPaused(test.bPaused);
        if (test.bShutdown)
            pKernel->RequestShutdown();
        const float fade = pScene->GetColorGradingFadeTimer();
        // A paused scene returns true although it ran nothing. The result is false for a repeated
        // frame ID and during shutdown, so it does not say by itself whether the objects were
        // stepped.
        EXPECT_EQ(pScene->Update(0.25f, test.iFrameID), test.bStepped || test.bPaused);
        pGame->GetMessageManager()->FlushAIMessages();
        const Lines heard = TakeHeard();
        EXPECT_EQ(heard, test.bStepped ? (Lines{"1:frame", "1:onSensorCollision(0,2,0)"}) : Lines{});
        EXPECT_EQ(pScene->GetColorGradingFadeTimer(), test.bStepped ? fade + 0.25f : fade);
        EXPECT_EQ(a->GetSensorAttributes()->HasActiveSensor(), true);
    }
}

// Handlers move their objects during the objects' frames; the sensors look after that, in the same step.
TEST_F(SceneUpdateTest, SensorsSeeWhereTheObjectsFramesLeftThem)
{
    AIModel* walker = Model("Walker", {"onEnterFrame"}, &Walk);
    // The two radii of 0.5 make the spheres touch while their centres are less than 1 apart. The
    // mover takes one step of 1 per frame towards 2.5, but none on its first frame, which just
    // initialises the instance.
    Object* mover = Sensor(1, SphereAt(Vector3(), 0.5f), Vector3(0, 0, 0), 0, {walker, pWatcher});
    Sensor(2, SphereAt(Vector3(), 0.5f), Vector3(2.5f, 0, 0), 0, {});
    EXPECT_TRUE(Step().empty()) << "first frame: initialisation";
    EXPECT_TRUE(Step().empty()) << "at 1, 1.5 away";
    EXPECT_EQ(Step(), (Lines{"1:onSensorCollisionBegin(0,2,0)", "1:onSensorCollision(0,2,0)"})) << "at 2, 0.5 away";
    EXPECT_EQ(mover->GetTransform().GetTranslation().x, 2.0f);
    EXPECT_EQ(Step(), (Lines{"1:onSensorCollision(0,2,0)"})) << "at 3";
    EXPECT_EQ(Step(), (Lines{"1:onSensorCollisionEnd(0,2,0)"})) << "at 4, past";
}

// A script can place an object at NaN: it meets nothing, and the sweep still finds the others' pairs
// (were NaN unordered, the sort would leave 4 behind it and the sweep would stop at 2 before reaching 4).
TEST_F(SceneUpdateTest, AnObjectPlacedAtNaNMeetsNothingAndLeavesTheOthersTheirPairs)
{
    Sensor(1, SphereAt(Vector3(), 0.5f), Vector3(10, 0, 0), 0, {});
    Sensor(2, SphereAt(Vector3(), 0.5f), Vector3(50, 0, 0), 0, {});
    Sensor(3, SphereAt(Vector3(), 0.5f), Vector3(std::numeric_limits<float>::quiet_NaN(), 0, 0));
    // Objects 1 and 4 are 0.5 apart and must meet. Object 3 has a watcher too, so a pair with the
    // NaN object would be heard.
    Sensor(4, SphereAt(Vector3(), 0.5f), Vector3(10.5f, 0, 0));
    EXPECT_EQ(Step(), (Lines{"4:onSensorCollisionBegin(0,1,0)", "4:onSensorCollision(0,1,0)"}));
    EXPECT_EQ(Pairs(), 1u);
}

TEST_F(SceneUpdateTest, WithAReferenceCameraOnlyObjectsItActivatesTakePart)
{
    Object* camera = New(Object::kTypeCamera | Object::kTypeSensor, 10);
    AddRow(camera, SphereAt(Vector3(), 1.0f), 3);
    ASSERT_TRUE(pScene->AddObjectInternal(camera, false));
    pScene->SetActiveCamera(camera);
    Object* near = Sensor(1, SphereAt(Vector3(), 1.0f), Vector3(0.5f, 0, 0));
    // Stands at the same spot as the near one and differs only in its activation distance: it is
    // 0.5 from the camera but is activated within 0.1, so it becomes inactive and takes no part.
    Object* far = Sensor(2, SphereAt(Vector3(), 1.0f), Vector3(0.5f, 0, 0));
    far->SetFlags(Object::kFlagDistanceActivation, true);
    far->SetActivationDistances(0.1f, 0.1f);
    const Lines heard = Step();
    EXPECT_FALSE(far->IsActive());
    EXPECT_TRUE(near->IsActive());
    EXPECT_EQ(heard, (Lines{"1:onSensorCollisionBegin(0,10,3)", "1:onSensorCollision(0,10,3)"})) << "the camera itself takes part";
}

TEST_F(SceneUpdateTest, RayQueriesFindTheNearestRowOfTheAskedIDs)
{
    Object* first = Sensor(1, SphereAt(Vector3(), 1.0f), Vector3(5, 0, 0), 1);
    AddRow(first, BoxOf(Vector3(-0.5f, -0.5f, -0.5f), Vector3(0.5f, 0.5f, 0.5f)), 2);
    // Moves the box towards the ray's start. Relative to the object at x = 5 it spans -3.5 to
    // -2.5, so in the scene it runs from 1.5 to 2.5, ahead of the sphere that begins at 4.
    first->GetSensorAttributes()->SetSensorBoxAt(1, Box(Vector3(-3.5f, -0.5f, -0.5f), Vector3(-2.5f, 0.5f, 0.5f)));
    first->UpdateBoundingVolumes();
    Object* second = Sensor(2, SphereAt(Vector3(), 1.0f), Vector3(10, 0, 0), 3);
    const Ray3 ray(Vector3(0, 0, 0), Vector3(20, 0, 0));
    struct Case
    {
        const char* pName;
        // A first value below 0 asks for any row, two equal values for one row ID, and anything
        // else for a range. Each of the three calls the matching query below.
        int iFirst, iLast;
        Object* pObject;
        uint8 iRow;
        // Squared, as the queries return it: the box at 1.5 gives 2.25. A miss gives the largest
        // float.
        float fDistance;
    };
    const Case cases[] = {
        {"any row: the box at 1.5", -1, -1, first, 2, 1.5f * 1.5f},
        {"row 1: the sphere at 4", 1, 1, first, 1, 4.0f * 4.0f},
        {"rows 3 to 9: the far sphere at 9", 3, 9, second, 3, 9.0f * 9.0f},
        {"row 4: none", 4, 4, nullptr, 0, 3.4028235e38f},
        {"rows 3 down to 1: none", 3, 1, nullptr, 0, 3.4028235e38f},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.pName);
        // The outputs start with values no query would return, so a miss has to overwrite them:
        // null, row 0 and the largest distance. A reversed range, 3 down to 1, counts as a miss
        // too.
        Object* found = reinterpret_cast<Object*>(1);
        float distance = 0.0f;
        uint8 row = 77;
        const bool hit = test.iFirst < 0 ? pScene->GetFirstHitSensor(ray, found, distance, row)
                         : test.iFirst == test.iLast
                             ? pScene->GetFirstHitSensorWithID(ray, uint8(test.iFirst), found, distance, row)
                             : pScene->GetFirstHitSensorWithIDInRange(ray, uint8(test.iFirst), uint8(test.iLast), found, distance, row);
        EXPECT_EQ(hit, test.pObject != nullptr);
        EXPECT_EQ(found, test.pObject);
        EXPECT_EQ(row, test.iRow);
        // The tolerance grows with the value, one thousandth of it, so that 2.25 and 81 are held
        // to the same relative accuracy.
        EXPECT_NEAR(distance, test.fDistance, 1e-3f * test.fDistance);
    }
    // Inactive objects are not hit.
    first->SetRuntimeFlags(Object::kRuntimeActive, false);
    // With the nearer object inactive the ray passes through both its rows and reaches the second
    // object's sphere.
    Object* found = nullptr;
    float distance;
    uint8 row;
    ASSERT_TRUE(pScene->GetFirstHitSensor(ray, found, distance, row));
    EXPECT_EQ(found, second);
}

// Every object starts over: its AI instances are initialised again by their next frame, which runs
// nothing else.
TEST_F(SceneUpdateTest, ReinitPutsEveryObjectBackToItsStart)
{
    // Both handlers write the same line, so one line per step means that initialisation and frame
    // never share a step. IsInitialized tells below which of the two is due.
    AIModel* ticker = Model("Ticker", {"onInit", "onEnterFrame"}, &HearFrame);
    Sensor(1, SphereAt(Vector3(), 1.0f), Vector3(), 0, {ticker});
    EXPECT_EQ(Step(), (Lines{"1:frame"})) << "onInit";
    EXPECT_EQ(Step(), (Lines{"1:frame"})) << "onEnterFrame";
    pScene->Reinit();
    EXPECT_TRUE(pScene->FindObject(1)->IsActive()) << "objects keep their activation";
    EXPECT_FALSE(pScene->FindObject(1)->GetAIController()->GetInstanceAt(0)->IsInitialized());
    // The first frame after is the initialisation alone, as a fresh instance's first frame is.
    EXPECT_EQ(Step(), (Lines{"1:frame"})) << "onInit alone";
    EXPECT_TRUE(pScene->FindObject(1)->GetAIController()->GetInstanceAt(0)->IsInitialized());
    EXPECT_EQ(Step(), (Lines{"1:frame"})) << "onEnterFrame";
}

// Objects that ask for zone activation are active while their box touches an enabled zone.
TEST_F(SceneUpdateTest, ZoneActivationFollowsTheEnabledZones)
{
    Object* camera = New(Object::kTypeCamera, 10);
    ASSERT_TRUE(pScene->AddObjectInternal(camera, false));
    pScene->SetActiveCamera(camera);
    // The guard's sphere of radius 1 at x = 20 gives it a box from 19 to 21. The zone ends at 19
    // and so touches it face to face, which counts; shortened to 18.9 it no longer does.
    Object* guard = Sensor(1, SphereAt(Vector3(), 1.0f), Vector3(20, 0, 0));
    guard->SetFlags(Object::kFlagZoneActivation, true);
    pScene->CreateActivationZone("yard", Vector3(18, -1, -1), Vector3(19, 1, 1));
    struct Case
    {
        const char* pName;
        bool bEnabled;
        Vector3 oMax;
        bool bActive;
    };
    const Case cases[] = {{"touching face to face", true, Vector3(19, 1, 1), true},
                          {"zone disabled", false, Vector3(19, 1, 1), false},
                          {"enabled again", true, Vector3(19, 1, 1), true},
                          {"zone short of the box", true, Vector3(18.9f, 1, 1), false}};
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.pName);
        pScene->EnableActivationZone("yard", test.bEnabled);
        pScene->SetActivationZoneMax("yard", test.oMax);
        Step();
        EXPECT_EQ(guard->IsActive(), test.bActive);
        // The sensor pass lists active objects that have sensors. The camera has none, so the
        // count is the guard or nothing.
        EXPECT_EQ(pScene->GetSensorManager().GetListCount(), test.bActive ? 1u : 0u);
    }
}

// Handlers that take objects out of the scene during the objects' frames leave every other object its frame.
TEST_F(SceneUpdateTest, ObjectsTakenOutDuringTheFramesLeaveTheOthersTheirFrames)
{
    struct Case
    {
        const char* pName;
        uint32 iLeaving;
    };
    const Case cases[] = {{"the object itself", 2}, {"an object already stepped", 1}};
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.pName);
        // Both cases use IDs 1 to 4, so the objects of the previous one have to go first.
        pScene->Clear();
        AIModel* ticker = Model("Ticker", {"onEnterFrame"}, &HearFrame);
        AIModel* taker = NewAIModel("Taker", {});
        // Packs the ID into the data pointer, the form TakeOut expects.
        ASSERT_TRUE(taker->AddHandler("onEnterFrame", &TakeOut, reinterpret_cast<void*>(uintptr_t(test.iLeaving))));
        Sensor(1, SphereAt(Vector3(), 1.0f), Vector3(), 0, {ticker});
        Sensor(2, SphereAt(Vector3(), 1.0f), Vector3(), 0, {taker});
        Sensor(3, SphereAt(Vector3(), 1.0f), Vector3(), 0, {ticker});
        Sensor(4, SphereAt(Vector3(), 1.0f), Vector3(), 0, {ticker});
        Step();
        // The leaving object is either the one being stepped or one before it. In both cases the
        // later objects move up in the scene's order, and 3 must still not be skipped.
        EXPECT_EQ(Step(), (Lines{"1:frame", "2:takes out " + std::to_string(test.iLeaving), "3:frame", "4:frame"}));
        EXPECT_EQ(pScene->FindObject(test.iLeaving), nullptr);
    }
}

// Runtime objects that a handler destroys during the pass (itself among them) stay in the scene,
// pending, until the game's deferred step: none of them is stepped again, nor reached after it goes.
TEST_F(SceneUpdateTest, RuntimeObjectsDestroyedDuringThePassAreNotSteppedAndGoAtTheDeferredStep)
{
    AIModel* ticker = Model("Ticker", {"onEnterFrame"}, &HearFrame);
    std::vector<uint32> doomed;
    AIModel* destroyer = NewAIModel("Destroyer", {});
    // Registers the address of the list while it is empty. The first step therefore destroys
    // nothing, whatever runs in it.
    ASSERT_TRUE(destroyer->AddHandler("onEnterFrame", &DestroyRuntime, &doomed));
    Sensor(1, SphereAt(Vector3(), 1.0f), Vector3(), 0, {ticker});
    std::vector<uint32> ids;
    for (AIModel* model : {ticker, destroyer, ticker, ticker})
    {
        Object* object = pGame->CreateRuntimeObject(nullptr, Game::kNextRuntimeObjectID);
        ASSERT_NE(object, nullptr);
        ASSERT_TRUE(object->CreateAIController());
        ASSERT_TRUE(object->GetAIController()->AddAIModel(model));
        // Runtime objects keep the IDs the game gave them, which are read back for the expected
        // lines.
        ASSERT_TRUE(pScene->AddObject(object));
        ids.push_back(object->GetID());
    }
    auto frame = [](uint32 id) { return std::to_string(id) + ":frame"; };
    Step();
    // The destroyer takes an object already stepped, itself, and the one after it.
    doomed = {ids[0], ids[1], ids[2]};
    // The third runtime object is marked before its turn and gets no frame, although it is still
    // in the scene. The fourth comes after all three and keeps its own.
    EXPECT_EQ(Step(), (Lines{"1:frame", frame(ids[0]), std::to_string(ids[1]) + ":destroys " + std::to_string(ids[0]),
                             std::to_string(ids[1]) + ":destroys " + std::to_string(ids[1]),
                             std::to_string(ids[1]) + ":destroys " + std::to_string(ids[2]), frame(ids[3])}));
    for (uint32 i = 0; i < 3; ++i)
        EXPECT_NE(pScene->FindObject(ids[i]), nullptr) << "pending until the deferred step";
    // The destroyer has marked itself as well, so it doesn't run again and no further destroy
    // lines appear.
    EXPECT_EQ(Step(), (Lines{"1:frame", frame(ids[3])}));
    pGame->DestroyPendingRuntimeObjects();
    for (uint32 i = 0; i < 3; ++i)
        EXPECT_EQ(pScene->FindObject(ids[i]), nullptr);
    EXPECT_EQ(Step(), (Lines{"1:frame", frame(ids[3])}));
    EXPECT_EQ(pGame->GetRuntimeObjectCount(), 1u);
}

// The reference camera is held through the pass: a handler may take it out of the scene, and whatever
// takes its place in memory must not be stepped as the camera.
TEST_F(SceneUpdateTest, TheCameraTakenOutDuringTheFramesIsNotSteppedAfterItIsGone)
{
    // Made by the factory directly and not by the fixture's helper, so that no other reference
    // keeps the camera alive once it leaves the scene.
    Object* camera = Factory()->CreateObject(Object::kTypeCamera, 10);
    ASSERT_NE(camera, nullptr);
    ASSERT_TRUE(pScene->AddObjectInternal(camera, false));
    pScene->SetActiveCamera(camera);
    // The scene's references are the camera's only ones.
    camera->Release();
    // The newcomer's model answers both handlers, so even an initialising frame would leave a
    // line.
    CameraSwap swap{Factory(), Model("Ticker", {"onInit", "onEnterFrame"}, &HearFrame)};
    AIModel* swapper = NewAIModel("Swapper", {});
    ASSERT_TRUE(swapper->AddHandler("onEnterFrame", &SwapCamera, &swap));
    Sensor(1, SphereAt(Vector3(), 1.0f), Vector3(), 0, {swapper});
    // The camera kept ID 10, so the counter moves to 11, the ID the newcomer is looked up by
    // below.
    pScene->RecomputeNextObjectID();
    // Initialises the swapper. Its handler runs for the first time in the next step.
    Step();
    EXPECT_EQ(Step(), (Lines{"1:swaps the camera"})) << "the newcomer stays inactive: no frame";
    // Removing the camera also clears its role: the scene must not go on naming it, nor take the
    // newcomer for it.
    EXPECT_EQ(pScene->GetActiveCamera(), nullptr);
    EXPECT_EQ(pScene->FindObject(10), nullptr);
    ASSERT_NE(pScene->FindObject(11), nullptr);
    EXPECT_FALSE(pScene->FindObject(11)->IsActive());
}
}
}
