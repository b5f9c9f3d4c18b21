#include "EngineCore/HighLevel/HUD/HUDElement.h"
#include "EngineCore/HighLevel/HUD/HUDTree.h"
#include "Tests/Support/HUDTestSupport.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

namespace Quorin::EngineCore
{
namespace
{
// The component step over a device as the client has it: each frame drains the device, captures it
// into the tree and lets the components react.
class HUDTreePointerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        oDevice.PlatformInitPointer();
        oDevice.PlatformInitKeyboard();
    }
    void TearDown() override { pTree->Release(); }

    void Frame()
    {
        oDevice.Update();
        pTree->CaptureInputState(oDevice);
        pTree->UpdateComponentsFromPointer(false);
    }
    // A press and a release at a point, a frame each.
    void Click(float x, float y)
    {
        oDevice.PushMouseMove(Vector2(x, y));
        oDevice.PushMouseButton(0, true);
        Frame();
        oDevice.PushMouseButton(0, false);
        Frame();
    }
    void Keys(std::initializer_list<INPDevice::KeyboardEvent> events)
    {
        for (const INPDevice::KeyboardEvent& event : events)
            oDevice.PushKeyboardEvent(event.iCharacter, event.iKeyCode, event.iDown != 0);
        Frame();
    }
    HUDElement* Make(uint8 type, float x, float y, float w, float h, const char* tag = nullptr)
    {
        return Testing::MakeComponent(*pTree, type, x, y, w, h, tag);
    }

    INPDevice oDevice;
    HUDTree* pTree = new (QUORIN_HERE) HUDTree();
};

TEST_F(HUDTreePointerTest, APressOnASliderTrackTakesTheValueUnderItRoundedHalfDown)
{
    // No height: the thumb has no extent along the track.
    HUDElement* slider = Make(HUDElement::kTypeSlider, 0, 0, 1, 0);
    slider->iSliderRangeMax = 10;
    const struct
    {
        float fX;
        int16 iValue;
    } cases[] = {{0.0f, 5}, {-0.25f, 2}, {0.25f, 7}, {-0.5f, 0}, {0.5f, 10}};
    for (const auto& test : cases)
    {
        Click(test.fX, 0.0f);
        EXPECT_EQ(slider->iSliderValue, test.iValue) << test.fX;
    }
    EXPECT_EQ(pTree->GetFocusedComponent(), slider);
}

TEST_F(HUDTreePointerTest, ACheckTogglesOnAReleaseOverItOnly)
{
    HUDElement* check = Make(HUDElement::kTypeCheck, 0, 0, 0.5f, 0.5f);
    Click(0, 0);
    EXPECT_TRUE(check->IsChecked());
    Click(0.1f, 0.1f);
    EXPECT_FALSE(check->IsChecked());
    // Pressed on it, released elsewhere.
    oDevice.PushMouseMove(Vector2(0, 0));
    oDevice.PushMouseButton(0, true);
    Frame();
    oDevice.PushMouseMove(Vector2(0.9f, 0.9f));
    Frame();
    oDevice.PushMouseButton(0, false);
    Frame();
    EXPECT_FALSE(check->IsChecked());
    // A press outside every component clears the focus.
    EXPECT_EQ(pTree->GetFocusedComponent(), check);
    Click(-0.9f, -0.9f);
    EXPECT_EQ(pTree->GetFocusedComponent(), nullptr);
}

TEST_F(HUDTreePointerTest, WithAModalComponentOnlyItsOwnComponentsAreReached)
{
    HUDElement* dialog = Make(HUDElement::kTypeContainer, 0.5f, 0, 1, 1);
    HUDElement* inside = Make(HUDElement::kTypeCheck, 0, 0, 1, 1);
    dialog->AddChild(inside);
    HUDElement* outside = Make(HUDElement::kTypeCheck, -0.5f, 0, 0.5f, 0.5f);
    ASSERT_TRUE(pTree->EnterModalMode(dialog));
    Click(-0.5f, 0);
    EXPECT_FALSE(outside->IsChecked());
    EXPECT_EQ(pTree->GetFocusedComponent(), nullptr);
    Click(0.5f, 0);
    EXPECT_TRUE(inside->IsChecked());
    pTree->LeaveModalMode(dialog);
    Click(-0.5f, 0);
    EXPECT_TRUE(outside->IsChecked());
}

// Mended: the tree forgets a component it is pressing, hovering and focusing when it is destroyed.
TEST_F(HUDTreePointerTest, ADestroyedComponentLeavesNothingBehindInThePointerState)
{
    HUDElement* button = Make(HUDElement::kTypeButton, 0, 0, 1, 1);
    oDevice.PushMouseMove(Vector2(0, 0));
    oDevice.PushMouseButton(0, true);
    Frame();
    ASSERT_EQ(pTree->GetFocusedComponent(), button);
    pTree->DestroyComponent(button);
    EXPECT_EQ(pTree->GetFocusedComponent(), nullptr);
    HUDElement* check = Make(HUDElement::kTypeCheck, 0, 0, 1, 1);
    // The release over the new component is no click of a press it never had.
    oDevice.PushMouseButton(0, false);
    Frame();
    EXPECT_FALSE(check->IsChecked());
    Click(0, 0);
    EXPECT_TRUE(check->IsChecked());
}

TEST_F(HUDTreePointerTest, TheFocusedEditTakesTypedKeysByTheTableInByteModeAndCharactersInUTF8)
{
    HUDElement* edit = Make(HUDElement::kTypeEdit, 0, 0, 1, 1);
    ASSERT_TRUE(pTree->SetFocus(edit));
    Keys({{0, 28, 1}});
    Keys({{0, 0, 1}, {0, 56, 1}, {0, 98, 1}, {0, 36, 1}});
    EXPECT_EQ(std::string(edit->GetText().GetBuffer()), "A0\x80 ");
    Keys({{0, 28, 0}, {0, 33, 1}, {0, 76, 1}});
    EXPECT_EQ(std::string(edit->GetText().GetBuffer()), "A0 ");
    Keys({{0, 39, 1}, {0, 1, 1}});
    EXPECT_EQ(std::string(edit->GetText().GetBuffer()), "bA0 ");

    edit->SetEditText("");
    edit->iTextEncoding = HUDElement::kEncodingUTF8;
    // Typed characters come with key 255; the arrows and the return key insert nothing.
    Keys({{0xE9, 255, 1}, {0, 30, 1}, {0, 35, 1}, {'z', 25, 1}});
    EXPECT_EQ(std::string(edit->GetText().GetBuffer()), "\xC3\xA9z");
    Keys({{0, 33, 1}, {0, 76, 1}});
    EXPECT_EQ(std::string(edit->GetText().GetBuffer()), "z");
}
}
}
