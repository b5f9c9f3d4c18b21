/*
 * Exercises the script functions for the text, fonts, icons and actions of HUD labels, edits,
 * checks and buttons, and compares both the answers and the element fields they leave behind.
 * Three of the tests hand ExpectOnSmallHUD two lambdas: one adds an edit and a check and returns a
 * table of calls with their expected answers, the other looks at the elements afterwards. Order
 * within a table matters, since a getter reads what the setters above it stored. The test of
 * resources found by name registers them first and makes its calls itself, once per face.
 */
#include "EngineCore/HighLevel/AI/AINativeAPI.h"
#include "EngineCore/LowLevel/Core/ResourceFactory.h"
#include "EngineCore/LowLevel/Graphics/GFXFont.h"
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

// Labels, edits, checks and buttons: an edit and a check beside the small HUD.
class AIScriptAPI_HUDTextTest : public Testing::HUDScriptTest
{
protected:
    // Each component is held twice: the pointer lets a test read the element's fields directly,
    // the handle is what the script functions take as an argument.
    struct TextHUD
    {
        HUDElement* pEdit;
        HUDElement* pCheck;
        QelX::AIVariable oEdit, oCheck;
    };
    // Adds to the tree pTree holds at the time of the call, so a HUD must have been built before.
    // The pointers and handles belong to that tree's components and have to be fetched again after
    // another build.
    TextHUD AddTextComponents()
    {
        TextHUD text{};
        text.pEdit = pTree->CreateComponent(HUDElement::kTypeEdit, "edit");
        text.pCheck = pTree->CreateComponent(HUDElement::kTypeCheck, "check");
        // Both handles are made with the component kind; the pointers they wrap are the ones
        // stored above, so a call through the handle changes the element the test inspects.
        text.oEdit = H(ScriptHandleTable::kKindHUDComponent, text.pEdit);
        text.oCheck = H(ScriptHandleTable::kKindHUDComponent, text.pCheck);
        return text;
    }
};

