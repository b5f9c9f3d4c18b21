#include "EngineCore/HighLevel/HUD/HUDAction.h"
#include "EngineCore/HighLevel/HUD/HUDElement.h"
#include "EngineCore/HighLevel/HUD/HUDTree.h"
#include "EngineCore/LowLevel/Core/ResourceFactory.h"
#include "EngineCore/LowLevel/Graphics/GFXFont.h"
#include "Tests/Support/HUDProgramWriter.h"
#include "Tests/Support/HUDTestSupport.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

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
    // An action that only shows it was called: it is left running, as no tree update plays it.
    HUDAction* Tracked(const char* tag)
    {
        HUDAction* action = pTree->CreateAction(tag);
        Testing::HUDProgramWriter(*action).Command(HUDAction::kCommandSetVisible).Object(nullptr).Boolean(true).End();
        return action;
    }
    // The tags of the actions called since the last look, in their order.
    std::vector<std::string> Called()
    {
        std::vector<std::string> tags;
        for (const HUDAction* action : pTree->GetRunningActions())
            tags.push_back(pTree->GetActionTag(action)->GetBuffer());
        pTree->StopAllActions(false);
        return tags;
    }
    using Tags = std::vector<std::string>;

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
TEST_F(HUDTreePointerTest, AButtonIsClickedOnThePressAndOnTheReleaseOverItEvenInOneFrame)
{
    HUDElement* button = Make(HUDElement::kTypeButton, 0, 0, 0.5f, 0.5f);
    button->pPrimaryAction = Tracked("click");
    button->pSecondaryAction = Tracked("clicked");
    button->pOnMouseEnterAction = Tracked("enter");
    // A press that comes with the pointer is no enter: the button is held down.
    oDevice.PushMouseMove(Vector2(0, 0));
    oDevice.PushMouseButton(0, true);
    Frame();
    EXPECT_EQ(Called(), (Tags{"click"}));
    oDevice.PushMouseButton(0, false);
    Frame();
    EXPECT_EQ(Called(), (Tags{"clicked"}));
    // A press and a release pushed together reach the HUD a frame apart.
    oDevice.PushMouseButton(0, true);
    oDevice.PushMouseButton(0, false);
    Frame();
    EXPECT_EQ(Called(), (Tags{"click"}));
    Frame();
    EXPECT_EQ(Called(), (Tags{"clicked"}));
    Frame();
    EXPECT_EQ(Called(), (Tags{}));
}

TEST_F(HUDTreePointerTest, ADragOffAButtonLeavesItAndTheReleaseElsewhereEntersTheOtherComponent)
{
    HUDElement* button = Make(HUDElement::kTypeButton, -0.5f, 0, 0.5f, 0.5f);
    button->pPrimaryAction = Tracked("click");
    button->pSecondaryAction = Tracked("clicked");
    button->pOnMouseEnterAction = Tracked("enter");
    button->pOnMouseLeaveAction = Tracked("leave");
    HUDElement* other = Make(HUDElement::kTypeCheck, 0.5f, 0, 0.5f, 0.5f);
    other->pOnMouseEnterAction = Tracked("other enter");
    other->pPrimaryAction = Tracked("checked");
    oDevice.PushMouseMove(Vector2(-0.5f, 0));
    Frame();
    oDevice.PushMouseButton(0, true);
    Frame();
    EXPECT_EQ(Called(), (Tags{"enter", "click"}));
    // Held over the other: the pressed one is left, the other is not entered yet.
    oDevice.PushMouseMove(Vector2(0.5f, 0));
    Frame();
    EXPECT_EQ(Called(), (Tags{"leave"}));
    oDevice.PushMouseButton(0, false);
    Frame();
    EXPECT_EQ(Called(), (Tags{"other enter"}));
    EXPECT_FALSE(other->IsChecked());
    // Back on the button, nothing held: the other is left (it has no handler) and the button entered.
    oDevice.PushMouseMove(Vector2(-0.5f, 0));
    Frame();
    EXPECT_EQ(Called(), (Tags{"enter"}));
    oDevice.PushMouseMove(Vector2(0, 0.9f));
    Frame();
    EXPECT_EQ(Called(), (Tags{"leave"}));
}

TEST_F(HUDTreePointerTest, ACheckRunsItsCheckedAndUncheckedActionsAsItToggles)
{
    HUDElement* check = Make(HUDElement::kTypeCheck, 0, 0, 0.5f, 0.5f);
    check->pPrimaryAction = Tracked("checked");
    check->pSecondaryAction = Tracked("unchecked");
    Click(0, 0);
    EXPECT_EQ(Called(), (Tags{"checked"}));
    Click(0, 0);
    EXPECT_EQ(Called(), (Tags{"unchecked"}));
    EXPECT_FALSE(check->IsChecked());
}

