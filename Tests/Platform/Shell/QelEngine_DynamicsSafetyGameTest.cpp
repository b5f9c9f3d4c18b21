/*
 * Runs a small game frame by frame and checks that dynamics settings that are NaN, infinite or
 * huge neither stop the simulation nor show up in the positions a script reads. The fixture writes
 * a Lua model and a scene, then launches a game that uses both; the script logs "w2" each frame,
 * and a key press runs the Lua that Attack() returns. The tests see the engine through log lines
 * alone: Frame passes key events in and returns the lines with chosen prefixes, which FallBelow
 * parses and Has searches. Both tests wait for a fall before pressing the key, so the bodies are
 * known to be moving.
 */
#include "Tests/Platform/Shell/ShellGameFixture.h"
#include "Tests/Support/WaitUntil.h"
#include "Tools/Object/ObjectRecordBuilder.h"
#include "Tools/Scene/SceneFileWriter.h"

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace Quorin::Testing
{
namespace
{
using Platform::HostEvent;

// A game whose user stands in the scene "Arena" of two spheres ("w" and "w2", 2 apart, falling)
// and three plain objects ("w3" with a body, "w4" and "w5" without), and whose script feeds the
// dynamics numbers that are not finite when a key goes down. Each frame logs where "w2" is.
class DynamicsSafetyGameTest : public ShellGameTest
{
protected:
    // The order matters: the model's sources come before BuildModel, which is given only a name,
    // and the model and scene are in place before LaunchGame, which refers to them by name. A
    // fatal failure inside a helper returns only from that helper, so ASSERT_NO_FATAL_FAILURE is
    // what ends SetUp too, and the test body is then not run.
    void SetUp() override
    {
        ShellGameTest::SetUp();
        // The script reads these variables by calling them without an argument and sets them by
        // passing one. "ready" lets the bodies be made a single time; "presses" picks which half
        // of kAttack runs.
        oSources.Write("Attacker/model.txt", "variable ready boolean false\nvariable presses number 0\n");
        oSources.Write("Attacker/handlers/onInit.lua", "function Attacker.onInit ( )\n"
                                                       "  user.setScene ( this.getUser ( ), \"Arena\" )\n"
                                                       "end\n");
        // The handler does nothing until the user has a scene, then makes the bodies once and logs
        // "w2" from that same frame on. The centres lie at x -4, 0 and 2 and the radius is 0.5, so
        // even the nearest pair starts with a gap of 1 and falls without touching.
        oSources.Write("Attacker/handlers/onEnterFrame.lua",
                       "function Attacker.onEnterFrame ( )\n"
                       "  local hScene = user.getScene ( this.getUser ( ) )\n"
                       "  if not hScene then return end\n"
                       "  local w, w2 = scene.getTaggedObject ( hScene, \"w\" ), scene.getTaggedObject ( hScene, \"w2\" )\n"
                       "  if not this.ready ( ) then\n"
                       "    for _, h in ipairs ( { w, w2, scene.getTaggedObject ( hScene, \"w3\" ) } ) do\n"
                       "      dynamics.createSphereBody ( h, 0.5 )\n"
                       "      dynamics.enableDynamics ( h, true )\n"
                       "    end\n"
                       "    this.ready ( true )\n"
                       "  end\n"
                       "  local x, y, z = object.getTranslation ( w2, object.kGlobalSpace )\n"
                       "  log.message ( \"Attacker w2 \", x, \" \", y, \" \", z )\n"
                       "end\n");
        // Attack() is virtual and is called here rather than in a constructor, so a derived
        // fixture's override is the one written out. Its text goes straight between the function
        // line and "end", so it must close its own blocks and finish with a newline.
        oSources.Write("Attacker/handlers/onKeyboardKeyDown.lua", std::string("function Attacker.onKeyboardKeyDown ( nKey )\n") + Attack() + "end\n");
        ASSERT_NO_FATAL_FAILURE(BuildModel("Attacker"));

        Tools::SceneDescription arena;
        const char* tags[] = {"w", "w2", "w3", "w4", "w5"};
        const char* places[] = {"0,5,0", "2,5,0", "-4,5,0", "6,5,0", "8,5,0"};
        // The two arrays run in parallel, and ids start at 1: i = 1 gives the object with id 2,
        // placed at "2,5,0" and tagged "w2".
        for (uint32 i = 0; i < 5; ++i)
        {
            Tools::ObjectRecordBuilder records;
            // Add returns the index of the new description, and Start points the builder at that
            // element, so Current and Apply below write into the arena itself. Start therefore has
            // to come first.
            records.Start(arena.aObjects[arena.aObjects.Add(Tools::ObjectRecordDescription())]);
            records.Current().iID = i + 1;
            ASSERT_TRUE(records.Apply("--translation", places[i]));
            // The tag finds its object by id, so this number must equal the iID set above; the
            // script reaches the objects through these tags alone.
            arena.aTags.Add({EngineCore::String(tags[i]), i + 1});
        }
        std::filesystem::create_directories(oRoot / "Scenes");
        ASSERT_TRUE(Tools::SceneFileWriter::WriteToFile(arena, (oRoot / "Scenes/Arena.scn").c_str()));
        Tools::GameDescription game;
        game.iGameIdentifier = 1;
        game.aUserAIModels.Add("Attacker");
        // The name has to match both the scene file written above and the one onInit passes to
        // user.setScene.
        game.aScenes.Add({EngineCore::String("Arena"), 0});
        ASSERT_NO_FATAL_FAILURE(LaunchGame(game, "Games/Arena.gam"));
    }

    // Frames until "w2" has fallen below `height`, each frame's position kept; false if it never does.
    bool FallBelow(float height, std::vector<std::string>& positions)
    {
        // Each try runs one frame, so waiting is also what moves the game on. A frame without a
        // "w2" line, as before the scene is there, counts as not fallen yet.
        return WaitUntil([&] {
            const std::vector<std::string> lines = Frame({}, {"Attacker w2 "});
            positions.insert(positions.end(), lines.begin(), lines.end());
            float x = 0.0f, y = height, z = 0.0f;
            // The count of 3 is tested before y is used, so a line that does not parse never
            // passes. `%f` also reads "nan" and "inf": a NaN height compares false and the wait
            // goes on, but a bad x or z would pass here, which is why the tests search the kept
            // text as well.
            return !lines.empty() && std::sscanf(lines.back().c_str(), "Attacker w2 %f %f %f", &x, &y, &z) == 3 && y < height;
        });
    }

    // Once "w2" has begun to fall, the key goes down: the lines of that frame that begin with one of
    // `prefixes`.
    std::vector<std::string> AttackOnceFalling(std::vector<std::string>& positions, std::initializer_list<const char*> prefixes)
    {
        // An EXPECT, because the ASSERT macros return without a value and cannot be used in a
        // function that returns one. The key still goes down if the wait fails.
        EXPECT_TRUE(FallBelow(4.9999f, positions));
        return Frame({Key(true)}, prefixes);
    }

    static HostEvent Key(bool down)
    {
        HostEvent key = Event(HostEvent::kKey);
        key.iKeyCode = 'A';
        key.bDown = down;
        return key;
    }

    // The body of the key handler.
    virtual const char* Attack() const { return kAttack; }

    // `rfind` from position 0 can match only at the start of the line, so a prefix found further
    // along does not count. The rest of the line is ignored: "Attacker hinge true" must be logged
    // with its result to match, but text after it would not matter.
    static bool Has(const std::vector<std::string>& lines, const std::string& prefix)
    {
        for (const std::string& line : lines)
            if (line.rfind(prefix, 0) == 0)
                return true;
        return false;
    }

    // The first key: the reported attack (a velocity of 0/0, then a hinge joint, a ball joint, and an
    // infinity). The second: every other entry point with NaN, +inf and -inf, with what the getters
    // say logged before and after (the same both times: the friction and the dampings, which take a
    // NaN as 0, are 0 already).
    static constexpr const char* kAttack =
        "  local hScene = user.getScene ( this.getUser ( ) )\n"
        "  local w, w2 = scene.getTaggedObject ( hScene, \"w\" ), scene.getTaggedObject ( hScene, \"w2\" )\n"
        "  local w3, w4, w5 = scene.getTaggedObject ( hScene, \"w3\" ), scene.getTaggedObject ( hScene, \"w4\" ), scene.getTaggedObject ( hScene, \"w5\" )\n"
        "  local G = object.kGlobalSpace\n"
        "  local function Held ( sWhen )\n"
        "    local t = { dynamics.getMass ( w2 ), dynamics.getFriction ( w2 ), dynamics.getBounce ( w2 ), dynamics.getBounceThreshold ( w2 ),\n"
        "                dynamics.getLinearSpeedLimit ( w2 ), dynamics.getAngularSpeedLimit ( w2 ), dynamics.getBodyType ( w4 ) or 0 }\n"
        "    for _, f in ipairs ( { dynamics.getLinearDamping, dynamics.getAngularDamping, dynamics.getOffset } ) do\n"
        "      local x, y, z = f ( w2 ) t[#t + 1] = x t[#t + 1] = y t[#t + 1] = z\n"
        "    end\n"
        "    for _, f in ipairs ( { dynamics.getLinearVelocity, dynamics.getAngularVelocity } ) do\n"
        "      local x, y, z = f ( w2, G ) t[#t + 1] = x t[#t + 1] = y t[#t + 1] = z\n"
        "    end\n"
        "    local x, y, z = scene.getDynamicsGravity ( hScene ) t[#t + 1] = x t[#t + 1] = y t[#t + 1] = z\n"
        "    t[#t + 1] = scene.getDynamicsTimeStep ( hScene )\n"
        "    local s = \"\"\n"
        "    for i = 1, #t do s = s .. \" \" .. tostring ( t[i] ) end\n"
        "    log.message ( \"Attacker held \", sWhen, s )\n"
        "  end\n"
        "  this.presses ( this.presses ( ) + 1 )\n"
        "  if this.presses ( ) == 1 then\n"
        "    dynamics.setLinearVelocity ( w2, 0/0, 0, 0, object.kGlobalSpace )\n"
        "    log.message ( \"Attacker hinge \", dynamics.createHingeJoint ( w, w2, \"j2\" ) )\n"
        "    log.message ( \"Attacker ball \", dynamics.createBallJoint ( w, w2, \"j3\" ) )\n"
        "    dynamics.setLinearVelocity ( w2, 1/0, 0, 0, object.kGlobalSpace )\n"
        "    return\n"
        "  end\n"
        "  dynamics.setFriction ( w2, 0 )\n"
        "  dynamics.setLinearDamping ( w2, 0 )\n"
        "  dynamics.setAngularDamping ( w2, 0 )\n"
        "  Held ( \"before\" )\n"
        "  dynamics.createSliderJoint ( w, w2, \"j4\" )\n"
        "  dynamics.createHinge2Joint ( w, w2, \"j5\" )\n"
        "  dynamics.createUniversalJoint ( w, w2, \"j6\" )\n"
        "  dynamics.createCompositeBody ( w5 )\n"
        "  for _, v in ipairs ( { 0/0, 1/0, -1/0 } ) do\n"
        "    dynamics.setLinearVelocity ( w2, 0, v, 0, G )\n"
        "    dynamics.setAngularVelocity ( w2, 0, 0, v, G )\n"
        "    dynamics.addForce ( w2, v, 0, 0, G )\n"
        "    dynamics.addTorque ( w2, 0, v, 0, G )\n"
        "    dynamics.addLinearImpulse ( w2, 0, 0, v, G )\n"
        "    dynamics.addAngularImpulse ( w2, v, v, v, G )\n"
        "    dynamics.setMass ( w2, v )\n"
        "    dynamics.setFriction ( w2, v )\n"
        "    dynamics.setBounce ( w2, v )\n"
        "    dynamics.setBounceThreshold ( w2, v )\n"
        "    dynamics.setLinearDamping ( w2, v )\n"
        "    dynamics.setLinearDampingEx ( w2, 0, v, 0 )\n"
        "    dynamics.setAngularDamping ( w2, v )\n"
        "    dynamics.setAngularDampingEx ( w2, 0, 0, v )\n"
        "    dynamics.setLinearSpeedLimit ( w2, v )\n"
        "    dynamics.setAngularSpeedLimit ( w2, v )\n"
        "    dynamics.setGuardBox ( w2, -9, v, -9, 9, 9, 9 )\n"
        "    dynamics.setAutoIdleLinearThreshold ( w2, v )\n"
        "    dynamics.setAutoIdleAngularThreshold ( w2, v )\n"
        "    dynamics.setAutoIdleTime ( w2, v )\n"
        "    dynamics.setOffset ( w2, v, 0, 0 )\n"
        "    dynamics.setBallJointAnchor ( w, \"j3\", v, 0, 0, G )\n"
        "    dynamics.setHingeJointAnchor ( w, \"j2\", 0, v, 0, G )\n"
        "    dynamics.setHingeJointAxis ( w, \"j2\", 0, 0, v, G )\n"
        "    dynamics.setHingeJointAxisAngleLimitMin ( w, \"j2\", v )\n"
        "    dynamics.setHingeJointAxisAngleLimitCFM ( w, \"j2\", v )\n"
        "    dynamics.setSliderJointAxis ( w, \"j4\", v, 1, 0, G )\n"
        "    dynamics.setSliderJointAxisExtensionLimitMax ( w, \"j4\", v )\n"
        "    dynamics.setHinge2JointAxis2 ( w, \"j5\", 1, v, 0, G )\n"
        "    dynamics.setHinge2JointAxis2MotorSpeedLimit ( w, \"j5\", v )\n"
        "    dynamics.setHinge2JointAxis1SuspensionERP ( w, \"j5\", v )\n"
        "    dynamics.setUniversalJointAnchor ( w, \"j6\", 0, 0, v, G )\n"
        "    dynamics.setUniversalJointAxis2AngleLimitMax ( w, \"j6\", v )\n"
        "    dynamics.createSphereBody ( w4, v )\n"
        "    dynamics.createBoxBody ( w4, 1, v, 1 )\n"
        "    dynamics.createCapsuleBody ( w4, 1, v, dynamics.kAxisY )\n"
        "    dynamics.addCompositeBodySphereGeometry ( w5, 1, 0, v, 0 )\n"
        "    dynamics.addCompositeBodyBoxGeometry ( w5, v, 1, 1, 0, 0, 0 )\n"
        "    scene.setDynamicsGravity ( hScene, 0, v, 0 )\n"
        "    scene.setDynamicsTimeStep ( hScene, v )\n"
        "    object.setTranslation ( w3, 0, v, 0, G )\n"
        "    object.setRotation ( w3, v, 0, 0, G )\n"
        "  end\n"
        "  Held ( \"after\" )\n";
};

TEST_F(DynamicsSafetyGameTest, NumbersThatAreNotFiniteAreRefusedAndTheFramesGoOn)
{
    std::vector<std::string> positions;
    std::vector<std::string> lines = AttackOnceFalling(positions, {"Attacker ", "Dynamics input refused ("});
    // The joints are made, and the velocities they would have carried into the step never got there.
    EXPECT_TRUE(Has(lines, "Attacker hinge true"));
    EXPECT_TRUE(Has(lines, "Attacker ball true"));
    // The script tries both 0/0 and 1/0 as a velocity on this press; one such line is enough here.
    EXPECT_TRUE(Has(lines, "Dynamics input refused (linear velocity not finite): the value held stays"));
    ASSERT_TRUE(FallBelow(4.999f, positions));

    // The key comes up in a frame of its own, so that the next one is a fresh press. The script's
    // count then goes to 2, past the early return.
    Frame({Key(false)}, {});
    lines = Frame({Key(true)}, {"Attacker ", "Dynamics input refused ("});
    // Several script calls can share a name: the ball, hinge and universal anchors are all a
    // "joint anchor". Has asks for one line per name although the script tries three values, so
    // the comparison of what is held, below, covers what the lines do not.
    for (const char* what : {"linear velocity", "angular velocity", "force", "torque", "linear impulse", "angular impulse", "body mass", "friction",
                             "bounce", "bounce threshold", "linear damping", "angular damping", "linear speed limit", "angular speed limit",
                             "guard box", "auto-idle linear threshold", "auto-idle angular threshold", "auto-idle time", "body offset",
                             "joint anchor", "joint axis", "joint limit", "body size", "composite geometry", "gravity", "time step"})
        EXPECT_TRUE(Has(lines, std::string("Dynamics input refused (") + what + " not finite): the value held stays")) << what;
    const std::string before = "Attacker held before", after = "Attacker held after";
    std::string held[2];
    // For i = 0 the "before" line is looked for, for i = 1 the "after" line. What is kept is the
    // text behind the prefix, the list of numbers from the getters, so the two can be compared
    // directly.
    for (const std::string& line : lines)
        for (int i = 0; i < 2; ++i)
            if (line.rfind(i ? after : before, 0) == 0)
                held[i] = line.substr((i ? after : before).size());
    // Without this, two missing lines would leave two empty strings, which compare equal.
    ASSERT_FALSE(held[0].empty());
    // The list also takes in the body type of "w4", the scene's gravity and its time step, so a
    // refused size or world setting that still had an effect is looked for too.
    EXPECT_EQ(held[1], held[0]);

    // The world steps on with the joints built, and every position stays a number.
    positions.clear();
    ASSERT_TRUE(FallBelow(4.99f, positions));
    // FallBelow adds to the list it is given, so after the clear above it holds only the frames
    // that followed the second press.
    for (const std::string& position : positions)
    {
        // The text is searched, not the parsed numbers, so all three coordinates are covered at
        // once. The prefix "Attacker w2 " contains neither word and cannot match by itself.
        EXPECT_EQ(position.find("nan"), std::string::npos) << position;
        EXPECT_EQ(position.find("inf"), std::string::npos) << position;
    }
}

// Finite settings past what a step can carry: a speed, joint motor settings and a gravity of 3e38.
class RunawayGameTest : public DynamicsSafetyGameTest
{
protected:
    const char* Attack() const override
    {
        // The largest single-precision number is about 3.4e38, so 3e38 is still finite while twice
        // that, 6e38, is not. The joint is made before its motor settings because they refer to it
        // by the name "j". There is no press count here: the whole body runs at each key down.
        return "  local hScene = user.getScene ( this.getUser ( ) )\n"
               "  local w, w2 = scene.getTaggedObject ( hScene, \"w\" ), scene.getTaggedObject ( hScene, \"w2\" )\n"
               "  dynamics.setLinearVelocity ( w2, 3e38, 0, 0, object.kGlobalSpace )\n"
               "  log.message ( \"Attacker hinge2 \", dynamics.createHinge2Joint ( w, w2, \"j\" ) )\n"
               "  dynamics.setHinge2JointAxis2MotorSpeedLimit ( w, \"j\", 3e38 )\n"
               "  dynamics.setHinge2JointAxis2MotorAcceleration ( w, \"j\", 3e38 )\n"
               "  scene.setDynamicsGravity ( hScene, 0, -3e38, 0 )\n";
    }
};

// Each step that leaves a body without finite numbers puts it back where it was before the step and
// stops it, with a line: the frames go on and no position the script reads is ever NaN or infinite.
TEST_F(RunawayGameTest, BodiesThatAStepLeavesWithoutFiniteNumbersGoBackAndStop)
{
    std::vector<std::string> positions;
    std::vector<std::string> lines = AttackOnceFalling(positions, {"Attacker ", "Dynamics : "});
    EXPECT_TRUE(Has(lines, "Attacker hinge2 true"));
    const std::string restored = "Dynamics : a step took a body past finite numbers or out of the world : it is put back where it was before that step and stopped";
    // The list starts with the lines of the key's own frame and grows by each frame waited for, so
    // the message is found whether it came at once or later.
    EXPECT_TRUE(WaitUntil([&] {
        for (const std::string& line : Frame({}, {"Attacker ", "Dynamics : "}))
            lines.push_back(line);
        return Has(lines, restored);
    }));
    // A few frames more, each stepped.
    for (int frame = 0; frame < 10; ++frame)
    {
        std::vector<std::string> ignored;
        // The bodies started at a height of 5, so a limit of 100 is met by the first frame whose
        // "w2" line parses with an ordinary height. The call serves to step the game and collect
        // the line; a NaN height would never meet it.
        ASSERT_TRUE(FallBelow(100.0f, ignored));
        lines.insert(lines.end(), ignored.begin(), ignored.end());
    }
    // This covers the "w2" lines from the key press on. The expected message is in the list as
    // well, but its word "finite" contains neither "inf" nor "nan".
    for (const std::string& line : lines)
    {
        EXPECT_EQ(line.find("nan"), std::string::npos) << line;
        EXPECT_EQ(line.find("inf"), std::string::npos) << line;
    }
}
}
}
