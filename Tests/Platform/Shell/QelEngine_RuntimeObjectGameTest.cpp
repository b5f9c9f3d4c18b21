#include "Tests/Platform/Shell/ShellHeadlessGameFixture.h"
#include "Tools/Object/ObjectModelWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace Quorin::Testing
{
namespace
{
using EngineCore::Testing::PostImage;

constexpr uint8 kBackground[3] = {0x20, 0x30, 0x40};

// The sample's camera looks over an empty scene lit by a white sun. The game holds two models of the
// sample's red walker as the model writer writes them: "Box", enabled as the tool writes a model by
// default, and "Off", written with its flags 0. The user's script makes a runtime object of the model
// its key names (1: Box, 2: Off), stands it where the camera looks and scales it, and logs what it got.
class RuntimeObjectGameTest : public HeadlessGameTest
{
protected:
    void SetUp() override
    {
        HeadlessGameTest::SetUp();
        Tools::SceneDescription scene;
        ASSERT_NO_FATAL_FAILURE(WalkerUnderSun(scene, 0x203040FF, 0x000000FF, "FFFFFFFF"));
        // Only the sun stays: what shows is the script's.
        scene.aObjects.RemoveAt(0);
        for (const auto& [name, flags] : {std::pair{"Box", EngineCore::ObjectModel::kFlagEnabled}, {"Off", 0u}})
            ASSERT_NO_FATAL_FAILURE(WriteWalkerModel(name, flags));
        ASSERT_NO_FATAL_FAILURE(LaunchSceneGame("MakerUser", "",
                                                "    local hScene = user.getScene ( this.getUser ( ) )\n"
                                                "    local sModel = ( nKey == 1 and \"Box\" ) or ( nKey == 2 and \"Off\" ) or \"\"\n"
                                                "    local hObject = scene.createRuntimeObject ( hScene, sModel )\n"
                                                "    object.setTranslation ( hObject, 0, 5, 10, object.kGlobalSpace )\n"
                                                "    object.setScale ( hObject, 2, 2, 2 )\n"
                                                "    log.message ( \"Made \", sModel, \" \", object.isVisible ( hObject ), \" \", "
                                                "( object.getScale ( hObject ) ) )\n",
                                                scene, "Maker"));
    }

    // "Models/<name>.mdo": a shape of the sample's walker mesh in its red material, with the model flags.
    void WriteWalkerModel(const char* name, uint32 flags)
    {
        Tools::ObjectModelDescription model;
        model.iFlags = flags;
        Tools::ObjectRecordBuilder records;
        records.Start(model.oTemplate);
        ASSERT_TRUE(records.Apply("--shape", "mesh=Walker,material=WalkerRed"));
        ASSERT_TRUE(Tools::ObjectRecordBuilder::Complete(model.oTemplate));
        ASSERT_TRUE(Tools::ObjectModelWriter::WriteToFile(model, Folder(std::string("Models/") + name + ".mdo").c_str()));
    }

    // What the script logs for a key pressed and let go.
    std::vector<std::string> Press(uint8 key) { return Frame({Key(true, key), Key(false, key)}, {"Made "}); }

    // Which pixels of the frame are not the background, bottom row first.
    std::vector<bool> Drawn()
    {
        const std::vector<uint8> bytes = FrameAfter({}).Bytes();
        std::vector<bool> drawn(bytes.size() / 4, false);
        for (size_t i = 0; i < drawn.size(); ++i)
            for (int c = 0; c < 3; ++c)
                drawn[i] = drawn[i] || std::abs(int(bytes[i * 4 + c]) - int(kBackground[c])) > 3;
        return drawn;
    }
    static uint32 Count(const std::vector<bool>& drawn) { return uint32(std::count(drawn.begin(), drawn.end(), true)); }
};

TEST_P(RuntimeObjectGameTest, AnObjectMadeFromAnEnabledModelIsDrawnWhereItStands)
{
    EXPECT_EQ(Count(Drawn()), 0u);
    EXPECT_EQ(Press(1), std::vector<std::string>{"Made Box true 2"});
    // The walker, two units across, stands five units before the camera, a little above the middle
    // of its view, which it covers.
    const std::vector<bool> drawn = Drawn();
    EXPECT_TRUE(drawn[(kSize / 2 + 2) * kSize + kSize / 2]);
    EXPECT_GT(Count(drawn), uint32(kSize * kSize / 20));
    EXPECT_LT(Count(drawn), uint32(kSize * kSize));
}

// The renderer draws no object of a disabled model: the script gets its object all the same.
TEST_P(RuntimeObjectGameTest, AnObjectMadeFromADisabledModelIsNotDrawn)
{
    EXPECT_EQ(Press(2), std::vector<std::string>{"Made Off true 2"});
    EXPECT_EQ(Count(Drawn()), 0u);
}

INSTANTIATE_TEST_SUITE_P(BackEnds, RuntimeObjectGameTest, ::testing::Values(false, true), HeadlessBackEndName);
}
}
