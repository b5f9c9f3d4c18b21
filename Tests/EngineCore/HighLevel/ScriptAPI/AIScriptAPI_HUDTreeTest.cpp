/*
 * Exercises the hud package's tree, component, action, timer and template rows, and pins the lists
 * and native keys it registers. The larger tests write a table of calls, each row giving a
 * function, its arguments and the expected results as text; the calls run in order on one small
 * HUD, so a row sees what the rows above it changed. Other tests go through RunLua or RunNative
 * one call at a time, or read the tree directly where a returned value would not show a change.
 * The calls work on the local user's HUD, and rows with the remote user's handle show what a user
 * who is not local gets.
 */
#include "EngineCore/HighLevel/AI/AINativeAPI.h"
#include "EngineCore/HighLevel/Scripting/ScriptNativeKey.h"
#include "EngineCore/HighLevel/Sound/SoundBank.h"
#include "EngineCore/LowLevel/Core/ResourceFactory.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderMap.h"
#include "EngineCore/LowLevel/Sound/SNDSound.h"
#include "Tests/Support/HUDScriptTestSupport.h"
#include "Tests/Support/LogRecorder.h"
#include "Tests/Support/TempFolder.h"
#include "Tools/HUD/HUDTemplateDescription.h"
#include "Tools/HUD/HUDTemplateWriter.h"

#include <gtest/gtest.h>

#include <set>

