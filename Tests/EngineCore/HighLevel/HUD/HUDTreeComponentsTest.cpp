/*
 * Exercises a HUD tree without a render target: creating and destroying components, tags, parents
 * and z-order, focus and modal state, hit tests, coordinate conversion, slider thumbs and the
 * check for destroyed actions. Each test builds components in the fixture's tree, changes them
 * through their setters or fields, and asks the tree or the component for the result. The tree
 * owns the components, so the tests never free them one by one. Refusals and failed checks are
 * also read from the recorded log.
 */
#include "EngineCore/HighLevel/HUD/HUDElement.h"
#include "EngineCore/HighLevel/HUD/HUDTimer.h"
#include "EngineCore/HighLevel/HUD/HUDTree.h"
#include "Tests/Support/HUDTestSupport.h"
#include "Tests/Support/LogRecorder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Quorin::EngineCore
{
namespace
{
using Testing::LogRecorder;

// Gives each test an empty tree of its own, so component counts and top-level indices start from
// zero.
class HUDTreeComponentsTest : public ::testing::Test
{
protected:
    // Runs before the fixture's members are destroyed, so the log recorder is still alive while
    // the tree goes away.
    void TearDown() override { pTree->Release(); }

    // In these tests x and y are the component's centre, unless iOrigin is changed, and w and h
    // its full size. A null tag leaves the component untagged.
    HUDElement* Make(uint8 type, float x, float y, float w, float h, const char* tag = nullptr)
    {
        return Testing::MakeComponent(*pTree, type, x, y, w, h, tag);
    }

    // Declared before the tree, so it is constructed first and is already there when the tree is
    // created.
    LogRecorder oLog;
    HUDTree* pTree = new (QUORIN_HERE) HUDTree();
};

// The types 0 and 16, given as plain numbers, also create a component, with the same flags as a
// label.
TEST_F(HUDTreeComponentsTest, EachKindStartsWithItsFlagsAndAListWithOneColumn)
{
    struct Case
    {
        uint8 iType;
        uint32 iFlags;
    };
    const Case cases[] = {{0, 1}, {HUDElement::kTypeContainer, 3}, {HUDElement::kTypeButton, 7}, {HUDElement::kTypeList, 7}, {HUDElement::kTypeLabel, 1},
                          {HUDElement::kTypePicture, 1}, {HUDElement::kTypeEdit, 7}, {HUDElement::kTypeProgress, 1}, {HUDElement::kTypeSlider, 7},
                          {HUDElement::kTypeCheck, 7}, {16, 1}};
    for (const Case& test : cases)
    {
        const HUDElement* component = pTree->CreateComponent(test.iType, nullptr);
        EXPECT_EQ(component->iFlags, test.iFlags) << int(test.iType);
        EXPECT_EQ(component->GetListColumns().GetCount(), test.iType == HUDElement::kTypeList ? 1u : 0u) << int(test.iType);
    }
    // The list is the fourth component created, hence index 3. That holds because new components
    // share one z-order and so stay in order of creation.
    const HUDElement* list = pTree->GetTopLevelComponents()[3];
    EXPECT_FLOAT_EQ(list->GetListColumns()[0].fWidth, 1.0f);
    EXPECT_EQ(list->iBackgroundColor, 0x444444CCu);
    // Later tests rely on this default: 5 and 10 sort below an untouched component, 200 and above
    // over it.
    EXPECT_EQ(list->iZOrder, 127);
    EXPECT_EQ(list->iEditTextMaxLength, 1024);
}

// An empty tag counts as a tag and can be taken once, whereas null means no tag and can be used
// any number of times.
TEST_F(HUDTreeComponentsTest, ATagNamesOneComponentAndTheEmptyTextIsATag)
{
    HUDElement* first = pTree->CreateComponent(HUDElement::kTypeLabel, "Title");
    EXPECT_EQ(pTree->CreateComponent(HUDElement::kTypeLabel, "Title"), nullptr);
    // Compared before the second empty tag is tried, so the list holds just this one warning.
    EXPECT_EQ(LogRecorder::Warnings(), std::vector<std::string>{"Could not create component : tag 'Title' already in use"});
    EXPECT_EQ(pTree->GetComponent("Title"), first);
    EXPECT_STREQ(pTree->GetComponentTag(first)->GetBuffer(), "Title");
    ASSERT_NE(pTree->CreateComponent(HUDElement::kTypeLabel, ""), nullptr);
    EXPECT_EQ(pTree->CreateComponent(HUDElement::kTypeLabel, ""), nullptr);
    const HUDElement* untagged = pTree->CreateComponent(HUDElement::kTypeLabel, nullptr);
    EXPECT_NE(pTree->CreateComponent(HUDElement::kTypeLabel, nullptr), nullptr);
    EXPECT_EQ(pTree->GetComponentTag(untagged), nullptr);
    // Title, the empty tag and two untagged components; the two refused calls add nothing.
    EXPECT_EQ(pTree->GetComponentCount(), 4u);
}

// Builds outer, inner and button as a chain, then puts the focus on the button and modal mode on
// inner. Destroying outer alone must clear both, though neither refers to outer itself.
TEST_F(HUDTreeComponentsTest, DestroyingAContainerTakesItsWholeSubtreeAndTheFocusWithIt)
{
    HUDElement* outer = Make(HUDElement::kTypeContainer, 0, 0, 1, 1, "Outer");
    HUDElement* inner = Make(HUDElement::kTypeContainer, 0, 0, 1, 1, "Inner");
    HUDElement* button = Make(HUDElement::kTypeButton, 0, 0, 1, 1, "Button");
    outer->AddChild(inner);
    inner->AddChild(button);
    // AddChild takes a component out of the top level, so only outer is left there.
    EXPECT_EQ(pTree->GetTopLevelComponents().GetCount(), 1u);
    ASSERT_TRUE(pTree->SetFocus(button));
    ASSERT_TRUE(pTree->EnterModalMode(inner));
    pTree->DestroyComponent(outer);
    EXPECT_EQ(pTree->GetComponentCount(), 0u);
    EXPECT_EQ(pTree->GetComponent("Button"), nullptr);
    EXPECT_EQ(pTree->GetComponent("Inner"), nullptr);
    EXPECT_EQ(pTree->GetFocusedComponent(), nullptr);
    EXPECT_EQ(pTree->GetModalStack().GetCount(), 0u);
    // A stale pointer is harmless.
    pTree->DestroyComponent(outer);
    EXPECT_FALSE(pTree->IsComponentLive(button));
}

// A component is in one place at a time, either in one container or at the top level, and each of
// these lists is kept sorted by z-order.
TEST_F(HUDTreeComponentsTest, ChildrenMoveBetweenContainersAndBackToTheTopLevelInZOrder)
{
    HUDElement* label = Make(HUDElement::kTypeLabel, 0, 0, 1, 1);
    HUDElement* first = Make(HUDElement::kTypeContainer, 0, 0, 1, 1);
    HUDElement* second = Make(HUDElement::kTypeContainer, 0, 0, 1, 1);
    HUDElement* child = Make(HUDElement::kTypePicture, 0, 0, 1, 1);
    HUDElement* low = Make(HUDElement::kTypePicture, 0, 0, 1, 1);
    low->SetZOrder(10);
    label->AddChild(child);
    EXPECT_EQ(LogRecorder::Warnings(), std::vector<std::string>{"Trying to add a child to an element that is not a container"});
    EXPECT_EQ(child->GetParent(), nullptr);
    first->AddChild(child);
    second->AddChild(low);
    // The child is moved without a RemoveChild first: AddChild takes it out of its former
    // container. It goes behind low, since its default z-order of 127 is above 10.
    second->AddChild(child);
    EXPECT_EQ(first->GetChildren().GetCount(), 0u);
    ASSERT_EQ(second->GetChildren().GetCount(), 2u);
    EXPECT_EQ(second->GetChildren()[0], low);
    EXPECT_EQ(child->GetParent(), second);
    // Changing the z-order of a child sorts its container again at once: 5 now comes before 10.
    child->SetZOrder(5);
    EXPECT_EQ(second->GetChildren()[0], child);
    second->RemoveChild(child);
    EXPECT_EQ(child->GetParent(), nullptr);
    // The lowest z-order first among the top level.
    EXPECT_EQ(pTree->GetTopLevelComponents()[0], child);
    // The label, both containers and the removed child; low is still inside second.
    EXPECT_EQ(pTree->GetTopLevelComponents().GetCount(), 4u);
}

// The focus depends on several properties at once, so the test takes them away one at a time and
// looks at the focus after each.
TEST_F(HUDTreeComponentsTest, OnlyAShownActiveFocusableComponentTakesTheFocusAndLosingAnyOfItDropsIt)
{
    HUDElement* label = Make(HUDElement::kTypeLabel, 0, 0, 1, 1);
    // Made active so that its state is not what stands in the way: a label is refused because it
    // cannot take the focus.
    label->SetActive(true);
    HUDElement* button = Make(HUDElement::kTypeButton, 0, 0, 1, 1);
    EXPECT_TRUE(pTree->SetFocus(button));
    EXPECT_FALSE(pTree->SetFocus(label));
    // A refused request leaves the focus where it was.
    EXPECT_EQ(pTree->GetFocusedComponent(), button);
    // The stored opacity wraps from 256 to 0 and the focus stays, unlike with SetOpacity(0) in the
    // loop below.
    button->SetOpacity(256);
    EXPECT_EQ(button->iOpacity, 0);
    EXPECT_EQ(pTree->GetFocusedComponent(), button);
    button->SetOpacity(1);
    // A size with one zero side keeps the focus; only when both sides are zero is it dropped.
    button->SetSize(Vector2(0, 0.5f));
    EXPECT_EQ(pTree->GetFocusedComponent(), button);
    button->SetSize(Vector2(0, 0));
    EXPECT_EQ(pTree->GetFocusedComponent(), nullptr);
    // The plus sign turns each lambda into a plain function pointer, giving the list a single
    // element type. Each pass makes a new component, because the one before has lost what it needs
    // to take the focus.
    for (void (*drop)(HUDElement&) : {+[](HUDElement& c) { c.SetOpacity(0); }, +[](HUDElement& c) { c.SetVisible(false); }, +[](HUDElement& c) { c.SetActive(false); }})
    {
        HUDElement* other = Make(HUDElement::kTypeEdit, 0, 0, 1, 1);
        ASSERT_TRUE(pTree->SetFocus(other));
        drop(*other);
        EXPECT_EQ(pTree->GetFocusedComponent(), nullptr);
    }
    // Asking for no focus counts as success.
    EXPECT_TRUE(pTree->SetFocus(nullptr));
    EXPECT_TRUE(pTree->EnterModalMode(button));
    EXPECT_FALSE(pTree->EnterModalMode(button));
    // Leaving with a component that is not in modal mode also returns true, but the stack keeps
    // its one entry.
    EXPECT_TRUE(pTree->LeaveModalMode(label));
    EXPECT_EQ(pTree->GetModalStack().GetCount(), 1u);
}

// The visible area runs from -0.5 to 0.5 on both axes. At first back covers x from -0.5 to 0.5 and
// front, moved by 0.25, covers -0.25 to 0.75, so the points below tell the two apart.
TEST_F(HUDTreeComponentsTest, TheHitTestTakesTheTopmostShownComponentDeepestInItsContainers)
{
    HUDElement* back = Make(HUDElement::kTypePicture, 0, 0, 1, 1);
    HUDElement* front = Make(HUDElement::kTypePicture, 0.25f, 0, 1, 1);
    // Equal z-orders: the later one; the edges count.
    EXPECT_EQ(pTree->GetComponentAtPoint(Vector2(0, 0)), front);
    // A corner of back, left of where front begins, so only back can answer.
    EXPECT_EQ(pTree->GetComponentAtPoint(Vector2(-0.5f, 0.5f)), back);
    EXPECT_EQ(pTree->GetComponentAtPoint(Vector2(0.75f, -0.5f)), front);
    EXPECT_EQ(pTree->GetComponentAtPoint(Vector2(0.76f, 0)), nullptr);
    front->iFlags |= HUDElement::kFlagIgnoredByMouse;
    EXPECT_EQ(pTree->GetComponentAtPoint(Vector2(0, 0)), back);
    back->SetZOrder(200);
    front->iFlags &= ~HUDElement::kFlagIgnoredByMouse;
    EXPECT_EQ(pTree->GetComponentAtPoint(Vector2(0, 0)), back);
    back->SetVisible(false);
    front->fRotation = 1.0f;
    // From the centre of front at (0.25, 0) the point lies 0.45 away on both axes, within the half
    // size of 0.5, and it must still hit with the rotation set.
    EXPECT_EQ(pTree->GetComponentAtPoint(Vector2(0.7f, 0.45f)), front);

    // An ellipse answers inside its curve only; one of no width never.
    HUDElement* ellipse = Make(HUDElement::kTypePicture, -0.5f, -0.5f, 0.5f, 0.5f);
    ellipse->iShapeType = HUDElement::kShapeEllipse;
    ellipse->SetZOrder(250);
    // The ellipse has half axes of 0.25. This point is 0.2 from its centre on one axis, and 0.8
    // squared is 0.64, below 1. The next one is 0.23 away on both axes: within the bounding box,
    // but 0.92 squared twice is about 1.69, outside the curve.
    EXPECT_EQ(pTree->GetComponentAtPoint(Vector2(-0.5f, -0.3f)), ellipse);
    EXPECT_NE(pTree->GetComponentAtPoint(Vector2(-0.27f, -0.27f)), ellipse);

    // A container answers for the point when its children miss it; a hit child container gives its own child.
    HUDElement* outer = Make(HUDElement::kTypeContainer, 0, 0, 1, 1);
    outer->SetZOrder(255);
    HUDElement* inner = Make(HUDElement::kTypeContainer, 0.5f, 0, 1, 1);
    HUDElement* leaf = Make(HUDElement::kTypePicture, 0, 0, 1, 1);
    outer->AddChild(inner);
    inner->AddChild(leaf);
    // The inner container starts at x 0, so at -0.4 no child is hit and outer answers itself.
    EXPECT_EQ(pTree->GetComponentAtPoint(Vector2(-0.4f, 0)), outer);
    // The leaf spans half the inner container, which spans x 0..0.5 of the screen.
    EXPECT_EQ(pTree->GetComponentAtPoint(Vector2(0.25f, 0)), leaf);
    // A container's own space runs from -1 to 1, so the leaf of size 1 covers x 0.125 to 0.375 of
    // the screen. The point 0.45 misses it but is still in inner.
    EXPECT_EQ(pTree->GetComponentAtPoint(Vector2(0.45f, 0)), inner);
    leaf->SetOpacity(0);
    EXPECT_EQ(pTree->GetComponentAtPoint(Vector2(0.25f, 0)), inner);
}

TEST_F(HUDTreeComponentsTest, AnAspectInvariantComponentsWidthFollowsTheAspectFactorBothWays)
{
    // Without a render target the tree's aspect factor stays 1; a wide view's factor 2 halves the width.
    const float viewport[4] = {0, 0, 1, 1};
    pTree->SetViewport(viewport);
    EXPECT_FLOAT_EQ(pTree->GetAspectRatio(), 1.0f);
    HUDElement* square = Make(HUDElement::kTypePicture, 0, 0, 1, 1);
    square->iFlags |= HUDElement::kFlagAspectInvariant;
    // The corner (1, 1) lies half a size from the centre, at 0.5 on both axes; the factor 0.5 then
    // halves x only and gives 0.25.
    const Vector2 corner = square->ComputeScreenSpacePoint(Vector2(1, 1), 0.5f);
    EXPECT_FLOAT_EQ(corner.x, 0.25f);
    EXPECT_FLOAT_EQ(corner.y, 0.5f);
    // Passed in as 1 and changed by ComputeLocalPoint, which undoes the narrowing: with the factor
    // 0.5 it comes back as 2.
    float ratio = 1.0f;
    const Vector2 back = square->ComputeLocalPoint(corner, 0.5f, ratio);
    EXPECT_FLOAT_EQ(back.x, 1.0f);
    EXPECT_FLOAT_EQ(back.y, 1.0f);
    EXPECT_FLOAT_EQ(ratio, 2.0f);
    // A bottom-left origin at (0, 0) puts the centre at half the size.
    square->iOrigin = 7;
    square->iFlags &= ~HUDElement::kFlagAspectInvariant;
    EXPECT_FLOAT_EQ(square->ComputeScreenSpacePoint(Vector2(0, 0), 1.0f).x, 0.5f);
    EXPECT_FLOAT_EQ(square->ComputeScreenSpacePoint(Vector2(0, 0), 1.0f).y, 0.5f);
}

// Type 0 starts with the thumb's lower edge at x 0, type 1 with its upper edge at x 1.
TEST_F(HUDTreeComponentsTest, ASliderThumbStartsAtItsTypesStartAndAnEmptyRangeKeepsItThere)
{
    HUDElement* slider = Make(HUDElement::kTypeSlider, 0, 0, 1, 1);
    slider->iSliderRangeMin = 0;
    slider->iSliderRangeMax = 10;
    EXPECT_FLOAT_EQ(slider->GetSliderThumbMin(0.2f).x, 0.0f);
    slider->iProgressType = 1;
    EXPECT_FLOAT_EQ(slider->GetSliderThumbMax(0.2f).x, 1.0f);
    // Both ends of the range are now 0, so its span is zero and the thumb's place cannot come from
    // a division by it.
    slider->iSliderRangeMax = 0;
    EXPECT_FLOAT_EQ(slider->GetSliderThumbMax(0.2f).x, 1.0f);
}
// Spreads references to one action over a timer and several components, destroys the action, and
// expects one log line for each reference that the check reads.
TEST_F(HUDTreeComponentsTest, CheckValidityNamesEveryReferenceToADestroyedActionByItsHolder)
{
    EXPECT_TRUE(pTree->CheckValidity());
    HUDAction* dead = pTree->CreateAction("dead");
    HUDAction* live = pTree->CreateAction("live");
    HUDTimer* timer = pTree->CreateTimer("timer");
    timer->pAction = dead;
    // For one component type, tells which of its two action slots counts towards the expected
    // lines.
    struct Case
    {
        uint8 iType;
        bool bPrimaryChecked, bSecondaryChecked;
    };
    // Which of a kind's two action slots the check reads.
    const Case cases[] = {{HUDElement::kTypeButton, true, true}, {HUDElement::kTypeList, true, false}, {HUDElement::kTypeEdit, false, true},
                          {HUDElement::kTypeSlider, false, true}, {HUDElement::kTypeCheck, true, true}, {HUDElement::kTypeLabel, false, false}};
    // Starts at 1 for the timer. The table adds 2 + 1 + 1 + 1 + 2 + 0 = 7, and the focus action
    // below one more, so 9 lines are expected.
    uint32 expected = 1;
    for (const Case& test : cases)
    {
        HUDElement* component = Make(test.iType, 0, 0, 1, 1);
        component->pPrimaryAction = component->pSecondaryAction = dead;
        // This action is never destroyed, so it must not add a line.
        component->pOnMouseLeaveAction = live;
        expected += uint32(test.bPrimaryChecked) + uint32(test.bSecondaryChecked);
    }
    Make(HUDElement::kTypeLabel, 0, 0, 1, 1)->pOnGainFocusAction = dead;
    ++expected;
    // The references are still good here, so the check passes. The log is then cleared so that
    // only lines from the destruction onwards are counted.
    EXPECT_TRUE(pTree->CheckValidity());
    LogRecorder::Clear();
    pTree->DestroyAction(dead);
    EXPECT_FALSE(pTree->CheckValidity());
    EXPECT_EQ(LogRecorder::CountBeginningWith("Timer 0 is referencing an action that has been destroyed"), 1u);
    EXPECT_EQ(LogRecorder::CountBeginningWith("Timer ") + LogRecorder::CountBeginningWith("Component "), expected);
    // No other lines may appear: the check reports the references and nothing else, and destroying
    // the action logs nothing.
    EXPECT_EQ(LogRecorder::Lines().size(), expected);
    EXPECT_EQ(LogRecorder::Lines()[0].iCategory, 1u);
}
}
}
