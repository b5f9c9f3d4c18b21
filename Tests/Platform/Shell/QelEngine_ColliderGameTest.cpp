#include "EngineCore/HighLevel/AI/AIRuntime.h"
#include "EngineCore/HighLevel/Game/Game.h"
#include "EngineCore/HighLevel/Game/GameFactory.h"
#include "EngineCore/Kernel/Kernel.h"
#include "Tests/Platform/Shell/ShellHeadlessGameFixture.h"
#include "Tests/Support/WaitUntil.h"
#include "Tools/Material/MaterialDocument.h"
#include "Tools/Mesh/MeshDocument.h"
#include "Tools/Mesh/MeshShapes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace Quorin::Testing
{
namespace
{
// Key 1 casts rays straight down from 10 units up, onto the ground and onto the crate, and logs what
// each form of the query answers; key 2 takes the collider attributes off the ground and the crate;
// key 3 makes the crate's collider follow its activation and forces the crate inactive, key 4 lets
// it be active again; key 5 lets it be active again too, then spins until the frame's budget is spent;
// key 6 forces it inactive, then spins; key 7 forces the ground and the crate inactive, then spins.
constexpr const char* kOnKeyDown = R"(    local hScene = user.getScene ( this.getUser ( ) )
    local hGround, hCrate = scene.getTaggedObject ( hScene, "Ground" ), scene.getTaggedObject ( hScene, "Crate" )
    if nKey == 2 then
        collider.destroy ( hGround )
        collider.destroy ( hCrate )
        return
    elseif nKey == 3 or nKey == 4 then
        collider.setDisabledWhenObjectInactive ( hCrate, true )
        object.forceInactive ( hCrate, nKey == 3, false )
        return
    elseif nKey == 5 or nKey == 6 then
        object.forceInactive ( hCrate, nKey == 6, false )
        while true do end
    elseif nKey == 7 then
        object.forceInactive ( hGround, true, false )
        object.forceInactive ( hCrate, true, false )
        while true do end
    end
    local function Name ( h )
        if h == nil then return "nil" end
        if object.isEqualTo ( h, hGround ) then return "ground" end
        if object.isEqualTo ( h, hCrate ) then return "crate" end
        return "other"
    end
    for _, p in ipairs ( { { "ground", -4, -4 }, { "crate", 4, 4 } } ) do
        local h, nDist, nID = scene.getFirstHitCollider ( hScene, p[2], 10, p[3], 0, -1, 0, 20 )
        log.message ( "Ray ", p[1], " any ", Name ( h ), " ", nDist, " ", nID )
        for _, nWanted in ipairs ( { 0, 9 } ) do
            local hWith, nWithDist = scene.getFirstHitColliderWithID ( hScene, p[2], 10, p[3], 0, -1, 0, 20, nWanted )
            log.message ( "Ray ", p[1], " id ", nWanted, " ", Name ( hWith ), " ", nWithDist )
        end
    end
)";

// The crate's handlers for its activation: what a ray cast down onto it hits at that moment.
constexpr const char* kCrateHandler = R"(
    local hCrate = this.getObject ( )
    local hHit = scene.getFirstHitCollider ( object.getScene ( hCrate ), 4, 10, 4, 0, -1, 0, 20 )
    local sHit = "nothing"
    if hHit then sHit = object.isEqualTo ( hHit, hCrate ) and "itself" or "the ground" end
)";

