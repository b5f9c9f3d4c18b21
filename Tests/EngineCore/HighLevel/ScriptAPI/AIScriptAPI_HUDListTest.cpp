/*
 * Drives the list half of the hud script functions and checks the answers as text. The bulk of the
 * cases are tables of calls, each with its arguments and expected results, built against a fresh
 * small HUD by one callback and followed by a second callback that reads the element's own fields.
 * Calls in a table run in order and build on one another, so a row, column or selection left by
 * one call is what the next one sees. Image lookups are stepped by hand instead, since the element
 * is inspected between calls.
 */
#include "EngineCore/LowLevel/Core/ResourceFactory.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"
#include "Tests/Support/HUDScriptTestSupport.h"

#include <gtest/gtest.h>

namespace Quorin::EngineCore
{
namespace
{
using Testing::Boolean;
using Testing::Number;
using Testing::Text;

// A list beside the small HUD.
class AIScriptAPI_HUDListTest : public Testing::HUDScriptTest
{
protected:
    // Gives back the element and fills the handle for the same list: script calls take the handle,
    // while the checks afterwards read fields through the pointer. It needs a tree that has
    // already been built, because the list is created in the current one.
    HUDElement* AddList(QelX::AIVariable& handle)
    {
        HUDElement* list = pTree->CreateComponent(HUDElement::kTypeList, "list");
        handle = H(ScriptHandleTable::kKindHUDComponent, list);
        return list;
    }
};

// A cell's child reads back; removing a column takes every row's cell in it, its child destroyed.
TEST_F(AIScriptAPI_HUDListTest, CellChildrenReadBackAndAColumnGoesWithItsCells)
{
    // A variable left as constructed stands for nil in the calls below, the case of a script
    // passing no component.
    const QelX::AIVariable none{};
    ExpectOnSmallHUD(
        [&](const SmallHUD& hud) -> std::vector<Call> {
            // Created inside the callback, since the list has to live in the same tree as the HUD
            // handed in and the calls carry its handle.
            QelX::AIVariable oList;
            AddList(oList);
            // The label goes into row 0, column 1 of a list with rows 'a' and 'b'. Reads at row 2
            // or column 2 lie just past the end and give nil. Removing column 0 moves column 1
            // down, so 'a1' and the label are then found at column 0 while both rows stay. The
            // second removal of column 0 takes the last column, and with it the label; reading a
            // cell then gives nil or an empty text.
            return {
                // A list starts with one column.
                {"getListColumnCount", {oList}, {"1"}},
                {"addListColumn", {oList}, {"1"}},
                {"addListItem", {oList, Text("a")}, {"0"}},
                {"addListItem", {oList, Text("b")}, {"1"}},
                {"setListItemTextAt", {oList, Number(0), Number(1), Text("a1")}, {}},
                {"getListItemChildAt", {oList, Number(0), Number(1)}, {"nil"}},
                {"setListItemChildAt", {oList, Number(0), Number(1), hud.oLabel}, {"true"}},
                {"getListItemChildAt", {oList, Number(0), Number(1)}, {"c:label"}},
                {"getListItemChildAt", {oList, Number(0), Number(0)}, {"nil"}},
                {"getListItemChildAt", {oList, Number(1), Number(1)}, {"nil"}},
                {"getListItemChildAt", {oList, Number(2), Number(0)}, {"nil"}},
                {"getListItemChildAt", {oList, Number(0), Number(2)}, {"nil"}},
                {"getListItemChildAt", {none, Number(0), Number(1)}, {"nil"}},
                // Past the last column, or without a list: nothing changes.
                {"removeListColumnAt", {oList, Number(2)}, {}},
                {"removeListColumnAt", {none, Number(0)}, {}},
                {"getListColumnCount", {oList}, {"2"}},
                {"removeListColumnAt", {oList, Number(0)}, {}},
                {"getListColumnCount", {oList}, {"1"}},
                {"getListItemTextAt", {oList, Number(0), Number(0)}, {"'a1'"}},
                {"getListItemChildAt", {oList, Number(0), Number(0)}, {"c:label"}},
                {"getListItemCount", {oList}, {"2"}},
                {"removeListColumnAt", {oList, Number(0)}, {}},
                {"getListColumnCount", {oList}, {"0"}},
                {"getListItemChildAt", {oList, Number(0), Number(0)}, {"nil"}},
                {"getListItemTextAt", {oList, Number(0), Number(0)}, {"''"}},
            };
        },
        [&](const SmallHUD& hud) {
            // The label was destroyed with its column, so its old pointer may be looked up in the
            // tree but must not be followed.
            EXPECT_FALSE(pTree->IsComponentLive(hud.pLabel));
            // The label was taken out from inside a cell, not by a direct removal, so the tree is
            // asked whether it is still consistent afterwards.
            EXPECT_TRUE(pTree->CheckValidity());
        });
}

// Rows, cells and selection, with out-of-range rows and negative indices.
TEST_F(AIScriptAPI_HUDListTest, RowsCellsAndSelectionThroughBothFaces)
{
    // Passed as the text of the third row it still adds a row, with index 2 and an empty text;
    // passed as the list it makes addListItem answer nil.
    const QelX::AIVariable none{};
    // Declared out here because the first callback sets it and the second reads it.
    HUDElement* list = nullptr;
    ExpectOnSmallHUD(
        [&](const SmallHUD& hud) -> std::vector<Call> {
            QelX::AIVariable oList;
            // Assigned anew each time the callback runs, so the checks read the list the calls
            // were made on and not one of an earlier HUD.
            list = AddList(oList);
            // Negative indices are not treated alike: reading text at row -1 gives row 0, while
            // selecting row -0.5 selects nothing. Cells can be written beyond the one column a
            // list starts with, as 'c' at column 2 shows. Selecting rows 0 and 2 gives two
            // entries, and asking for entry 2 gives -1. Disabling selection on row 2 drops it and
            // blocks selecting it again. In single selection row 1 replaces row 0, and with
            // toggling off it cannot be deselected by hand.
            return {
                {"getListItemCount", {oList}, {"0"}},
                {"addListItem", {oList, Text("first")}, {"0"}},
                {"addListItem", {oList, Text("second")}, {"1"}},
                {"addListItem", {oList, none}, {"2"}},
                {"addListItem", {none, Text("x")}, {"nil"}},
                {"getListItemCount", {oList}, {"3"}},
                {"getListItemTextAt", {oList, Number(1), Number(0)}, {"'second'"}},
                {"getListItemTextAt", {oList, Number(1), Number(1)}, {"''"}},
                {"getListItemTextAt", {oList, Number(3), Number(0)}, {"''"}},
                {"getListItemTextAt", {oList, Number(-1), Number(0)}, {"'first'"}},
                {"setListItemTextAt", {oList, Number(0), Number(2), Text("c")}, {}},
                {"getListItemTextAt", {oList, Number(0), Number(2)}, {"'c'"}},
                {"getListItemTextAt", {oList, Number(0), Number(1)}, {"''"}},
                {"setListItemTextAt", {oList, Number(5), Number(0), Text("far")}, {}},
                {"getListItemCount", {oList}, {"3"}},
                {"setListItemIconAt", {oList, Number(0), Number(0), Text("")}, {"false"}},
                {"setListItemIconAt", {oList, Number(9), Number(0), Text("Images/Row")}, {"false"}},
                {"setListItemChildAt", {oList, Number(1), Number(1), hud.oLabel}, {"true"}},
                {"setListItemChildAt", {oList, Number(7), Number(0), hud.oButton}, {"false"}},
                // The last row takes a cell; the row past it does not.
                {"setListItemChildAt", {oList, Number(2), Number(0), none}, {"true"}},
                {"setListItemChildAt", {oList, Number(3), Number(0), none}, {"false"}},
                // A list cannot take itself or the panel that holds it into a cell (a parent loop), nor a
                // label take a child: the call answers true and the cell stays empty.
                {"setListItemChildAt", {oList, Number(0), Number(0), oList}, {"true"}},
                {"getComponentContainer", {oList}, {"nil"}},
                {"setComponentContainer", {oList, hud.oPanel}, {"true"}},
                {"setListItemChildAt", {oList, Number(0), Number(1), hud.oPanel}, {"true"}},
                {"getComponentContainer", {hud.oPanel}, {"nil"}},
                {"getComponentContainer", {oList}, {"c:panel"}},
                {"setComponentContainer", {oList, none}, {"true"}},
                {"addListItem", {hud.oLabel, Text("row")}, {"0"}},
                {"setListItemChildAt", {hud.oLabel, Number(0), Number(0), hud.oButton}, {"true"}},
                {"getComponentContainer", {hud.oLabel}, {"c:list"}},
                {"getComponentContainer", {hud.oButton}, {"nil"}},
                {"selectListItemAt", {oList, Number(-0.5f), Boolean(true)}, {}},
                {"getListSelectedItemCount", {oList}, {"0"}},
                {"selectListItemAt", {oList, Number(0), Boolean(true)}, {}},
                {"selectListItemAt", {oList, Number(2), Boolean(true)}, {}},
                {"getListSelectedItemCount", {oList}, {"2"}},
                {"getListSelectedItemAt", {oList, Number(1)}, {"2"}},
                {"getListSelectedItemAt", {oList, Number(2)}, {"-1"}},
                {"getListSelectedItemAt", {none, Number(0)}, {"0"}},
                {"enableListItemSelectionAt", {oList, Number(2), Boolean(false)}, {}},
                {"getListSelectedItemCount", {oList}, {"1"}},
                {"selectListItemAt", {oList, Number(2), Boolean(true)}, {}},
                {"getListSelectedItemCount", {oList}, {"1"}},
                {"enableListSingleSelection", {oList, Boolean(true)}, {}},
                {"selectListItemAt", {oList, Number(1), Boolean(true)}, {}},
                {"getListSelectedItemAt", {oList, Number(0)}, {"1"}},
                {"enableListSingleSelectionToggling", {oList, Boolean(false)}, {}},
                {"selectListItemAt", {oList, Number(1), Boolean(false)}, {}},
                {"getListSelectedItemCount", {oList}, {"1"}},
                {"enableListSingleSelectionToggling", {oList, Boolean(true)}, {}},
                {"enableListSelection", {oList, Boolean(false)}, {}},
                {"getListSelectedItemCount", {oList}, {"0"}},
                {"enableListSelection", {oList, Boolean(true)}, {}},
                // One row at a time: the last row, whose selection is disabled, leaves none.
                {"selectListAllItems", {oList, Boolean(true)}, {}},
                {"getListSelectedItemAt", {oList, Number(0)}, {"-1"}},
                {"selectListItemAt", {oList, Number(1), Boolean(true)}, {}},
                {"setListOnSelectionChangedAction", {oList, hud.oGo}, {}},
                {"setListOnSelectionChangedAction", {oList, none}, {}},
                {"removeListItemAt", {oList, Number(1)}, {}},
                {"getListItemCount", {oList}, {"2"}},
                {"getListItemTextAt", {oList, Number(1), Number(0)}, {"''"}},
                {"removeListAllItems", {oList}, {}},
                {"getListItemCount", {oList}, {"0"}},
                {"getListItemCount", {none}, {"0"}},
            };
        },
        [&](const SmallHUD& hud) {
            // The row that held the label took it along; the list stays out of its own cells.
            EXPECT_FALSE(pTree->IsComponentLive(hud.pLabel));
            // The calls also placed the list in the panel and then took it out with nil, so a
            // leftover parent here would mean that the second step did not undo the first.
            EXPECT_EQ(list->GetParent(), nullptr);
            // The selection action was set and then replaced by nil. The list keeps it in the
            // primary action, the same field a movie component uses for its stop action.
            EXPECT_EQ(list->pPrimaryAction, nullptr);
            // The button was offered to row 7, which does not exist, and to a cell of the label.
            // Neither may have adopted it; reading it here also relies on it not having gone away
            // together with the label.
            EXPECT_EQ(hud.pButton->GetParent(), nullptr);
        });
}

// Row look, text settings, columns and scrolling in percent, colours packed and read back.
TEST_F(AIScriptAPI_HUDListTest, LookColumnsAndScrollingThroughBothFaces)
{
    // As the component, nil makes the getters in the table answer zeros or an empty text, and
    // addListColumn the largest unsigned 32-bit number, printed as 4.29497e+09.
    const QelX::AIVariable none{};
    HUDElement* list = nullptr;
    ExpectOnSmallHUD(
        [&](const SmallHUD& hud) -> std::vector<Call> {
            QelX::AIVariable oList;
            list = AddList(oList);
            // Scrolling needs more rows than fit. Sixteen rows of 12.5 percent make 200 percent,
            // so half of the content is out of view and the scroll range is 0.5 of it. The last
            // request, 150, is held at 100 percent, which is why the target checked at the end is
            // the whole 0.5.
            for (int i = 0; i < 16; ++i)
                list->AddListItem(String("row"), nullptr);
            // Colour channels are packed without being clamped: a green of 256 carries into red,
            // so 0, 256, 0, 1 reads back as 1, 0, 0, 1. Other values differ in how they are
            // limited: a text case of 257 wraps to 1, a direction of -3 becomes 0, and inertia is
            // held between 0 and 10000. The text height is shared with the label function, which
            // reads the same 40. For scroll bar images, true does not mean that each name was
            // found, as the background call with two missing names shows.
            return {
                {"getListItemsHeight", {oList}, {"12.5"}},
                {"getListItemsBackgroundColorOdd", {oList}, {"68", "68", "68", "204"}},
                {"getListItemsBackgroundColorSelected", {oList}, {"68", "68", "68", "255"}},
                {"getListItemsForegroundColorSelected", {oList}, {"255", "255", "0", "255"}},
                {"setListItemsBackgroundColor", {oList, Number(1), Number(2), Number(3), Number(4)}, {}},
                {"getListItemsBackgroundColorOdd", {oList}, {"1", "2", "3", "4"}},
                {"getListItemsBackgroundColorEven", {oList}, {"1", "2", "3", "4"}},
                {"setListItemsBackgroundColorEven", {oList, Number(5), Number(6), Number(7), Number(8)}, {}},
                {"getListItemsBackgroundColorEven", {oList}, {"5", "6", "7", "8"}},
                {"setListItemsBackgroundColorSelected", {oList, Number(9), Number(10), Number(11), Number(12)}, {}},
                {"setListItemsForegroundColorSelected", {oList, Number(0), Number(256), Number(0), Number(1)}, {}},
                {"getListItemsForegroundColorSelected", {oList}, {"1", "0", "0", "1"}},
                {"getListItemsBackgroundColorSelected", {none}, {"0", "0", "0", "0"}},
                {"setListItemsBackgroundImage", {oList, Text("")}, {}},
                {"getListItemsBackgroundImageName", {oList}, {"''"}},
                {"setListItemsBackgroundImageSelected", {oList, Text("../Missing")}, {}},
                {"getListItemsBackgroundImageSelectedName", {none}, {"''"}},
                {"setListTextLeftMargin", {oList, Number(10)}, {}},
                {"getListTextLeftMargin", {oList}, {"10"}},
                {"setListTextRightMargin", {oList, Number(4)}, {}},
                {"getListTextRightMargin", {oList}, {"4"}},
                {"setListTextHeight", {oList, Number(40)}, {}},
                {"getListTextHeight", {oList}, {"40"}},
                {"getLabelTextHeight", {oList}, {"40"}},
                {"setListTextLetterSpacing", {oList, Number(2)}, {}},
                {"getListTextLetterSpacing", {oList}, {"2"}},
                {"setListTextLineSpacing", {oList, Number(3)}, {}},
                {"getListTextLineSpacing", {oList}, {"3"}},
                {"getListTextLineSpacing", {none}, {"0"}},
                {"setListTextCase", {oList, Number(257)}, {}},
                {"getListTextCase", {oList}, {"1"}},
                {"setListTextEncoding", {oList, Number(1)}, {}},
                {"getListTextEncoding", {oList}, {"1"}},
                {"setListTextDirection", {oList, Number(-3)}, {}},
                {"getListTextDirection", {oList}, {"0"}},
                {"setListTextFont", {oList, Text("")}, {"true"}},
                {"getListTextFontName", {oList}, {"''"}},
                {"enableListTextAntialiasing", {oList, Boolean(true)}, {}},
                {"isListTextAntialiasingEnabled", {oList}, {"true"}},
                {"getListColumnCount", {oList}, {"1"}},
                {"addListColumn", {oList}, {"1"}},
                {"addListColumn", {none}, {"4.29497e+09"}},
                {"setListColumnWidthAt", {oList, Number(1), Number(50)}, {}},
                {"getListColumnWidthAt", {oList, Number(1)}, {"50"}},
                {"getListColumnWidthAt", {oList, Number(0)}, {"100"}},
                {"getListColumnWidthAt", {oList, Number(7)}, {"0"}},
                {"setListColumnWidthAt", {oList, Number(7), Number(50)}, {}},
                {"getListColumnCount", {oList}, {"2"}},
                {"setListColumnTextAlignmentAt", {oList, Number(1), Number(2), Number(300)}, {}},
                {"setListColumnTextAlignmentAt", {oList, Number(9), Number(2), Number(2)}, {}},
                {"getListColumnCount", {hud.oLabel}, {"0"}},
                {"enableListSmoothScrolling", {oList, Boolean(true)}, {}},
                {"enableListSmoothScrolling", {oList, Boolean(false)}, {}},
                {"enableListFingerScrolling", {oList, Boolean(true)}, {}},
                {"enableListMouseWheelHandling", {oList, Boolean(true)}, {}},
                {"setListFingerScrollingInertia", {oList, Number(20000)}, {}},
                {"getListFingerScrollingInertia", {oList}, {"10000"}},
                {"setListFingerScrollingInertia", {oList, Number(-1)}, {}},
                {"getListFingerScrollingInertia", {oList}, {"0"}},
                {"setListVerticalScrollPos", {oList, Number(50)}, {}},
                {"getListVerticalScrollPos", {oList}, {"50"}},
                {"setListVerticalScrollPos", {oList, Number(150)}, {}},
                {"getListVerticalScrollPos", {oList}, {"100"}},
                {"getListVerticalScrollPos", {hud.oLabel}, {"0"}},
                {"setListVerticalScrollBarWidth", {oList, Number(10)}, {}},
                {"setListVerticalScrollBarArrowHeight", {oList, Number(8)}, {}},
                {"setListScrollBarBackgroundColor", {oList, Number(1), Number(2), Number(3), Number(4)}, {}},
                {"setListScrollBarForegroundColor", {oList, Number(5), Number(6), Number(7), Number(8)}, {}},
                {"setListScrollBarArrowColor", {oList, Number(9), Number(10), Number(11), Number(12)}, {}},
                {"setListScrollBarArrowImages", {oList, Text(""), Text("")}, {"true"}},
                {"setListScrollBarArrowImages", {oList, Text("../Missing"), Text("../Missing")}, {"false"}},
                {"setListScrollBarBackgroundImages", {oList, Text("../Missing"), Text(""), Text("../Missing")}, {"true"}},
                {"setListScrollBarForegroundImages", {none, Text(""), Text(""), Text("")}, {"false"}},
            };
        },
        [&](const SmallHUD&) {
            // Set as 9, 10, 11, 12: one byte per channel, red in the highest byte and alpha in the
            // lowest.
            EXPECT_EQ(list->iListItemsBackgroundColorSelected, 0x090A0B0Cu);
            // Scripts speak in percent and the element stores fractions, so 10 becomes 0.1. The
            // comparison is a near one because of the float division.
            EXPECT_NEAR(list->fListTextLeftMargin, 0.1f, 1e-6f);
            // Column 1 is the added one. The attempts on columns 7 and 9 must neither create
            // columns nor land on this one.
            EXPECT_NEAR(list->GetListColumns()[1].fWidth, 0.5f, 1e-6f);
            EXPECT_EQ(list->GetListColumns()[1].iTextHorizontalAlignment, 2);
            // Alignments are kept in a byte, so the 300 passed in wraps to 300 - 256 = 44 instead
            // of being refused or clamped.
            EXPECT_EQ(list->GetListColumns()[1].iTextVerticalAlignment, 44);
            // Smooth scrolling was switched on and off again, the other two only on. Masking with
            // the three flags keeps unrelated kind flags out of the comparison.
            EXPECT_EQ(list->iKindFlags & (HUDElement::kListSmoothScrolling | HUDElement::kListFingerScrolling | HUDElement::kListMouseWheelHandling),
                      HUDElement::kListFingerScrolling | HUDElement::kListMouseWheelHandling);
            // 16 rows of 12.5 percent: the range is 0.5, so 50 percent is a quarter of the content.
            EXPECT_NEAR(list->GetListVerticalScrollTarget(), 0.5f, 1e-6f);
            // Bar width and arrow height are percentages too: 10 and 8 become 0.1 and 0.08.
            EXPECT_NEAR(list->fListVerticalScrollBarWidth, 0.1f, 1e-6f);
            EXPECT_NEAR(list->fListVerticalScrollBarArrowHeight, 0.08f, 1e-6f);
            // The three bar colours were set to different numbers, so a setter that wrote to its
            // neighbour's field would show up here.
            EXPECT_EQ(list->iListScrollBarBackgroundColor, 0x01020304u);
            EXPECT_EQ(list->iListScrollBarForegroundColor, 0x05060708u);
            EXPECT_EQ(list->iListScrollBarArrowColor, 0x090A0B0Cu);
        });
}

// Icons, row images and scroll bar images found by name; the Lua-only icon getter reads them back.
TEST_F(AIScriptAPI_HUDListTest, ImagesAreFoundByName)
{
    // Registered under its name before any call, so that the lookups by name can find it. The
    // reference that comes with the creation belongs to the test and is released at the end.
    Resource* image = pKernel->GetResourceFactory()->CreateRegisteredResource(GFXTexture::kResourceType, "Images/Row", String());
    ASSERT_NE(image, nullptr);
    // First the Lua face, then the native one. The steps are written out here because the
    // element's image pointers are compared between the calls.
    for (bool native : {false, true})
    {
        // A new HUD for each face, so that the second round cannot pass on images left by the
        // first.
        Build();
        QelX::AIVariable oList;
        HUDElement* list = AddList(oList);
        // The icon calls need an existing row 0. Its icon is then set at column 2 although no
        // column has been added.
        list->AddListItem(String("row"), nullptr);
        // Lua source has to name the list somehow, so the handle is put into a global as light
        // userdata. The handle is an integer and goes through uintptr_t to become a pointer value;
        // it is never followed as one.
        lua_pushlightuserdata(pState, reinterpret_cast<void*>(uintptr_t(oList.iHandle)));
        lua_setglobal(pState, "hList");
        // The same arguments serve both faces: they are turned into Lua source text for one and
        // passed as they are for the other.
        const auto call = [&](const char* function, std::vector<QelX::AIVariable> arguments) {
            return RunFace(native, LuaCallOf(function, arguments).c_str(), function, arguments);
        };
        EXPECT_EQ(call("setListItemIconAt", {oList, Number(0), Number(2), Text("Images/Row")}), std::vector<std::string>{"true"});
        EXPECT_EQ(list->GetListItems()[0].aIcons[2], image);
        // Three calls in one expression list, giving three results: the icon's name, then an empty
        // text for a cell without an icon and another for a nil list. It goes through Lua in both
        // rounds, as this getter has no native counterpart.
        EXPECT_EQ(RunLua("hud.getListItemIconAt ( hList, 0, 2 ), hud.getListItemIconAt ( hList, 0, 1 ), hud.getListItemIconAt ( nil, 0, 2 )"),
                  (std::vector<std::string>{"'Images/Row'", "''", "''"}));
        // A name that is not found answers false and keeps the icon that was there, which the next
        // line confirms by pointer.
        EXPECT_EQ(call("setListItemIconAt", {oList, Number(0), Number(2), Text("../Missing")}), std::vector<std::string>{"false"});
        EXPECT_EQ(list->GetListItems()[0].aIcons[2], image);
        EXPECT_EQ(call("setListItemsBackgroundImage", {oList, Text("Images/Row")}), std::vector<std::string>{});
        EXPECT_EQ(call("getListItemsBackgroundImageName", {oList}), std::vector<std::string>{"'Images/Row'"});
        EXPECT_EQ(call("setListItemsBackgroundImageSelected", {oList, Text("Images/Row")}), std::vector<std::string>{});
        EXPECT_EQ(call("getListItemsBackgroundImageSelectedName", {oList}), std::vector<std::string>{"'Images/Row'"});
        // The middle name is missing, yet the call answers true. The three foreground images sit
        // in slots 5 to 7, so slot 6 ends up empty between two filled ones.
        EXPECT_EQ(call("setListScrollBarForegroundImages", {oList, Text("Images/Row"), Text("../Missing"), Text("Images/Row")}),
                  std::vector<std::string>{"true"});
        EXPECT_EQ(list->GetListScrollBarImage(5), image);
        EXPECT_EQ(list->GetListScrollBarImage(6), nullptr);
        EXPECT_EQ(list->GetListScrollBarImage(7), image);
        // The arrow images use slots 0 and 1. An empty name leaves its slot without an image and
        // does not turn the answer to false.
        EXPECT_EQ(call("setListScrollBarArrowImages", {oList, Text("Images/Row"), Text("")}), std::vector<std::string>{"true"});
        EXPECT_EQ(list->GetListScrollBarImage(0), image);
        EXPECT_EQ(list->GetListScrollBarImage(1), nullptr);
        // An empty name also answers false, like a missing one, but it does take the icon off. The
        // answer alone cannot tell the two apart, hence the check on the pointer.
        EXPECT_EQ(call("setListItemIconAt", {oList, Number(0), Number(2), Text("")}), std::vector<std::string>{"false"});
        EXPECT_EQ(list->GetListItems()[0].aIcons[2], nullptr);
    }
    // The list of the last round still uses the image for its rows and scroll bar, so the tree is
    // cleared before the test gives up its own reference.
    pTree->Clear(false);
    image->Release();
}
}
}
