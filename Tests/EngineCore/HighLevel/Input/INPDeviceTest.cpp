/*
 * Tests the input device on its own: events are pushed in as a platform would push them, and the
 * state is read back a frame at a time. Mouse events wait in a queue that Update works through up
 * to one button change, while keyboard events are taken singly with PopKeyboardEvent until a key
 * would change twice in a frame. Touches, joypads and the virtual mouse are set directly, and
 * there the tests look at index limits, defaults and screen rotation. Rumble leaves through a host
 * set on the class rather than on a device, so its test installs the host and takes it away again.
 */
#include "EngineCore/HighLevel/Input/INPDevice.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace Quorin::EngineCore
{
namespace
{
// A device as the client has it once a pack is open.
std::unique_ptr<INPDevice> StartedDevice()
{
    auto device = std::make_unique<INPDevice>();
    device->PlatformInitPointer();
    device->PlatformInitKeyboard();
    device->PlatformInitJoypads();
    return device;
}

TEST(INPDevice, APointerQueueOfSixtyFourDropsTheSixtyFifthEventWithItsInsideFlag)
{
    auto device = StartedDevice();
    // These are moves only, so a single Update can drain all 64; a button change among them would
    // end the frame early.
    for (uint32 i = 0; i < INPDevice::kQueueCapacity; ++i)
        device->PushMouseMove(Vector2(float(i) / 100.0f, 0.0f));
    EXPECT_EQ(device->GetQueuedMouseEventCount(), 64u);
    // Outside the view, but dropped: the flag keeps the last queued event's answer.
    device->PushMouseMove(Vector2(5.0f, 5.0f));
    device->PushMouseButton(0, true);
    EXPECT_EQ(device->GetQueuedMouseEventCount(), 64u);
    // The last queued move, to x 0.63, lies inside the view. Had the dropped move to (5, 5)
    // reached the flag, this would be false.
    EXPECT_TRUE(device->IsPointerInsideView());
    device->Update();
    EXPECT_EQ(device->GetQueuedMouseEventCount(), 0u);
    // The last queued move was i = 63, so x is 63 / 100. The press came when the queue was full,
    // so button 0 stays up.
    EXPECT_FLOAT_EQ(device->GetPointerPosition().x, 0.63f);
    EXPECT_FALSE(device->IsMouseButtonDown(0));
    // Room again.
    device->PushMouseMove(Vector2(2.0f, 0.0f));
    EXPECT_FALSE(device->IsPointerInsideView());
    EXPECT_EQ(device->GetQueuedMouseEventCount(), 1u);
}

TEST(INPDevice, AKeyboardQueueOfSixtyFourDropsTheSixtyFifthEvent)
{
    auto device = StartedDevice();
    for (uint32 i = 0; i < INPDevice::kQueueCapacity; ++i)
        device->PushKeyboardEvent(uint16('a' + i % 26), uint8(i), true);
    device->PushKeyboardEvent('!', 200, true);
    EXPECT_EQ(device->GetQueuedKeyboardEventCount(), 64u);
    // The 64 key codes all differ, so no key changes twice and the whole queue can be popped
    // without an Update in between.
    for (uint32 i = 0; i < INPDevice::kQueueCapacity; ++i)
    {
        const INPDevice::KeyboardEvent* event = device->PopKeyboardEvent();
        ASSERT_NE(event, nullptr) << i;
        EXPECT_EQ(event->iKeyCode, i);
    }
    EXPECT_EQ(device->PopKeyboardEvent(), nullptr);
    // Popping is what applies an event to the key state, and the event for key 200 never got into
    // the queue.
    EXPECT_FALSE(device->IsKeyDown(200));
}

TEST(INPDevice, EachFrameAppliesOneButtonChangeAndTheMovesBeforeIt)
{
    auto device = StartedDevice();
    device->PushMouseMove(Vector2(0.1f, 0.0f));
    device->PushMouseButton(0, true);
    device->PushMouseMove(Vector2(0.2f, 0.0f));
    device->PushMouseButton(0, false);
    // No state is kept for button 9, yet its event still uses up a frame of its own.
    device->PushMouseButton(9, true);
    device->PushMouseMove(Vector2(0.3f, 0.0f));
    struct Frame
    {
        float fX;
        bool bDown;
        uint32 iLeft;
    };
    // Six events are queued. Frame 1 takes the move to 0.1 and the press, leaving 4; frame 2 the
    // move to 0.2 and the release, leaving 2; frame 3 only button 9, so x stays 0.2; frame 4 the
    // last move.
    const Frame frames[] = {{0.1f, true, 4}, {0.2f, false, 2}, {0.2f, false, 1}, {0.3f, false, 0}};
    for (const Frame& frame : frames)
    {
        device->Update();
        EXPECT_FLOAT_EQ(device->GetPointerPosition().x, frame.fX);
        EXPECT_EQ(device->IsMouseButtonDown(0), frame.bDown);
        EXPECT_EQ(device->GetQueuedMouseEventCount(), frame.iLeft);
    }
    EXPECT_FALSE(device->IsMouseButtonDown(9));
}

TEST(INPDevice, AKeyChangesOnceAFrameAndTheEventsBehindItWait)
{
    INPDevice device;
    device.PushKeyboardEvent('a', 0, true);
    // The queue is the platform keyboard's: closed until it starts.
    EXPECT_EQ(device.PopKeyboardEvent(), nullptr);
    // Starting the keyboard keeps what was queued before: the first event popped below is the
    // press pushed while the queue was still closed.
    device.PlatformInitKeyboard();
    device.PushKeyboardEvent('a', 0, false);
    device.PushKeyboardEvent('b', 1, true);
    ASSERT_NE(device.PopKeyboardEvent(), nullptr);
    EXPECT_TRUE(device.IsKeyDown(0));
    // The release of key 0 would be its second change this frame. It stays at the head of the
    // queue and holds back key 1 too, which keeps the events in order.
    EXPECT_EQ(device.PopKeyboardEvent(), nullptr);
    // The new frame lets key 0 change again. Key 1 is another key, so its press follows in the
    // same frame.
    device.Update();
    const INPDevice::KeyboardEvent* release = device.PopKeyboardEvent();
    ASSERT_NE(release, nullptr);
    EXPECT_EQ(release->iDown, 0);
    EXPECT_FALSE(device.IsKeyDown(0));
    const INPDevice::KeyboardEvent* b = device.PopKeyboardEvent();
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->iCharacter, 'b');
    EXPECT_TRUE(device.IsKeyDown(1));
}

TEST(INPDevice, PositionsTurnWithTheScreenRotation)
{
    struct Case
    {
        int16 iDegrees;
        float fX, fY;
    };
    // (x, y) = (0.25, 0.5).
    const Case cases[] = {{0, 0.25f, 0.5f},     {90, -0.5f, 0.25f},  {450, -0.5f, 0.25f}, {-270, -0.5f, 0.25f},
                          {180, -0.25f, -0.5f}, {540, -0.25f, -0.5f}, {-180, -0.25f, -0.5f}, {270, 0.5f, -0.25f},
                          {-90, 0.5f, -0.25f},  {-450, 0.5f, -0.25f}, {45, 0.25f, 0.5f}};
    // A quarter turn maps (x, y) to (-y, x), a half turn to (-x, -y), three quarters to (y, -x).
    // Whole turns and the sign drop out: 450 and -270 both act as 90. An angle that is no quarter
    // turn, such as 45, leaves the position alone.
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.iDegrees);
        // Each case needs a new device, as the virtual mouse enabled at its end would answer for
        // the pointer in the next one.
        auto device = StartedDevice();
        device->SetScreenRotation(test.iDegrees);
        device->PushMouseMove(Vector2(0.25f, 0.5f));
        device->Update();
        EXPECT_FLOAT_EQ(device->GetPointerPosition().x, test.fX);
        EXPECT_FLOAT_EQ(device->GetPointerPosition().y, test.fY);
        device->SetTouch(3, 1, 1, Vector2(0.25f, 0.5f));
        EXPECT_FLOAT_EQ(device->GetTouch(3).fX, test.fX);
        EXPECT_FLOAT_EQ(device->GetTouch(3).fY, test.fY);
        device->PlatformEnableJoypadMotionSensors(0, true);
        device->SetJoypadMotionVector(0, 3, Vector3(0.25f, 0.5f, -1.0f));
        const Vector3 motion = device->GetJoypadMotionVector(0, 3);
        EXPECT_FLOAT_EQ(motion.x, test.fX);
        EXPECT_FLOAT_EQ(motion.y, test.fY);
        // The turn is about the screen's normal, so z passes through unchanged.
        EXPECT_FLOAT_EQ(motion.z, -1.0f);
        // The virtual pointer is never turned.
        device->SetVirtualMousePosition(Vector2(0.25f, 0.5f));
        device->EnableVirtualMouse();
        EXPECT_FLOAT_EQ(device->GetPointerPosition().x, 0.25f);
    }
}