// The settings all four kinds share, in percent, bytes and 16-bit values, and their failure values.
TEST_F(AIScriptAPI_HUDTextTest, TextSettingsThroughBothFaces)
{
    // A default variable stands for nil. It is passed both as a value and in place of a component,
    // where the getters must answer their failure values.
    const QelX::AIVariable none{};
    // Declared outside the lambdas and captured by reference: the first one fills it, the second
    // one reads the same pointers after the calls.
    TextHUD text{};
    ExpectOnSmallHUD(
        [&](const SmallHUD& hud) -> std::vector<Call> {
            // Has to come before the table, which copies the handles into its argument lists.
            text = AddTextComponents();
            // Numbers are narrowed to the field: 70000 comes back from the display range as 70000
            // - 65536 = 4464, and a case of 300 as 300 - 256 = 44. Negative ones do not wrap: -1
            // gives 0 for the case and for the alignment. Arguments are converted between types,
            // so 2.5 becomes the text '2.5', " 7 " the number 7 and nil the empty text. Without a
            // component the display range answers 0 and 65535, the whole range, where the other
            // numeric getters answer 0.
            return {
                {"setLabelText", {hud.oLabel, Number(2.5f)}, {}},
                {"getLabelText", {hud.oLabel}, {"'2.5'"}},
                {"setButtonText", {hud.oButton, Text("Go")}, {}},
                {"getButtonText", {hud.oButton}, {"'Go'"}},
                {"setCheckText", {text.oCheck, Text("On")}, {}},
                {"getCheckText", {text.oCheck}, {"'On'"}},
                {"setLabelText", {hud.oLabel, none}, {}},
                {"getLabelText", {hud.oLabel}, {"''"}},
                {"getLabelText", {none}, {"''"}},
                {"getLabelText", {hud.oGo}, {"''"}},
                {"getEditTextHeight", {text.oEdit}, {"50"}},
                {"getEditTextLetterSpacing", {text.oEdit}, {"5"}},
                {"getCheckTextLineSpacing", {text.oCheck}, {"5"}},
                {"setLabelTextHeight", {hud.oLabel, Number(30)}, {}},
                {"getLabelTextHeight", {hud.oLabel}, {"30"}},
                {"getButtonTextHeight", {none}, {"0"}},
                {"setButtonTextLetterSpacing", {hud.oButton, Number(12)}, {}},
                {"getButtonTextLetterSpacing", {hud.oButton}, {"12"}},
                {"setEditTextLineSpacing", {text.oEdit, Text(" 7 ")}, {}},
                {"getEditTextLineSpacing", {text.oEdit}, {"7"}},
                {"setEditTextAlignment", {text.oEdit, Number(-1), Number(2)}, {}},
                {"getEditTextAlignment", {text.oEdit}, {"0", "2"}},
                {"getCheckTextAlignment", {none}, {"0", "0"}},
                {"setLabelTextCase", {hud.oLabel, Number(300)}, {}},
                {"getLabelTextCase", {hud.oLabel}, {"44"}},
                {"setButtonTextCase", {hud.oButton, Number(-1)}, {}},
                {"getButtonTextCase", {hud.oButton}, {"0"}},
                {"setCheckTextEncoding", {text.oCheck, Number(1)}, {}},
                {"getCheckTextEncoding", {text.oCheck}, {"1"}},
                {"setButtonTextDirection", {hud.oButton, Number(1)}, {}},
                {"getButtonTextDirection", {hud.oButton}, {"1"}},
                {"setLabelTextDisplayRange", {hud.oLabel, Number(2), Number(70000)}, {}},
                {"getLabelTextDisplayRange", {hud.oLabel}, {"2", "4464"}},
                {"getEditTextDisplayRange", {none}, {"0", "65535"}},
                {"enableListTextAntialiasing", {hud.oLabel, Boolean(true)}, {}},
                {"isLabelTextAntialiasingEnabled", {hud.oLabel}, {"true"}},
                {"enableCheckTextAntialiasing", {hud.oLabel, Boolean(false)}, {}},
                {"isButtonTextAntialiasingEnabled", {hud.oLabel}, {"false"}},
                {"isEditTextAntialiasingEnabled", {none}, {"false"}},
                {"getLabelTextTotalLineCount", {hud.oLabel}, {"0"}},
                {"getButtonTextTotalLineCount", {none}, {"0"}},
                {"setButtonFont", {hud.oButton, Text("")}, {"true"}},
                {"setButtonFont", {hud.oButton, Text("Fonts/Missing")}, {"false"}},
                {"getButtonFontName", {hud.oButton}, {"''"}},
                {"setLabelFont", {none, Text("")}, {"false"}},
            };
        },
        [&](const SmallHUD& hud) {
            // Scripts speak in percent while the element holds a fraction: 30 is stored as 0.3,
            // hence the comparison with a tolerance.
            EXPECT_NEAR(hud.pLabel->fTextHeight, 0.3f, 1e-6f);
            EXPECT_EQ(hud.pLabel->iTextDisplayRangeMax, 4464);
            EXPECT_EQ(text.pCheck->iTextEncoding, HUDElement::kEncodingUTF8);
            EXPECT_EQ(text.pEdit->iTextVerticalAlignment, 2);
            // The flag was set on this label through the list's function and cleared through the
            // check's, so either name acts on whichever component it is given.
            EXPECT_FALSE(hud.pLabel->HasFlags(HUDElement::kFlagTextAntialiasing));
        });
    // One callback serves the five antialiasing switches, the five queries and the four line counts.
    const AIScriptAPI registry;
    // The table is given the registry's address, so the registry is declared first and outlives
    // it. Lookups come after the registration call that fills the table.
    AINativeAPI table(&registry);
    table.RegisterAllCallbacksOnce();
    // Compares what two names of the "hud" package resolve to; equal results mean that one
    // callback serves both.
    const auto same = [&](const char* first, const char* second) {
        return table.Find(ScriptNativeKey::Of("hud", first)) == table.Find(ScriptNativeKey::Of("hud", second));
    };
    EXPECT_TRUE(same("enableLabelTextAntialiasing", "enableListTextAntialiasing"));
    EXPECT_TRUE(same("isButtonTextAntialiasingEnabled", "isListTextAntialiasingEnabled"));
    EXPECT_TRUE(same("getEditTextTotalLineCount", "getCheckTextTotalLineCount"));
    // The equalities above would also hold between two null results, so one lookup is checked to
    // find something.
    EXPECT_NE(table.Find(ScriptNativeKey::Of("hud", "getLabelTextTotalLineCount")), nullptr);
}

