/*
 * Checks how a VIDDevice lists, opens, shares and closes cameras, using a scripted capture
 * platform in place of real hardware. The fixture installs that platform through the static
 * SetPlatform before a test makes its device. Requests go in through the device, and the tests
 * read from oCameras what reached the platform. Frames travel the other way, from DeliverFrame to
 * GetCaptureSize.
 */
#include "EngineCore/LowLevel/Video/VIDDevice.h"

#include "EngineCore/LowLevel/Video/VIDScriptedCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Quorin::EngineCore
{
namespace
{
// The device over scripted cameras; each test makes its device after naming them, as the kernel
// makes it after the platform installed its cameras.
class VIDDeviceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const char* names[] = {"Front", "Back camera"};
        // Two cameras make 0 and 1 the valid indices; the failed-open test relies on 2 being one
        // past the last.
        oCameras.SetDevices(names, 2);
        VIDDevice::SetPlatform(&oCameras);
    }
    // The platform pointer is static and outlives the fixture, so it is cleared while oCameras
    // still exists; otherwise it would dangle into the next test.
    void TearDown() override { VIDDevice::SetPlatform(nullptr); }

    VIDScriptedCapture oCameras;
};

TEST_F(VIDDeviceTest, WithoutCapturePlatformNothingIsListedOrOpened)
{
    VIDDevice::SetPlatform(nullptr);
    VIDDevice device;
    EXPECT_EQ(VIDDevice::GetInstance(), &device);
    EXPECT_EQ(device.GetDeviceCount(), 0);
    EXPECT_STREQ(device.GetDeviceName(0), "");
    EXPECT_FALSE(device.AddUser());
    EXPECT_EQ(device.GetUserCount(), 0u);
    EXPECT_FALSE(device.IsOpen());
    EXPECT_EQ(device.GetCaptureTexture(), nullptr);
    EXPECT_FALSE(device.StartCaptureToPixelMap(nullptr));
    // Starting from 1 shows that a refused call still writes zero to both. The sum is computed as
    // int, so it cannot wrap round to 0.
    uint16 width = 1, height = 1;
    EXPECT_FALSE(device.GetCaptureSize(width, height));
    EXPECT_EQ(width + height, 0);
    EXPECT_TRUE(device.CloseIfOpen());
}

TEST_F(VIDDeviceTest, CamerasAreListedOnceWhenFirstAskedForNotWhenTheDeviceIsMade)
{
    VIDDevice device;
    const char* plugged[] = {"Side"};
    // Swapped after construction: a device that listed cameras in its constructor would report the
    // two from SetUp.
    oCameras.SetDevices(plugged, 1);
    ASSERT_EQ(device.GetDeviceCount(), 1);
    EXPECT_STREQ(device.GetDeviceName(0), "Side");
    const char* more[] = {"Front", "Back", "Top"};
    oCameras.SetDevices(more, 3);
    EXPECT_EQ(device.GetDeviceCount(), 1);
    EXPECT_STREQ(device.GetDeviceName(0), "Side");
}

TEST_F(VIDDeviceTest, CamerasAreListedWithTheirNamesCut)
{
    struct Case
    {
        uint32 iCameras;
        uint8 iListed;
    };
    // The listed count saturates at 255: plain narrowing to uint8 would turn 256 into 0 and 300
    // into 44.
    for (const Case c : {Case{0, 0}, Case{1, 1}, Case{255, 255}, Case{256, 255}, Case{300, 255}})
    {
        std::vector<std::string> names;
        std::vector<const char*> pointers;
        for (uint32 i = 0; i < c.iCameras; ++i)
            names.push_back("Camera number " + std::to_string(i));
        // Pointers are taken once names has stopped growing, since a reallocation could move the
        // strings and leave earlier pointers dangling.
        for (const std::string& name : names)
            pointers.push_back(name.c_str());
        oCameras.SetDevices(pointers.data(), c.iCameras);
        // A new device for each case, because a device keeps the first list it reads.
        VIDDevice device;
        ASSERT_EQ(device.GetDeviceCount(), c.iListed) << c.iCameras;
        if (c.iListed)
        {
            // "Camera number 254" comes back as its first seven characters, trailing space
            // included.
            EXPECT_STREQ(device.GetDeviceName(c.iListed - 1), "Camera ") << c.iCameras;
        }
        EXPECT_STREQ(device.GetDeviceName(c.iListed), "") << c.iCameras;
        EXPECT_STREQ(device.GetDeviceName(255), "") << c.iCameras;
    }
}