// The sample's ground (16 by 16 units, facing up) made a collider, as a game's author writes it with
// the scene writer: type bits 144, shape and collider. On it stands a crate, a 2-unit box collider
// whose material carries surface ID 9, and above it hangs a ball (a plain object) that the user's
// script gives a sphere body and lets fall.
class ColliderGameTest : public HeadlessGameTest
{
protected:
    void SetUp() override
    {
        HeadlessGameTest::SetUp();
        CopySampleFiles({"Resources/Meshes/Ground.msh", "Resources/Materials/Ground.mat", "Resources/Textures/Ground.tga"});
        ASSERT_NO_FATAL_FAILURE(WriteCrate());
        oSources.Write("Dropper/handlers/onEnterFrame.lua",
                       "function Dropper.onEnterFrame ( )\n"
                       "  local hBall = scene.getTaggedObject ( user.getScene ( this.getUser ( ) ), \"Ball\" )\n"
                       "  if not hBall then return end\n"
                       "  if not this.dropped ( ) then\n"
                       "    dynamics.createSphereBody ( hBall, 0.5 )\n"
                       "    dynamics.enableDynamics ( hBall, true )\n"
                       "    dynamics.enableCollisions ( hBall, true )\n"
                       "    this.dropped ( true )\n"
                       "  end\n"
                       "  local x, y, z = object.getTranslation ( hBall, object.kGlobalSpace )\n"
                       "  log.message ( \"Ball \", y )\n"
                       "end\n");
        oSources.Write("Crate/model.txt", "\n");
        for (const char* handler : {"onActivate", "onDeactivate"})
            oSources.Write(std::string("Crate/handlers/") + handler + ".lua", std::string("function Crate.") + handler + " ( )" + kCrateHandler +
                                                                                 "    log.message ( \"Crate " + handler + ", the ray hits \", sHit )\nend\n");
        ASSERT_NO_FATAL_FAILURE(BuildModel("Crate"));
        // The ground's model, made inactive, lets the crate be active again, then spins.
        oSources.Write("Keeper/model.txt", "\n");
        oSources.Write("Keeper/handlers/onDeactivate.lua",
                       "function Keeper.onDeactivate ( )\n"
                       "  log.message ( \"Keeper onDeactivate\" )\n"
                       "  object.forceInactive ( scene.getTaggedObject ( object.getScene ( this.getObject ( ) ), \"Crate\" ), false, false )\n"
                       "  while true do end\n"
                       "end\n");
        ASSERT_NO_FATAL_FAILURE(BuildModel("Keeper"));
        Tools::SceneDescription yard;
        ASSERT_NO_FATAL_FAILURE(Describe(yard));
        ASSERT_NO_FATAL_FAILURE(LaunchSceneGame("Dropper", "variable dropped boolean false", kOnKeyDown, yard, "Yard"));
    }

    // The crate's box mesh and its material of surface 9, written by the project's writers.
    void WriteCrate()
    {
        Tools::MeshDocument mesh;
        ASSERT_TRUE(Tools::MeshShapes::AddBox(mesh.GetMesh(), EngineCore::Vector3(2.0f, 2.0f, 2.0f)));
        mesh.SetMeshName("Crate");
        std::filesystem::create_directories(oRoot / "Resources/Meshes");
        ASSERT_TRUE(mesh.Save(oRoot / "Resources/Meshes/Crate.msh", ""));
        Tools::MaterialDocument material;
        for (const auto& [option, value] : Options{{"--ambient", "C08040FF"}, {"--diffuse", "000000FF"}, {"--surface-id", "9"}})
            ASSERT_TRUE(material.Apply(option, value)) << option;
        ASSERT_TRUE(material.Save(oRoot / "Resources/Materials/Crate.mat"));
    }

    // The ground, the crate and the ball, a unit above the ground.
    static void Describe(Tools::SceneDescription& scene)
    {
        scene.oEnvironment.SetColor(EngineCore::SceneEnvironment::kBackgroundColor, 0x204060FF);
        scene.oEnvironment.SetColor(EngineCore::SceneEnvironment::kAmbientColor, 0xFFFFFFFF);
        for (const auto& [kind, name] : {std::pair{2, "Ground"}, {3, "Ground"}, {1, "Ground"}, {2, "Crate"}, {3, "Crate"}, {8, "Crate"}})
            scene.aResources.Add(EngineCore::ResourceRef{uint8(kind), EngineCore::String(name)});
        ASSERT_NO_FATAL_FAILURE(AddObjects(scene, {{{"--type", "144"}, {"--shape", "mesh=Ground,material=Ground"}, {"--ai-model", "Keeper"}},
                                                   {{"--type", "144"}, {"--translation", "4,1,4"}, {"--shape", "mesh=Crate,material=Crate"}, {"--ai-model", "Crate"}},
                                                   {{"--translation", "-4,1.5,-2"}}}));
        scene.aTags.Add({EngineCore::String("Ground"), 1});
        scene.aTags.Add({EngineCore::String("Crate"), 2});
        scene.aTags.Add({EngineCore::String("Ball"), 3});
    }

