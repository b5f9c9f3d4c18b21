/*
 * Checks a list element's scrolling, selection, cell children and hit test, first by direct calls
 * and then by pointer frames sent through an input device. Each list covers the whole view, which
 * runs from -1 to 1 on both axes with y upwards, so a point's distance from the top as a share of
 * the list is (1 - y) / 2. Row heights are shares of the list's height, while scroll positions are
 * shares of the height of all rows together. The pointer fixture reuses the list builder and feeds
 * device state to the tree one frame at a time.
 */
#include "EngineCore/HighLevel/HUD/HUDElement.h"
#include "EngineCore/HighLevel/HUD/HUDTree.h"
#include "Tests/Support/HUDTestSupport.h"

#include <gtest/gtest.h>

namespace Quorin::EngineCore
{
namespace
{
class HUDElementListTest : public ::testing::Test
{
protected:
    // Lists and labels are created through the tree and are not destroyed one by one here.
    void TearDown() override { pTree->Release(); }

    // A list of `rows` rows over the whole view.
    HUDElement* MakeList(uint32 rows, float rowHeight)
    {
        HUDElement* list = Testing::MakeComponent(*pTree, HUDElement::kTypeList, 0, 0, 2, 2);
        // Set before the rows are added; the scroll range follows from this height times the row
        // count.
        list->fListItemsHeight = rowHeight;
        for (uint32 i = 0; i < rows; ++i)
            list->AddListItem("row", nullptr);
        return list;
    }