TEST(INPDevice, SixteenTouchSlotsAndNothingPastThem)
{
    auto device = StartedDevice();
    // A copy, not the pointer, so that the comparison below is with the values from before the
    // out-of-range writes.
    const INPDevice::JoypadState before = *device->GetJoypad(0);
    device->SetTouch(15, 2, 1, Vector2(0.5f, 0.5f));
    device->SetTouch(16, 2, 9, Vector2(9.0f, 9.0f));
    device->SetTouch(255, 2, 9, Vector2(9.0f, 9.0f));
    EXPECT_EQ(device->GetTouch(15).iTapCount, 1);
    EXPECT_EQ(device->GetTouch(16).iTapCount, 0);
    EXPECT_EQ(device->GetJoypad(0)->iType, before.iType);
    EXPECT_EQ(device->GetJoypad(0)->iBattery, before.iBattery);
    // Vectors and joypads past their last are ignored too.
    device->SetJoypadMotionVector(0, 4, Vector3(9.0f, 9.0f, 9.0f));
    device->SetJoypadMotionVector(8, 0, Vector3(9.0f, 9.0f, 9.0f));
    EXPECT_EQ(device->GetJoypad(8), nullptr);
    // Vector 4 of joypad 0 is one past its last; a write that ran on could show up in the next
    // joypad's first vector.
    EXPECT_FLOAT_EQ(device->GetJoypad(1)->aMotionVectors[0].x, 0.0f);
}

