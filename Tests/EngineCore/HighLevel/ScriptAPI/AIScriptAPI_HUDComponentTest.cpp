/*
 * Checks the script functions that read and change HUD components: their place in the tree,
 * geometry, looks, images and points on the screen. Three of the tests hand over a list of calls
 * with expected results, run in order on a small HUD, so a call sees what the earlier ones left;
 * where a result shows only inside the component, a second callback reads its fields. The two
 * image tests pick the face by hand in a loop, compare texture pointers between calls, and empty
 * the tree before releasing the texture.
 */
#include "EngineCore/LowLevel/Core/ResourceFactory.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"
#include "Tests/Support/HUDScriptTestSupport.h"
#include "Tests/Support/LogRecorder.h"

#include <gtest/gtest.h>

namespace Quorin::EngineCore
{
namespace
{
using Testing::Boolean;
using Testing::Number;
using Testing::Text;

// Adds nothing to the shared HUD fixture; the type only gives these tests a suite name of their
// own.
class AIScriptAPI_HUDComponentTest : public Testing::HUDScriptTest
{
};

// Identity, order, parents and geometry in percent of the parent, angles in degrees.
TEST_F(AIScriptAPI_HUDComponentTest, IdentityParentsAndGeometryThroughBothFaces)
{
    // A nil handle stands for a component that does not resolve: the getters called with it answer
    // with a fixed value, such as nil for the type, 50, 50 for the position and 0, 0 for the size.
    const QelX::AIVariable none{};
    ExpectOnSmallHUD(
        [&](const SmallHUD& hud) -> std::vector<Call> {
            // A label, the component itself and nil are refused as a parent, while the text
            // "detach" takes the component out of its container. The button goes into the panel
            // first but has z order 200, and it is child 1. Positions are given in percent, where
            // a number may come as text, and rotations wrap at a full turn: 450 reads back as 90
            // and 360 as 0.
            return {
                {"getComponentType", {hud.oPanel}, {"1"}},
                {"getComponentType", {none}, {"nil"}},
                {"getComponentType", {hud.oGo}, {"nil"}},
                {"setComponentZOrder", {hud.oButton, Number(200)}, {}},
                {"getComponentZOrder", {hud.oButton}, {"200"}},
                {"getComponentZOrder", {none}, {"nil"}},
                {"setComponentContainer", {hud.oButton, hud.oLabel}, {"false"}},
                {"setComponentContainer", {hud.oPanel, hud.oPanel}, {"false"}},
                {"setComponentContainer", {hud.oButton, none}, {"false"}},
                {"setComponentContainer", {hud.oButton, hud.oPanel}, {"true"}},
                {"setComponentContainer", {hud.oLabel, hud.oPanel}, {"true"}},
                {"getComponentContainer", {hud.oButton}, {"c:panel"}},
                {"getComponentContainer", {hud.oPanel}, {"nil"}},
                {"getContainerChildCount", {hud.oPanel}, {"2"}},
                {"getContainerChildAt", {hud.oPanel, Number(1)}, {"c:button"}},
                {"getContainerChildAt", {hud.oPanel, Number(2)}, {"nil"}},
                {"setComponentContainer", {hud.oLabel, Text("detach")}, {"true"}},
                {"getContainerChildCount", {hud.oPanel}, {"1"}},
                {"setComponentOffscreenOutput", {hud.oButton, Text("Maps/Out")}, {"false"}},
                {"setComponentOrigin", {hud.oLabel, Number(5)}, {}},
                {"getComponentOrigin", {hud.oLabel}, {"5"}},
                {"setComponentPosition", {hud.oLabel, Number(0), Number(0)}, {}},
                {"getComponentPosition", {hud.oLabel}, {"0", "0"}},
                {"setComponentPosition", {hud.oLabel, Number(100), Text("100")}, {}},
                {"getComponentPosition", {hud.oLabel}, {"100", "100"}},
                {"getComponentPosition", {none}, {"50", "50"}},
                {"setComponentSize", {hud.oLabel, Number(20), Number(10)}, {}},
                {"getComponentSize", {hud.oLabel}, {"20", "10"}},
                {"getComponentSize", {none}, {"0", "0"}},
                {"setComponentRotation", {hud.oLabel, Number(450)}, {}},
                {"getComponentRotation", {hud.oLabel}, {"90"}},
                {"setComponentRotation", {hud.oLabel, Number(359)}, {}},
                {"getComponentRotation", {hud.oLabel}, {"359"}},
                {"setComponentRotation", {hud.oLabel, Number(360)}, {}},
                {"getComponentRotation", {hud.oLabel}, {"0"}},
                {"getComponentTag", {hud.oLabel}, {"'label'"}},
                {"getActionTag", {hud.oGo}, {"'go'"}},
                {"getTimerTag", {hud.oTick}, {"'tick'"}},
                {"setContainerClipChildren", {hud.oPanel, Boolean(true)}, {}},
                {"getContainerClipChildren", {hud.oPanel}, {"true"}},
            };
        },
        [&](const SmallHUD& hud) {
            EXPECT_EQ(hud.pButton->GetParent(), hud.pPanel);
            EXPECT_EQ(hud.pLabel->GetParent(), nullptr);
            // Percent map to HUD units: position 100 becomes 100 / 50 - 1 = 1, and size 20 becomes
            // 20 / 50 = 0.4, as the full width is 2 units.
            EXPECT_NEAR(hud.pLabel->oPosition.x, 1.0f, 1e-6f);
            EXPECT_NEAR(hud.pLabel->oSize.x, 0.4f, 1e-6f);
        });
    // Parents that would close a loop, or come from another user's HUD, are refused.
    const SmallHUD hud = Build();
    // A second container is needed to build a loop: inner goes into the panel first, so putting
    // the panel into inner must fail.
    HUDElement* inner = pTree->CreateComponent(HUDElement::kTypeContainer, "inner");
    const QelX::AIVariable oInner = H(ScriptHandleTable::kKindHUDComponent, inner);
    EXPECT_EQ(RunNative("setComponentContainer", {oInner, hud.oPanel}), std::vector<std::string>{"true"});
    EXPECT_EQ(RunNative("setComponentContainer", {hud.oPanel, oInner}), std::vector<std::string>{"false"});
    // This is a container like the panel but in the remote user's tree, so its owner is what makes
    // the call fail.
    HUDElement* far = pRemote->GetHUDTree()->CreateComponent(HUDElement::kTypeContainer, "far");
    EXPECT_EQ(RunNative("setComponentContainer", {hud.oLabel, H(ScriptHandleTable::kKindHUDComponent, far)}), std::vector<std::string>{"false"});
    // A refusal must leave the old parent in place, here none, and not only return false.
    EXPECT_EQ(hud.pPanel->GetParent(), nullptr);
    EXPECT_EQ(hud.pLabel->GetParent(), nullptr);
    // Only scripts compare components and ask for their user.
    EXPECT_EQ(RunLua("hud.isComponentEqualTo ( nil, nil ), hud.isComponentEqualTo ( hud.getComponent ( hLocal, 'panel' ), "
                     "hud.getComponent ( hLocal, 'panel' ) ), hud.isComponentEqualTo ( hud.getComponent ( hLocal, 'panel' ), nil )"),
              (std::vector<std::string>{"true", "true", "false"}));
    EXPECT_EQ(RunLua("hud.getComponentUser ( hud.getComponent ( hLocal, 'label' ) )"), std::vector<std::string>{"local"});
}

// Colours packed red first and not clamped, bytes of selectors, flags and shapes.
TEST_F(AIScriptAPI_HUDComponentTest, AppearanceThroughBothFaces)
{
    // Through nil the getters give their fallbacks: 0 for each colour part, false for visible, 360
    // for the largest ellipse angle, 1, 1 for image offset and addressing, and 4 for filtering.
    const QelX::AIVariable none{};
    // Ranges differ by property: a corner radius of 150 or -10 reads back as 100, while ellipse
    // angles are kept as given, 720 and -90 included. The number 0 does not switch a component
    // off: the label stays active after it.
    ExpectOnSmallHUD(
        [&](const SmallHUD& hud) -> std::vector<Call> {
            // Colours are packed with red in the top byte, and a part that is too large carries
            // into its neighbour: green 256 is 256 << 16 = 1 << 24, which reads back as red 1,
            // green 0. Opacity keeps its low byte, 300 - 256 = 44, and blend mode -1 reads 255.
            return {
                {"setComponentBackgroundColor", {hud.oLabel, Number(255), Number(128), Number(0), Number(255)}, {}},
                {"getComponentBackgroundColor", {hud.oLabel}, {"255", "128", "0", "255"}},
                {"setComponentForegroundColor", {hud.oLabel, Number(0), Number(256), Number(0), Number(1)}, {}},
                {"getComponentForegroundColor", {hud.oLabel}, {"1", "0", "0", "1"}},
                {"setComponentBorderColor", {hud.oLabel, Number(1), Number(2), Number(3), Number(4)}, {}},
                {"getComponentBorderColor", {hud.oLabel}, {"1", "2", "3", "4"}},
                {"getComponentBorderColor", {none}, {"0", "0", "0", "0"}},
                {"setComponentOpacity", {hud.oLabel, Number(300)}, {}},
                {"getComponentOpacity", {hud.oLabel}, {"44"}},
                {"setComponentVisible", {hud.oLabel, Boolean(false)}, {}},
                {"isComponentVisible", {hud.oLabel}, {"false"}},
                {"setComponentActive", {hud.oLabel, Number(0)}, {}},
                {"isComponentActive", {hud.oLabel}, {"true"}},
                {"isComponentVisible", {none}, {"false"}},
                {"setComponentFillMode", {hud.oLabel, Number(2)}, {}},
                {"getComponentFillMode", {hud.oLabel}, {"2"}},
                {"setComponentBlendMode", {hud.oLabel, Number(-1)}, {}},
                {"getComponentBlendMode", {hud.oLabel}, {"255"}},
                {"setComponentShapeType", {hud.oLabel, Number(1)}, {}},
                {"getComponentShapeType", {hud.oLabel}, {"1"}},
                {"setComponentShapeRoundRectangleCornerRadius", {hud.oLabel, Number(50)}, {}},
                {"getComponentShapeRoundRectangleCornerRadius", {hud.oLabel}, {"50"}},
                {"setComponentShapeRoundRectangleCornerRadius", {hud.oLabel, Number(150)}, {}},
                {"getComponentShapeRoundRectangleCornerRadius", {hud.oLabel}, {"100"}},
                {"setComponentShapeRoundRectangleCornerRadius", {hud.oLabel, Number(-10)}, {}},
                {"getComponentShapeRoundRectangleCornerRadius", {hud.oLabel}, {"100"}},
                {"setComponentShapeEllipseMaxAngle", {hud.oLabel, Number(720)}, {}},
                {"getComponentShapeEllipseMaxAngle", {hud.oLabel}, {"720"}},
                {"getComponentShapeEllipseMaxAngle", {none}, {"360"}},
                {"setComponentShapeEllipseMinAngle", {hud.oLabel, Number(-90)}, {}},
                {"getComponentShapeEllipseMinAngle", {hud.oLabel}, {"-90"}},
                {"setComponentOpacityWaveModifier", {hud.oLabel, Number(1), Number(0.5f), Number(0.5f), Number(0), Number(2)}, {}},
                {"setComponentBackgroundImageUVOffset", {hud.oLabel, Number(0.25f), Number(-2)}, {}},
                {"getComponentBackgroundImageUVOffset", {hud.oLabel}, {"0.25", "-2"}},
                {"getComponentBackgroundImageUVOffset", {none}, {"1", "1"}},
                {"setComponentBackgroundImageUVScale", {hud.oLabel, Number(3), Number(4)}, {}},
                {"getComponentBackgroundImageUVScale", {hud.oLabel}, {"3", "4"}},
                {"setComponentBackgroundImageAddressingMode", {hud.oLabel, Number(0), Number(1)}, {}},
                {"getComponentBackgroundImageAddressingMode", {hud.oLabel}, {"0", "1"}},
                {"getComponentBackgroundImageAddressingMode", {none}, {"1", "1"}},
                {"setComponentBackgroundImageFilteringMode", {hud.oLabel, Number(3)}, {}},
                {"getComponentBackgroundImageFilteringMode", {hud.oLabel}, {"3"}},
                {"getComponentBackgroundImageFilteringMode", {none}, {"4"}},
                {"setComponentAspectInvariant", {hud.oLabel, Boolean(true)}, {}},
                {"isComponentAspectInvariant", {hud.oLabel}, {"true"}},
                {"setComponentIgnoredByMouse", {hud.oLabel, Boolean(true)}, {}},
                {"isComponentIgnoredByMouse", {hud.oLabel}, {"true"}},
                {"setComponentAdjustedToNearestPixels", {hud.oLabel, Boolean(true)}, {}},
                {"addComponentEventHandler", {hud.oButton, Number(5), hud.oGo}, {}},
                {"addComponentEventHandler", {hud.oButton, Number(7), hud.oGo}, {}},
                {"addComponentEventHandler", {hud.oButton, Number(9), hud.oGo}, {}},
                {"addComponentEventHandler", {hud.oButton, Number(7), Number(1)}, {}},
                {"removeComponentEventHandler", {hud.oButton, Number(6)}, {}},
                {"setComponentBackgroundImage", {hud.oLabel, Text("")}, {"true"}},
                {"getComponentBackgroundImageName", {hud.oLabel}, {"''"}},
            };
        },
        [&](const SmallHUD& hud) {
            // The calls above include no getter for these, so the fields are read directly.
            EXPECT_TRUE(hud.pLabel->HasFlags(HUDElement::kFlagAdjustedToNearestPixels));
            EXPECT_NE(hud.pLabel->GetOpacityWave(), nullptr);
            EXPECT_EQ(hud.pButton->pOnMouseEnterAction, hud.pGo);
            EXPECT_EQ(hud.pButton->pOnGainFocusAction, nullptr);
        });
}

// Textures by name replace the image; an empty name takes it away.
TEST_F(AIScriptAPI_HUDComponentTest, BackgroundImagesAndIconsAreFoundByName)
{
    // Registering the texture under its name lets the script functions find it; the pointer kept
    // here is compared below and released at the end.
    Resource* texture = pKernel->GetResourceFactory()->CreateRegisteredResource(GFXTexture::kResourceType, "Images/Back", String());
    ASSERT_NE(texture, nullptr);
    for (bool native : {false, true})
    {
        const SmallHUD hud = Build();
        // Both forms of the call, the Lua text and the native arguments, are built from one
        // argument list, so the two passes cannot drift apart.
        const auto set = [&](const char* function, const char* name) {
            const std::vector<QelX::AIVariable> arguments{hud.oLabel, Text(name)};
            return RunFace(native, LuaCallOf(function, arguments).c_str(), function, arguments);
        };
        EXPECT_EQ(set("setComponentBackgroundImage", "Images/Back"), std::vector<std::string>{"true"});
        EXPECT_EQ(hud.pLabel->GetBackgroundImage(), texture);
        EXPECT_EQ(RunNative("getComponentBackgroundImageName", {hud.oLabel}), std::vector<std::string>{"'Images/Back'"});
        EXPECT_EQ(RunLua("hud.setLabelIcon ( hud.getComponent ( hLocal, 'label' ), 'Images/Back' )"), std::vector<std::string>{"true"});
        EXPECT_EQ(hud.pLabel->GetIcon(), texture);
        // An empty name counts as success and clears the image, unlike an unknown name, which the
        // next test expects to fail.
        EXPECT_EQ(set("setComponentBackgroundImage", ""), std::vector<std::string>{"true"});
        EXPECT_EQ(hud.pLabel->GetBackgroundImage(), nullptr);
    }
    // The label still has the texture as its icon, so the tree is emptied before the test lets go
    // of its own reference.
    pTree->Clear(false);
    texture->Release();
}

// A name no texture file answers to is refused and the image in place stays: the texture that loading
// leaves under such a name has no image to show. The package adds no line of its own.
TEST_F(AIScriptAPI_HUDComponentTest, ANameWithoutATextureFileIsRefusedAndTheImageStays)
{
    // A known texture is put in place first; without it, an image left alone could not be told
    // from one that was cleared.
    Resource* texture = pKernel->GetResourceFactory()->CreateRegisteredResource(GFXTexture::kResourceType, "Images/Back", String());
    ASSERT_NE(texture, nullptr);
    for (bool native : {false, true})
    {
        SCOPED_TRACE(native);
        const SmallHUD hud = Build();
        const auto set = [&](const char* function, const char* name) {
            const std::vector<QelX::AIVariable> arguments{hud.oLabel, Text(name)};
            return RunFace(native, LuaCallOf(function, arguments).c_str(), function, arguments);
        };
        EXPECT_EQ(set("setComponentBackgroundImage", "Images/Back"), std::vector<std::string>{"true"});
        EXPECT_EQ(RunLua("hud.setLabelIcon ( hud.getComponent ( hLocal, 'label' ), 'Images/Back' )"), std::vector<std::string>{"true"});
        // The recorder starts after the successful calls, so what it holds comes from the refused
        // names alone.
        Testing::LogRecorder log;
        // Asked twice: the texture the first lookup left under the name is no answer either.
        for (int attempt = 0; attempt < 2; ++attempt)
            EXPECT_EQ(set("setComponentBackgroundImage", "Images/Nowhere"), std::vector<std::string>{"false"});
        EXPECT_EQ(RunLua("hud.setLabelIcon ( hud.getComponent ( hLocal, 'label' ), 'Images/Nowhere' )"), std::vector<std::string>{"false"});
        // A refused name shows only in the false result: neither a line from the package nor a
        // warning may appear.
        EXPECT_EQ(Testing::LogRecorder::CountBeginningWith("hud : texture"), 0u);
        EXPECT_TRUE(log.Warnings().empty());
        EXPECT_EQ(hud.pLabel->GetBackgroundImage(), texture);
        EXPECT_EQ(hud.pLabel->GetIcon(), texture);
    }
    // Both images still point at the texture in the last HUD, so it is released only after the
    // tree is cleared.
    pTree->Clear(false);
    texture->Release();
}

// Screen-space points in percent of the viewport, and components moved onto each other's.
TEST_F(AIScriptAPI_HUDComponentTest, ScreenSpacePointsAndMatches)
{
    // Nil gives two nils where a point is read, and as the component to match it leaves the label
    // where it was.
    const QelX::AIVariable none{};
    ExpectOnSmallHUD(
        [&](const SmallHUD& hud) -> std::vector<Call> {
            // The panel is stretched to the whole viewport, so its corners are round numbers, with
            // y counted upward: bottom left is 0, 0 and top left 0, 100. The label has no parent,
            // so its position in percent of the parent can be compared with these viewport points:
            // matching the centre gives 50, 50, and matching the top right corner 100, 100.
            return {
                {"setComponentSize", {hud.oPanel, Number(100), Number(100)}, {}},
                {"getComponentScreenSpaceCenter", {hud.oPanel}, {"50", "50"}},
                {"getComponentScreenSpaceBottomLeftCorner", {hud.oPanel}, {"0", "0"}},
                {"getComponentScreenSpaceTopRightCorner", {hud.oPanel}, {"100", "100"}},
                {"getComponentScreenSpaceTopLeftCorner", {hud.oPanel}, {"0", "100"}},
                {"getComponentScreenSpaceBottomRightCorner", {hud.oPanel}, {"100", "0"}},
                {"getComponentScreenSpaceCenter", {none}, {"nil", "nil"}},
                {"matchComponentScreenSpaceCenter", {hud.oLabel, hud.oPanel}, {}},
                {"getComponentPosition", {hud.oLabel}, {"50", "50"}},
                {"matchComponentScreenSpaceTopRightCorner", {hud.oLabel, hud.oPanel}, {}},
                {"getComponentPosition", {hud.oLabel}, {"100", "100"}},
                {"matchComponentScreenSpaceBottomLeftCorner", {hud.oLabel, none}, {}},
                {"getComponentPosition", {hud.oLabel}, {"100", "100"}},
            };
        });
}
}
}
