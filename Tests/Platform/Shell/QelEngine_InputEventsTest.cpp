#include "EngineCore/HighLevel/Game/GameFactory.h"
#include "ClientCore/Engine/QelClient.h"
#include "EngineCore/HighLevel/Game/GameOption.h"
#include "EngineCore/HighLevel/Game/GamePlayer.h"
#include "EngineCore/HighLevel/HUD/HUDElement.h"
#include "EngineCore/HighLevel/HUD/HUDTree.h"
#include "Platform/Shell/QelEngine_Bridge.h"
#include "Tests/Platform/Shell/ShellGameFixture.h"

#include <cstring>
#include <string>
#include <vector>

namespace Quorin::Testing
{
namespace
{
using Platform::HostEvent;

// The input events with the names of their arguments, as the user's model "Recorder" declares its
// handlers: each logs its name and its numbers.
struct Handler
{
    const char* sName;
    int iArguments;
};
constexpr Handler kHandlers[] = {{"onMouseMove", 10},         {"onMouseButtonDown", 9},     {"onMouseButtonUp", 9},
                                 {"onMouseWheel", 1},         {"onKeyboardKeyDown", 1},     {"onKeyboardKeyUp", 1},
                                 {"onJoypadStickMove", 4},    {"onJoypadMove", 5},          {"onJoypadButtonDown", 2},
                                 {"onJoypadButtonUp", 2},     {"onJoypadButtonPressureChange", 3}, {"onTouchSequenceBegin", 0},  {"onTouchSequenceChange", 15},
                                 {"onTouchSequenceEnd", 0}};

// A game in the main pack whose user runs "Recorder", which hears every input event, then "Other",
// which hears key presses only. `binding` is a line of Lua that Recorder's onInit runs after it turns
// multi-touch on.
class InputEventsTest : public ShellGameTest
{
protected:
    void Launch(const std::string& binding)
    {
        oSources.Write("Recorder/model.txt", "\n");
        oSources.Write("Recorder/handlers/onInit.lua", "function Recorder.onInit ( )\n"
                                                       "  input.enableMultiTouch ( this.getUser ( ), true )\n  " +
                                                           binding + "\nend\n");
        for (const Handler& handler : kHandlers)
        {
            std::string parameters, message = "\"Recorder " + std::string(handler.sName) + "\"";
            for (int i = 0; i < handler.iArguments; ++i)
            {
                parameters += (i ? ", a" : "a") + std::to_string(i);
                message += ", \" \", a" + std::to_string(i);
            }
            oSources.Write("Recorder/handlers/" + std::string(handler.sName) + ".lua",
                           "function Recorder." + std::string(handler.sName) + " ( " + parameters + " )\n  log.message ( " + message + " )\nend\n");
        }
        oSources.Write("Other/model.txt", "\n");
        oSources.Write("Other/handlers/onKeyboardKeyDown.lua",
                       "function Other.onKeyboardKeyDown ( nKey )\n  log.message ( \"Other onKeyboardKeyDown \", nKey )\nend\n");
        for (const char* model : {"Recorder", "Other"})
            ASSERT_NO_FATAL_FAILURE(BuildModel(model));
        Tools::GameDescription game;
        game.iGameIdentifier = 1;
        game.aUserAIModels.Add("Recorder");
        game.aUserAIModels.Add("Other");
        ASSERT_NO_FATAL_FAILURE(LaunchGame(game, "Games/Play.gam"));
        // The user's models start on its first frames; what they log from there is the events.
        Frame({});
        Frame({});
    }

    // One frame after the host delivers `events`: the models' lines it logged.
    std::vector<std::string> Frame(std::vector<HostEvent> events) { return ShellGameTest::Frame(events, {"Recorder ", "Other "}); }

    static HostEvent Key(uint8 code, bool down)
    {
        HostEvent event = Event(HostEvent::kKey);
        event.iKeyCode = code;
        event.bDown = down;
        return event;
    }
    static HostEvent Text(const char* text)
    {
        HostEvent event = Event(HostEvent::kText);
        std::strcpy(event.aText, text);
        return event;
    }
    static HostEvent Wheel(float turn)
    {
        HostEvent event = Event(HostEvent::kPointerWheel);
        event.fY = turn;
        return event;
    }
    static HostEvent Stick(uint8 stick, float x, float y)
    {
        HostEvent event = Event(HostEvent::kJoypadStick, x, y);
        event.iStick = stick;
        return event;
    }

