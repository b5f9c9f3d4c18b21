/*
 * Tests the video script package through its two faces, Lua calls and direct native calls, against
 * a scripted camera platform and a clock moved by hand. Run picks the face, so one test body can
 * demand the same results from both. Deliver hands a frame to the scripted cameras,
 * Device().Update() copies it to the target pixel map once the capture interval has passed, and
 * CanvasTint tells which frame a canvas pixel came from. The capture device is a single shared
 * instance, so settings left by one pass or case carry into the next unless they are reset.
 */
#include "EngineCore/HighLevel/ScriptAPI/AIScriptAPI_Video.h"
#include "EngineCore/LowLevel/Core/ResourceFactory.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXPixelMap.h"
#include "EngineCore/LowLevel/Video/VIDDevice.h"
#include "EngineCore/LowLevel/Video/VIDScriptedCapture.h"

#include "Tests/Support/FakeClock.h"
#include "Tests/Support/ScriptPackageTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace Quorin::EngineCore
{
namespace
{
using namespace Testing;
using Values = std::vector<std::string>;
const ScriptAPIPackage& kVideoPackage = AIScriptAPI_Video::GetInstance();

// The package over the kernel's capture device, whose cameras are two scripted ones; "Canvas" is a
// loaded 16 x 16 pixel map on the kernel's (recording) graphics device. Time moves when the test says.
class AIScriptAPI_VideoTest : public ScriptPackageTest
{
protected:
    AIScriptAPI_VideoTest() : ScriptPackageTest(kVideoPackage) {}

    void SetUp() override
    {
        const char* names[] = {"Front", "Back camera"};
        oCameras.SetDevices(names, 2);
        // The scripted cameras are installed before the base SetUp and removed after the base
        // TearDown, so they are in place for as long as the base fixture is up.
        VIDDevice::SetPlatform(&oCameras);
        ScriptPackageTest::SetUp();
        ASSERT_TRUE(pKernel->GetGFXDevice()->Init({.iWidth = 64, .iHeight = 64}));
        pCanvas = static_cast<GFXPixelMap*>(pKernel->GetResourceFactory()->CreateRegisteredResource(GFXPixelMap::kResourceType, "Canvas", String()));
        ASSERT_NE(pCanvas, nullptr);
        ASSERT_TRUE(pCanvas->Resize(16, 16));
        ASSERT_TRUE(pCanvas->Lock());
        // Clear takes alpha in the lowest byte while GetPixel returns it in the highest, so a
        // cleared pixel reads back as 0xFF000000.
        pCanvas->Clear(0x000000FF);
        pCanvas->Unlock(true);
    }
    void TearDown() override
    {
        // GoogleTest calls TearDown even when SetUp stopped at a failed assertion, so the canvas
        // may still be null. It is released before the base fixture goes.
        if (pCanvas)
            pCanvas->Release();
        ScriptPackageTest::TearDown();
        // oCameras dies with the fixture, so the platform pointer must not outlive it.
        VIDDevice::SetPlatform(nullptr);
    }

    static VIDDevice& Device() { return *VIDDevice::GetInstance(); }
    // A frame whose pixel (x, y) is the word y << 16 | x << 8 | 0xFF000000 + `tint`.
    static std::vector<uint8> Frame(uint32 width, uint32 height, uint8 tint)
    {
        // The bytes are stored lowest first: pixel (3, 2) with tint 0x11 is 11 03 02 FF, read as
        // the word 0xFF020311. Coordinates take one byte each, so they repeat past 255.
        std::vector<uint8> pixels;
        for (uint32 y = 0; y < height; ++y)
            for (uint32 x = 0; x < width; ++x)
                pixels.insert(pixels.end(), {tint, uint8(x), uint8(y), 0xFF});
        return pixels;
    }
    void Deliver(uint32 width, uint32 height, uint8 tint)
    {
        const std::vector<uint8> pixels = Frame(width, height, tint);
        // A failed assertion here leaves only this helper; the calling test carries on.
        ASSERT_TRUE(oCameras.DeliverFrame(width, height, pixels.data()));
    }
    // The tint of the canvas's pixel (x, y) when it holds that frame pixel; -1 otherwise.
    int CanvasTint(uint32 x, uint32 y) const
    {
        const uint32 word = pCanvas->GetPixel(x, y);
        // A cleared pixel (0, 0) also matches and gives 0, so the tests use tints other than 0.
        return (word & 0xFFFFFF00u) == (0xFF000000u | y << 16 | x << 8) ? int(word & 0xFF) : -1;
    }
    std::vector<std::string> Run(bool native, const char* function, const std::vector<QelX::AIVariable>& arguments)
    {
        // Both faces return their results as text, so a caller can compare them with the same
        // expected values.
        return native ? RunNative(function, arguments) : RunLua(LuaCallOf(function, arguments));
    }

    // Advance counts in microseconds: 100000 is a tenth of a second.
    Quorin::Testing::FakeClock oClock;
    VIDScriptedCapture oCameras;
    GFXPixelMap* pCanvas = nullptr;
};

TEST_F(AIScriptAPI_VideoTest, ThePackageListsItsRowsWithBothFaces)
{
    ExpectRegisteredBetween("user", "xml");
    const std::vector<std::string> names = {"getCaptureDeviceCount",    "getCaptureDeviceNameAt", "setActiveCaptureDevice", "startCaptureToPixelMap",
                                            "stopCapture",              "getCaptureWidth",        "getCaptureHeight",       "getCaptureHorizontalFlip",
                                            "setCaptureWidth",          "setCaptureHeight",       "setCaptureRate",         "setCaptureHorizontalFlip"};
    // Asserted before the loop, which indexes the package by the length of `names`. The order
    // matters too, as each row is compared by position.
    ASSERT_EQ(kVideoPackage.GetFunctionCount(), names.size());
    for (uint32 i = 0; i < names.size(); ++i)
        EXPECT_EQ(kVideoPackage.GetFunctionAt(i)->pName, names[i]);
    EXPECT_EQ(ExpectPublicRowsRegistered(), names.size());
    EXPECT_EQ(kVideoPackage.GetConstantCount(), 0u);
    EXPECT_EQ(kVideoPackage.GetInternalFunctionCount(), 0u);
    EXPECT_EQ(kVideoPackage.GetDeprecatedFunctionCount(), 0u);
}

TEST_F(AIScriptAPI_VideoTest, SettingsAreLimitedTruncatedAndStoredOnBothFaces)
{
    struct Case
    {
        const char* pFunction;
        QelX::AIVariable oArgument;
        // A plain function pointer, which the lambdas below convert to because they capture
        // nothing.
        uint32 (*pfnRead)();
        uint32 iExpected;
    };
    const auto width = [] { return uint32(Device().GetCaptureWidth()); };
    const auto height = [] { return uint32(Device().GetCaptureHeight()); };
    const auto rate = [] { return uint32(Device().GetCaptureRate()); };
    const auto active = [] { return uint32(Device().GetActiveCaptureDevice()); };
    const auto flip = [] { return uint32(Device().GetCaptureHorizontalFlip()); };
    // Width and height are held to 0 to 1024 and the rate to 1 to 60, with fractions dropped, so
    // 639.9 gives 639 and NaN gives 0. The camera index is not limited but wraps to a byte: 256
    // becomes 0 and -1 becomes 255.
    const Case cases[] = {
        {"setCaptureWidth", Number(2000), width, 1024},         {"setCaptureWidth", Number(-5), width, 0},
        {"setCaptureWidth", Number(639.9f), width, 639},        {"setCaptureWidth", Number(1024), width, 1024},
        {"setCaptureWidth", Number(1025), width, 1024},         {"setCaptureWidth", Number(0), width, 0},
        {"setCaptureWidth", Number(NAN), width, 0},             {"setCaptureHeight", Number(2000), height, 1024},
        {"setCaptureHeight", Number(479.5f), height, 479},      {"setCaptureHeight", Number(-1), height, 0},
        {"setCaptureRate", Number(0), rate, 1},                 {"setCaptureRate", Number(100), rate, 60},
        {"setCaptureRate", Number(60), rate, 60},               {"setCaptureRate", Number(61), rate, 60},
        {"setCaptureRate", Number(-3), rate, 1},                {"setCaptureRate", Number(29.9f), rate, 29},
        {"setActiveCaptureDevice", Number(1), active, 1},       {"setActiveCaptureDevice", Number(1.9f), active, 1},
        {"setActiveCaptureDevice", Number(256), active, 0},     {"setActiveCaptureDevice", Number(-1), active, 255},
        {"setCaptureHorizontalFlip", Boolean(false), flip, 0},  {"setCaptureHorizontalFlip", Boolean(true), flip, 1},
    };
    for (const bool native : {false, true})
        for (const Case& c : cases)
        {
            Device().ResetCaptureSettings();
            // The flip starts as the opposite of the expected value, so the flip rows pass only if
            // the call really stores something. For the other rows its value does not matter.
            Device().SetCaptureHorizontalFlip(!c.iExpected);
            EXPECT_EQ(Run(native, c.pFunction, {c.oArgument}), Values{}) << c.pFunction;
            EXPECT_EQ(c.pfnRead(), c.iExpected) << (native ? "native " : "") << LuaCallOf(c.pFunction, {c.oArgument});
        }
    // Natively any value but nil is true.
    for (const auto& [value, expected] : {std::pair{Number(0), "true"}, std::pair{Text(""), "true"}, std::pair{QelX::AIVariable{}, "false"}})
    {
        RunNative("setCaptureHorizontalFlip", {value});
        EXPECT_EQ(RunNative("getCaptureHorizontalFlip", {}), Values{expected});
    }
}

TEST_F(AIScriptAPI_VideoTest, TheCamerasAreCountedAndNamedInTheirSlots)
{
    // Each row holds the Lua call, the same call for the native face and the result both must
    // give. The second name is cut to its first seven characters. Unlike setActiveCaptureDevice,
    // the index does not wrap here: 256 gives an empty name, not the 'Front' of slot 0.
    ExpectBothFaces({
        {"video.getCaptureDeviceCount ( )", "getCaptureDeviceCount", {}, {"2"}},
        {"video.getCaptureDeviceNameAt ( 0 )", "getCaptureDeviceNameAt", {Number(0)}, {"'Front'"}},
        {"video.getCaptureDeviceNameAt ( 1.7 )", "getCaptureDeviceNameAt", {Number(1.7f)}, {"'Back ca'"}},
        {"video.getCaptureDeviceNameAt ( 2 )", "getCaptureDeviceNameAt", {Number(2)}, {"''"}},
        {"video.getCaptureDeviceNameAt ( 255 )", "getCaptureDeviceNameAt", {Number(255)}, {"''"}},
        {"video.getCaptureDeviceNameAt ( 256 )", "getCaptureDeviceNameAt", {Number(256)}, {"''"}},
        {"video.getCaptureDeviceNameAt ( -1 )", "getCaptureDeviceNameAt", {Number(-1)}, {"''"}},
        {"video.getCaptureHorizontalFlip ( )", "getCaptureHorizontalFlip", {}, {"true"}},
    });
}

TEST_F(AIScriptAPI_VideoTest, FramesReachTheNamedPixelMapAtTheCaptureRateWhileTheyFitIt)
{
    for (const bool native : {false, true})
    {
        // The second pass would otherwise start with the first pass's pixels still on the canvas.
        pCanvas->Lock();
        pCanvas->Clear(0x000000FF);
        pCanvas->Unlock(true);
        EXPECT_EQ(Run(native, "getCaptureWidth", {}), Values{"0"});
        // Ten frames a second sets the 100000 microsecond interval that the clock steps below rely
        // on.
        EXPECT_EQ(Run(native, "setCaptureRate", {Number(10)}), Values{});
        ASSERT_EQ(Run(native, "startCaptureToPixelMap", {Text("Canvas")}), Values{"true"});
        ASSERT_TRUE(Device().IsOpen());
        EXPECT_EQ(Device().GetTargetPixelMap(), pCanvas);
        EXPECT_EQ(oCameras.GetRequestedRate(), 10);
        // Open without a frame yet: no size.
        EXPECT_EQ(Run(native, "getCaptureWidth", {}), Values{"0"});
        Deliver(8, 4, 0x11);
        // The size is known as soon as a frame arrives, before an Update copies it.
        EXPECT_EQ(Run(native, "getCaptureWidth", {}), Values{"8"});
        EXPECT_EQ(Run(native, "getCaptureHeight", {}), Values{"4"});

        // A tenth of a second between copies.
        oClock.Advance(100000);
        EXPECT_TRUE(Device().Update());
        EXPECT_EQ(CanvasTint(0, 0), 0x11);
        EXPECT_EQ(CanvasTint(7, 3), 0x11);
        // The first column to the right of the 8 x 4 frame and the first row below it keep the
        // cleared colour: a smaller frame is neither stretched nor does it wipe the rest.
        EXPECT_EQ(pCanvas->GetPixel(8, 0), 0xFF000000u);
        EXPECT_EQ(pCanvas->GetPixel(0, 4), 0xFF000000u);
        Deliver(8, 4, 0x22);
        // The wait is measured from the last copy, not the last Update: after 60000 nothing is
        // copied, and the further 40000 completes the 100000.
        oClock.Advance(60000);
        Device().Update();
        EXPECT_EQ(CanvasTint(3, 2), 0x11);
        oClock.Advance(40000);
        Device().Update();
        EXPECT_EQ(CanvasTint(3, 2), 0x22);
        // A frame exactly the map's size fits; one column more does not, and the capture goes on.
        Deliver(16, 16, 0x33);
        oClock.Advance(100000);
        Device().Update();
        EXPECT_EQ(CanvasTint(15, 15), 0x33);
        Deliver(17, 2, 0x44);
        oClock.Advance(100000);
        Device().Update();
        // Had the 17-column frame been cropped instead of skipped, this pixel would hold 0x44.
        EXPECT_EQ(CanvasTint(0, 0), 0x33);
        EXPECT_TRUE(Device().IsOpen());

        // The camera cannot change while open; stopping with no HUD user closes it.
        EXPECT_EQ(Run(native, "setActiveCaptureDevice", {Number(1)}), Values{});
        EXPECT_EQ(Device().GetActiveCaptureDevice(), 0);
        EXPECT_EQ(Run(native, "stopCapture", {}), Values{});
        EXPECT_FALSE(Device().IsOpen());
        // Stopping clears the target as well, so the next pass has to name the canvas again.
        EXPECT_EQ(Device().GetTargetPixelMap(), nullptr);
        EXPECT_EQ(Run(native, "getCaptureWidth", {}), Values{"0"});
    }
}

TEST_F(AIScriptAPI_VideoTest, ACaptureWithoutItsMapOrACameraIsRefused)
{
    for (const bool native : {false, true})
    {
        // An unknown name, an empty one and a number in place of a name all give false rather than
        // an error.
        EXPECT_EQ(Run(native, "startCaptureToPixelMap", {Text("Missing")}), Values{"false"});
        EXPECT_EQ(Run(native, "startCaptureToPixelMap", {Text("")}), Values{"false"});
        EXPECT_EQ(Run(native, "startCaptureToPixelMap", {Number(5)}), Values{"false"});
        EXPECT_FALSE(Device().IsOpen());
        // A camera index past the list opens nothing.
        Device().SetActiveCaptureDevice(2);
        EXPECT_EQ(Run(native, "startCaptureToPixelMap", {Text("Canvas")}), Values{"false"});
        // A start that fails at the camera must not leave the canvas behind as target, even though
        // the map itself was found.
        EXPECT_EQ(Device().GetTargetPixelMap(), nullptr);
        Device().ResetCaptureSettings();
    }
    EXPECT_EQ(RunNative("startCaptureToPixelMap", {QelX::AIVariable{}}), Values{"false"});
    // The canvas is still as SetUp cleared it, so no refused start has drawn on it.
    EXPECT_EQ(pCanvas->GetPixel(0, 0), 0xFF000000u);
}

TEST_F(AIScriptAPI_VideoTest, AGameStopLeavesTheCameraToItsHUDUsersAndRestoresTheSettings)
{
    // The HUD user comes first, so the device has a reason to stay open when the script's capture
    // ends.
    ASSERT_TRUE(Device().AddUser());
    RunLua("video.setCaptureWidth ( 640 )");
    RunLua("video.setCaptureHorizontalFlip ( false )");
    ASSERT_EQ(RunLua("video.startCaptureToPixelMap ( 'Canvas' )"), Values{"true"});
    // Called directly, with no game run. It ends the script's capture by dropping the target, but
    // leaves the device open for its remaining user.
    Device().ResetCaptureSettings();
    EXPECT_TRUE(Device().IsOpen());
    EXPECT_EQ(Device().GetTargetPixelMap(), nullptr);
    // The width goes back from 640 to 320, while the flip set by the script stays false: it is not
    // among the settings that are restored.
    EXPECT_EQ(Device().GetCaptureWidth(), 320);
    EXPECT_EQ(RunLua("video.getCaptureHorizontalFlip ( )"), Values{"false"});
    // The last HUD user leaving closes it once no capture runs.
    Device().RemoveUser();
    EXPECT_FALSE(Device().IsOpen());
}
}
}