TEST_F(HUDTreePointerTest, APressOutsideEveryComponentRunsTheDefaultClickAndItsReleaseTheDefaultClicked)
{
    HUDElement* button = Make(HUDElement::kTypeButton, 0, 0, 0.5f, 0.5f);
    pTree->SetDefaultOnClickAction(Tracked("default click"));
    pTree->SetDefaultOnClickedAction(Tracked("default clicked"));
    Click(0, 0);
    EXPECT_EQ(Called(), (Tags{}));
    EXPECT_EQ(pTree->GetFocusedComponent(), button);
    oDevice.PushMouseMove(Vector2(0.9f, 0.9f));
    oDevice.PushMouseButton(0, true);
    Frame();
    EXPECT_EQ(Called(), (Tags{"default click"}));
    EXPECT_EQ(pTree->GetFocusedComponent(), nullptr);
    oDevice.PushMouseButton(0, false);
    Frame();
    EXPECT_EQ(Called(), (Tags{"default clicked"}));
    // A destroyed default action is checked when it would be called, and Clear forgets both.
    pTree->DestroyAction(pTree->GetDefaultOnClickAction());
    Click(0.9f, 0.9f);
    EXPECT_EQ(Called(), (Tags{"default clicked"}));
    pTree->Clear(false);
    EXPECT_EQ(pTree->GetDefaultOnClickAction(), nullptr);
    EXPECT_EQ(pTree->GetDefaultOnClickedAction(), nullptr);
}

TEST_F(HUDTreePointerTest, TheFocusedComponentRunsItsKeyHandlersAndReturnClicksAButtonOrConfirmsAnEdit)
{
    struct Case
    {
        uint8 iType;
        uint8 iKey;
        Tags aCalled;
    };
    const Case cases[] = {
        {HUDElement::kTypeButton, 30, {"up"}},        {HUDElement::kTypeButton, 31, {"down"}},  {HUDElement::kTypeButton, 32, {"right"}},
        {HUDElement::kTypeButton, 33, {"left"}},      {HUDElement::kTypeButton, 35, {"secondary"}}, {HUDElement::kTypeEdit, 35, {"secondary"}},
        {HUDElement::kTypeCheck, 35, {}},             {HUDElement::kTypeButton, 36, {}},
    };
    for (const Case& test : cases)
    {
        HUDElement* component = Make(test.iType, 0, 0, 0.5f, 0.5f);
        component->pOnKeyUpAction = Tracked("up");
        component->pOnKeyDownAction = Tracked("down");
        component->pOnKeyRightAction = Tracked("right");
        component->pOnKeyLeftAction = Tracked("left");
        component->pSecondaryAction = Tracked("secondary");
        ASSERT_TRUE(pTree->SetFocus(component));
        Keys({{0, test.iKey, 1}});
        EXPECT_EQ(Called(), test.aCalled) << int(test.iType) << " " << int(test.iKey);
        Keys({{0, test.iKey, 0}});
        EXPECT_EQ(Called(), (Tags{}));
        pTree->Clear(false);
    }
}

TEST_F(HUDTreePointerTest, ASliderAndAListRunTheirChangeActionsOnlyWhenTheirValueChanges)
{
    HUDElement* slider = Make(HUDElement::kTypeSlider, 0, 0.5f, 1, 0);
    slider->iSliderRangeMax = 10;
    slider->pSecondaryAction = Tracked("slider changed");
    oDevice.PushMouseMove(Vector2(0, 0.5f));
    oDevice.PushMouseButton(0, true);
    Frame();
    EXPECT_EQ(Called(), (Tags{"slider changed"}));
    // Dragged within the same value, then to a new one.
    oDevice.PushMouseMove(Vector2(0.01f, 0.5f));
    Frame();
    EXPECT_EQ(Called(), (Tags{}));
    oDevice.PushMouseMove(Vector2(0.25f, 0.5f));
    Frame();
    EXPECT_EQ(Called(), (Tags{"slider changed"}));
    EXPECT_EQ(slider->iSliderValue, 7);
    oDevice.PushMouseButton(0, false);
    Frame();
    EXPECT_EQ(Called(), (Tags{}));

    HUDElement* list = Make(HUDElement::kTypeList, 0, -0.5f, 1, 0.5f);
    list->pPrimaryAction = Tracked("selection changed");
    list->AddListItem("first", nullptr);
    list->AddListItem("second", nullptr);
    Click(-0.2f, -0.3f);
    EXPECT_EQ(Called(), (Tags{"selection changed"}));
    EXPECT_TRUE(list->IsListItemSelected(0));
    // Below the rows: no row, no change.
    Click(-0.2f, -0.7f);
    EXPECT_EQ(Called(), (Tags{}));
}