// The edit's own rules: the maximum length, the cursor in characters, the secure bit and its action.
TEST_F(AIScriptAPI_HUDTextTest, EditsCutTheirTextAndPlaceTheirCursorInCharacters)
{
    const QelX::AIVariable none{};
    TextHUD text{};
    ExpectOnSmallHUD(
        [&](const SmallHUD& hud) -> std::vector<Call> {
            text = AddTextComponents();
            // A value planted directly in the label. The cursor functions must neither change it
            // nor report it, so the getter below answers 0 while the field stays 3.
            hud.pLabel->iEditCursorPosition = 3;
            // With a maximum of 5, "abcdefgh" is cut to "abcde" and the cursor lands at its end,
            // 5. The encoding is set before the accented text, whose first character takes two
            // bytes: position 2 then splits it after three bytes, into "\xC3\xA9" "a" and "b".
            // 65536 tells saturation from wrapping, since 16 bits would turn it into 0, the start,
            // but the answer is 3, the end. Clearing the container's clipping also clears the
            // secure state, because both use one bit.
            return {
                {"getEditTextMaxLength", {text.oEdit}, {"1024"}},
                {"setEditTextMaxLength", {text.oEdit, Number(70000)}, {}},
                {"getEditTextMaxLength", {text.oEdit}, {"4464"}},
                {"setEditTextMaxLength", {text.oEdit, Number(5)}, {}},
                {"setEditText", {text.oEdit, Text("abcdefgh")}, {}},
                {"getEditText", {text.oEdit}, {"'abcde'"}},
                {"getEditCursorPosition", {text.oEdit}, {"5"}},
                {"getEditTextBeforeCursor", {text.oEdit}, {"'abcde'"}},
                // The label writer stores the text whole and leaves the cursor.
                {"setLabelText", {text.oEdit, Text("0123456789")}, {}},
                {"getEditText", {text.oEdit}, {"'0123456789'"}},
                {"getEditCursorPosition", {text.oEdit}, {"5"}},
                {"setEditTextEncoding", {text.oEdit, Number(1)}, {}},
                {"setEditText", {text.oEdit, Text("\xC3\xA9" "ab")}, {}},
                {"setEditCursorPosition", {text.oEdit, Number(2)}, {}},
                {"getEditCursorPosition", {text.oEdit}, {"2"}},
                {"getEditTextBeforeCursor", {text.oEdit}, {"'\xC3\xA9" "a'"}},
                {"getEditTextAfterCursor", {text.oEdit}, {"'b'"}},
                // Positions are unsigned and saturate: -1 is the start, anything past the text its end.
                {"setEditCursorPosition", {text.oEdit, Number(-1)}, {}},
                {"getEditCursorPosition", {text.oEdit}, {"0"}},
                {"getEditTextAfterCursor", {text.oEdit}, {"'\xC3\xA9" "ab'"}},
                {"setEditCursorPosition", {text.oEdit, Number(65536)}, {}},
                {"getEditCursorPosition", {text.oEdit}, {"3"}},
                {"getEditTextAfterCursor", {text.oEdit}, {"''"}},
                // Only edits have a cursor for these functions.
                {"setEditCursorPosition", {hud.oLabel, Number(1)}, {}},
                {"getEditCursorPosition", {hud.oLabel}, {"0"}},
                {"getEditTextBeforeCursor", {hud.oLabel}, {"''"}},
                {"getEditTextAfterCursor", {none}, {"''"}},
                {"setEditSecure", {text.oEdit, Boolean(true)}, {}},
                {"isEditSecure", {text.oEdit}, {"true"}},
                {"setContainerClipChildren", {text.oEdit, Boolean(false)}, {}},
                {"isEditSecure", {text.oEdit}, {"false"}},
                {"isEditSecure", {none}, {"false"}},
                {"setEditOnChangedAction", {text.oEdit, hud.oGo}, {}},
                {"setEditOnChangedAction", {text.oEdit, none}, {}},
                {"setEditOnChangedAction", {text.oEdit, hud.oTick}, {}},
            };
        },
        [&](const SmallHUD& hud) {
            // The field counts bytes, unlike the script's answer: at the end of the text the
            // cursor is after 3 characters, which are 2 + 1 + 1 = 4 bytes.
            EXPECT_EQ(text.pEdit->iEditCursorPosition, 4);
            EXPECT_EQ(text.pEdit->iEditTextMaxLength, 5);
            // Neither the nil nor the oTick passed after oGo replaced the action.
            EXPECT_EQ(text.pEdit->pSecondaryAction, hud.pGo);
            EXPECT_EQ(hud.pLabel->iEditCursorPosition, 3);
        });
}

