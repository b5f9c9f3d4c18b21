/*
 * Builds HUD templates from option and value pairs, instantiates them in a HUDTree under a prefix,
 * and compares the resulting components, actions and timers with what was described. Every created
 * object is tagged with the prefix, a dot and its own name; references between objects are
 * resolved with the same prefix, and destroying the instance finds its objects by it. Properties
 * that a description leaves out are compared with those of a component created directly by the
 * tree. The last test checks how command texts turn into the byte code that actions hold.
 */
#include "EngineCore/HighLevel/HUD/HUDAction.h"
#include "EngineCore/HighLevel/HUD/HUDElement.h"
#include "EngineCore/HighLevel/HUD/HUDTemplate.h"
#include "EngineCore/HighLevel/HUD/HUDTimer.h"
#include "EngineCore/HighLevel/HUD/HUDTree.h"
#include "EngineCore/HighLevel/Scripting/ScriptHandleTable.h"
#include "Tests/Support/LogRecorder.h"
#include "Tools/HUD/HUDTemplateDescription.h"

#include <gtest/gtest.h>

#include <bit>
#include <string>
#include <vector>

namespace Quorin::EngineCore
{
namespace
{
using Testing::LogRecorder;
using Tools::HUDTemplateDescription;

class HUDTemplateInstanceTest : public ::testing::Test
{
protected:
    void TearDown() override { pTree->Release(); }

    // Pairs are applied in order, and a property option affects the object described just before
    // it, so moving a pair changes its target. A failed assertion leaves only this helper, not the
    // calling test.
    void Describe(const std::vector<std::pair<std::string, std::string>>& options)
    {
        for (const auto& [option, value] : options)
            ASSERT_TRUE(oDescription.Apply(option, value)) << option << " " << value;
    }
    // Returns a copy of the action's bytes, so a program read earlier can be compared after later
    // calls. A missing action gives an empty result.
    std::vector<uint8> Program(const char* tag) const
    {
        const HUDAction* action = pTree->GetAction(tag);
        return action ? std::vector<uint8>(action->GetData(), action->GetData() + action->GetDataSize()) : std::vector<uint8>{};
    }