TEST_F(HUDTreePointerTest, AComponentThatTurnsUnreachableUnderTheCursorIsLeft)
{
    HUDElement* button = Make(HUDElement::kTypeButton, 0, 0, 0.5f, 0.5f);
    button->pOnMouseEnterAction = Tracked("enter");
    button->pOnMouseLeaveAction = Tracked("leave");
    oDevice.PushMouseMove(Vector2(0, 0));
    Frame();
    EXPECT_EQ(Called(), (Tags{"enter"}));
    // Outside the modal component: still active, so it is left.
    HUDElement* dialog = Make(HUDElement::kTypeContainer, 0.5f, 0.5f, 0.2f, 0.2f);
    ASSERT_TRUE(pTree->EnterModalMode(dialog));
    Frame();
    EXPECT_EQ(Called(), (Tags{"leave"}));
    // Deactivated, it is not even left.
    button->SetActive(false);
    Frame();
    EXPECT_EQ(Called(), (Tags{}));
    button->SetActive(true);
    pTree->LeaveModalMode(dialog);
    Frame();
    EXPECT_EQ(Called(), (Tags{"enter"}));
}

// An edit 4 text heights wide with a font whose glyphs are all one text height wide: glyph k's left
// edge lies at -1 + k / 4 of the edit's width when the text is on the left.
class HUDEditCursorTest : public HUDTreePointerTest
{
protected:
    void SetUp() override
    {
        HUDTreePointerTest::SetUp();
        oFactory.SetCreateFunction(GFXFont::kResourceType, &GFXFont::Allocate);
        pFont = static_cast<GFXFont*>(oFactory.CreateTemporaryResource(GFXFont::kResourceType));
        ASSERT_NE(pFont, nullptr);
        pFont->SetType(GFXFont::kTypeTexture);
        pEdit = Make(HUDElement::kTypeEdit, 0, 0, 2, 0.5f);
        pEdit->iTextCase = 1;
        pEdit->fTextLetterSpacing = 0.0f;
        pEdit->iTextHorizontalAlignment = 1;
        pEdit->iTextVerticalAlignment = 4;
        pEdit->SetEditText("abcd");
    }
    void TearDown() override
    {
        HUDTreePointerTest::TearDown();
        if (pFont)
            pFont->Release();
    }

    ResourceFactory oFactory;
    GFXFont* pFont = nullptr;
    HUDElement* pEdit = nullptr;
};

TEST_F(HUDEditCursorTest, TheCaretGoesBeforeTheGlyphWhoseLeftEdgeIsNearestThePoint)
{
    // Without a font the cursor stays.
    EXPECT_EQ(pEdit->GetEditCursorPositionAtPoint(Vector2(-1, 0.125f)), 4);
    pEdit->SetFont(pFont);
    struct Case
    {
        uint8 iHorizontal, iVertical;
        float fX, fY;
        uint16 iCaret;
    };
    // Top alignment puts the line's middle at a quarter of the edit's height (y 0.125); centred, at 0.
    const Case cases[] = {{1, 4, -0.99f, 0.125f, 0}, {1, 4, -0.74f, 0.125f, 1}, {1, 4, -0.3f, 0.125f, 3}, {1, 4, -0.2f, 0.125f, 3},
                          {1, 4, 0.5f, 0.125f, 4},   {0, 0, 0.0f, 0.0f, 2},     {0, 0, -0.45f, 0.0f, 0},  {2, 4, 0.5f, 0.125f, 2}};
    for (const Case& test : cases)
    {
        pEdit->iTextHorizontalAlignment = test.iHorizontal;
        pEdit->iTextVerticalAlignment = test.iVertical;
        EXPECT_EQ(pEdit->GetEditCursorPositionAtPoint(Vector2(test.fX, test.fY)), test.iCaret) << test.fX;
    }
    // A tap puts the cursor there, counted in characters.
    pEdit->iTextHorizontalAlignment = 1;
    pEdit->iTextVerticalAlignment = 4;
    Click(-0.74f, 0.125f);
    EXPECT_EQ(pEdit->iEditCursorPosition, 1);
    EXPECT_EQ(pTree->GetFocusedComponent(), pEdit);
}
}
}
