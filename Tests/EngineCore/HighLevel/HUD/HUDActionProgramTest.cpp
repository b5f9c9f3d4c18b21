/*
 * Runs whole HUD action programs and checks what they do to components, timers and other actions.
 * A test writes commands into an action, starts it with CallAction and drives it with tree
 * updates, or plays it through at once with FinishAction or RunToEnd. The fixture's tree makes the
 * panel and the main action, and most results are read as a text snapshot of a component after
 * each frame. The log recorder catches the warnings expected where a program loops, nests too deep
 * or names no receiver.
 */
#include "EngineCore/HighLevel/HUD/HUDAction.h"
#include "EngineCore/HighLevel/HUD/HUDElement.h"
#include "EngineCore/HighLevel/HUD/HUDTimer.h"
#include "EngineCore/HighLevel/HUD/HUDTree.h"
#include "Tests/Support/HUDProgramWriter.h"
#include "Tests/Support/HUDTestSupport.h"
#include "Tests/Support/LogRecorder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace Quorin::EngineCore
{
namespace
{
using Testing::HUDProgramWriter;
using Testing::LogRecorder;

// The components and the actions a program works on, and a picture of their state after each frame.
class HUDActionProgramTest : public ::testing::Test
{
protected:
    void TearDown() override { pTree->Release(); }

    // The picture is compared as text, so %g and the four decimals of the rotation hide small
    // float errors. Bit 0 of the flags is the visibility.
    std::string Snapshot(const HUDElement* c) const
    {
        char text[256];
        std::snprintf(text, sizeof text, "pos %g,%g size %g,%g op %d vis %d rot %.4f bg %08X", c->oPosition.x, c->oPosition.y, c->oSize.x, c->oSize.y,
                      c->iOpacity, c->iFlags & 1, c->fRotation, c->iBackgroundColor);
        return text;
    }
    // Runs `frames` tree updates of `frameTime` and states, after each, the component's picture and
    // whether the action still runs.
    std::vector<std::string> Play(HUDAction* action, const HUDElement* component, float frameTime, uint32 frames)
    {
        std::vector<std::string> states;
        // The action is started once, before the first update, so each state stands for one full
        // frame of its run.
        EXPECT_TRUE(pTree->CallAction(action));
        for (uint32 i = 0; i < frames; ++i)
        {
            pTree->Update(frameTime);
            states.push_back(Snapshot(component) + (pTree->IsActionRunning(action) ? " running" : " done"));
        }
        return states;
    }

    // Members are built in this order: the recorder is in place before the tree exists, and the
    // tree before the panel and the action, whose initializers use it.
    LogRecorder oLog;
    HUDTree* pTree = new (QUORIN_HERE) HUDTree();
    HUDElement* pPanel = Testing::MakeComponent(*pTree, HUDElement::kTypeContainer, 0, 0, 0, 0, "panel");
    HUDAction* pAction = pTree->CreateAction("main");
};

TEST_F(HUDActionProgramTest, TimedCommandsWaitAcrossFramesAndReachTheirTargets)
{
    struct Case
    {
        const char* pName;
        std::function<void(HUDProgramWriter&, HUDElement*)> fnWrite;
        float fFrameTime;
        std::vector<std::string> aStates;
    };
    // Times are in milliseconds and frame times in seconds. A timed command lets go in the frame
    // after its time is full: opacity 0 to 200 over 1000 ms gives 50, 100, 150 and 200 in quarter
    // seconds, still running at 200, and is done in the fifth frame. Positions are percentages
    // mapped to -1 to 1, so 75 becomes 75 / 50 - 1 = 0.5; half way along the squared curve that
    // gives 0.5 * 0.25 = 0.125.
    const Case cases[] = {
        {"sleep, then hide: the sixth frame goes on",
         [](HUDProgramWriter& w, HUDElement* c) { w.Command(13).Number(500).End().Command(4).Object(c).Boolean(false).End(); },
         0.1f,
         {"pos 0,0 size 0,0 op 255 vis 1 rot 0.0000 bg 444444CC running", "pos 0,0 size 0,0 op 255 vis 1 rot 0.0000 bg 444444CC running",
          "pos 0,0 size 0,0 op 255 vis 1 rot 0.0000 bg 444444CC running", "pos 0,0 size 0,0 op 255 vis 1 rot 0.0000 bg 444444CC running",
          "pos 0,0 size 0,0 op 255 vis 1 rot 0.0000 bg 444444CC running", "pos 0,0 size 0,0 op 255 vis 0 rot 0.0000 bg 444444CC done"}},
        {"linear opacity 0 to 200 over a second in quarters",
         [](HUDProgramWriter& w, HUDElement* c) { w.Command(9).Object(c).Number(0).End().Command(12).Object(c).Numbers(200, 1, 1000).End(); },
         0.25f,
         {"pos 0,0 size 0,0 op 50 vis 1 rot 0.0000 bg 444444CC running", "pos 0,0 size 0,0 op 100 vis 1 rot 0.0000 bg 444444CC running",
          "pos 0,0 size 0,0 op 150 vis 1 rot 0.0000 bg 444444CC running", "pos 0,0 size 0,0 op 200 vis 1 rot 0.0000 bg 444444CC running",
          "pos 0,0 size 0,0 op 200 vis 1 rot 0.0000 bg 444444CC done"}},
        {"squared position, half a second",
         [](HUDProgramWriter& w, HUDElement* c) { w.Command(10).Object(c).Numbers(75, 50, 2, 500).End(); },
         0.25f,
         {"pos 0.125,0 size 0,0 op 255 vis 1 rot 0.0000 bg 444444CC running", "pos 0.5,0 size 0,0 op 255 vis 1 rot 0.0000 bg 444444CC running",
          "pos 0.5,0 size 0,0 op 255 vis 1 rot 0.0000 bg 444444CC done"}},
        {"a position already at its target goes on in the same frame",
         [](HUDProgramWriter& w, HUDElement* c) { w.Command(10).Object(c).Numbers(50, 50, 1, 5000).End().Command(9).Object(c).Number(7).End(); },
         0.25f,
         {"pos 0,0 size 0,0 op 7 vis 1 rot 0.0000 bg 444444CC done"}},
        {"size then width, linear, with a component that goes",
         [](HUDProgramWriter& w, HUDElement* c) {
             // Sizes map 100 percent to 2. The size command takes frames 1 and 2 to reach 1,2; the
             // width command then goes from 1 to 2 in frames 3 and 4 and leaves the height as it
             // was.
             w.Command(11).Object(c).Numbers(50, 100, 1, 500).End().Command(45).Object(c).Numbers(100, 1, 500).End();
             // With no target there is nothing to wait for, so this command passes in the fifth
             // frame, where the action ends, in spite of its 500 ms.
             w.Command(46).Object(nullptr).Numbers(100, 1, 500).End();
         },
         0.25f,
         {"pos 0,0 size 0.5,1 op 255 vis 1 rot 0.0000 bg 444444CC running", "pos 0,0 size 1,2 op 255 vis 1 rot 0.0000 bg 444444CC running",
          "pos 0,0 size 1.5,2 op 255 vis 1 rot 0.0000 bg 444444CC running", "pos 0,0 size 2,2 op 255 vis 1 rot 0.0000 bg 444444CC running",
          "pos 0,0 size 2,2 op 255 vis 1 rot 0.0000 bg 444444CC done"}},
        {"colour by channel, rotation, and an unknown curve that only jumps at the end",
         [](HUDProgramWriter& w, HUDElement* c) {
             // Red goes from 0x44 (68) to 168, so half of the 200 ms gives 118, which is 0x76, and
             // the full time 168, which is 0xA8.
             w.Command(31).Object(c).Numbers(0x44 + 100, 0x44, 0x44, 0xCC, 1, 200).End();
             // Curve 99 is unknown and moves nothing while the time runs: the rotation is still 0
             // in frame 4 and becomes 90 degrees, 1.5708 radians, when the command lets go in
             // frame 5.
             w.Command(59).Object(c).Numbers(90, 99, 200).End();
         },
         0.1f,
         {"pos 0,0 size 0,0 op 255 vis 1 rot 0.0000 bg 764444CC running", "pos 0,0 size 0,0 op 255 vis 1 rot 0.0000 bg A84444CC running",
          "pos 0,0 size 0,0 op 255 vis 1 rot 0.0000 bg A84444CC running", "pos 0,0 size 0,0 op 255 vis 1 rot 0.0000 bg A84444CC running",
          "pos 0,0 size 0,0 op 255 vis 1 rot 1.5708 bg A84444CC done"}},
        {"restart as the last command keeps the action running",
         [](HUDProgramWriter& w, HUDElement* c) { w.Command(66).Object(c).Number(10).End().Command(67).End(); },
         0.1f,
         {"pos 0,0 size 0,0 op 255 vis 1 rot 0.1745 bg 444444CC running", "pos 0,0 size 0,0 op 255 vis 1 rot 0.3491 bg 444444CC running",
          "pos 0,0 size 0,0 op 255 vis 1 rot 0.5236 bg 444444CC running"}},
    };
    for (const Case& test : cases)
    {
        // A new action and component for each case, so that no state carries over from the case
        // before.
        HUDAction* action = pTree->CreateAction(nullptr);
        HUDElement* component = Testing::MakeComponent(*pTree, HUDElement::kTypeContainer, 0, 0, 0, 0);
        HUDProgramWriter writer(*action);
        test.fnWrite(writer, component);
        EXPECT_EQ(Play(action, component, test.fFrameTime, uint32(test.aStates.size())), test.aStates) << test.pName;
    }
}

TEST_F(HUDActionProgramTest, SettersApplyTheirUnitsAndKindsInOneFrame)
{
    HUDElement* label = pTree->CreateComponent(HUDElement::kTypeLabel, "label");
    HUDElement* button = pTree->CreateComponent(HUDElement::kTypeButton, nullptr);
    HUDElement* check = pTree->CreateComponent(HUDElement::kTypeCheck, nullptr);
    HUDElement* edit = pTree->CreateComponent(HUDElement::kTypeEdit, nullptr);
    HUDElement* other = Testing::MakeComponent(*pTree, HUDElement::kTypePicture, 0.25f, 0.5f, 0.5f, 0.25f);
    // All the commands go into one program that must end in a single frame. Several write the same
    // field, so their order decides the final values.
    HUDProgramWriter w(*pAction);
    w.Command(7).Object(pPanel).Numbers(25, 75).End();
    w.Command(8).Object(pPanel).Numbers(50, 20).End();
    // Replaces just the height set above: 30 percent gives 0.6. The width is replaced further
    // down.
    w.Command(48).Object(pPanel).Number(30).End();
    // Opacity keeps its low byte: 300 - 256 = 44.
    w.Command(9).Object(pPanel).Number(300).End();
    w.Command(26).Object(pPanel).Numbers(1, 2, 3, 4).End();
    w.Command(27).Object(pPanel).Numbers(255, 0, 0, 255).End();
    w.Command(28).Object(pPanel).Numbers(0, 0, 0x1FF, 0).End();
    // Degrees wrap at a full turn: 400 becomes 40, which is 0.6981 radians.
    w.Command(58).Object(pPanel).Number(400).End();
    w.Command(60).Object(pPanel).Numbers(0.5f, 0.25f).End();
    // With the added boolean the offset is added to the present one instead of replacing it: 0.5 +
    // 0.5 = 1 and 0.25 + 0.25 = 0.5.
    w.Command(60).Object(pPanel).Numbers(0.5f, 0.25f).Boolean(true).End();
    w.Command(61).Object(pPanel).Numbers(2, 3).End();
    w.Command(5).Object(pPanel).Boolean(false).End();
    w.Command(19).Object(pPanel).End();
    w.Command(29).Object(label).Text("hello").End();
    w.Command(29).Object(button).Text("not a label").End();
    w.Command(34).Object(button).Text("ok").End();
    w.Command(38).Object(check).Text("tick").End();
    w.Command(39).Object(check).Boolean(true).End();
    w.Command(35).Object(edit).Text("typed").End();
    w.Command(30).Object(pPanel).Text("").End();
    w.Command(14).Boolean(false).End();
    w.Command(18).Numbers(0, 0).End();
    w.Command(6).Object(edit).End();
    w.Command(36).Object(label).End();
    w.Command(40).Object(label).Object(other).End();
    w.Command(49).Object(label).Object(other).End();
    w.Command(50).Object(label).Object(other).End();
    w.Command(43).Object(button).Object(other).End();
    w.Command(25).Numbers(0, 255).End();
    w.Command(62).Numbers(0, 100).End();
    w.Command(63).Number(0).End();
    w.Command(64).Numbers(0, 100).End();
    // Its 500 does not hold the program, which must be done after a single frame of zero length.
    w.Command(65).Numbers(1, 128, 500).End();
    w.Command(1).End();
    // Not a known command. The program has to go on past it, which the width set by the next
    // command shows.
    w.Command(0xFE).End();
    // 10 percent gives the final width 0.2, in place of the 1 that the size command set.
    w.Command(47).Object(pPanel).Number(10).End();
    EXPECT_EQ(Play(pAction, pPanel, 0.0f, 1), std::vector<std::string>{"pos -0.5,0.5 size 0.2,0.6 op 44 vis 1 rot 0.6981 bg 01020304 done"});
    EXPECT_FLOAT_EQ(pPanel->oSize.x, 0.2f);
    EXPECT_EQ(pPanel->iForegroundColor, 0xFF0000FFu);
    // Channels are not masked: 0x1FF reaches into the channel above.
    EXPECT_EQ(pPanel->iBorderColor, 0x0001FF00u);
    EXPECT_EQ(pPanel->oBackgroundImageUVOffset.x, 1.0f);
    EXPECT_EQ(pPanel->oBackgroundImageUVOffset.y, 0.5f);
    EXPECT_EQ(pPanel->oBackgroundImageUVScale.y, 3.0f);
    EXPECT_FALSE(pPanel->iFlags & HUDElement::kFlagActive);
    EXPECT_STREQ(label->GetText().GetBuffer(), "hello");
    EXPECT_STREQ(button->GetText().GetBuffer(), "ok");
    EXPECT_STREQ(check->GetText().GetBuffer(), "tick");
    EXPECT_TRUE(check->IsChecked());
    EXPECT_STREQ(edit->GetText().GetBuffer(), "typed");
    EXPECT_FALSE(pTree->IsCursorVisible());
    EXPECT_EQ(pTree->GetCursorPosition().x, 0.0f);
    EXPECT_EQ(pTree->GetFocusedComponent(), edit);
    EXPECT_EQ(pTree->GetModalStack().GetCount(), 1u);
    EXPECT_EQ(label->oPosition.x, 0.25f);
    EXPECT_EQ(label->oPosition.y, 0.5f);
    EXPECT_EQ(label->oSize.x, 0.5f);
    EXPECT_EQ(label->oSize.y, 0.25f);
    // The button lands on the middle of the other component: 0.25 + 0.5 / 2 = 0.5 across and 0.5 -
    // 0.25 / 2 = 0.375 down, as y falls towards the bottom.
    EXPECT_EQ(button->oPosition.x, 0.5f);
    EXPECT_EQ(button->oPosition.y, 0.375f);
}

TEST_F(HUDActionProgramTest, RegistersTakeComponentValuesOrTheirDefaults)
{
    HUDElement* edit = pTree->CreateComponent(HUDElement::kTypeEdit, nullptr);
    edit->SetEditText("name");
    HUDElement* list = pTree->CreateComponent(HUDElement::kTypeList, nullptr);
    list->AddListItem("row0", nullptr);
    list->AddListItem("row1", nullptr);
    // Row 1 is selected so that the index read differs both from 0 and from the -1 given for a
    // component that is no list.
    list->SelectListItemAt(1, true);
    HUDElement* slider = pTree->CreateComponent(HUDElement::kTypeSlider, nullptr);
    slider->iSliderValue = -5;
    HUDElement* progress = pTree->CreateComponent(HUDElement::kTypeProgress, nullptr);
    progress->iProgressValue = 77;
    struct Case
    {
        std::function<void(HUDProgramWriter&)> fnWrite;
        uint8 iKind;
        std::string sValue;
    };
    // The last number of each command is the register it writes. A component of the wrong type, or
    // none, still writes a value of the command's own kind: an empty text, a false, -1 for the
    // selected index or 0 for the slider. The list has two rows, so asking for row 2 gives an
    // empty text.
    const Case cases[] = {
        {[&](HUDProgramWriter& w) { w.Command(51).Object(edit).Number(0).End(); }, HUDAction::kValueString, "name"},
        {[&](HUDProgramWriter& w) { w.Command(51).Object(list).Number(0).End(); }, HUDAction::kValueString, ""},
        {[&](HUDProgramWriter& w) { w.Command(52).Object(pPanel).Number(1).End(); }, HUDAction::kValueString, "panel"},
        {[&](HUDProgramWriter& w) { w.Command(52).Object(edit).Number(1).End(); }, HUDAction::kValueString, ""},
        {[&](HUDProgramWriter& w) { w.Command(53).Object(edit).Number(2).End(); }, HUDAction::kValueBoolean, "0"},
        {[&](HUDProgramWriter& w) { w.Command(54).Object(list).Numbers(1, 0, 3).End(); }, HUDAction::kValueString, "row1"},
        {[&](HUDProgramWriter& w) { w.Command(54).Object(list).Numbers(2, 0, 3).End(); }, HUDAction::kValueString, ""},
        {[&](HUDProgramWriter& w) { w.Command(54).Object(list).Numbers(0, 1, 3).End(); }, HUDAction::kValueString, ""},
        {[&](HUDProgramWriter& w) { w.Command(55).Object(list).Number(0).End(); }, HUDAction::kValueNumber, "1"},
        {[&](HUDProgramWriter& w) { w.Command(55).Object(edit).Number(0).End(); }, HUDAction::kValueNumber, "-1"},
        {[&](HUDProgramWriter& w) { w.Command(56).Object(progress).Number(1).End(); }, HUDAction::kValueNumber, "77"},
        {[&](HUDProgramWriter& w) { w.Command(57).Object(slider).Number(2).End(); }, HUDAction::kValueNumber, "-5"},
        {[&](HUDProgramWriter& w) { w.Command(57).Object(nullptr).Number(2).End(); }, HUDAction::kValueNumber, "0"},
    };
    for (const Case& test : cases)
    {
        HUDAction* action = pTree->CreateAction(nullptr);
        HUDProgramWriter writer(*action);
        test.fnWrite(writer);
        // Then the register is read back into slot 0 of a called action.
        HUDAction* reader = pTree->CreateAction(nullptr);
        HUDProgramWriter(*reader).Command(13).Number(0).End();
        // The call goes into the same program, after the command under test, so it runs once the
        // register is written. It passes registers 0 to 3, which fill the reader's slots 0 to 3.
        writer.Command(2).Object(reader).Boolean(false);
        for (uint8 r = 0; r < 4; ++r)
            writer.Runtime(uint8(HUDAction::kRuntimeRegister0 + r));
        writer.End();
        // One frame of no length is enough, as neither command waits.
        Play(action, pPanel, 0.0f, 1);
        bool found = false;
        // The cases write different registers, so the value is looked for in all four slots, by
        // kind first and then by its text.
        for (uint32 slot = 0; slot < 4; ++slot)
        {
            const HUDAction::Value& value = reader->GetValue(slot);
            if (value.iKind != test.iKind)
                continue;
            std::string text;
            if (value.iKind == HUDAction::kValueString)
                text = reinterpret_cast<const char*>(value.oBytes.GetData());
            else if (value.iKind == HUDAction::kValueBoolean)
                text = std::to_string(value.oBytes.GetData()[0]);
            else
            {
                float number;
                // The number is stored as raw bytes, so it is copied into a float and not read
                // through a cast pointer.
                std::memcpy(&number, value.oBytes.GetData(), 4);
                char buffer[32];
                std::snprintf(buffer, sizeof buffer, "%g", number);
                text = buffer;
            }
            found = found || text == test.sValue;
        }
        EXPECT_TRUE(found) << test.sValue;
    }
}

TEST_F(HUDActionProgramTest, ACallWithWaitPassesItsArgumentsAndWaitsForTheCalledActionsEnd)
{
    HUDAction* called = pTree->CreateAction("called");
    HUDAction* nested = pTree->CreateAction("nested");
    HUDProgramWriter(*nested).Command(9).Object(pPanel).Number(9).End();
    // The nested call has no wait, so the called action ends without regard to the nested one,
    // which starts behind it.
    HUDProgramWriter(*called).Command(13).Number(200).End().Command(2).Object(nested).Boolean(false).End();
    // The first two arguments are the action to call and whether to wait; the five after them are
    // for the called action.
    HUDProgramWriter(*pAction)
        .Command(2)
        .Object(called)
        .Boolean(true)
        .Number(7)
        .Text("hi")
        .Boolean(true)
        .Runtime(HUDAction::kRuntimeCurrentUser)
        .Number(99)
        .End()
        .Command(4)
        .Object(pPanel)
        .Boolean(false)
        .End();
    const std::vector<std::string> states = Play(pAction, pPanel, 0.1f, 6);
    // Waiting through the call's three frames, then the nested call ran in the frame after it.
    const std::vector<std::string> expected = {
        "pos 0,0 size 0,0 op 255 vis 1 rot 0.0000 bg 444444CC running", "pos 0,0 size 0,0 op 255 vis 1 rot 0.0000 bg 444444CC running",
        "pos 0,0 size 0,0 op 255 vis 1 rot 0.0000 bg 444444CC running", "pos 0,0 size 0,0 op 255 vis 1 rot 0.0000 bg 444444CC running",
        "pos 0,0 size 0,0 op 9 vis 0 rot 0.0000 bg 444444CC done",      "pos 0,0 size 0,0 op 9 vis 0 rot 0.0000 bg 444444CC done"};
    EXPECT_EQ(states, expected);
    // An action has four slots for call arguments, so the fifth, 99, is dropped and not counted.
    ASSERT_EQ(called->GetCallArgumentCount(), 4);
    EXPECT_EQ(called->GetValue(0).iKind, HUDAction::kValueNumber);
    EXPECT_STREQ(reinterpret_cast<const char*>(called->GetValue(1).oBytes.GetData()), "hi");
    EXPECT_EQ(called->GetValue(2).iKind, HUDAction::kValueBoolean);
    // The tree has no user: the runtime object is null, still an object.
    EXPECT_EQ(called->GetValue(3).iKind, HUDAction::kValueObject);
}

TEST_F(HUDActionProgramTest, ACallOfAnEmptyOrRunningActionHasNoStartAndWaitsOnlyForARunningOne)
{
    HUDAction* empty = pTree->CreateAction(nullptr);
    // The call asks to wait, but an empty action does not start, so there is nothing to wait for
    // and the opacity is set in the same frame.
    HUDProgramWriter(*pAction).Command(2).Object(empty).Boolean(true).End().Command(9).Object(pPanel).Number(1).End();
    EXPECT_EQ(Play(pAction, pPanel, 0.1f, 1), std::vector<std::string>{"pos 0,0 size 0,0 op 1 vis 1 rot 0.0000 bg 444444CC done"});
    EXPECT_FALSE(pTree->CallAction(empty));
    HUDAction* sleeper = pTree->CreateAction(nullptr);
    HUDProgramWriter(*sleeper).Command(13).Number(1000).End();
    ASSERT_TRUE(pTree->CallAction(sleeper));
    // An action that runs already is not started a second time.
    EXPECT_FALSE(pTree->CallAction(sleeper));
    pTree->StopAction(sleeper, true);
    // The stop is put off to the next update. Until then the action still counts as running, so a
    // new call is refused.
    EXPECT_FALSE(pTree->CallAction(sleeper));
    pTree->Update(0.1f);
    EXPECT_FALSE(pTree->IsActionRunning(sleeper));
    // Leaving the running list also clears the time spent in the command it was in.
    EXPECT_EQ(sleeper->GetElapsedTime(), 0.0f);
}

TEST_F(HUDActionProgramTest, FinishingMidInterpolationPlaysTheRestAtOnce)
{
    // A move of one second, a sleep of a minute and a setter: finishing has to get through all
    // three without real time passing.
    HUDProgramWriter(*pAction).Command(11).Object(pPanel).Numbers(50, 50, 1, 1000).End().Command(13).Number(60000).End().Command(9).Object(pPanel).Number(10).End();
    // A quarter of the way to size 1, which is 50 percent.
    EXPECT_EQ(Play(pAction, pPanel, 0.25f, 1), std::vector<std::string>{"pos 0,0 size 0.25,0.25 op 255 vis 1 rot 0.0000 bg 444444CC running"});
    pTree->FinishAction(pAction, false);
    EXPECT_EQ(Snapshot(pPanel), "pos 0,0 size 1,1 op 10 vis 1 rot 0.0000 bg 444444CC");
    EXPECT_FALSE(pTree->IsActionRunning(pAction));
    // The finished program is rewound, so the action can be called again from its first command.
    EXPECT_EQ(pAction->GetReadPosition(), 0u);
}

TEST_F(HUDActionProgramTest, PausedActionsStandStillAndStoppedOnesLeaveAtTheNextUpdate)
{
    HUDAction* stopper = pTree->CreateAction(nullptr);
    HUDProgramWriter(*pAction).Command(12).Object(pPanel).Numbers(0, 1, 1000).End();
    // The second command names no action to finish and is passed over.
    HUDProgramWriter(*stopper).Command(24).Object(pAction).End().Command(68).Object(nullptr).End();
    ASSERT_TRUE(pTree->CallAction(pAction));
    pTree->Update(0.5f);
    // Half way from 255 to 0 is 127.5, which is cut to 127.
    EXPECT_EQ(pPanel->iOpacity, 127);
    pTree->PauseAllActions();
    pTree->Update(0.25f);
    // The 0.25 s spent paused do not count towards the move either, as the next value shows.
    EXPECT_EQ(pPanel->iOpacity, 127);
    pTree->ResumeAllActions();
    // The stopper runs after the action in the same update; the stop takes effect at its end.
    ASSERT_TRUE(pTree->CallAction(stopper));
    pTree->Update(0.25f);
    // At 0.75 s the move covers (0.75 - 0.5) / (1 - 0.5) = half of what is left: 127 becomes 63.5,
    // cut to 63. The action therefore still ran in the update that stopped it.
    EXPECT_EQ(pPanel->iOpacity, 63);
    EXPECT_FALSE(pTree->IsActionRunning(pAction));
    pTree->Update(0.25f);
    // The move would have reached 0 in this frame had the action still been running.
    EXPECT_EQ(pPanel->iOpacity, 63);
}

TEST_F(HUDActionProgramTest, TimersCountTheirPeriodsAndCallTheirActionsBeforeTheActionsRun)
{
    HUDTimer* timer = pTree->CreateTimer("tick");
    timer->fPeriod = 1.0f;
    timer->pAction = pTree->CreateAction(nullptr);
    HUDProgramWriter(*timer->pAction).Command(66).Object(pPanel).Number(1).End();
    timer->Start();
    std::vector<int> ticks;
    for (int frame = 1; frame <= 8; ++frame)
    {
        pTree->Update(0.3f);
        // Each tick turns the panel by one degree, 0.017453292 radians. A rotation above the ticks
        // counted so far, with a small margin for rounding, means the timer fired in this frame.
        if (pPanel->fRotation > float(ticks.size()) * 0.017453292f + 0.001f)
            ticks.push_back(frame);
    }
    // The fourth frame reaches 1.2 s; the count starts again from 0, so the next is the eighth.
    EXPECT_EQ(ticks, (std::vector<int>{4, 8}));

    struct Case
    {
        uint8 iCode;
        uint32 iFlags;
        float fElapsed;
    };
    timer->fElapsedTime = 0.5f;
    // The cases share one timer and depend on their order. Command 16 pauses it and keeps the 0.5
    // s; 15 resumes from there; 17 stops it, still at 0.5; and 15 on a stopped timer starts again
    // from 0.
    for (const Case& test : {Case{16, HUDTimer::kFlagPaused, 0.5f}, Case{15, HUDTimer::kFlagRunning, 0.5f}, Case{17, 0, 0.5f}, Case{15, HUDTimer::kFlagRunning, 0.0f}})
    {
        HUDAction* action = pTree->CreateAction(nullptr);
        HUDProgramWriter(*action).Command(test.iCode).Object(timer).End();
        // Runs the program at once, without a tree update that would also advance the timer.
        ASSERT_TRUE(action->RunToEnd());
        EXPECT_EQ(timer->iFlags, test.iFlags) << int(test.iCode);
        EXPECT_EQ(timer->fElapsedTime, test.fElapsed) << int(test.iCode);
    }
    HUDTimer always;
    always.fPeriod = 0.0f;
    always.Start();
    // With a period of 0 even a frame of no length completes it, but a paused timer does not fire
    // whatever the time given.
    EXPECT_TRUE(always.Tick(0.0f));
    always.Pause();
    EXPECT_FALSE(always.Tick(1.0f));
}

TEST_F(HUDActionProgramTest, DestroyedObjectsThatAProgramNamesAreLeftAlone)
{
    HUDElement* label = pTree->CreateComponent(HUDElement::kTypeLabel, nullptr);
    HUDAction* other = pTree->CreateAction(nullptr);
    HUDTimer* timer = pTree->CreateTimer(nullptr);
    HUDProgramWriter(*other).Command(13).Number(1000).End();
    HUDProgramWriter(*pAction)
        .Command(10)
        .Object(label)
        .Numbers(100, 100, 1, 1000)
        .End()
        .Command(2)
        .Object(other)
        .Boolean(true)
        .End()
        .Command(15)
        .Object(timer)
        .End()
        .Command(68)
        .Object(other)
        .End()
        .Command(9)
        .Object(pPanel)
        .Number(3)
        .End();
    // The timer refers to the action too, so destroying the action must cope with that link as
    // well as with the name in the program.
    timer->pAction = other;
    ASSERT_TRUE(pTree->CallAction(pAction));
    // Leaves the program in the middle of moving the label, so the first object destroyed is one
    // that a command is working on.
    pTree->Update(0.25f);
    pTree->DestroyComponent(label);
    pTree->DestroyAction(other);
    pTree->DestroyTimer(timer);
    // The move has lost its label and lets go, and the call, the timer start and the finish find
    // no object. All of them pass in this one update, so the opacity is set in it.
    pTree->Update(0.25f);
    EXPECT_EQ(pPanel->iOpacity, 3);
    EXPECT_FALSE(pTree->IsActionRunning(pAction));
    // An action destroyed while it runs leaves the running list with it.
    HUDProgramWriter(*pAction).Command(13).Number(1000).End();
    ASSERT_TRUE(pTree->CallAction(pAction));
    pTree->DestroyAction(pAction);
    EXPECT_TRUE(pTree->GetRunningActions().GetCount() == 0);
    // Updating must still work once the running list is empty.
    EXPECT_TRUE(pTree->Update(0.25f));
}

TEST_F(HUDActionProgramTest, FinishingThatLoopsOrNestsTooDeepIsCutWithALogLine)
{
    // Two actions finishing each other.
    HUDAction* second = pTree->CreateAction(nullptr);
    // Finishing the second action makes it ask to finish this one, which is refused with the
    // warning. The second then sets opacity 2 and returns, and this one sets 1 last.
    HUDProgramWriter(*pAction).Command(68).Object(second).End().Command(9).Object(pPanel).Number(1).End();
    HUDProgramWriter(*second).Command(68).Object(pAction).End().Command(9).Object(pPanel).Number(2).End();
    Play(pAction, pPanel, 0.1f, 1);
    EXPECT_EQ(pPanel->iOpacity, 1);
    EXPECT_EQ(LogRecorder::Warnings(), std::vector<std::string>{"HUD : An action cannot be finished from its own commands"});

    // A chain longer than the nesting bound.
    std::vector<HUDAction*> chain;
    // Four actions more than may nest, so the bound is met before the end of the chain.
    for (uint32 i = 0; i < HUDTree::kMaxNestedFinishes + 4; ++i)
        chain.push_back(pTree->CreateAction(nullptr));
    for (uint32 i = 0; i < chain.size(); ++i)
    {
        HUDProgramWriter w(*chain[i]);
        if (i + 1 < chain.size())
            w.Command(68).Object(chain[i + 1]).End();
        // Comes after the finish command, so the turns are made on the way back out of the
        // nesting, one degree for each action that was played.
        w.Command(66).Object(pPanel).Number(1).End();
    }
    pPanel->fRotation = 0.0f;
    oLog.Clear();
    pTree->FinishAction(chain[0], false);
    EXPECT_EQ(LogRecorder::Warnings(), std::vector<std::string>{"HUD : Actions finishing each other nest too deep: the action is stopped without finishing"});
    // Exactly as many actions as the bound allows made their turn; the one past it was stopped
    // before its own.
    EXPECT_NEAR(pPanel->fRotation, float(HUDTree::kMaxNestedFinishes) * 0.017453292f, 0.0001f);

    // Actions finishing the next one twice over, down to one that restarts itself: without a shared
    // budget its frames would double at every level.
    std::vector<HUDAction*> fan;
    for (uint32 i = 0; i < 10; ++i)
        fan.push_back(pTree->CreateAction(nullptr));
    // Nine actions each finish the next one twice, so the last would be finished up to 2 to the
    // 9th = 512 times.
    for (uint32 i = 0; i + 1 < fan.size(); ++i)
        HUDProgramWriter(*fan[i]).Command(68).Object(fan[i + 1]).End().Command(68).Object(fan[i + 1]).End();
    // Adds 0.01 degrees in each frame and restarts, so the panel's rotation counts the frames
    // spent by the whole fan.
    HUDProgramWriter(*fan.back()).Command(66).Object(pPanel).Number(0.01f).End().Command(67).End();
    pPanel->fRotation = 0.0f;
    pTree->FinishAction(fan[0], false);
    // The budget covers the outermost finish with everything nested in it, so the frames together
    // stay within one budget. The factor 1.01 leaves room for float rounding in the sum.
    EXPECT_LE(pPanel->fRotation, float(HUDTree::kFinishFrameBudget) * 0.01f * 0.017453292f * 1.01f);
    // Shows that the last action was reached, so the upper bound is not met by doing nothing.
    EXPECT_GT(pPanel->fRotation, 0.0f);

    // A program that restarts itself cannot be played to its end.
    HUDAction* looping = pTree->CreateAction(nullptr);
    HUDProgramWriter(*looping).Command(13).Number(10).End().Command(67).End();
    oLog.Clear();
    // The restart leads back to the sleep each time, so the run is given up and reported as a
    // failure.
    EXPECT_FALSE(looping->RunToEnd());
    EXPECT_EQ(LogRecorder::Warnings(), std::vector<std::string>{"HUD : An action that restarts itself or waits for an action without end could not be finished"});
}

TEST_F(HUDActionProgramTest, EventsWithoutAGameOrATargetAreWarnedAboutAndSkipped)
{
    HUDProgramWriter(*pAction)
        .Command(3)
        .Object(nullptr)
        .Text("Model")
        .Text("onEvent")
        .Number(1)
        .Text("x")
        .End()
        .Command(23)
        .Object(nullptr)
        .Object(nullptr)
        .Text("onEvent")
        .End()
        .Command(9)
        .Object(pPanel)
        .Number(5)
        .End();
    Play(pAction, pPanel, 0.1f, 1);
    // The first warning names the model given as text; the second command has null objects and no
    // such name, so "nil" stands in its place.
    EXPECT_EQ(LogRecorder::Warnings(), (std::vector<std::string>{"Could not send message to ai : \"Model\"", "Could not send message to ai : \"nil\""}));
    // Neither failed event stops the program.
    EXPECT_EQ(pPanel->iOpacity, 5);
}

// The arguments are the curve, the time before the frame, the time after it and the duration. The
// result is the part of the way still left that this frame covers, so a move needs to keep only
// its present value and not its start.
TEST(HUDActionInterpolationTest, TheShareCoversTheCurvesPartOfTheRemainingWay)
{
    // Curve 2 squares the time: 0.5 gives 0.25 from the start.
    EXPECT_FLOAT_EQ(HUDAction::ComputeInterpolation(2, 0.0f, 0.5f, 1.0f), 0.25f);
    // Curve 5 is the square root: a quarter of the time covers half the way.
    EXPECT_FLOAT_EQ(HUDAction::ComputeInterpolation(5, 0.0f, 0.25f, 1.0f), 0.5f);
    // From 0.5 to 0.75 covers 0.25 of the 0.5 that remains, so the share is a half.
    EXPECT_FLOAT_EQ(HUDAction::ComputeInterpolation(1, 0.5f, 0.75f, 1.0f), 0.5f);
    // Curve 8 swings around its target and is still off it by a tiny amount at full time, so the
    // share is not exactly 1.
    EXPECT_FLOAT_EQ(HUDAction::ComputeInterpolation(8, 0.0f, 1.0f, 1.0f), 1.0f - 1e-5f * (std::cos(10.0f) + std::sin(10.0f)));
    // An unknown curve gives no share at all, which is why such a command moves nothing until it
    // ends.
    EXPECT_EQ(HUDAction::ComputeInterpolation(14, 0.0f, 0.5f, 1.0f), 0.0f);
    // A duration of 0 gives 0 and is not divided by.
    EXPECT_EQ(HUDAction::ComputeInterpolation(1, 0.0f, 0.5f, 0.0f), 0.0f);
}
}
}