TEST(INPDevice, JoypadsAnswerTheirDefaultsUntilAvailableAndInRange)
{
    INPDevice device;
    EXPECT_TRUE(device.IsInitialized());
    EXPECT_EQ(device.GetJoypadType(0), 0);
    EXPECT_FLOAT_EQ(device.GetJoypadBatteryLevel(0), 0.0f);
    device.PlatformInitJoypads();
    struct Case
    {
        int32 iJoypad;
        uint8 iType;
        float fBattery;
    };
    // Joypad 0 is the only one available after the start. 1 and 7 are in range but absent, 8 and
    // -1 are out of range, and all four answer the same defaults.
    const Case cases[] = {{0, 3, 1.0f}, {1, 0, 0.0f}, {7, 0, 0.0f}, {8, 0, 0.0f}, {-1, 0, 0.0f}};
    for (const Case& test : cases)
    {
        EXPECT_EQ(device.GetJoypadType(test.iJoypad), test.iType) << test.iJoypad;
        EXPECT_FLOAT_EQ(device.GetJoypadBatteryLevel(test.iJoypad), test.fBattery) << test.iJoypad;
        EXPECT_FALSE(device.IsJoypadExtensionAttached(test.iJoypad));
        EXPECT_FLOAT_EQ(device.GetJoypadMotionVector(test.iJoypad, 0).z, 1.0f);
        EXPECT_FLOAT_EQ(device.GetJoypadIRVector(test.iJoypad, 0, 0).z, -1.0f);
        EXPECT_FALSE(device.IsJoypadButtonDown(test.iJoypad, 31));
    }
    // Only joypad 0 vibrates; a new magnitude marks it until the frame's vibration step.
    EXPECT_TRUE(device.SetJoypadVibrationsMagnitude(0, 0.75f));
    EXPECT_TRUE(device.GetJoypad(0)->bVibrationChanged);
    device.Update();
    EXPECT_FALSE(device.GetJoypad(0)->bVibrationChanged);
    // The result says whether the joypad takes a vibration, not whether it changed: repeating 0.75
    // still gives true but sets no mark.
    EXPECT_TRUE(device.SetJoypadVibrationsMagnitude(0, 0.75f));
    EXPECT_FALSE(device.GetJoypad(0)->bVibrationChanged);
    EXPECT_FALSE(device.SetJoypadVibrationsMagnitude(1, 0.5f));
    EXPECT_FALSE(device.SetJoypadVibrationsMagnitude(8, 0.5f));
    EXPECT_FALSE(device.SetJoypadVibrationsMagnitude(-1, 0.5f));

    // The second argument resets the type and the third the vibration, each leaving the other
    // alone; hence 0.75 survives the first call.
    device.ResetJoypad(0, 1, 0);
    EXPECT_EQ(device.GetJoypadType(0), 0);
    EXPECT_FLOAT_EQ(device.GetJoypad(0)->fVibrationMagnitude, 0.75f);
    device.ResetJoypad(0, 0, 1);
    EXPECT_FLOAT_EQ(device.GetJoypad(0)->fVibrationMagnitude, 0.0f);
    EXPECT_EQ(device.GetJoypad(0)->iBattery, 255);
    device.SetMaxJoypadsAllowed(200);
    EXPECT_EQ(device.GetMaxJoypadsAllowed(), 8);
}

