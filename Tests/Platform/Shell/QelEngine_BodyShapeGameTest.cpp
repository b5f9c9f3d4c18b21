#include "EngineCore/HighLevel/Object/Object.h"
#include "Tests/Platform/Shell/ShellGameFixture.h"
#include "Tests/Support/WaitUntil.h"
#include "Tools/Object/ObjectRecordBuilder.h"
#include "Tools/Scene/SceneFileWriter.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace Quorin::Testing
{
namespace
{
// A game whose user stands in the scene "Arena": a sphere "w" that falls by itself, and object 2,
// whose recorded capsule lies along an axis 3 that no tool writes (the record is patched after the
// tools made it). The script gives a runtime object one body the physics library cannot take after
// another, then logs where "w" is each frame.
class BodyShapeGameTest : public ShellGameTest
{
protected:
    void SetUp() override
    {
        ShellGameTest::SetUp();
        oSources.Write("Shaper/model.txt", "variable ready boolean false\n");
        oSources.Write("Shaper/handlers/onInit.lua", "function Shaper.onInit ( )\n"
                                                     "  user.setScene ( this.getUser ( ), \"Arena\" )\n"
                                                     "end\n");
        oSources.Write("Shaper/handlers/onEnterFrame.lua",
                       "function Shaper.onEnterFrame ( )\n"
                       "  local hScene = user.getScene ( this.getUser ( ) )\n"
                       "  if not hScene then return end\n"
                       "  if not this.ready ( ) then\n"
                       "    this.ready ( true )\n"
                       "    local o = scene.createRuntimeObject ( hScene, \"\" )\n"
                       "    for _, a in ipairs ( { { 0.5, 1, 3 }, { 0.5, 1, -1 }, { 0.5, 1, 255 }, { -0.5, 1, 7 }, { 0, 1, 1 } } ) do\n"
                       "      dynamics.createCapsuleBody ( o, a[1], a[2], a[3] )\n"
                       "    end\n"
                       "    dynamics.createSphereBody ( o, 0 )\n"
                       "    dynamics.createBoxBody ( o, 1, 0, 0 )\n"
                       "    dynamics.createCompositeBody ( o )\n"
                       "    dynamics.addCompositeBodyCapsuleGeometry ( o, 0.5, 1, 3, 0, 0, 0 )\n"
                       "    dynamics.addCompositeBodyBoxGeometry ( o, 1, 1, 1, 0, 1e9, 0 )\n"
                       "    log.message ( \"Shaper finalized \", dynamics.finalizeCompositeBody ( o ) )\n"
                       "    dynamics.enableDynamics ( o, true )\n"
                       "  end\n"
                       "  local x, y, z = object.getTranslation ( scene.getTaggedObject ( hScene, \"w\" ), object.kGlobalSpace )\n"
                       "  log.message ( \"Shaper w \", x, \" \", y, \" \", z )\n"
                       "end\n");
        ASSERT_NO_FATAL_FAILURE(BuildModel("Shaper"));

        Tools::SceneDescription arena;
        // Dynamics, rotations and gravity on.
        const char* bodies[] = {"1:0.5,0,0:1:0x2A", "3:0.5,1,1:1:0x2A"};
        for (uint32 i = 0; i < 2; ++i)
        {
            Tools::ObjectRecordBuilder records;
            records.Start(arena.aObjects[arena.aObjects.Add(Tools::ObjectRecordDescription())]);
            records.Current().iID = i + 1;
            ASSERT_TRUE(records.Apply("--translation", i ? "3,5,0" : "0,5,0"));
            ASSERT_TRUE(records.Apply("--body", bodies[i]));
        }
        arena.aTags.Add({EngineCore::String("w"), 1});
        // The capsule's axis follows its kind byte, radius and length.
        constexpr size_t kAxisOffset = 1 + 2 * sizeof(float);
        const float axis = 3.0f;
        for (Tools::ObjectRecordDescription::Section& section : arena.aObjects[1].aControllerSections)
            if (section.iBit == EngineCore::Object::kFlagHasDYNController)
                std::memcpy(section.aContent.GetData() + kAxisOffset, &axis, sizeof axis);
        std::filesystem::create_directories(oRoot / "Scenes");
        ASSERT_TRUE(Tools::SceneFileWriter::WriteToFile(arena, (oRoot / "Scenes/Arena.scn").c_str()));
        Tools::GameDescription game;
        game.iGameIdentifier = 1;
        game.aUserAIModels.Add("Shaper");
        game.aScenes.Add({EngineCore::String("Arena"), 0});
        ASSERT_NO_FATAL_FAILURE(LaunchGame(game, "Games/Arena.gam"));
    }

    static size_t CountWith(const std::vector<std::string>& lines, const std::string& prefix, const std::string& part)
    {
        return size_t(std::count_if(lines.begin(), lines.end(),
                                    [&](const std::string& line) { return line.rfind(prefix, 0) == 0 && line.find(part) != std::string::npos; }));
    }
};

// Each body is refused with a line naming the object and what was wrong, and the frames go on: "w"
// falls.
TEST_F(BodyShapeGameTest, BodiesThePhysicsCannotTakeAreRefusedAndTheGamePlaysOn)
{
    // The scene may load as the game launches, before the first frame the test runs.
    std::vector<std::string> lines;
    for (const EngineCore::Testing::LogLine& line : EngineCore::Testing::LogRecorder::Lines())
        lines.push_back(line.sText);
    ASSERT_TRUE(WaitUntil([&] {
        const std::vector<std::string> frame = Frame({}, {"Shaper ", "Dynamics "});
        lines.insert(lines.end(), frame.begin(), frame.end());
        float x = 0.0f, y = 5.0f, z = 0.0f;
        return !frame.empty() && std::sscanf(frame.back().c_str(), "Shaper w %f %f %f", &x, &y, &z) == 3 && y < 4.9f;
    }));
    EXPECT_EQ(CountWith(lines, "Dynamics recorded body of object 0x00000002 refused (capsule axis not 0, 1 or 2)", ""), 1u);
    EXPECT_EQ(CountWith(lines, "Dynamics body of object 0x", "refused (capsule axis not 0, 1 or 2)"), 4u);
    EXPECT_EQ(CountWith(lines, "Dynamics body of object 0x", "refused (of no volume)"), 3u);
    EXPECT_EQ(CountWith(lines, "Dynamics composite geometry of object 0x", "refused (capsule axis not 0, 1 or 2)"), 1u);
    EXPECT_EQ(CountWith(lines, "Dynamics composite geometry of object 0x", "refused (offset out of the world)"), 1u);
    EXPECT_EQ(CountWith(lines, "Shaper finalized false", ""), 1u);
}
}
}