// Checks and buttons: the state, the icons and the action slots, which nil does not clear.
TEST_F(AIScriptAPI_HUDTextTest, ChecksAndButtonsThroughBothFaces)
{
    const QelX::AIVariable none{};
    TextHUD text{};
    ExpectOnSmallHUD(
        [&](const SmallHUD& hud) -> std::vector<Call> {
            text = AddTextComponents();
            // Setting an action and then passing nil shows that the slot keeps its action: the
            // button still answers "a:go". Two empty icon names answer false, even with a valid
            // check.
            return {
                {"getCheckState", {text.oCheck}, {"false"}},
                {"setCheckState", {text.oCheck, Boolean(true)}, {}},
                {"getCheckState", {text.oCheck}, {"true"}},
                {"getCheckState", {none}, {"false"}},
                {"setCheckIcons", {text.oCheck, Text(""), Text("")}, {"false"}},
                {"setCheckIcons", {text.oCheck, Text("../Missing"), none}, {"false"}},
                {"setCheckIcons", {none, Text(""), Text("")}, {"false"}},
                {"setCheckOnCheckedAction", {text.oCheck, hud.oGo}, {}},
                {"setCheckOnUncheckedAction", {text.oCheck, hud.oGo}, {}},
                {"setCheckOnCheckedAction", {text.oCheck, none}, {}},
                {"getButtonOnClickAction", {hud.oButton}, {"nil"}},
                {"setButtonOnClickAction", {hud.oButton, hud.oGo}, {}},
                {"setButtonOnClickAction", {hud.oButton, none}, {}},
                {"getButtonOnClickAction", {hud.oButton}, {"a:go"}},
                {"setButtonOnClickedAction", {hud.oButton, hud.oPanel}, {}},
                {"getButtonOnClickedAction", {hud.oButton}, {"nil"}},
                {"getButtonOnClickAction", {none}, {"nil"}},
            };
        },
        [&](const SmallHUD& hud) {
            EXPECT_TRUE(text.pCheck->IsChecked());
            // The checked action sits in the primary slot and the unchecked one in the secondary;
            // the nil passed for the first left it in place.
            EXPECT_EQ(text.pCheck->pPrimaryAction, hud.pGo);
            EXPECT_EQ(text.pCheck->pSecondaryAction, hud.pGo);
            // The button's clicked action uses the secondary slot, and oPanel was not accepted for
            // it, which is why its getter answered nil.
            EXPECT_EQ(hud.pButton->pSecondaryAction, nullptr);
        });
}