namespace Quorin::EngineCore
{
namespace
{
using Testing::Boolean;
using Testing::LogRecorder;
using Testing::Number;
using Testing::Text;

// Adds nothing to the shared fixture; a type of its own gives these tests their group name in the
// results.
class AIScriptAPI_HUDTreeTest : public Testing::HUDScriptTest
{
};

// Pins the registered layout: list sizes, row positions, flags and native keys. A function row
// added or removed fails here even when the functions themselves still work.
TEST_F(AIScriptAPI_HUDTreeTest, ThePackageSitsBetweenHashTableAndInputWithEveryList)
{
    ExpectRegisteredBetween("hashtable", "input");
    // Scripts alone reach getComponentUser, isComponentEqualTo, getListItemIconAt and the four pixel map UV rows.
    EXPECT_EQ(ExpectPublicRowsRegistered(), rPackage.GetFunctionCount() - 7);
    // Rows are numbered from 0, so 349 functions put the last one, stopTimer, at 348, as the row
    // checks below expect.
    EXPECT_EQ(rPackage.GetFunctionCount(), 349u);
    EXPECT_EQ(rPackage.GetConstantCount(), 163u);
    EXPECT_EQ(rPackage.GetInternalConstantCount(), 2u);
    EXPECT_EQ(rPackage.GetDeprecatedConstantCount(), 18u);
    // Plug-ins reach neither of the two functions that give or compare script-only values.
    const AIScriptAPI registry;
    // The table has to be filled by RegisterAllCallbacksOnce before Find can be asked for a key.
    // The registry is declared first, so it outlives the table that points to it.
    AINativeAPI table(&registry);
    table.RegisterAllCallbacksOnce();
    EXPECT_EQ(table.Find(ScriptNativeKey::Of("hud", "getComponentUser")), nullptr);
    EXPECT_EQ(table.Find(ScriptNativeKey::Of("hud", "isComponentEqualTo")), nullptr);
    // The keys plug-ins were built against.
    EXPECT_EQ(ScriptNativeKey::Of("hud", "newTemplateInstance"), 0xf405a5d2u);
    // Computed keys are compared with fixed literals, so a change in how keys are computed, or in
    // a name that goes into one, shows up as a mismatch.
    EXPECT_EQ(ScriptNativeKey::Of("hud", "getActionCount"), 0x5a662670u);
    EXPECT_EQ(ScriptNativeKey::Of("hud", "getContainerChildAt"), 0x1866eb74u);
    EXPECT_EQ(ScriptNativeKey::Of("hud", "checkValidity"), 0xb225c06bu);
    // Looked up by the bare number, as a plug-in that holds only the key would do.
    EXPECT_NE(table.Find(0xb225c06bu), nullptr);
    EXPECT_NE(table.Find(0xf405a5d2u), nullptr);
    // The text rows start at 115 with setLabelText; the tree, component, action and timer rows stand
    // at 0 to 114 (getComponentTag the last of them) and 324 to 348.
    for (const auto& [row, name] : {std::pair<uint32, const char*>{0, "newTemplateInstance"}, {114, "getComponentTag"}, {115, "setLabelText"},
                                   {324, "getActionTag"}, {348, "stopTimer"}})
        EXPECT_STREQ(rPackage.GetFunctionAt(row)->pName, name) << row;
    // insert gives false in second for a name already in the set, so a repeated function name
    // fails and is printed.
    std::set<std::string> names;
    for (uint32 i = 0; i < rPackage.GetFunctionCount(); ++i)
        EXPECT_TRUE(names.insert(rPackage.GetFunctionAt(i)->pName).second) << rPackage.GetFunctionAt(i)->pName;
    // Internal and retired rows carry flag 1; setInitialAction, checkValidity and the three cell and movie
    // rows that do their work have a native face among them.
    for (uint32 list : {ScriptAPIPackage::kListInternal, ScriptAPIPackage::kListDeprecated})
    {
        const ScriptAPIPackage::List& rows = rPackage.GetList(list);
        for (uint32 i = 0; i < rows.iFunctionCount; ++i)
        {
            EXPECT_EQ(rows.pFunctions[i].iFlags, 1u) << rows.pFunctions[i].pName;
            const std::string name = rows.pFunctions[i].pName;
            // Comparing two booleans checks both directions: the five names must have a native
            // callback, and the other rows of these two lists must have none.
            EXPECT_EQ(rows.pFunctions[i].pNativeCallback != nullptr, name == "setInitialAction" || name == "checkValidity" ||
                                                                            name == "setMovieOnStopAction" || name == "getListItemChildAt" ||
                                                                            name == "removeListColumnAt")
                << name;
        }
        for (uint32 i = 0; i < rows.iConstantCount; ++i)
            EXPECT_EQ(rows.pConstants[i].iFlags, 1u);
    }
    // These are read through Lua with their package prefix, which checks that a script can reach
    // them as well as what they hold.
    const std::pair<const char*, float> constants[] = {{"hud.kComponentTypeCheck", 15},          {"hud.kCursorShapeNone", 1},
                                                       {"hud.kCommandTypeInterpolateBackgroundImageUVScale", 70},
                                                       {"hud.kRuntimeValueRegister3", 17},      {"hud.kFillModeVerticalGradient", 2},
                                                       {"hud.kCommandTypeSendMetaEventToUser", 23}, {"hud.kUnitTypePixels", 1}};
    for (const auto& [name, value] : constants)
        EXPECT_EQ(RunLua(name), std::vector<std::string>{Describe(Number(value))}) << name;
}

// Creation, lookup, counts and destruction, with the two user forms: strict, and falling back on the main user.
TEST_F(AIScriptAPI_HUDTreeTest, ComponentsActionsAndTimersAreMadeFoundCountedAndDestroyed)
{
    // A default AIVariable stands for nil. Given as the user, it makes newComponent, getComponent,
    // newTimer and getTimer fall back on the main user, while getComponentCount is strict and
    // answers 0.
    const QelX::AIVariable none{};
    // The HUD starts with three components, one action and one timer. Of the six newComponent
    // calls four succeed, as the repeated tag title and the remote user are refused, which gives 3
    // + 4 = 7 components and makes index 7 the first past the end. Destroying the panel, the go
    // action and the tick timer then brings the counts from 7, 3 and 2 to 6, 2 and 1.
    ExpectOnSmallHUD([&](const SmallHUD& hud) -> std::vector<Call> {
        // The component type may come as text: ' 4 ' with its blanks reads as the number 4. With 1
        // as its third argument newAction drops the tag it was given, so 'ignored' comes back
        // untagged.
        return {
            {"newComponent", {oLocal, Number(4), Text("title")}, {"c:title"}},
            {"newComponent", {oLocal, Text(" 4 "), Text("second")}, {"c:second"}},
            {"newComponent", {oLocal, Number(4), Text("title")}, {"nil"}},
            {"newComponent", {oRemote, Number(4), Text("far")}, {"nil"}},
            {"newComponent", {none, Number(1), Text("main")}, {"c:main"}},
            {"newComponent", {oLocal, Number(2)}, {"untagged"}},
            {"getComponentCount", {oLocal}, {"7"}},
            {"getComponentCount", {none}, {"0"}},
            {"getComponentCount", {oRemote}, {"0"}},
            {"getComponent", {oLocal, Text("panel")}, {"c:panel"}},
            {"getComponent", {none, Text("main")}, {"c:main"}},
            {"getComponent", {oRemote, Text("panel")}, {"nil"}},
            {"getComponent", {oLocal, Text("nothing")}, {"nil"}},
            {"newAction", {oLocal, Text("run")}, {"a:run"}},
            {"newAction", {oLocal, Text("ignored"), Number(1)}, {"untagged"}},
            {"newTimer", {none, Text("clock")}, {"t:clock"}},
            {"getActionCount", {oLocal}, {"3"}},
            {"getTimerCount", {oLocal}, {"2"}},
            {"getAction", {oLocal, Text("run")}, {"a:run"}},
            {"getTimer", {none, Text("clock")}, {"t:clock"}},
            {"getComponentAt", {oLocal, Number(7)}, {"nil"}},
            {"getActionAt", {oLocal, Number(3)}, {"nil"}},
            {"getTimerAt", {oRemote, Number(0)}, {"nil"}},
            {"destroyComponent", {hud.oPanel}, {}},
            {"destroyAction", {hud.oGo}, {}},
            {"destroyTimer", {hud.oTick}, {}},
            {"getComponent", {oLocal, Text("panel")}, {"nil"}},
            {"getComponentCount", {oLocal}, {"6"}},
            {"getActionCount", {oLocal}, {"2"}},
            {"getTimerCount", {oLocal}, {"1"}},
        };
    });
    // Past its end an index names nothing; a negative one reads as 0.
    pTree->Clear(false);
    // One component is enough to tell the two cases apart: -1 must give it, and 1, which equals
    // the count, must give nil.
    HUDElement* only = pTree->CreateComponent(HUDElement::kTypeLabel, "only");
    ASSERT_NE(only, nullptr);
    EXPECT_EQ(RunLua("hud.getComponentAt ( hLocal, -1 )"), std::vector<std::string>{"c:only"});
    EXPECT_EQ(RunNative("getComponentAt", {oLocal, Number(1)}), std::vector<std::string>{"nil"});
}

// A handle to an object destroyed meanwhile answers as nothing, in the same call and in a later one.
TEST_F(AIScriptAPI_HUDTreeTest, HandlesToDestroyedObjectsAnswerAsNothing)
{
    // The handles are taken before their objects are destroyed and used again afterwards. On such
    // a handle the type and tag queries answer nil, getComponentPosition answers 50 and 50, and
    // setFocus answers false. The last row checks that the label, which was not destroyed, still
    // gives its type.
    ExpectOnSmallHUD([&](const SmallHUD& hud) -> std::vector<Call> {
        // destroyComponent is called twice on the button. The second time its handle names
        // nothing, and the call still just returns no values.
        return {
            {"getComponentType", {hud.oButton}, {"2"}},
            {"destroyComponent", {hud.oPanel}, {}},
            {"destroyComponent", {hud.oButton}, {}},
            {"getComponentType", {hud.oButton}, {"nil"}},
            {"setComponentPosition", {hud.oButton, Number(10), Number(10)}, {}},
            {"getComponentPosition", {hud.oButton}, {"50", "50"}},
            {"destroyComponent", {hud.oButton}, {}},
            {"setFocus", {hud.oButton}, {"false"}},
            {"destroyAction", {hud.oGo}, {}},
            {"beginActionCommand", {hud.oGo, Number(13)}, {}},
            {"getActionTag", {hud.oGo}, {"nil"}},
            {"destroyTimer", {hud.oTick}, {}},
            {"startTimer", {hud.oTick}, {}},
            {"getTimerTag", {hud.oTick}, {"nil"}},
            {"getComponentType", {hud.oLabel}, {"4"}},
        };
    });
    // A handle kept in a variable past the end of its call names nothing in the next one.
    const SmallHUD hud = Build();
    // The control case: within one call, the handle returned by the inner function is still live
    // when the outer one receives it.
    EXPECT_EQ(RunLua("hud.getComponentTag ( hud.getComponent ( hLocal, 'label' ) )"), std::vector<std::string>{"'label'"});
    // luaL_dostring gives 0 on success. hKept is a Lua global, so the variable itself survives the
    // chunk that set it.
    ASSERT_EQ(luaL_dostring(pState, "hKept = hud.getComponent ( hLocal, 'label' )"), 0);
    // Clearing the handle table plays the end of a script call. The label stays in the tree, so
    // the nil answers below come from the handle and not from a missing component.
    oHandles.Clear();
    // The clear dropped the user's handle too, so hLocal is made again; with the old one, the
    // later calls would have no user to work on.
    oLocal = Global(ScriptHandleTable::kKindUser, pLocal, "hLocal");
    EXPECT_EQ(RunLua("hud.getComponentTag ( hKept )"), std::vector<std::string>{"nil"});
    // This handle also dates from before the clear, so the plug-in face has to answer nil for it
    // as Lua did for hKept.
    EXPECT_EQ(RunNative("getComponentTag", {hud.oLabel}), std::vector<std::string>{"nil"});
    // The user's HUD going away with its objects leaves no handle to them.
    const QelX::AIVariable label = H(ScriptHandleTable::kKindHUDComponent, hud.pLabel);
    const QelX::AIVariable go = H(ScriptHandleTable::kKindHUDAction, pTree->GetAction(String("go")));
    // These handles are fresh, made after the table was cleared, and this time the objects go. A
    // nil answer now shows that a handle notices the removal of its object.
    pTree->Clear(false);
    EXPECT_EQ(RunNative("getComponentType", {label}), std::vector<std::string>{"nil"});
    EXPECT_EQ(RunNative("getActionTag", {go}), std::vector<std::string>{"nil"});
}

// Default font and shadow colour, focus, modal mode, cursor and hit tests.
TEST_F(AIScriptAPI_HUDTreeTest, TreeSettingsThroughBothFaces)
{
    // The map is registered under the kernel's path prefix followed by Maps/Out, while the calls
    // below pass just Maps/Out and are expected to reach it.
    String mapName(pKernel->GetResourcePathPrefix());
    mapName += "Maps/Out";
    // The test keeps a reference of its own to the map and gives it back with Release at the end.
    Resource* map = pKernel->GetResourceFactory()->CreateRegisteredResource(GFXRenderMap::kResourceType, mapName, String());
    ASSERT_NE(map, nullptr);
    const QelX::AIVariable none{};
    // The order of the rows matters. The colour is set for the local user and read back with a nil
    // user, and the panel gets its 50 by 50 size before it is hit at 60, 40. In the last rows the
    // point 55, 45 finds the panel while the label has an offscreen output, and the label again
    // once an empty name takes that output away.
    ExpectOnSmallHUD(
        [&](const SmallHUD& hud) -> std::vector<Call> {
            // Entering modal mode twice with the same panel gives true and then false. An empty
            // font or bank name is accepted for the local user, a missing one is refused.
            // getCursorPosition is strict about its user: nil gives 50 and 50, not the 0 and 100
            // just set. With no bank set, the sound queries answer empty text, false or 0, and the
            // playback calls return nothing.
            return {
                {"setDefaultTextShadowColor", {oLocal, Number(255), Number(128), Number(0), Number(255)}, {}},
                {"getDefaultTextShadowColor", {none}, {"255", "128", "0", "255"}},
                {"getDefaultTextShadowColor", {oRemote}, {"0", "0", "0", "0"}},
                {"setDefaultFont", {oLocal, Text("")}, {"true"}},
                {"setDefaultFont", {oLocal, Text("Fonts/Missing")}, {"false"}},
                {"setDefaultFont", {oRemote, Text("")}, {"true"}},
                {"getDefaultFontName", {oLocal}, {"''"}},
                {"killFocus", {oLocal}, {"true"}},
                {"killFocus", {oRemote}, {"false"}},
                {"getFocusedComponent", {oLocal}, {"nil"}},
                {"enterModalMode", {hud.oPanel}, {"true"}},
                {"enterModalMode", {hud.oPanel}, {"false"}},
                {"enterModalMode", {none}, {"false"}},
                {"leaveModalMode", {hud.oPanel}, {}},
                {"setCursorPosition", {oLocal, Number(0), Number(100)}, {}},
                {"getCursorPosition", {oLocal}, {"0", "100"}},
                {"getCursorPosition", {none}, {"50", "50"}},
                {"setCursorVisible", {oLocal, Boolean(false)}, {}},
                {"forceCursorShape", {oLocal, Number(5)}, {}},
                {"setComponentSize", {hud.oPanel, Number(50), Number(50)}, {}},
                {"getComponentAtPoint", {oLocal, Number(60), Number(40)}, {"c:panel"}},
                {"getComponentAtPoint", {oLocal, Number(5), Number(5)}, {"nil"}},
                {"getComponentAtPoint", {oRemote, Number(50), Number(50)}, {"nil"}},
                {"getUnderCursorComponent", {oLocal}, {"nil"}},
                {"getUnderCursorListItem", {oLocal}, {"nil"}},
                {"setSoundBank", {oLocal, Text("")}, {"true"}},
                {"setSoundBank", {oLocal, Text("Banks/Missing")}, {"false"}},
                {"getSoundBankName", {oLocal}, {"''"}},
                {"getSoundName", {oLocal, Number(0)}, {"''"}},
                {"isSoundPlaying", {oLocal, Number(0)}, {"false"}},
                {"getSoundPlaybackProgress", {oLocal, Number(-1)}, {"0"}},
                {"playSound", {oLocal, Number(0), Number(255), Boolean(true)}, {}},
                {"pauseSound", {oLocal, Number(0), Number(500)}, {}},
                {"resumeSound", {oLocal, Number(0)}, {}},
                {"setSoundVolume", {oLocal, Number(0), Number(128), Number(2000)}, {}},
                {"stopSound", {oLocal, Number(0)}, {}},
                {"stopAllSounds", {oRemote, Number(100)}, {}},
                {"isSoundPaused", {oLocal, Number(0)}, {"false"}},
                {"enableOffscreenOutput", {oLocal, Text("Maps/None"), Boolean(true)}, {"false"}},
                {"setComponentSize", {hud.oLabel, Number(20), Number(20)}, {}},
                {"setComponentOffscreenOutput", {hud.oLabel, Text("Maps/Out")}, {"true"}},
                {"enableOffscreenOutput", {oLocal, Text("Maps/Out"), Boolean(false)}, {"true"}},
                {"getComponentAtPoint", {oLocal, Number(55), Number(45)}, {"c:panel"}},
                {"setComponentOffscreenOutput", {hud.oLabel, Text("")}, {"true"}},
                {"getComponentAtPoint", {oLocal, Number(55), Number(45)}, {"c:label"}},
            };
        },
        [&](const SmallHUD&) {
            // The cursor's visibility and forced shape are not read back by the rows above, so
            // they are checked on the tree itself.
            EXPECT_FALSE(pTree->IsCursorVisible());
            EXPECT_EQ(pTree->GetForcedCursorShape(), 5);
            // The one enterModalMode that succeeded was undone by leaveModalMode, and the two
            // refused ones must have left nothing behind.
            EXPECT_EQ(pTree->GetModalStack().GetCount(), 0u);
            // The four arguments are packed in order from the top byte down: 255, 128, 0, 255
            // become FF, 80, 00, FF.
            EXPECT_EQ(pTree->GetDefaultTextShadowColor(), 0xFF8000FFu);
            // The tree, which was given the map as its offscreen output, is emptied before the
            // test releases its own reference to that map.
            pTree->Clear(false);
        });
    map->Release();
}

// The HUD's sound bank by name, and the names of its sounds by index.
TEST_F(AIScriptAPI_HUDTreeTest, TheSoundBankAndItsSoundsAreFoundByName)
{
    ResourceFactory* factory = pKernel->GetResourceFactory();
    // The factory's result has to be cast down to its real type; the resource type passed in the
    // same call is what makes the cast valid.
    auto* bank = static_cast<SoundBank*>(factory->CreateRegisteredResource(SoundBank::kResourceType, "Banks/Menu", String()));
    auto* click = static_cast<SNDSound*>(factory->CreateRegisteredResource(SNDSound::kResourceType, "Sounds/Click", String()));
    ASSERT_TRUE(bank && click);
    // Filling index 2 alone leaves 1 as an empty slot and 3 past the last sound set. The rows
    // below expect the empty text for both, so a script can't tell one from the other.
    ASSERT_TRUE(bank->SetSound(2, click));
    const QelX::AIVariable none{};
    // setSoundBank takes nil as the main user, which the local user's getSoundBankName then
    // confirms. A bank that can't be found gives false and leaves Banks/Menu in place, as the next
    // query shows.
    ExpectOnSmallHUD(
        [&](const SmallHUD&) -> std::vector<Call> {
            return {
                {"setSoundBank", {none, Text("Banks/Menu")}, {"true"}},
                {"getSoundBankName", {oLocal}, {"'Banks/Menu'"}},
                {"getSoundName", {oLocal, Number(2)}, {"'Sounds/Click'"}},
                {"getSoundName", {oLocal, Number(1)}, {"''"}},
                {"getSoundName", {oLocal, Number(3)}, {"''"}},
                {"getSoundName", {oRemote, Number(2)}, {"''"}},
                {"setSoundBank", {oLocal, Text("Banks/Missing")}, {"false"}},
                {"getSoundBankName", {none}, {"'Banks/Menu'"}},
                {"setSoundBank", {oRemote, Text("")}, {"false"}},
            };
        },
        [&](const SmallHUD&) {
            EXPECT_EQ(pTree->GetSoundBank(), bank);
            // The tree lets go of the bank before the test releases its own references to the
            // sound and the bank.
            pTree->SetSoundBank(nullptr);
        });
    click->Release();
    bank->Release();
}

// A template's components, actions and timers are made under a prefix, found by their prefixed tags and
// destroyed with the prefix.
TEST_F(AIScriptAPI_HUDTreeTest, TemplateInstancesAreMadeAndDestroyedUnderAPrefix)
{
    // The kernel's root path is pointed at a temporary folder, so the template is read from the
    // file written below.
    Quorin::Testing::TempFolder root;
    pKernel->SetRootPath(String((root.Path() + "/").c_str()));
    Tools::HUDTemplateDescription description;
    // The template holds two components, one action and one timer; the counts further down rest on
    // these numbers.
    for (const auto& [option, value] : {std::pair<const char*, const char*>{"--element", "box:container"},
                                        {"--element", "ok:button:box"},
                                        {"--action", "open"},
                                        {"--do", "4 c:box b:1"},
                                        {"--timer", "beat:250:open"}})
        ASSERT_TRUE(description.Apply(option, value)) << option;
    Buffer bytes;
    ASSERT_TRUE(Tools::HUDTemplateWriter::WriteToBuffer(description, bytes));
    // The string is built with an explicit length because the written bytes may include zeros,
    // which would cut a plain C string short. The calls name this file simply Dialog.
    root.Write("Resources/HUD/Dialog.hud", std::string(reinterpret_cast<const char*>(bytes.GetData()), bytes.GetDataSize()));
    const QelX::AIVariable none{};
    // The HUD's 3 components and 2 each for the prefixes first and 2 make 7; the refused calls add
    // none. The empty prefix adds two more, which its destruction takes away again, and destroying
    // first leaves 5. Of the actions, go and 2.open remain.
    ExpectOnSmallHUD([&](const SmallHUD&) -> std::vector<Call> {
        // A tag is made of the prefix, a dot and the template's own tag, so the number 2 gives
        // 2.ok and the empty text gives .ok. Unlike newComponent, newTemplateInstance does not
        // take nil as the main user.
        return {
            {"newTemplateInstance", {oLocal, Text("Dialog"), Text("first")}, {"true"}},
            {"newTemplateInstance", {oLocal, Text("Dialog"), Number(2)}, {"true"}},
            {"newTemplateInstance", {oLocal, Text(""), Text("third")}, {"false"}},
            {"newTemplateInstance", {oLocal, Text("Missing"), Text("third")}, {"false"}},
            {"newTemplateInstance", {oRemote, Text("Dialog"), Text("third")}, {"false"}},
            {"newTemplateInstance", {none, Text("Dialog"), Text("third")}, {"false"}},
            // A prefix left out or nil is none; the empty text is a prefix.
            {"newTemplateInstance", {oLocal, Text("Dialog")}, {"false"}},
            {"newTemplateInstance", {oLocal, Text("Dialog"), none}, {"false"}},
            {"getComponentCount", {oLocal}, {"7"}},
            {"newTemplateInstance", {oLocal, Text("Dialog"), Text("")}, {"true"}},
            {"getComponent", {oLocal, Text(".ok")}, {"c:.ok"}},
            {"destroyTemplateInstance", {oLocal, Text("")}, {}},
            {"getComponent", {oLocal, Text("2.ok")}, {"c:2.ok"}},
            {"getAction", {oLocal, Text("first.open")}, {"a:first.open"}},
            {"getTimer", {oLocal, Text("first.beat")}, {"t:first.beat"}},
            {"destroyTemplateInstance", {oLocal, Text("first")}, {}},
            {"getComponent", {oLocal, Text("first.ok")}, {"nil"}},
            {"getComponentCount", {oLocal}, {"5"}},
            {"getActionCount", {oLocal}, {"2"}},
        };
    });
}

// The retired rows are there for old scripts and change nothing.
TEST_F(AIScriptAPI_HUDTreeTest, RetiredRowsAreNamedAndChangeNothing)
{
    const SmallHUD hud = Build();
    // Kept from before the calls, to be compared once the retired functions have run.
    const uint32 color = pTree->GetDefaultTextShadowColor();
    // The three retired functions called here take their old arguments and return no values, so a
    // script that still calls them runs on.
    EXPECT_EQ(RunLua("hud.setDefaultClickedBorderColor ( hLocal, 255, 0, 0, 255 )"), std::vector<std::string>{});
    EXPECT_EQ(RunLua("hud.setDefaultOnKeyUpAction ( hLocal, hud.getAction ( hLocal, 'go' ) )"), std::vector<std::string>{});
    EXPECT_EQ(RunLua("hud.setComponentPositionUnits ( hud.getComponent ( hLocal, 'panel' ), hud.kUnitTypePixels )"), std::vector<std::string>{});
    // A retired constant still has to give its number, not nil.
    EXPECT_EQ(RunLua("hud.kEventTypeKeyLeft"), std::vector<std::string>{"4"});
    EXPECT_EQ(pTree->GetDefaultTextShadowColor(), color);
    EXPECT_EQ(hud.pPanel->oPosition.x, 0.0f);
}
// The validity check answers on both faces; the default click actions are set from Lua alone.
TEST_F(AIScriptAPI_HUDTreeTest, CheckValidityAndTheDefaultClickActionsStillWork)
{
    const AIScriptAPI registry;
    AINativeAPI table(&registry);
    table.RegisterAllCallbacksOnce();
    // Found by the literal key that the first test pins for checkValidity. The result is called
    // below, so a null one has to end the test here.
    const auto check = table.Find(0xb225c06bu);
    ASSERT_NE(check, nullptr);
    // A pass destroys the go action, so each face gets a newly built HUD.
    for (bool native : {false, true})
    {
        const SmallHUD hud = Build();
        // The button now refers to the go action. Once that action is destroyed below, this is the
        // reference that turns the local user's answer from true to false.
        hud.pButton->pPrimaryAction = hud.pGo;
        // Calls checkValidity on the face under test and gives the answer as text in both cases,
        // so the same expectations serve Lua and plug-ins.
        const auto run = [&](const QelX::AIVariable& user) {
            if (!native)
                return RunLua(LuaCallOf("checkValidity", {user}));
            QelX::AIVariable result;
            EXPECT_EQ(check(1, &user, &result), 1);
            return std::vector<std::string>{Describe(result)};
        };
        EXPECT_EQ(run(oLocal), std::vector<std::string>{"true"}) << native;
        EXPECT_EQ(run(oRemote), std::vector<std::string>{"false"}) << native;
        pTree->DestroyAction(hud.pGo);
        EXPECT_EQ(run(oLocal), std::vector<std::string>{"false"}) << native;
    }
    // Built anew because the last pass left its HUD without the go action, which the calls below
    // look up by tag.
    const SmallHUD hud = Build();
    // nil as the user falls back on the main user, so the action must arrive in the same tree that
    // the local user's calls change.
    EXPECT_EQ(RunLua("hud.setDefaultOnClickAction ( nil, hud.getAction ( hLocal, 'go' ) )"), std::vector<std::string>{});
    EXPECT_EQ(pTree->GetDefaultOnClickAction(), hud.pGo);
    EXPECT_EQ(RunLua("hud.setDefaultOnClickedAction ( hLocal, hud.getAction ( hLocal, 'go' ) )"), std::vector<std::string>{});
    EXPECT_EQ(pTree->GetDefaultOnClickedAction(), hud.pGo);
    // An action handle that names nothing leaves them, and so does a remote user.
    EXPECT_EQ(RunLua("hud.setDefaultOnClickAction ( hLocal, nil )"), std::vector<std::string>{});
    // The remote call needs an action that exists and differs from go. Otherwise an unchanged
    // default would prove nothing about the user.
    HUDAction* other = pTree->CreateAction("other");
    EXPECT_EQ(RunLua("hud.setDefaultOnClickedAction ( hRemote, hud.getAction ( hLocal, 'other' ) )"), std::vector<std::string>{});
    EXPECT_EQ(pTree->GetDefaultOnClickAction(), hud.pGo);
    EXPECT_EQ(pTree->GetDefaultOnClickedAction(), hud.pGo);
    // Had the creation failed, getAction would have given nil and the two checks above would have
    // passed for the wrong reason.
    EXPECT_NE(other, nullptr);
    EXPECT_EQ(table.Find(ScriptNativeKey::Of("hud", "setDefaultOnClickAction")), nullptr);
}
}
}