    // Must exist before the tree does anything that logs; the warnings are read back through its
    // static accessor.
    LogRecorder oLog;
    HUDTemplateDescription oDescription;
    HUDTree* pTree = new (QUORIN_HERE) HUDTree();
};

TEST_F(HUDTemplateInstanceTest, AnInstanceTagsItsObjectsUnderItsPrefixAndGoesWithIt)
{
    Describe({{"--element", "ok:button"},
              {"--element", "panel:container"},
              {"--element", "child:label:panel"},
              {"--element", "orphan:label:nobody"},
              {"--action", "show"},
              {"--do", "4 c:ok b:1"},
              {"--timer", "beat:250:show"},
              {"--initial", "show"}});
    // These two tags resemble the prefix "menu" but lack "menu." at the start, so removing the
    // instance must spare them.
    pTree->CreateComponent(HUDElement::kTypeLabel, "menu2.ok");
    pTree->CreateComponent(HUDElement::kTypeLabel, "menuok");
    ASSERT_TRUE(pTree->CreateTemplateInstance(oDescription.GetTemplate(), "menu"));
    HUDElement* ok = pTree->GetComponent("menu.ok");
    ASSERT_NE(ok, nullptr);
    EXPECT_EQ(ok->GetType(), HUDElement::kTypeButton);
    EXPECT_EQ(pTree->GetComponent("menu.child")->GetParent(), pTree->GetComponent("menu.panel"));
    // The named parent "nobody" is not in the template; the label is still created, at the top
    // level.
    EXPECT_EQ(pTree->GetComponent("menu.orphan")->GetParent(), nullptr);
    HUDTimer* beat = pTree->GetTimer("menu.beat");
    ASSERT_NE(beat, nullptr);
    // The description gives the period in milliseconds, the timer holds seconds: 250 becomes 0.25.
    EXPECT_FLOAT_EQ(beat->fPeriod, 0.25f);
    EXPECT_EQ(beat->pAction, pTree->GetAction("menu.show"));
    EXPECT_TRUE(pTree->IsActionRunning(pTree->GetAction("menu.show")));
    const std::vector<uint8> program = Program("menu.show");

    // Again under the same prefix: nothing new, one warning per object, the program kept, the initial
    // action called again (still running: no effect).
    ASSERT_TRUE(pTree->CreateTemplateInstance(oDescription.GetTemplate(), "menu"));
    // Four elements, one action and one timer make six refused objects. The call as a whole still
    // succeeds.
    EXPECT_EQ(LogRecorder::Warnings().size(), 6u);
    EXPECT_EQ(LogRecorder::Warnings()[0], "Could not create component : tag 'menu.ok' already in use");
    EXPECT_EQ(Program("menu.show"), program);
    // Four components from the template and the two made by hand.
    EXPECT_EQ(pTree->GetComponentCount(), 6u);

    pTree->DestroyTemplateInstance("menu");
    EXPECT_EQ(pTree->GetComponentCount(), 2u);
    EXPECT_NE(pTree->GetComponent("menu2.ok"), nullptr);
    EXPECT_NE(pTree->GetComponent("menuok"), nullptr);
    EXPECT_EQ(pTree->GetActionCount(), 0u);
    EXPECT_EQ(pTree->GetTimerCount(), 0u);
    // A null template or a null prefix is refused.
    EXPECT_FALSE(pTree->CreateTemplateInstance(nullptr, "x"));
    EXPECT_FALSE(pTree->CreateTemplateInstance(oDescription.GetTemplate(), nullptr));
}

TEST_F(HUDTemplateInstanceTest, DescriptionsSetTheComponentsProperties)
{
    // The action "go" is described last although the slider refers to it near the top: names are
    // resolved when the instance is created, not while the description is read.
    Describe({{"--element", "volume:slider"},
              {"--range", "0,100"},
              {"--value", "150"},
              {"--rotation", "7.0"},
              {"--flags", "0x29"},
              {"--opacity", "99"},
              {"--on-mouse-enter", "go"},
              {"--action-1", "go"},
              {"--element", "b:label"},
              {"--zorder", "5"},
              {"--element", "aa:label"},
              {"--zorder", "5"},
              {"--element", "c:label"},
              {"--zorder", "4"},
              {"--element", "rows:list"},
              {"--list-flags", "0x04"},
              {"--row-height", "0.3"},
              {"--list-color", "3:0x12345678"},
              {"--element", "name:edit"},
              {"--kind-flags", "1"},
              {"--text", "typed"},
              {"--action", "go"},
              {"--do", "13 n:1"}});
    ASSERT_TRUE(pTree->CreateTemplateInstance(oDescription.GetTemplate(), "p"));
    const HUDElement* slider = pTree->GetComponent("p.volume");
    // The value 150 is clamped to the range's upper end.
    EXPECT_EQ(slider->iSliderValue, 100);
    // The angle is wrapped into one turn: 7.0 - 2π is about 0.7168147.
    EXPECT_NEAR(slider->fRotation, 0.7168147f, 1e-5f);
    // The mask 0x2B covers 0x29 and the bit 0x02, so this also requires 0x02 to be clear, while
    // bits outside the mask are not checked.
    EXPECT_EQ(slider->iFlags & 0x2B, 0x29u);
    EXPECT_EQ(slider->iOpacity, 99);
    EXPECT_EQ(slider->pOnMouseEnterAction, pTree->GetAction("p.go"));
    EXPECT_EQ(slider->pSecondaryAction, pTree->GetAction("p.go"));
    // Equal z-orders stay in table order, the shorter tag first.
    const auto& top = pTree->GetTopLevelComponents();
    std::vector<std::string> order;
    for (const HUDElement* component : top)
        order.push_back(pTree->GetComponentTag(component)->GetBuffer());
    // "c" leads with z-order 4. "b" precedes "aa" because length counts before the alphabet, and
    // "name" precedes "rows" although it was described later. The three without a written z-order
    // follow those at 5.
    EXPECT_EQ(order, (std::vector<std::string>{"p.c", "p.b", "p.aa", "p.name", "p.rows", "p.volume"}));
    const HUDElement* rows = pTree->GetComponent("p.rows");
    // The kind flags depend on the type: 0x04 disables selection in a list, while 1 makes the edit
    // element below secure.
    EXPECT_TRUE(rows->iKindFlags & HUDElement::kListSelectionDisabled);
    EXPECT_FLOAT_EQ(rows->fListItemsHeight, 0.3f);
    // Entry 3 of the list colours is the text colour of selected rows.
    EXPECT_EQ(rows->iListItemsForegroundColorSelected, 0x12345678u);
    const HUDElement* name = pTree->GetComponent("p.name");
    EXPECT_STREQ(name->GetText().GetBuffer(), "typed");
    EXPECT_TRUE(name->iKindFlags & HUDElement::kKindFlagEditSecure);
}

// A bare element tints as a component a script makes does (a pixel map shows through the foreground);
// a written foreground holds.
TEST_F(HUDTemplateInstanceTest, ABareElementHasANewComponentsForeground)
{
    // The foreground belongs to "dim" alone, the element described before it; "map" stays bare.
    Describe({{"--element", "map:pixelmap"}, {"--element", "dim:pixelmap"}, {"--foreground", "0x20202080"}});
    ASSERT_TRUE(pTree->CreateTemplateInstance(oDescription.GetTemplate(), "p"));
    const HUDElement* fresh = pTree->CreateComponent(HUDElement::kTypePixelMap, "fresh");
    ASSERT_NE(fresh, nullptr);
    // Compared with a component created on the spot, so the check follows the tree's own default
    // instead of repeating its value.
    EXPECT_EQ(pTree->GetComponent("p.map")->iForegroundColor, fresh->iForegroundColor);
    EXPECT_EQ(pTree->GetComponent("p.dim")->iForegroundColor, 0x20202080u);
}

// A bare label's text and a bare list's rows' text are as high and spaced as a new component's (the
// tool refuses a height of 0, which draws nothing); a written height holds.
TEST_F(HUDTemplateInstanceTest, ABareElementHasANewComponentsTextHeight)
{
    Describe({{"--element", "title:label"}, {"--element", "menu:list"}, {"--element", "small:label"}, {"--text-height", "0.25"}});
    ASSERT_TRUE(pTree->CreateTemplateInstance(oDescription.GetTemplate(), "p"));
    for (const char* tag : {"title", "menu"})
    {
        const HUDElement* bare = pTree->GetComponent((std::string("p.") + tag).c_str());
        // Created with the bare element's own type, under a separate prefix so that the tags do
        // not collide.
        const HUDElement* fresh = pTree->CreateComponent(bare->GetType(), (std::string("fresh.") + tag).c_str());
        ASSERT_NE(fresh, nullptr) << tag;
        EXPECT_FLOAT_EQ(bare->fTextHeight, fresh->fTextHeight) << tag;
        // The fixed value is checked too; otherwise a change to both defaults at once would pass
        // unnoticed.
        EXPECT_FLOAT_EQ(bare->fTextHeight, 0.5f) << tag;
        EXPECT_FLOAT_EQ(bare->fTextLetterSpacing, fresh->fTextLetterSpacing) << tag;
        EXPECT_FLOAT_EQ(bare->fTextLineSpacing, fresh->fTextLineSpacing) << tag;
    }
    EXPECT_FLOAT_EQ(pTree->GetComponent("p.small")->fTextHeight, 0.25f);
}

// A bare list shows what a new list does: its rows' colours, its selected text in yellow, its scroll
// bar's colours and sizes and its row height; what is written holds.
TEST_F(HUDTemplateInstanceTest, ABareListHasANewListsColoursAndSizes)
{
    Describe({{"--element", "menu:list"}, {"--element", "styled:list"}, {"--list-color", "3:0x20408060"}, {"--row-height", "0.25"}});
    ASSERT_TRUE(pTree->CreateTemplateInstance(oDescription.GetTemplate(), "p"));
    const HUDElement* fresh = pTree->CreateComponent(HUDElement::kTypeList, "fresh");
    ASSERT_NE(fresh, nullptr);
    const HUDElement* menu = pTree->GetComponent("p.menu");
    // Gathers the seven colours in a fixed order, so that two lists compare in one step and the
    // literal values below line up with the fields.
    const auto colours = [](const HUDElement& list) {
        return std::vector<uint32>{list.iListItemsBackgroundColorOdd,  list.iListItemsBackgroundColorEven, list.iListItemsBackgroundColorSelected,
                                   list.iListItemsForegroundColorSelected, list.iListScrollBarBackgroundColor, list.iListScrollBarForegroundColor,
                                   list.iListScrollBarArrowColor};
    };
    EXPECT_EQ(colours(*menu), colours(*fresh));
    EXPECT_EQ(colours(*menu), (std::vector<uint32>{0x444444CC, 0x444444CC, 0x444444FF, 0xFFFF00FF, 0x000000FF, 0x666666FF, 0x555555FF}));
    EXPECT_FLOAT_EQ(menu->fListItemsHeight, fresh->fListItemsHeight);
    EXPECT_FLOAT_EQ(menu->fListVerticalScrollBarWidth, fresh->fListVerticalScrollBarWidth);
    EXPECT_FLOAT_EQ(menu->fListVerticalScrollBarArrowHeight, fresh->fListVerticalScrollBarArrowHeight);
    const HUDElement* styled = pTree->GetComponent("p.styled");
    EXPECT_EQ(styled->iListItemsForegroundColorSelected, 0x20408060u);
    // Writing one list colour leaves the others at their defaults.
    EXPECT_EQ(styled->iListItemsBackgroundColorOdd, 0x444444CCu);
    EXPECT_FLOAT_EQ(styled->fListItemsHeight, 0.25f);
}

TEST_F(HUDTemplateInstanceTest, CommandTextsBecomeByteCode)
{
    // Tagged with the prefix "q." that is passed to WriteCommandText below, so the texts can name
    // them as "button" and "open".
    pTree->CreateComponent(HUDElement::kTypeLabel, "q.button");
    HUDAction* open = pTree->CreateAction("q.open");
    // A number argument is the type byte 8 followed by the bits of a 32-bit float, lowest byte
    // first.
    const auto number = [](float value) {
        const uint32 bits = std::bit_cast<uint32>(value);
        return std::vector<uint8>{8, uint8(bits), uint8(bits >> 8), uint8(bits >> 16), uint8(bits >> 24)};
    };
    // An object argument: its handle kind (none for no object), then its address.
    const auto object = [](const void* address, uint8 kind) {
        std::vector<uint8> bytes{10, address ? kind : uint8(0)};
        // Writes as many bytes as a pointer has on the platform, lowest first, so the expected
        // length is not fixed.
        for (uint32 i = 0; i < sizeof(void*); ++i)
            bytes.push_back(uint8(reinterpret_cast<uintptr_t>(address) >> (8 * i)));
        return bytes;
    };
    const auto join = [](std::initializer_list<std::vector<uint8>> parts) {
        std::vector<uint8> all;
        for (const auto& part : parts)
            all.insert(all.end(), part.begin(), part.end());
        return all;
    };
    struct Case
    {
        const char* pText;
        std::vector<uint8> aBytes;
    };
    // After the command come arguments written as <kind,length>text, the length in characters;
    // 0xFF ends the program. A string is stored with a four-byte count that includes its closing
    // zero, so "hi" counts 3. An object name that is not found, such as "shut", becomes a null
    // object, and an argument of kind 9 adds no bytes. In the fifth case the malformed "1-2" and
    // the empty argument together leave a single zero.
    const Case cases[] = {
        {"<13><1,3>250", join({{13}, number(250), {0xFF}})},
        {"<2><6,4>open<6,4>shut", join({{2}, object(open, ScriptHandleTable::kKindHUDAction), object(nullptr, 0), {0xFF}})},
        {"<4><4,6>button<3,1>1", join({{4}, object(pTree->GetComponent("q.button"), ScriptHandleTable::kKindHUDComponent), {1, 1}, {0xFF}})},
        {"<29><2,2>hi<8,2>13<9,1>x", join({{29, 9, 3, 0, 0, 0, 'h', 'i', 0, 11, 13}, {0xFF}})},
        {"<7><7,5> -2.5<1,3>1-2<1,0>", join({{7}, number(-2.5f), number(0), {0xFF}})},
        {"", {0, 0xFF}},
        {"13><1,1>5", {0, 0xFF}},
        {"<13", {13, 0xFF}},
        {"<13><1,9>5", {13, 0xFF}},
        {"<13><1,1>5x<1,1>6", join({{13}, number(5), {0xFF}})},
        {"<13><1>5", {13, 0xFF}},
    };
    // The later cases fix what broken texts leave. Without a leading "<" the command is 0, yet
    // "<13" still yields 13. An argument without a length, or with one longer than the remaining
    // text, is dropped. A stray character between arguments ends the reading: in "5x<1,1>6" the 5
    // is kept and the 6 is lost. The end byte is written in each case.
    for (const Case& test : cases)
    {
        // A new action for each case, so that its data holds nothing from the case before.
        HUDAction action;
        pTree->WriteCommandText(action, test.pText, "q.");
        EXPECT_EQ(std::vector<uint8>(action.GetData(), action.GetData() + action.GetDataSize()), test.aBytes) << test.pText;
    }
}
}
}