    // The ball's height as the last frame logged it; false when the frame logged none.
    bool BallHeight(float& y)
    {
        const std::vector<std::string> lines = Frame({}, {"Ball "});
        return !lines.empty() && std::sscanf(lines.back().c_str(), "Ball %f", &y) == 1;
    }
};

TEST_P(ColliderGameTest, ABallDroppedOnTheColliderGroundComesToRestOnIt)
{
    // Resting means 60 frames in a row within a hundredth of a unit of the ground's surface plus the
    // radius. The contacts are soft: the ball may dip into the ground on landing, never through it.
    // The engine's clock runs slowly under the sanitizers: the deadline is long.
    float lowest = 1.5f;
    uint32 resting = 0;
    EXPECT_TRUE(WaitUntil([&] {
        float y = 0.0f;
        if (!BallHeight(y))
            return false;
        lowest = std::min(lowest, y);
        resting = std::abs(y - 0.5f) < 0.01f ? resting + 1 : 0;
        return resting >= 60;
    }, 120.0)) << "the ball's lowest height: " << lowest;
    EXPECT_GT(lowest, 0.4f);
}

TEST_P(ColliderGameTest, RaysHitTheCollidersWithTheirMaterialsSurfaceIDs)
{
    const std::vector<std::string> expected = {"Ray ground any ground 10 0", "Ray ground id 0 ground 10", "Ray ground id 9 nil 0",
                                               "Ray crate any crate 8 9",    "Ray crate id 0 ground 10",  "Ray crate id 9 crate 8"};
    EXPECT_EQ(Frame({Key(true, 1), Key(false, 1)}, {"Ray "}), expected);
}

TEST_P(ColliderGameTest, CollidersDrawAsThePlainShapesDo)
{
    const std::vector<uint8> collider = FrameAfter({}).Bytes();
    // The middle of the view shows the ground, not the background.
    const uint8* ground = &collider[(size_t(kSize / 2) * kSize + kSize / 2) * 4];
    EXPECT_NE(std::vector<uint8>(ground, ground + 3), (std::vector<uint8>{0x20, 0x40, 0x60}));
    Frame({Key(true, 2), Key(false, 2)}, {});
    EXPECT_EQ(FrameAfter({}).Bytes(), collider);
    // Plain shapes again, nothing for the rays to hit.
    EXPECT_EQ(Frame({Key(true, 1), Key(false, 1)}, {"Ray ground any "}), std::vector<std::string>{"Ray ground any nil 0 0"});
}

// An object's AI hears of its activation before its collider follows it: the handlers still see the
// collider as it was.
TEST_P(ColliderGameTest, TheCratesHandlersSeeItsColliderAsItWasBeforeTheChange)
{
    const auto pressAndWait = [&](uint8 key, const std::string& expected)
    {
        std::vector<std::string> heard = Frame({Key(true, key), Key(false, key)}, {"Crate "});
        EXPECT_TRUE(WaitUntil([&] {
            if (heard.empty())
                heard = Frame({}, {"Crate "});
            return !heard.empty();
        }));
        EXPECT_EQ(heard, std::vector<std::string>{expected});
    };
    pressAndWait(3, "Crate onDeactivate, the ray hits itself");
    pressAndWait(4, "Crate onActivate, the ray hits the ground");
}