// Fonts and icons found by name replace the held ones; missing ones leave them.
TEST_F(AIScriptAPI_HUDTextTest, FontsAndCheckIconsAreFoundByName)
{
    // The resources are registered under their names before any call, so that the lookups by name
    // can find them. "Fonts/Missing" and "../Missing" are not among them.
    ResourceFactory* factory = pKernel->GetResourceFactory();
    Resource* font = factory->CreateRegisteredResource(GFXFont::kResourceType, "Fonts/Main", String());
    Resource* on = factory->CreateRegisteredResource(GFXTexture::kResourceType, "Images/On", String());
    Resource* off = factory->CreateRegisteredResource(GFXTexture::kResourceType, "Images/Off", String());
    // Stops here if a creation failed, as the end of the test calls Release through each pointer.
    ASSERT_TRUE(font && on && off);
    // The same steps run through the Lua face and then the native one, each time on newly added
    // components, so the second pass does not start from the fonts and icons of the first.
    for (bool native : {false, true})
    {
        Build();
        const TextHUD text = AddTextComponents();
        // Takes one description of a call and supplies it in both forms, as Lua source and as a
        // function name with arguments; the flag picks the face. The temporary Lua string lives
        // until the full expression ends, so its characters stay valid while RunFace runs.
        const auto call = [&](const char* function, std::vector<QelX::AIVariable> arguments) {
            return RunFace(native, LuaCallOf(function, arguments).c_str(), function, arguments);
        };
        EXPECT_EQ(call("setEditFont", {text.oEdit, Text("Fonts/Main")}), std::vector<std::string>{"true"});
        EXPECT_EQ(call("setEditFont", {text.oEdit, Text("Fonts/Missing")}), std::vector<std::string>{"false"});
        EXPECT_EQ(call("getEditFontName", {text.oEdit}), std::vector<std::string>{"'Fonts/Main'"});
        // The failed lookup just before answered false and kept the font, by name and by pointer.
        EXPECT_EQ(text.pEdit->GetFont(), font);
        EXPECT_EQ(call("setCheckIcons", {text.oCheck, Text("Images/On"), Text("Images/Off")}), std::vector<std::string>{"true"});
        EXPECT_EQ(text.pCheck->GetIcon(), on);
        EXPECT_EQ(text.pCheck->GetUncheckedIcon(), off);
        // A checked icon that cannot be loaded and a found unchecked one: true, the checked one kept.
        EXPECT_EQ(call("setCheckIcons", {text.oCheck, Text("../Missing"), Text("Images/On")}), std::vector<std::string>{"true"});
        // Both slots now refer to the same resource: the checked icon was kept, and the unchecked
        // one went from off to on.
        EXPECT_EQ(text.pCheck->GetIcon(), on);
        EXPECT_EQ(text.pCheck->GetUncheckedIcon(), on);
        EXPECT_EQ(call("setCheckIcons", {text.oCheck, Text(""), Text("")}), std::vector<std::string>{"false"});
        // False does not mean unchanged here: empty names clear both icons although the call
        // answers false. An empty font name clears the font too, but answers true.
        EXPECT_EQ(text.pCheck->GetIcon(), nullptr);
        EXPECT_EQ(text.pCheck->GetUncheckedIcon(), nullptr);
        EXPECT_EQ(call("setEditFont", {text.oEdit, Text("")}), std::vector<std::string>{"true"});
        EXPECT_EQ(text.pEdit->GetFont(), nullptr);
    }
    // The components go before the test gives up its references to the resources, one Release for
    // each resource created above.
    pTree->Clear(false);
    for (Resource* resource : {font, on, off})
        resource->Release();
}
}
}
