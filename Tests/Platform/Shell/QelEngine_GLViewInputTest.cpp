#include "Platform/Shell/QelEngine_AppDelegate.h"
#include "Tests/Platform/Shell/ShellFixture.h"

#include <cstring>

namespace Quorin::Testing
{
namespace
{
using EngineCore::INPDevice;
using Platform::HostEvent;

// The view with a started client (its input device) on a 320 x 480 backing.
class GLViewInputTest : public ShellTest
{
protected:
    void SetUp() override
    {
        ShellTest::SetUp();
        Platform::QelEngine_ViewLaunch launch;
        launch.sDocumentsFolder = oFolder.Path().c_str();
        launch.sMainPackURI = WriteGamePack("QelMain.kpk", "Hello", 1).c_str();
        ASSERT_TRUE(oView.InitWithFrame(320, 480, Platform::QelEngine_ViewOptions(), launch));
        ASSERT_NE(Input(), nullptr);
        // What the frames queued so far is gone.
        Input()->Update();
    }

    void Send(HostEvent::Kind kind, float x, float y, uint64 finger = 0) { oView.HandleInput(Event(kind, x, y, finger)); }

    // The pointer after draining the queue up to and through its next button change.
    void Drain() { Input()->Update(); }

    Platform::QelEngine_GLView oView{oHost};
};

TEST_F(GLViewInputTest, PointsBecomeNormalisedDeviceCoordinates)
{
    struct Case
    {
        float fX, fY, fDeviceX, fDeviceY;
    };
    const Case cases[] = {{160, 240, 0, 0}, {0, 0, -1, 1}, {320, 480, 1, -1}, {80, 360, -0.5f, -0.5f}, {320, 0, 1, 1}};
    for (const Case& test : cases)
    {
        float x = 9, y = 9;
        oView.ToDeviceCoordinates(test.fX, test.fY, x, y);
        EXPECT_FLOAT_EQ(x, test.fDeviceX) << test.fX << ", " << test.fY;
        EXPECT_FLOAT_EQ(y, test.fDeviceY) << test.fX << ", " << test.fY;
    }
}

TEST_F(GLViewInputTest, OneFingerIsTheMouseAndAnEndingTouchMovesBeforeItLifts)
{
    Send(HostEvent::kFingerDown, 160, 240, 7);
    Drain();
    EXPECT_FLOAT_EQ(Input()->GetPointerPosition().x, 0.0f);
    EXPECT_TRUE(Input()->IsMouseButtonDown(0));
    Send(HostEvent::kFingerMove, 80, 120, 7);
    Send(HostEvent::kFingerUp, 0, 0, 7);
    Drain();
    EXPECT_FLOAT_EQ(Input()->GetPointerPosition().x, -1.0f);
    EXPECT_FLOAT_EQ(Input()->GetPointerPosition().y, 1.0f);
    EXPECT_FALSE(Input()->IsMouseButtonDown(0));
    // Without multi-touch no report reaches the touch slots.
    EXPECT_EQ(Input()->GetTouch(0).iTapCount, 0);

    // The desktop's pointer: moves, and the first button only.
    Send(HostEvent::kPointerMove, 320, 480);
    HostEvent right = Event(HostEvent::kPointerButton, 0, 0);
    right.iButton = 1;
    right.bDown = true;
    oView.HandleInput(right);
    Drain();
    EXPECT_FLOAT_EQ(Input()->GetPointerPosition().x, 1.0f);
    EXPECT_FALSE(Input()->IsMouseButtonDown(1));
    EXPECT_EQ(Input()->GetQueuedMouseEventCount(), 0u);
}

TEST_F(GLViewInputTest, MultiTouchReportsFiveFingersAndIgnoresTheSixth)
{
    Input()->PlatformEnableMultiTouch();
    for (uint64 finger = 1; finger <= 6; ++finger)
        Send(HostEvent::kFingerDown, 32.0f * float(finger), 48.0f, finger);
    for (uint8 slot = 0; slot < 5; ++slot)
    {
        const INPDevice::TouchState touch = Input()->GetTouch(slot);
        EXPECT_EQ(touch.iTapCount, 1) << int(slot);
        // The newest finger began; the others stand still.
        EXPECT_EQ(touch.iPhase, 3) << int(slot);
        EXPECT_FLOAT_EQ(touch.fX, 0.2f * float(slot + 1) - 1.0f) << int(slot);
        EXPECT_FLOAT_EQ(touch.fY, 0.8f) << int(slot);
    }
    EXPECT_EQ(Input()->GetTouch(5).iTapCount, 0);
    // Only the first finger was the mouse.
    Drain();
    EXPECT_TRUE(Input()->IsMouseButtonDown(0));
    EXPECT_EQ(Input()->GetQueuedMouseEventCount(), 0u);

    // The second finger lifts: it is reported ended with no taps, so its slot clears and the others move up.
    Send(HostEvent::kFingerUp, 64, 48, 2);
    EXPECT_EQ(Input()->GetTouch(0).iTapCount, 1);
    EXPECT_FLOAT_EQ(Input()->GetTouch(1).fX, 0.6f - 1.0f);
    EXPECT_EQ(Input()->GetTouch(4).iTapCount, 0);
    // The sixth finger, tracked all along, has a slot once it is among the first five.
    Send(HostEvent::kFingerMove, 0, 0, 99);
    EXPECT_EQ(Input()->GetTouch(4).iTapCount, 0);
    Send(HostEvent::kFingerMove, 320, 0, 6);
    EXPECT_EQ(Input()->GetTouch(4).iTapCount, 1);
    EXPECT_EQ(Input()->GetTouch(4).iPhase, 2);
    EXPECT_FLOAT_EQ(Input()->GetTouch(4).fX, 1.0f);
}

TEST_F(GLViewInputTest, WithoutMultiTouchASecondFingerIsIgnored)
{
    Send(HostEvent::kFingerDown, 160, 240, 1);
    Send(HostEvent::kFingerDown, 0, 0, 2);
    Send(HostEvent::kFingerUp, 0, 0, 2);
    Drain();
    EXPECT_TRUE(Input()->IsMouseButtonDown(0));
    EXPECT_FLOAT_EQ(Input()->GetPointerPosition().x, 0.0f);
    Send(HostEvent::kFingerCancel, 320, 240, 1);
    Drain();
    EXPECT_FALSE(Input()->IsMouseButtonDown(0));
    EXPECT_FLOAT_EQ(Input()->GetPointerPosition().x, 1.0f);
}

TEST_F(GLViewInputTest, KeysAndTypedTextBecomeKeyboardEvents)
{
    HostEvent key = Event(HostEvent::kKey);
    key.iKeyCode = 30;
    key.bDown = true;
    oView.HandleInput(key);
    // The press waits for the text it types.
    EXPECT_EQ(Input()->GetQueuedKeyboardEventCount(), 0u);
    HostEvent text = Event(HostEvent::kText);
    // "a", "é", a broken byte, and a character past 16 bits: two characters come through, the first
    // as the key's own press.
    std::strcpy(text.aText, "a\xC3\xA9\xFF\xF0\x9F\x98\x80");
    oView.HandleInput(text);
    // A key that types nothing is pressed when the next event, or the end of the host's events, comes.
    key.iKeyCode = 12;
    oView.HandleInput(key);
    oView.FlushPressedKey();
    struct Expected
    {
        uint16 iCharacter;
        uint8 iKeyCode;
        uint8 iDown;
    };
    const Expected expected[] = {{'a', 30, 1}, {0xE9, 255, 1}, {0xE9, 255, 0}, {0, 12, 1}};
    EXPECT_EQ(Input()->GetQueuedKeyboardEventCount(), 4u);
    for (const Expected& event : expected)
    {
        const INPDevice::KeyboardEvent* popped = nullptr;
        // A key changes once a frame: the release of a character waits for the next update.
        for (int frame = 0; frame < 2 && !(popped = Input()->PopKeyboardEvent()); ++frame)
            Input()->Update();
        ASSERT_NE(popped, nullptr);
        EXPECT_EQ(popped->iCharacter, event.iCharacter);
        EXPECT_EQ(popped->iKeyCode, event.iKeyCode);
        EXPECT_EQ(popped->iDown, event.iDown);
    }
    EXPECT_TRUE(Input()->IsKeyDown(30));
    EXPECT_TRUE(Input()->IsKeyDown(12));
    EXPECT_TRUE(oHost.bTextInput);
}
// The view hands the engine's vibration to the host's rumble: a changed strong one drives joypad 0's
// rumble for one pulse at its strength, once; the view gone, nothing reaches the host.
TEST_F(GLViewInputTest, AStrongVibrationRumblesTheHostsJoypadZero)
{
    oHost.bRumble = true;
    ASSERT_TRUE(Input()->SetJoypadVibrationsMagnitude(0, -0.8f));
    oView.DrawView();
    oView.DrawView();
    ASSERT_EQ(oHost.aRumbles.size(), 1u);
    EXPECT_EQ(oHost.aRumbles[0].iJoypad, 0);
    EXPECT_FLOAT_EQ(oHost.aRumbles[0].fStrength, 0.8f);
    EXPECT_EQ(oHost.aRumbles[0].iMilliseconds, EngineCore::INPDevice::kVibrationMilliseconds);
    ASSERT_TRUE(Input()->SetJoypadVibrationsMagnitude(0, 0.3f));
    oView.DrawView();
    EXPECT_EQ(oHost.aRumbles.size(), 1u);
}
}
}