TEST(INPDevice, TheVirtualMouseStandsInForThePointer)
{
    auto device = StartedDevice();
    device->PushMouseMove(Vector2(3.0f, 0.0f));
    device->PushMouseButton(0, true);
    device->Update();
    EXPECT_FALSE(device->IsPointerInsideView());
    EXPECT_TRUE(device->EnableVirtualMouse());
    EXPECT_TRUE(device->IsPointerInsideView());
    // The virtual mouse has buttons of its own, so the real button 0, still held, does not show
    // through.
    EXPECT_FALSE(device->IsMouseButtonDown(0));
    device->SetVirtualMouseButtonDown(7, true);
    device->SetVirtualMouseButtonDown(8, true);
    EXPECT_TRUE(device->IsMouseButtonDown(7));
    EXPECT_FALSE(device->IsMouseButtonDown(8));
    device->DisableVirtualMouse();
    // The real pointer's state was kept meanwhile: button 0 is still down and x is still 3.
    EXPECT_TRUE(device->IsMouseButtonDown(0));
    EXPECT_FLOAT_EQ(device->GetPointerPosition().x, 3.0f);
    device->PlatformSetVirtualMousePosition(Vector2(0.5f, 0.5f));
    // This call moves the pointer itself, at once and without an Update, though the virtual mouse
    // is off.
    EXPECT_FLOAT_EQ(device->GetPointerPosition().x, 0.5f);
}
// A changed vibration of joypad 0 beyond half strength either way is one rumble pulse of the
// platform's at that strength; a weaker one, or an unchanged one, rumbles nothing. Without a rumble
// host the change is taken all the same.
TEST(INPDevice, AChangedStrongVibrationIsOneRumblePulse)
{
    struct Pulse
    {
        uint8 iJoypad;
        float fStrength;
        uint32 iMilliseconds;
    };
    std::vector<Pulse> pulses;
    auto device = StartedDevice();
    // Runs one frame before the host is set, so that a change left marked by the start cannot
    // count as a pulse.
    device->Update();
    INPDevice::SetRumbleHost(
        [](uint8 joypad, float strength, uint32 milliseconds, void* user) {
            // The lambda captures nothing, so the vector comes in through the user pointer, which
            // must be a vector of Pulse.
            static_cast<std::vector<Pulse>*>(user)->push_back({joypad, strength, milliseconds});
            return true;
        },
        &pulses);
    const struct
    {
        float fMagnitude;
        float fPulse;
    } kRows[] = {{0.0f, 0.0f}, {0.75f, 0.75f}, {0.75f, 0.0f}, {0.5f, 0.0f}, {0.51f, 0.51f}, {-0.5f, 0.0f}, {-1.0f, 1.0f}, {1.0f, 1.0f}, {0.25f, 0.0f}};
    // The rows share one device, so each is judged against the magnitude before it: the second
    // 0.75 is no change, while going from -1 to 1 is one, though the strength is the same. Exactly
    // 0.5 is not beyond half. A pulse of 0 in the table means that none is expected.
    for (const auto& row : kRows)
    {
        pulses.clear();
        EXPECT_TRUE(device->SetJoypadVibrationsMagnitude(0, row.fMagnitude));
        device->Update();
        // A second frame without a new magnitude must not repeat the pulse.
        device->Update();
        EXPECT_FALSE(device->GetJoypad(0)->bVibrationChanged);
        if (row.fPulse == 0.0f)
        {
            EXPECT_TRUE(pulses.empty()) << row.fMagnitude;
            continue;
        }
        ASSERT_EQ(pulses.size(), 1u) << row.fMagnitude;
        EXPECT_EQ(pulses[0].iJoypad, 0);
        EXPECT_FLOAT_EQ(pulses[0].fStrength, row.fPulse);
        EXPECT_EQ(pulses[0].iMilliseconds, INPDevice::kVibrationMilliseconds);
    }
    // The host outlives the device and holds the address of a local vector, so it is removed
    // before that vector goes.
    INPDevice::SetRumbleHost(nullptr, nullptr);
    pulses.clear();
    // 0.9 differs from the last 0.25 and is beyond half, so with a host it would rumble. Without
    // one the mark is still cleared.
    EXPECT_TRUE(device->SetJoypadVibrationsMagnitude(0, 0.9f));
    device->Update();
    EXPECT_FALSE(device->GetJoypad(0)->bVibrationChanged);
    EXPECT_TRUE(pulses.empty());
}
}
}