TEST_F(VIDDeviceTest, TheCameraStaysOpenWhileAnyUserIsLeft)
{
    VIDDevice device;
    ASSERT_TRUE(device.AddUser());
    ASSERT_TRUE(device.AddUser());
    EXPECT_TRUE(oCameras.IsCapturing());
    EXPECT_EQ(oCameras.GetStartedDevice(), 0);
    EXPECT_EQ(oCameras.GetRequestedWidth(), 320);
    EXPECT_EQ(oCameras.GetRequestedHeight(), 240);
    EXPECT_EQ(oCameras.GetRequestedRate(), 15);
    EXPECT_EQ(device.GetUserCount(), 2u);
    device.RemoveUser();
    EXPECT_TRUE(device.IsOpen());
    EXPECT_TRUE(oCameras.IsCapturing());
    device.RemoveUser();
    EXPECT_FALSE(device.IsOpen());
    EXPECT_FALSE(oCameras.IsCapturing());
    // One more removal than additions changes nothing.
    device.RemoveUser();
    // The count is unsigned, so an unchecked decrement would wrap to a huge number of users.
    EXPECT_EQ(device.GetUserCount(), 0u);
}

TEST_F(VIDDeviceTest, SettingsTakeEffectAtTheNextOpenAndTheActiveCameraOnlyWhileClosed)
{
    VIDDevice device;
    device.SetCaptureWidth(640);
    device.SetCaptureHeight(480);
    device.SetCaptureRate(0);
    EXPECT_EQ(device.GetCaptureRate(), 1);
    ASSERT_TRUE(device.AddUser());
    EXPECT_EQ(oCameras.GetRequestedWidth(), 640);
    EXPECT_EQ(oCameras.GetRequestedHeight(), 480);
    EXPECT_EQ(oCameras.GetRequestedRate(), 1);
    device.SetActiveCaptureDevice(1);
    EXPECT_EQ(device.GetActiveCaptureDevice(), 0);
    // Closing this way also drops the remaining user, so the next AddUser counts as the first and
    // opens the camera again.
    EXPECT_TRUE(device.CloseIfOpen());
    EXPECT_FALSE(oCameras.IsCapturing());
    EXPECT_EQ(device.GetUserCount(), 0u);
    device.SetActiveCaptureDevice(1);
    ASSERT_TRUE(device.AddUser());
    EXPECT_EQ(oCameras.GetStartedDevice(), 1);

    // The flip starts out true, so reading false at the end shows that the reset leaves it alone.
    device.SetCaptureHorizontalFlip(false);
    device.ResetCaptureSettings();
    // The user keeps the camera open through a reset.
    EXPECT_TRUE(device.IsOpen());
    device.RemoveUser();
    EXPECT_EQ(device.GetCaptureWidth(), 320);
    EXPECT_EQ(device.GetCaptureHeight(), 240);
    EXPECT_EQ(device.GetCaptureRate(), 15);
    EXPECT_EQ(device.GetActiveCaptureDevice(), 0);
    EXPECT_FALSE(device.GetCaptureHorizontalFlip());
}

TEST_F(VIDDeviceTest, AFailedOpenLeavesTheDeviceClosedAndTheNextRequestTriesAgain)
{
    VIDDevice device;
    EXPECT_TRUE(device.GetCaptureHorizontalFlip());
    // The setter takes an index past the last camera; the failure shows up when AddUser tries to
    // open it.
    device.SetActiveCaptureDevice(2);
    EXPECT_FALSE(device.AddUser());
    EXPECT_FALSE(device.IsOpen());
    EXPECT_EQ(device.GetUserCount(), 0u);
    device.SetActiveCaptureDevice(1);
    EXPECT_TRUE(device.AddUser());
    EXPECT_EQ(oCameras.GetStartedDevice(), 1);
}

TEST_F(VIDDeviceTest, TheCaptureSizeIsTheDeliveredFramesOnceOneCame)
{
    VIDDevice device;
    ASSERT_TRUE(device.AddUser());
    uint16 width = 1, height = 1;
    EXPECT_FALSE(device.GetCaptureSize(width, height));
    EXPECT_EQ(width + height, 0);
    const std::vector<uint8> pixels(12 * 5 * 4, 0x55);
    // 12 by 5 differs from the requested 320 by 240, so the size reported must come from the
    // frame.
    ASSERT_TRUE(oCameras.DeliverFrame(12, 5, pixels.data()));
    ASSERT_TRUE(device.GetCaptureSize(width, height));
    EXPECT_EQ(width, 12);
    EXPECT_EQ(height, 5);
    device.RemoveUser();
    EXPECT_FALSE(device.GetCaptureSize(width, height));
    // A closed camera takes no frames.
    EXPECT_FALSE(oCameras.DeliverFrame(12, 5, pixels.data()));
}
}
}
