#include "Tests/Platform/Shell/ShellHeadlessGameFixture.h"
#include "Tests/Support/TempFolder.h"

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <string>
#include <vector>

namespace Quorin::Testing
{
namespace
{
// The user turns the view by the viewport rotation `ROTATION` and covers its HUD's upper half in
// red and the lower left quarter in green; any key saves the screen as "full.bmp".
constexpr const char* kTurnedInit = R"(function Turned.onInit ( )
  application.setOption ( application.kOptionViewportRotation, ROTATION )
  local hUser = this.getUser ( )
  for _, c in ipairs ( { { "top", 50, 75, 100, 50, 255, 0 }, { "corner", 25, 25, 50, 50, 0, 255 } } ) do
    local hComponent = hud.newComponent ( hUser, hud.kComponentTypeContainer, c[1] )
    hud.setComponentPosition ( hComponent, c[2], c[3] )
    hud.setComponentSize ( hComponent, c[4], c[5] )
    hud.setComponentBackgroundColor ( hComponent, c[6], c[7], 0, 255 )
  end
end
)";
constexpr const char* kTurnedKeyDown = R"(function Turned.onKeyboardKeyDown ( nKey )
  application.saveCurrentUserScreen ( "full.bmp", 0, 0 )
end
)";

// A player sees a 32 x 48 picture upright: on a 32 x 48 view unturned or turned a half turn, on a
// 48 x 32 view turned a quarter either way. The parameter is the rotation option.
class TurnedScreenCaptureTest : protected HeadlessHostHolder, public ShellGameTest, public ::testing::WithParamInterface<int>
{
protected:
    static constexpr uint32 kWidth = 32, kHeight = 48;

    TurnedScreenCaptureTest() : ShellGameTest(oHeadless) {}

    void SetUp() override
    {
        ShellGameTest::SetUp();
        std::string onInit = kTurnedInit;
        onInit.replace(onInit.find("ROTATION"), 8, std::to_string(GetParam()));
        oSources.Write("Turned/model.txt", "\n");
        oSources.Write("Turned/handlers/onInit.lua", onInit);
        oSources.Write("Turned/handlers/onKeyboardKeyDown.lua", kTurnedKeyDown);
        ASSERT_NO_FATAL_FAILURE(BuildModel("Turned"));
        Tools::GameDescription game;
        game.iGameIdentifier = 1;
        game.aUserAIModels.Add("Turned");
        const bool quarter = GetParam() % 2 == 1;
        ASSERT_NO_FATAL_FAILURE(LaunchGame(game, "Games/Turned.gam", quarter ? kHeight : kWidth, quarter ? kWidth : kHeight));
        for (int i = 0; i < 8; ++i)
            Frame({}, {});
    }

    // The saved file, found under the player's folders.
    std::vector<uint8> SavedFile()
    {
        for (const auto& file : std::filesystem::recursive_directory_iterator(oFolder.Path()))
            if (file.path().filename() == "full.bmp")
            {
                const std::string bytes = TempFolder::Read(file.path().string());
                return std::vector<uint8>(bytes.begin(), bytes.end());
            }
        return {};
    }
};

TEST_P(TurnedScreenCaptureTest, TheSavedScreenIsUprightAsThePlayerSeesIt)
{
    Platform::HostEvent down = Event(Platform::HostEvent::kKey), up = down;
    down.iKeyCode = up.iKeyCode = 36;
    down.bDown = true;
    Frame({}, {});
    oHeadless.PushEvent(down);
    oHeadless.PushEvent(up);
    Frame({}, {});
    const std::vector<uint8> file = SavedFile();
    ASSERT_GE(file.size(), 54u);
    const uint32 width = file[18] | file[19] << 8, height = file[22] | file[23] << 8, bytesPerPixel = file[28] / 8u;
    ASSERT_EQ(width, kWidth);
    ASSERT_EQ(height, kHeight);
    const size_t row = (size_t(width) * bytesPerPixel + 3) / 4 * 4;
    ASSERT_GE(file.size(), 54 + row * height);
    // The middle of each quarter, rows counted from the bottom: (red, green) as the HUD was laid out.
    const struct
    {
        uint32 iX, iY;
        std::array<int, 2> aExpected;
    } quarters[] = {{8, 36, {255, 0}}, {24, 36, {255, 0}}, {8, 12, {0, 255}}, {24, 12, {0, 0}}};
    for (const auto& q : quarters)
    {
        const uint8* bgr = file.data() + 54 + q.iY * row + q.iX * bytesPerPixel;
        EXPECT_NEAR(bgr[2], q.aExpected[0], 3) << q.iX << ", " << q.iY;
        EXPECT_NEAR(bgr[1], q.aExpected[1], 3) << q.iX << ", " << q.iY;
    }
}

INSTANTIATE_TEST_SUITE_P(Rotations, TurnedScreenCaptureTest, ::testing::Values(0, 1, 2, 3));
}
}