// Activated in a frame whose budget a handler spends, the crate hears of it in a later frame, as if
// it had happened only then, rather than never.
TEST_P(ColliderGameTest, AnActivationInASpentFrameIsHeardInALaterOne)
{
    const auto pressAndWait = [&](uint8 key, size_t count)
    {
        std::vector<std::string> heard = Frame({Key(true, key), Key(false, key)}, {"Crate ", "[Handler] "});
        EXPECT_TRUE(WaitUntil([&] {
            for (const std::string& line : Frame({}, {"Crate ", "[Handler] "}))
                heard.push_back(line);
            return heard.size() >= count;
        }));
        return heard;
    };
    EXPECT_EQ(pressAndWait(3, 1), std::vector<std::string>{"Crate onDeactivate, the ray hits itself"});
    pKernel->GetGameFactory()->GetGameAt(0)->GetAIRuntime()->GetBudget().SetInstructionLimit(20'000'000);
    const std::vector<std::string> heard = pressAndWait(5, 2);
    ASSERT_EQ(heard.size(), 2u);
    EXPECT_EQ(heard[0], "[Handler] Dropper.onKeyboardKeyDown (line 14): instruction budget exceeded");
    EXPECT_EQ(heard[1].rfind("Crate onActivate, the ray hits ", 0), 0u) << heard[1];
}

// Made inactive in a frame whose budget a handler spends, the crate runs no frames of its own, yet
// hears of it in a later frame rather than never; activated again in a spent frame before it heard,
// neither call is made, as if neither change had fallen due.
TEST_P(ColliderGameTest, ADeactivationInASpentFrameIsHeardInALaterOne)
{
    pKernel->GetGameFactory()->GetGameAt(0)->GetAIRuntime()->GetBudget().SetInstructionLimit(20'000'000);
    const auto press = [&](uint8 key) { return Frame({Key(true, key), Key(false, key)}, {"Crate ", "[Handler] "}); };
    std::vector<std::string> heard = press(6);
    EXPECT_TRUE(WaitUntil([&] {
        for (const std::string& line : Frame({}, {"Crate ", "[Handler] "}))
            heard.push_back(line);
        return heard.size() >= 2;
    }));
    ASSERT_EQ(heard.size(), 2u);
    EXPECT_EQ(heard[0], "[Handler] Dropper.onKeyboardKeyDown (line 14): instruction budget exceeded");
    EXPECT_EQ(heard[1].rfind("Crate onDeactivate", 0), 0u) << heard[1];

    // Both changes in spent frames of their own, with no frame between them to hear the first.
    heard = press(5);
    for (const std::string& line : press(6))
        heard.push_back(line);
    for (int i = 0; i < 3; ++i)
        for (const std::string& line : Frame({}, {"Crate ", "[Handler] "}))
            heard.push_back(line);
    EXPECT_EQ(heard, (std::vector<std::string>{"[Handler] Dropper.onKeyboardKeyDown (line 14): instruction budget exceeded",
                                               "[Handler] Dropper.onKeyboardKeyDown (line 14): instruction budget exceeded"}));
}

// The ground and the crate go inactive in a spent frame; both wait to hear it. At the next frame's
// start the ground hears first, lets the crate be active again and spends that frame's budget too: the
// crate, active again before it heard it was not, hears neither change, and never takes itself for
// inactive.
TEST_P(ColliderGameTest, AnActivationCancelsADeactivationStillWaiting)
{
    pKernel->GetGameFactory()->GetGameAt(0)->GetAIRuntime()->GetBudget().SetInstructionLimit(20'000'000);
    const std::initializer_list<const char*> shown = {"Crate ", "Keeper ", "[Handler] "};
    std::vector<std::string> heard = Frame({Key(true, 7), Key(false, 7)}, shown);
    EXPECT_TRUE(WaitUntil([&] {
        for (const std::string& line : Frame({}, shown))
            heard.push_back(line);
        return heard.size() >= 3;
    }));
    // Frames enough for anything still waiting to be heard.
    for (int i = 0; i < 4; ++i)
        for (const std::string& line : Frame({}, shown))
            heard.push_back(line);
    EXPECT_EQ(heard, (std::vector<std::string>{"[Handler] Dropper.onKeyboardKeyDown (line 18): instruction budget exceeded", "Keeper onDeactivate",
                                               "[Handler] Keeper.onDeactivate (line 4): instruction budget exceeded"}));
}

INSTANTIATE_TEST_SUITE_P(BackEnds, ColliderGameTest, ::testing::Values(false, true), HeadlessBackEndName);
}
}