    static HostEvent PadButton(uint8 button, float pressure)
    {
        HostEvent event = Event(HostEvent::kJoypadButton, pressure);
        event.iButton = button;
        return event;
    }

    // The game launched, its main user's HUD tree holding two edit components, "First" and "Second".
    void LaunchWithEdits(EngineCore::Game*& game, EngineCore::HUDTree*& tree, EngineCore::HUDElement*& first, EngineCore::HUDElement*& second)
    {
        ASSERT_NO_FATAL_FAILURE(Launch(""));
        game = pKernel->GetGameFactory()->GetGameAt(0);
        ASSERT_NE(game, nullptr);
        tree = game->GetPlayer(game->GetMainUserID())->GetHUDTree();
        first = tree->CreateComponent(EngineCore::HUDElement::kTypeEdit, "First");
        second = tree->CreateComponent(EngineCore::HUDElement::kTypeEdit, "Second");
        ASSERT_TRUE(first && second);
        // Components the frame keeps the focus on have a size.
        for (EngineCore::HUDElement* edit : {first, second})
            edit->SetSize(EngineCore::Vector2(50.0f, 10.0f));
    }

    // A frame's events and the lines the models log in it.
    struct Step
    {
        std::vector<HostEvent> aEvents;
        std::vector<std::string> aLines;
    };
    void Play(const std::vector<Step>& steps)
    {
        for (size_t i = 0; i < steps.size(); ++i)
            EXPECT_EQ(Frame(steps[i].aEvents), steps[i].aLines) << "frame " << i;
    }
};

// The view is 320 x 480 points: (240, 120) is (0.5, 0.5) of the view, (80, 240) is (-0.5, 0). The
// user has no camera: its pick rays are empty.
TEST_F(InputEventsTest, WithoutBindingsEveryEventReachesEveryModelOfTheUserThatHandlesIt)
{
    ASSERT_NO_FATAL_FAILURE(Launch(""));
    Play({
        {{Event(HostEvent::kPointerMove, 240, 120)}, {"Recorder onMouseMove 0.5 0.5 0.5 0.5 0 0 0 0 0 0"}},
        // A press and a release in one frame come a frame apart.
        {{Button(true, 240, 120), Button(false, 240, 120)}, {"Recorder onMouseButtonDown 0 0.5 0.5 0 0 0 0 0 0"}},
        {{}, {"Recorder onMouseButtonUp 0 0.5 0.5 0 0 0 0 0 0"}},
        {{Key(30, true)}, {"Recorder onKeyboardKeyDown 30", "Other onKeyboardKeyDown 30"}},
        {{Key(30, false)}, {"Recorder onKeyboardKeyUp 30"}},
        // A typed character has no key of its own: it is pressed and released as key 255.
        {{Text("a")}, {"Recorder onKeyboardKeyDown 255", "Other onKeyboardKeyDown 255"}},
        {{}, {"Recorder onKeyboardKeyUp 255"}},
        // A key and the text it types are one press.
        {{Key(36, true), Text(" ")}, {"Recorder onKeyboardKeyDown 36", "Other onKeyboardKeyDown 36"}},
        {{Key(36, false)}, {"Recorder onKeyboardKeyUp 36"}},
        // The first finger is also the mouse.
        {{Event(HostEvent::kFingerDown, 80, 240, 1)},
         {"Recorder onMouseMove -0.5 0 -1 -0.5 0 0 0 0 0 0", "Recorder onMouseButtonDown 0 -0.5 0 0 0 0 0 0 0", "Recorder onTouchSequenceBegin",
          "Recorder onTouchSequenceChange 1 -0.5 0 0 0 0 0 0 0 0 0 0 0 0 0"}},
        {{Event(HostEvent::kFingerDown, 240, 120, 2)}, {"Recorder onTouchSequenceChange 1 -0.5 0 1 0.5 0.5 0 0 0 0 0 0 0 0 0"}},
        {{Event(HostEvent::kFingerUp, 240, 120, 2)}, {"Recorder onTouchSequenceChange 1 -0.5 0 0 0 0 0 0 0 0 0 0 0 0 0"}},
        {{Event(HostEvent::kFingerUp, 80, 240, 1)},
         {"Recorder onMouseButtonUp 0 -0.5 0 0 0 0 0 0 0", "Recorder onTouchSequenceChange 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0",
          "Recorder onTouchSequenceEnd"}},
        {{Stick(0, 0.25f, -0.5f)}, {"Recorder onJoypadStickMove 0 0 0.25 -0.5"}},
        {{Stick(1, 1.0f, 0.0f), Stick(0, 0.25f, -0.5f)}, {"Recorder onJoypadStickMove 0 1 1 0"}},
        // A pad's buttons, a trigger with its pressure among them.
        {{PadButton(0, 1.0f), PadButton(22, 0.5f)},
         {"Recorder onJoypadButtonDown 0 0", "Recorder onJoypadButtonPressureChange 0 0 1", "Recorder onJoypadButtonDown 0 22",
          "Recorder onJoypadButtonPressureChange 0 22 0.5"}},
        {{PadButton(22, 0.75f)}, {"Recorder onJoypadButtonPressureChange 0 22 0.75"}},
        {{PadButton(0, 0.0f), PadButton(22, 0.0f)},
         {"Recorder onJoypadButtonUp 0 0", "Recorder onJoypadButtonPressureChange 0 0 0", "Recorder onJoypadButtonUp 0 22",
          "Recorder onJoypadButtonPressureChange 0 22 0"}},
        // The wheel gives its direction, one turn a frame.
        {{Wheel(3.0f)}, {"Recorder onMouseWheel 1"}},
        {{Wheel(-1.0f)}, {"Recorder onMouseWheel -1"}},
        {{}, {}},
    });
    // A cursor the program puts somewhere moves the pointer there without a move event.
    EngineCore::Game* game = pKernel->GetGameFactory()->GetGameAt(0);
    ASSERT_NE(game, nullptr);
    game->GetPlayer(game->GetMainUserID())->GetHUDTree()->SetCursorPosition(0.25f, 0.75f);
    Play({
        {{}, {}},
        {{Event(HostEvent::kPointerMove, 240, 120)}, {"Recorder onMouseMove 0.5 0.5 0.25 -0.25 0 0 0 0 0 0"}},
    });
}

// A touch that begins near the last one soon after it lifted is one more tap: a double tap reaches the
// model as tap count 2. Later, or further away, the count starts again at 1.
TEST_F(InputEventsTest, TapsInARowAtOnePlaceCountUp)
{
    ASSERT_NO_FATAL_FAILURE(Launch(""));
    const auto tap = [this](float x, float y) {
        std::vector<std::string> lines = ShellGameTest::Frame({Event(HostEvent::kFingerDown, x, y, 1)}, {"Recorder onTouchSequenceChange"});
        oClock.Advance(80000);
        (void)Frame({Event(HostEvent::kFingerUp, x, y, 1)});
        return lines;
    };
    EXPECT_EQ(tap(240, 120), std::vector<std::string>{"Recorder onTouchSequenceChange 1 0.5 0.5 0 0 0 0 0 0 0 0 0 0 0 0"});
    oClock.Advance(120000);
    EXPECT_EQ(tap(245, 125), std::vector<std::string>{"Recorder onTouchSequenceChange 2 0.53125 0.479167 0 0 0 0 0 0 0 0 0 0 0 0"});
    oClock.Advance(120000);
    EXPECT_EQ(tap(240, 120), std::vector<std::string>{"Recorder onTouchSequenceChange 3 0.5 0.5 0 0 0 0 0 0 0 0 0 0 0 0"});
    // Too late for a fourth.
    oClock.Advance(400000);
    EXPECT_EQ(tap(240, 120), std::vector<std::string>{"Recorder onTouchSequenceChange 1 0.5 0.5 0 0 0 0 0 0 0 0 0 0 0 0"});
    // Too far.
    oClock.Advance(100000);
    EXPECT_EQ(tap(80, 240), std::vector<std::string>{"Recorder onTouchSequenceChange 1 -0.5 0 0 0 0 0 0 0 0 0 0 0 0 0"});
}

// Once the tree holds a binding, only bound events go, and only to the bound model.
TEST_F(InputEventsTest, WithBindingsOnlyTheBoundEventsReachTheBoundModels)
{
    ASSERT_NO_FATAL_FAILURE(Launch("input.bindEvent ( nil, input.kEventTypeOnKeyboardKeyDown, input.kKeyUp, input.kCurrentUser, \"Other\" )\n"
                                   "  input.bindEvent ( nil, input.kEventTypeOnMouseButtonDown, 0, input.kCurrentUser, \"Recorder\" )\n"
                                   "  input.bindEvent ( nil, input.kEventTypeOnJoypadStickMove, 1, input.kCurrentUser, \"Recorder\" )\n"
                                   "  input.bindEvent ( nil, input.kEventTypeOnJoypadButtonDown, 3, input.kCurrentUser, \"Recorder\" )\n"
                                   "  input.bindEvent ( nil, input.kEventTypeOnKeyboardKeyDown, 31, input.kCurrentUserMainObject, \"Other\" )"));
    Play({
        {{Event(HostEvent::kPointerMove, 240, 120)}, {}},
        {{Button(true, 240, 120), Button(false, 240, 120)}, {"Recorder onMouseButtonDown 0 0.5 0.5 0 0 0 0 0 0"}},
        {{}, {}},
        {{Key(30, true), Key(31, true)}, {"Other onKeyboardKeyDown 30"}},
        {{Key(30, false), Text("a")}, {}},
        {{Event(HostEvent::kFingerDown, 80, 240, 1)}, {"Recorder onMouseButtonDown 0 -0.5 0 0 0 0 0 0 0"}},
        {{Event(HostEvent::kFingerUp, 80, 240, 1)}, {}},
        {{Stick(0, 0.25f, -0.5f)}, {}},
        {{Stick(1, 1.0f, 0.0f)}, {"Recorder onJoypadStickMove 0 1 1 0"}},
        {{PadButton(2, 1.0f), PadButton(3, 1.0f)}, {"Recorder onJoypadButtonDown 0 3"}},
        {{PadButton(3, 0.0f)}, {}},
    });
}
// The machine's accelerometer is sampled by the application and reaches the models as the motion of
// joypad 0, z turned to the engine's side: lying flat, screen up, reads (0, 0, 1), the resting value.
// No sample while the host has none, and none while the application is inactive.
TEST_F(InputEventsTest, AccelerometerSamplesBecomeJoypadMotion)
{
    ASSERT_NO_FATAL_FAILURE(Launch("input.enableJoypadMotionSensors ( this.getUser ( ), 0, true )"));
    oApplication.Accelerate();
    EXPECT_EQ(Frame({}), std::vector<std::string>{});
    oHost.bAccelerometer = true;
    oHost.aAcceleration[2] = -1.0f;
    oApplication.Accelerate();
    EXPECT_EQ(Frame({}), std::vector<std::string>{});
    oHost.aAcceleration[1] = -0.5f;
    oApplication.Accelerate();
    EXPECT_EQ(Frame({}), std::vector<std::string>{"Recorder onJoypadMove 0 0 0 -0.5 1"});
    oHost.aAcceleration[0] = 0.5f;
    oApplication.WillResignActive();
    oApplication.Accelerate();
    oApplication.DidBecomeActive();
    EXPECT_EQ(Frame({}), std::vector<std::string>{});
    oApplication.Accelerate();
    EXPECT_EQ(Frame({}), std::vector<std::string>{"Recorder onJoypadMove 0 0 0.5 -0.5 1"});
}
// The virtual keyboard serves the focused edit component of the user while the game asks for an
// automatic keyboard: the host's text input is up while it has the focus, and down once it lost it.
TEST_F(InputEventsTest, TheVirtualKeyboardFollowsTheFocusedEditComponent)
{
    EngineCore::Game* game = nullptr;
    EngineCore::HUDTree* tree = nullptr;
    EngineCore::HUDElement *first = nullptr, *second = nullptr;
    ASSERT_NO_FATAL_FAILURE(LaunchWithEdits(game, tree, first, second));

    // Nothing focused: no target, no text.
    EXPECT_EQ(QelClient_IsVirtualKeyboardNeeded(), 0);
    EXPECT_EQ(QelClient_GetVirtualKeyboardTarget(), nullptr);
    EXPECT_STREQ(QelClient_GetVirtualKeyboardText(), "");
    // A focused edit without the game's option: a target, but no keyboard.
    ASSERT_TRUE(tree->SetFocus(first));
    EXPECT_EQ(QelClient_GetVirtualKeyboardTarget(), first);
    EXPECT_EQ(QelClient_IsVirtualKeyboardNeeded(), 0);
    game->SetOption(EngineCore::kOptionAutomaticVirtualKeyboard, 1, true);
    EXPECT_EQ(QelClient_IsVirtualKeyboardNeeded(), 1);
    QelClient_SetVirtualKeyboardText("caf\xC3\xA9");
    EXPECT_STREQ(QelClient_GetVirtualKeyboardText(), "caf\xC3\xA9");
    EXPECT_STREQ(first->GetText().GetBuffer(), "caf\xC3\xA9");
    Frame({});
    EXPECT_TRUE(oHost.bTextInput);

    // The focus moves: the keyboard stays, the target follows.
    ASSERT_TRUE(tree->SetFocus(second));
    Frame({});
    EXPECT_TRUE(oHost.bTextInput);
    EXPECT_EQ(QelClient_GetVirtualKeyboardTarget(), second);
    EXPECT_STREQ(QelClient_GetVirtualKeyboardText(), "");

    // Closing takes the focus: the next frame puts the keyboard down.
    QelClient_CloseVirtualKeyboard();
    EXPECT_EQ(tree->GetFocusedComponent(), nullptr);
    Frame({});
    EXPECT_FALSE(oHost.bTextInput);
    EXPECT_EQ(QelClient_GetVirtualKeyboardTarget(), nullptr);
}
// While the keyboard is up its field takes what is typed: the engine gets the field's whole text after
// every change (no key presses), backspace takes the last character with all its bytes, a change of
// focus takes the new component's text, and the return key ends editing.
TEST_F(InputEventsTest, TypedTextEditsTheVirtualKeyboardsFieldAndReturnEndsIt)
{
    EngineCore::Game* game = nullptr;
    EngineCore::HUDTree* tree = nullptr;
    EngineCore::HUDElement *first = nullptr, *second = nullptr;
    ASSERT_NO_FATAL_FAILURE(LaunchWithEdits(game, tree, first, second));
    second->SetEditText(EngineCore::String("x"));
    game->SetOption(EngineCore::kOptionAutomaticVirtualKeyboard, 1, true);
    ASSERT_TRUE(tree->SetFocus(first));
    Frame({});
    ASSERT_TRUE(oHost.bTextInput);

    Play({
        {{Text("ab"), Text("\xC3\xA9")}, {}},
        {{}, {}},
    });
    EXPECT_STREQ(first->GetText().GetBuffer(), "ab\xC3\xA9");
    EXPECT_STREQ(QelEngine_GetVirtualKeyboardText(), "ab\xC3\xA9");
    Play({{{Key(76, true), Key(76, false), Key(42, true), Key(42, false)}, {}}});
    EXPECT_STREQ(first->GetText().GetBuffer(), "ab");
    // Backspace on an empty field changes nothing.
    Play({{{Key(76, true), Key(76, true), Key(76, true), Key(76, true)}, {}}});
    EXPECT_STREQ(first->GetText().GetBuffer(), "");
    Play({{{Text("ok")}, {}}});
    EXPECT_STREQ(first->GetText().GetBuffer(), "ok");

    // The focus moves: the field holds the second component's text and edits it alone.
    ASSERT_TRUE(tree->SetFocus(second));
    EXPECT_EQ(QelEngine_GetVirtualKeyboardTarget(), second);
    Frame({});
    Play({{{Text("y")}, {}}});
    EXPECT_STREQ(second->GetText().GetBuffer(), "xy");
    EXPECT_STREQ(first->GetText().GetBuffer(), "ok");

    // Return ends editing; the next frame puts the keyboard down and typing is key presses again.
    Frame({Key(35, true), Key(35, false)});
    EXPECT_EQ(tree->GetFocusedComponent(), nullptr);
    EXPECT_EQ(QelEngine_GetVirtualKeyboardTarget(), nullptr);
    EXPECT_FALSE(oHost.bTextInput);
    Play({
        {{Text("z")}, {"Recorder onKeyboardKeyDown 255", "Other onKeyboardKeyDown 255"}},
        {{}, {"Recorder onKeyboardKeyUp 255"}},
    });
    EXPECT_STREQ(second->GetText().GetBuffer(), "xy");
}
}
}