    HUDTree* pTree = new (QUORIN_HERE) HUDTree();
};

TEST_F(HUDElementListTest, RowsScrollWithinTheirRangeAndTheVisibleRowsFollow)
{
    HUDElement* list = MakeList(8, 0.125f);
    // Eight rows of 0.125 fill the list exactly, so nothing can scroll and ScrollListDown has no
    // effect.
    EXPECT_FLOAT_EQ(list->GetListVerticalScrollRange(), 0.0f);
    list->ScrollListDown();
    EXPECT_FLOAT_EQ(list->GetListVerticalScrollPos(), 0.0f);
    float hidden = 1.0f;
    EXPECT_EQ(list->GetListFirstVisibleItem(hidden), 0);
    EXPECT_EQ(list->GetListLastVisibleItem(hidden), 7);
    for (int i = 0; i < 8; ++i)
        list->AddListItem("more", nullptr);
    // Sixteen rows are 2.0 list heights, of which 1.0 does not fit: 1.0 / 2.0 gives a range of
    // 0.5.
    EXPECT_FLOAT_EQ(list->GetListVerticalScrollRange(), 0.5f);
    // The position is clamped to the range. At 0.5 of sixteen rows, the first visible row is 8 and
    // starts exactly at the top edge, so nothing of it is hidden.
    list->SetListVerticalScrollPos(2.0f);
    EXPECT_FLOAT_EQ(list->GetListVerticalScrollPos(), 0.5f);
    EXPECT_EQ(list->GetListFirstVisibleItem(hidden), 8);
    EXPECT_FLOAT_EQ(hidden, 0.0f);
    EXPECT_EQ(list->GetListLastVisibleItem(hidden), 15);
    list->ScrollListUp();
    // One step is one row: 0.125 of the list over a content height of 2.0, or 0.0625.
    EXPECT_FLOAT_EQ(list->GetListVerticalScrollPos(), 0.5f - 0.125f / 2.0f);
    // Smooth scrolling moves the target only; the shown position follows as the list is drawn.
    list->EnableListFlag(HUDElement::kListSmoothScrolling, true);
    list->SetListVerticalScrollPos(0.0f);
    EXPECT_FLOAT_EQ(list->GetListVerticalScrollTarget(), 0.0f);
    EXPECT_FLOAT_EQ(list->GetListVerticalScrollPos(), 0.4375f);
    list->RemoveListAllItems();
    // Emptying the list resets the shown position at once, even with smooth scrolling on.
    EXPECT_FLOAT_EQ(list->GetListVerticalScrollPos(), 0.0f);
    // An empty list has no first row and answers -1.
    EXPECT_EQ(list->GetListFirstVisibleItem(hidden), -1);
}

TEST_F(HUDElementListTest, SingleSelectionKeepsOneRowAndTogglingAndDisabledRowsAreRespected)
{
    HUDElement* list = MakeList(3, 0.25f);
    // The result is 1 when the requested row changes and 0 when the call is refused, as for index
    // 5 below. Without the single selection flag, selections add up.
    EXPECT_EQ(list->SelectListItemAt(0, true), 1u);
    EXPECT_EQ(list->SelectListItemAt(1, true), 1u);
    EXPECT_EQ(list->GetListSelectedItemCount(), 2u);
    EXPECT_EQ(list->GetListSelectedItemAt(1), 1);
    EXPECT_EQ(list->SelectListItemAt(5, true), 0u);
    list->EnableListFlag(HUDElement::kListSingleSelection, true);
    // Rows 0 and 1 lose their selection to row 2, yet the result is still 1: it does not count the
    // rows deselected on the way.
    EXPECT_EQ(list->SelectListItemAt(2, true), 1u);
    EXPECT_EQ(list->GetListSelectedItemCount(), 1u);
    list->EnableListFlag(HUDElement::kListSingleSelectionTogglingDisabled, true);
    // With toggling disabled, the one selected row cannot be deselected by asking for it; another
    // row would have to replace it.
    EXPECT_EQ(list->SelectListItemAt(2, false), 0u);
    EXPECT_TRUE(list->IsListItemSelected(2));
    list->EnableListFlag(HUDElement::kListSingleSelectionTogglingDisabled, false);
    EXPECT_EQ(list->ToggleListItemSelectionAt(2), 1u);
    EXPECT_FALSE(list->IsListItemSelected(2));
    // Selecting a row whose selection is disabled deselects every row and selects nothing.
    list->SelectListItemAt(0, true);
    list->EnableListItemSelectionAt(1, false);
    EXPECT_EQ(list->SelectListItemAt(1, true), 0u);
    EXPECT_EQ(list->GetListSelectedItemCount(), 0u);
    list->EnableListSelection(true);
    list->EnableListFlag(HUDElement::kListSingleSelection, false);
    // Row 1 still has its own selection disabled, which enabling selection on the list does not
    // undo, so only rows 0 and 2 are taken.
    list->SelectListAllItems(true);
    EXPECT_EQ(list->GetListSelectedItemCount(), 2u);
    // Disabling selection for the whole list also clears what was selected.
    list->EnableListSelection(false);
    EXPECT_EQ(list->GetListSelectedItemCount(), 0u);
}

TEST_F(HUDElementListTest, ACellChildMovesBackToTheTopLevelAndARemovedRowDestroysItsChildren)
{
    HUDElement* list = MakeList(2, 0.25f);
    HUDElement* kept = pTree->CreateComponent(HUDElement::kTypeLabel, "Kept");
    HUDElement* lost = pTree->CreateComponent(HUDElement::kTypeLabel, "Lost");
    // Column 2 of a row without cell children makes the child array grow to three entries.
    list->SetListItemChildAt(0, 2, kept);
    list->SetListItemChildAt(1, 0, lost);
    EXPECT_EQ(kept->GetParent(), list);
    EXPECT_EQ(list->GetListItems()[0].aChildren.GetCount(), 3u);
    // Null takes the child out of the cell without destroying it, unlike the row removal below.
    list->SetListItemChildAt(0, 2, nullptr);
    EXPECT_EQ(kept->GetParent(), nullptr);
    EXPECT_TRUE(pTree->IsComponentLive(kept));
    list->RemoveListItemAt(1);
    EXPECT_FALSE(pTree->IsComponentLive(lost));
    EXPECT_EQ(list->GetChildren().GetCount(), 0u);
    // Writing column 3 extends the texts to four and leaves the skipped columns empty.
    list->SetListItemTextAt(0, 3, "fourth");
    ASSERT_EQ(list->GetListItems()[0].aTexts.GetCount(), 4u);
    EXPECT_TRUE(list->GetListItems()[0].aTexts[2].IsEmpty());
}

TEST_F(HUDElementListTest, TheHitTestNamesTheRowsTheArrowsAndTheThumb)
{
    HUDElement* list = MakeList(16, 0.125f);
    // Neither value is an expected answer, so the first hit test must write both.
    int32 part = -9, row = -9;
    // Rows of an eighth of the list's height from the top.
    EXPECT_EQ(pTree->HitTestComponents(Vector2(0, 0.9f), part, row), list);
    EXPECT_EQ(part, 1);
    // y 0.9 lies 0.05 from the top, inside row 0; y -0.9 lies at 0.95, and 0.95 / 0.125 = 7.6
    // gives row 7.
    EXPECT_EQ(row, 0);
    (void)pTree->HitTestComponents(Vector2(0, -0.9f), part, row);
    EXPECT_EQ(row, 7);
    // The bar is the right twentieth; its arrows a twentieth high at each end; the thumb at the top.
    (void)pTree->HitTestComponents(Vector2(0.98f, 0.98f), part, row);
    // x 0.98 is 0.99 across, inside the bar. Part 3 is the upper arrow, 4 the lower one, 2 the
    // thumb and 0 the bar outside them; on the arrow the row is -1.
    EXPECT_EQ(part, 3);
    EXPECT_EQ(row, -1);
    (void)pTree->HitTestComponents(Vector2(0.98f, -0.98f), part, row);
    EXPECT_EQ(part, 4);
    (void)pTree->HitTestComponents(Vector2(0.98f, 0.5f), part, row);
    EXPECT_EQ(part, 2);
    (void)pTree->HitTestComponents(Vector2(0.98f, -0.5f), part, row);
    EXPECT_EQ(part, 0);
    // Without selection nor finger scrolling the rows are no part.
    list->EnableListSelection(false);
    (void)pTree->HitTestComponents(Vector2(0, 0.9f), part, row);
    EXPECT_EQ(part, 0);
    EXPECT_EQ(row, -1);
}

// The pointer over a list, through the device.
class HUDListPointerTest : public HUDElementListTest
{
protected:
    void SetUp() override { oDevice.PlatformInitPointer(); }
    // Runs one input frame, and the order matters: the events are pushed, the device update takes
    // them in, the tree captures that state, and only then do the components react to it.
    void Frame(bool down, float x, float y)
    {
        oDevice.PushMouseMove(Vector2(x, y));
        oDevice.PushMouseButton(0, down);
        oDevice.Update();
        pTree->CaptureInputState(oDevice);
        pTree->UpdateComponentsFromPointer(false);
    }
    INPDevice oDevice;
};

TEST_F(HUDListPointerTest, APressTogglesTheRowAndTheArrowsScroll)
{
    HUDElement* list = MakeList(16, 0.125f);
    // A click needs a frame with the button down and one with it up at the same place.
    Frame(true, 0, 0.9f);
    Frame(false, 0, 0.9f);
    EXPECT_TRUE(list->IsListItemSelected(0));
    Frame(true, 0.98f, -0.98f);
    Frame(false, 0.98f, -0.98f);
    // The lower arrow moved the list by one row of sixteen, 1 / 16 = 0.0625.
    EXPECT_FLOAT_EQ(list->GetListVerticalScrollPos(), 0.0625f);
    EXPECT_EQ(pTree->GetFocusedComponent(), list);
}

TEST_F(HUDListPointerTest, AFingerScrollingListSelectsOnATapAndAScrollingOneOnlyStops)
{
    HUDElement* list = MakeList(16, 0.125f);
    list->EnableListFlag(HUDElement::kListFingerScrolling, true);
    // Still for a frame over the pressed row: the tap selects it at the release.
    Frame(true, 0, 0.9f);
    Frame(true, 0, 0.9f);
    Frame(false, 0, 0.9f);
    EXPECT_TRUE(list->IsListItemSelected(0));
    // A list still scrolling is stopped by a touch, which selects nothing.
    list->SetListVerticalScrollVelocity(0.1f);
    // y 0.65 is 0.175 from the top, and 0.175 / 0.125 = 1.4 names row 1 of the unscrolled list.
    // The velocity drops to zero in the very frame of the touch.
    Frame(true, 0, 0.65f);
    EXPECT_FLOAT_EQ(list->GetListVerticalScrollVelocity(), 0.0f);
    Frame(true, 0, 0.65f);
    Frame(false, 0, 0.65f);
    EXPECT_FALSE(list->IsListItemSelected(1));
    // The earlier selection of row 0 survives the stopping touch.
    EXPECT_EQ(list->GetListSelectedItemCount(), 1u);
}
}
}
