/*
 * Runs V4L2Capture against a camera driver held in memory, so listing, starting, copying and
 * stopping can be checked without hardware. The kScripted table sends the capture's kernel calls
 * to whichever ScriptedDriver is current, which answers them and keeps what the tests compare: a
 * call log, open descriptors, queued buffers and a mapping count. Device nodes are plain files in
 * a temporary folder, matched to the driver's devices by full path. A test lists devices, starts
 * one by its place in that list, fills driver buffers by hand and copies frames out. The last test
 * uses the machine's own camera and is skipped where there is none.
 */
#include "Platform/Services/V4L2Capture.h"

#include "Tests/Support/LogRecorder.h"
#include "Tests/Support/TempFolder.h"

#include <gtest/gtest.h>

#include <linux/videodev2.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <deque>
#include <map>
#include <set>
#include <string>
#include <unistd.h>
#include <vector>

namespace Quorin::Platform
{
namespace
{
using EngineCore::VideoCapturePlatform;

// A camera driver in memory behind the capture's kernel calls: the devices it knows by path, the
// formats and sizes it answers, its buffers, and every call made, in order.
struct ScriptedDriver
{
    // The defaults describe a camera the capture accepts, so a test changes only the field it is
    // about.
    struct Device
    {
        uint32 iCaps = V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_STREAMING;
        std::string sCard;
        std::vector<uint32> aFormats{V4L2_PIX_FMT_YUYV};
    };
    std::map<std::string, Device> aDevices;
    // The size the driver settles on; 0 echoes the request.
    uint32 iAnswerWidth = 0, iAnswerHeight = 0;
    uint32 iBufferLength = 4096;
    // The number of buffers is fixed here; REQBUFS sizes their contents. Before the first REQBUFS
    // they are empty and cannot be filled or mapped.
    std::vector<std::vector<uint8>> aBuffers = std::vector<std::vector<uint8>>(V4L2Capture::kBufferCount);
    // Filled buffers wait here oldest first, and DQBUF takes them from the front.
    std::deque<v4l2_buffer> aFilled;
    std::set<int> aOpen;
    // Indexes the driver holds. Fill takes one out and QBUF puts it back, so a full set after a
    // copy shows that no buffer was kept.
    std::set<uint32> aQueued;
    std::vector<std::string> aCalls;
    uint32 iRate = 0;
    // Descriptors count up and are not reused, so a call on a closed one fails with EBADF instead
    // of reaching a later device.
    int iNextFd = 40;

    // The driver's buffer `index` filled with `bytes`, claiming `used` of them.
    void Fill(uint32 index, const std::vector<uint8>& bytes, uint32 used)
    {
        // The copy is bounded by the real sizes and not by `used`, which lets a test claim more
        // bytes than the buffer has.
        std::memcpy(aBuffers[index].data(), bytes.data(), std::min<size_t>(bytes.size(), iBufferLength));
        v4l2_buffer buffer = {};
        buffer.index = index;
        buffer.bytesused = used;
        aFilled.push_back(buffer);
        aQueued.erase(index);
    }

    // The lambdas in kScripted capture nothing, so this is how they find the driver. It returns a
    // reference to the pointer so that a test can set it.
    static ScriptedDriver*& Current()
    {
        static ScriptedDriver* driver = nullptr;
        return driver;
    }

    std::map<int, std::string> aPaths;
    int Open(const char* path)
    {
        // An unknown path fails before anything is logged, so the log holds only the opens that
        // succeeded.
        if (!aDevices.count(path))
        {
            errno = ENOENT;
            return -1;
        }
        aOpen.insert(iNextFd);
        aPaths[iNextFd] = path;
        aCalls.push_back(std::string("open ") + path);
        return iNextFd++;
    }
    int Close(int fd)
    {
        // Logged even for a descriptor that is not open, so a second close would show in the
        // compared call lists.
        aCalls.push_back("close");
        return aOpen.erase(fd) ? 0 : -1;
    }
    // Answers as the kernel does: 0, or -1 with errno set, which the comma expressions do in one
    // return. Only S_FMT, REQBUFS, STREAMON and STREAMOFF are logged here; the other requests show
    // through the driver's state.
    int Ioctl(int fd, unsigned long request, void* argument)
    {
        if (!aOpen.count(fd))
            return errno = EBADF, -1;
        Device& device = aDevices[aPaths[fd]];
        switch (request)
        {
        case VIDIOC_QUERYCAP:
        {
            auto* capability = static_cast<v4l2_capability*>(argument);
            capability->capabilities = device.iCaps;
            // No terminator is written. A name of 32 characters fills the field to its end, so the
            // capture has to bound its own read.
            std::memcpy(capability->card, device.sCard.data(), std::min(device.sCard.size(), sizeof(capability->card)));
            return 0;
        }
        case VIDIOC_ENUM_FMT:
        {
            auto* format = static_cast<v4l2_fmtdesc*>(argument);
            // EINVAL past the last index is how V4L2 ends the list; a device without formats gives
            // it at index 0.
            if (format->index >= device.aFormats.size())
                return errno = EINVAL, -1;
            format->pixelformat = device.aFormats[format->index];
            return 0;
        }
        case VIDIOC_S_FMT:
        {
            auto& pix = static_cast<v4l2_format*>(argument)->fmt.pix;
            aCalls.push_back("S_FMT " + std::to_string(pix.width) + "x" + std::to_string(pix.height));
            pix.width = iAnswerWidth ? iAnswerWidth : pix.width;
            pix.height = iAnswerHeight ? iAnswerHeight : pix.height;
            // YUYV takes two bytes a pixel and these rows have no padding: 320 pixels make 640
            // bytes. Other formats report 0, as a compressed picture has no fixed row length.
            pix.bytesperline = pix.pixelformat == V4L2_PIX_FMT_YUYV ? pix.width * 2 : 0;
            return 0;
        }
        case VIDIOC_S_PARM:
            iRate = static_cast<v4l2_streamparm*>(argument)->parm.capture.timeperframe.denominator;
            return 0;
        case VIDIOC_REQBUFS:
        {
            auto* request = static_cast<v4l2_requestbuffers*>(argument);
            aCalls.push_back("REQBUFS " + std::to_string(request->count));
            // The requested count is only logged: each request, even one for 0, sizes and clears
            // all the buffers. iBufferLength therefore has to be set before StartCapture.
            for (std::vector<uint8>& buffer : aBuffers)
                buffer.assign(iBufferLength, 0);
            return 0;
        }
        case VIDIOC_QUERYBUF:
        {
            auto* buffer = static_cast<v4l2_buffer*>(argument);
            buffer->length = iBufferLength;
            // The offset only has to lead Map back to the buffer: index 3 gives 0x30000, which
            // divided by 0x10000 is 3 again.
            buffer->m.offset = buffer->index * 0x10000;
            return 0;
        }
        case VIDIOC_QBUF:
            aQueued.insert(static_cast<v4l2_buffer*>(argument)->index);
            return 0;
        case VIDIOC_DQBUF:
            // EAGAIN is a non-blocking device's answer when no picture is ready, which CopyFrame
            // must not take for a picture.
            if (aFilled.empty())
                return errno = EAGAIN, -1;
            *static_cast<v4l2_buffer*>(argument) = aFilled.front();
            aFilled.pop_front();
            return 0;
        case VIDIOC_STREAMON:
            aCalls.push_back("STREAMON");
            return 0;
        case VIDIOC_STREAMOFF:
            aCalls.push_back("STREAMOFF");
            return 0;
        default:
            return errno = ENOTTY, -1;
        }
    }
    // Map counts up and the unmap entry of kScripted counts down, so 0 after a stop means as many
    // unmaps as maps.
    int iMapped = 0;
    void* Map(size_t length, long offset)
    {
        // A length or offset other than what QUERYBUF answered gets no memory, so the capture must
        // pass both on unchanged.
        if (length != iBufferLength || size_t(offset / 0x10000) >= aBuffers.size())
            return nullptr;
        ++iMapped;
        return aBuffers[size_t(offset / 0x10000)].data();
    }
};

// Entries stand in the order open, close, ioctl, map, unmap. Each one uses the current driver, so
// that driver must outlive the captures made with this table.
const V4L2Capture::System kScripted = {
    [](const char* path, int) { return ScriptedDriver::Current()->Open(path); },
    [](int fd) { return ScriptedDriver::Current()->Close(fd); },
    [](int fd, unsigned long request, void* argument) { return ScriptedDriver::Current()->Ioctl(fd, request, argument); },
    [](size_t length, int, long offset) { return ScriptedDriver::Current()->Map(length, offset); },
    [](void*, size_t) { return --ScriptedDriver::Current()->iMapped, 0; },
};

class V4L2CaptureTest : public ::testing::Test
{
protected:
    // Captures are locals of the test body, so they are gone before TearDown clears the pointer.
    void SetUp() override { ScriptedDriver::Current() = &oDriver; }
    void TearDown() override { ScriptedDriver::Current() = nullptr; }

    // A device node the folder lists and the driver answers.
    ScriptedDriver::Device& Add(const std::string& name, const std::string& card)
    {
        // The file makes the node appear in the folder; the map entry under the same full path
        // makes it open. The returned reference stays valid as devices are added, because std::map
        // does not move its entries.
        oFolder.Write(name, "");
        ScriptedDriver::Device& device = oDriver.aDevices[oFolder / name];
        device.sCard = card;
        return device;
    }
    // Even bytes are luma and odd bytes chroma at its neutral 128, so the picture has no colour:
    // luma 16 reads back as 0 and 235 as 255.
    static std::vector<uint8> Grey(uint8 luma, uint32 bytes)
    {
        std::vector<uint8> yuyv(bytes);
        for (uint32 i = 0; i < bytes; ++i)
            yuyv[i] = i % 2 ? 128 : luma;
        return yuyv;
    }

    Quorin::Testing::TempFolder oFolder;
    ScriptedDriver oDriver;
};

TEST_F(V4L2CaptureTest, ListsStreamingCaptureDevicesInNumberOrderWithTheirNamesCut)
{
    // Nodes are added out of order, and video10 would sort before video2 as text, so only ordering
    // by number passes.
    Add("video10", std::string(32, 'W'));
    Add("video2", "USB Cam");
    Add("video0", "Integrated Camera");
    // One node has no video capture and the next has no streaming; each lacks just one of the two
    // capabilities needed.
    Add("video1", "Encoder").iCaps = V4L2_CAP_VIDEO_OUTPUT | V4L2_CAP_STREAMING;
    Add("video3", "Reader").iCaps = V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_READWRITE;
    // A device whose own capabilities differ from the driver's.
    Add("video4", "Meta").iCaps = V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_STREAMING | V4L2_CAP_DEVICE_CAPS;
    // Neither name is "video" followed by a number, so neither may be listed.
    oFolder.Write("videox", "");
    oFolder.Write("vbi0", "");
    V4L2Capture capture(oFolder.Path().c_str(), kScripted);
    uint8 count = 99;
    VideoCapturePlatform::NameSlots names = {};
    ASSERT_TRUE(capture.ListDevices(count, names));
    ASSERT_EQ(count, 3);
    EXPECT_STREQ(names[0], "Integra");
    EXPECT_STREQ(names[1], "USB Cam");
    EXPECT_STREQ(names[2], "WWWWWWW");
    EXPECT_STREQ(names[3], "");
    EXPECT_TRUE(oDriver.aOpen.empty());
    // Indexes follow the list: the third is video10.
    ASSERT_TRUE(capture.StartCapture(2, 64, 48, 15));
    // The log also holds the opens made while listing. The entry just before S_FMT is the open
    // that belongs to this start.
    EXPECT_EQ(oDriver.aCalls[std::find(oDriver.aCalls.begin(), oDriver.aCalls.end(), "S_FMT 64x48") - oDriver.aCalls.begin() - 1], "open " + (oFolder / "video10"));
    // A start while another capture runs is refused. After the stop, index 3 is refused because
    // the list has three entries, 0 to 2.
    EXPECT_FALSE(capture.StartCapture(0, 64, 48, 15));
    capture.StopCapture();
    EXPECT_FALSE(capture.StartCapture(3, 64, 48, 15));
}

TEST_F(V4L2CaptureTest, WithoutCamerasNothingIsListedAndAnOpenFailsWithALineSayingWhere)
{
    for (const bool folderExists : {false, true})
    {
        EngineCore::Testing::LogRecorder log;
        const std::string folder = folderExists ? oFolder.Path() : oFolder / "missing";
        V4L2Capture capture(folder.c_str(), kScripted);
        uint8 count = 7;
        VideoCapturePlatform::NameSlots names = {};
        EXPECT_FALSE(capture.ListDevices(count, names));
        EXPECT_EQ(count, 0);
        EXPECT_FALSE(capture.StartCapture(0, 320, 240, 15));
        // Both start at 1 so the check shows that a failed call sets them to 0.
        uint16 width = 1, height = 1;
        EXPECT_FALSE(capture.GetFrameSize(width, height));
        EXPECT_EQ(width + height, 0);
        // Listing none is no failure; opening one that is not there is.
        const std::vector<EngineCore::Testing::LogLine> expected = {{'W', 0, "No video capture device 0 in '" + folder + "' (0 found)"}};
        EXPECT_EQ(log.Lines(), expected);
    }
}

TEST_F(V4L2CaptureTest, AStartNegotiatesMapsQueuesAndStreamsAndAStopUndoesItAll)
{
    // YUYV is offered second and must still be chosen over motion JPEG.
    Add("video0", "Cam").aFormats = {V4L2_PIX_FMT_MJPEG, V4L2_PIX_FMT_YUYV};
    // The answer differs from the 320x240 asked for, so the frame size must come from the driver.
    oDriver.iAnswerWidth = 32;
    oDriver.iAnswerHeight = 24;
    V4L2Capture capture(oFolder.Path().c_str(), kScripted);
    uint8 count = 0;
    VideoCapturePlatform::NameSlots names = {};
    ASSERT_TRUE(capture.ListDevices(count, names));
    oDriver.aCalls.clear();
    ASSERT_TRUE(capture.StartCapture(0, 320, 240, 12));
    // The format comes first because buffer sizes depend on it, and streaming starts last. Mapping
    // and queuing are not logged, so the counts below check them.
    const std::vector<std::string> started = {"open " + (oFolder / "video0"), "S_FMT 320x240", "REQBUFS 4", "STREAMON"};
    EXPECT_EQ(oDriver.aCalls, started);
    EXPECT_EQ(capture.GetPixelFormat(), uint32(V4L2_PIX_FMT_YUYV));
    EXPECT_EQ(oDriver.iRate, 12u);
    EXPECT_EQ(oDriver.iMapped, 4);
    EXPECT_EQ(oDriver.aQueued.size(), 4u);
    uint16 width = 0, height = 0;
    ASSERT_TRUE(capture.GetFrameSize(width, height));
    EXPECT_EQ(width, 32);
    EXPECT_EQ(height, 24);

    // Nothing filled yet: no frame.
    std::vector<uint8> frame(32 * 24 * 4, 7);
    EXPECT_FALSE(capture.CopyFrame(frame.data(), frame.size(), false));
    // Two filled since the last copy: the newer one is read, both go back to the driver.
    oDriver.Fill(1, Grey(16, 32 * 24 * 2), 32 * 24 * 2);
    // Buffer 1 is black and buffer 3 white, so a 255 in the frame can only come from the newer
    // one.
    oDriver.Fill(3, Grey(235, 32 * 24 * 2), 32 * 24 * 2);
    ASSERT_TRUE(capture.CopyFrame(frame.data(), frame.size(), false));
    EXPECT_EQ(frame[0], 255);
    // Two bytes from the end is the last pixel's blue; the very last byte is alpha and would say
    // nothing about the picture.
    EXPECT_EQ(frame[frame.size() - 2], 255);
    EXPECT_EQ(oDriver.aQueued.size(), 4u);
    // The same frame again until a new one comes; never into a smaller destination.
    EXPECT_TRUE(capture.CopyFrame(frame.data(), frame.size(), true));
    EXPECT_FALSE(capture.CopyFrame(frame.data(), frame.size() - 1, false));

    oDriver.aCalls.clear();
    capture.StopCapture();
    // Streaming ends before the buffers are released, and the descriptor closes last since both
    // earlier calls need it.
    const std::vector<std::string> stopped = {"STREAMOFF", "REQBUFS 0", "close"};
    EXPECT_EQ(oDriver.aCalls, stopped);
    EXPECT_EQ(oDriver.iMapped, 0);
    EXPECT_TRUE(oDriver.aOpen.empty());
    EXPECT_FALSE(capture.GetFrameSize(width, height));
    EXPECT_FALSE(capture.CopyFrame(frame.data(), frame.size(), false));
}

TEST_F(V4L2CaptureTest, CamerasAndAnswersTheReaderCannotTakeAreRefusedAndReleased)
{
    struct Case
    {
        const char* pName;
        std::vector<uint32> aFormats;
        uint32 iAnswerWidth, iAnswerHeight;
        bool bStarts;
        uint32 iFormat;
    };
    // No frame is copied here, so the 4096x4096 case needs no driver buffers large enough for its
    // picture.
    const Case cases[] = {
        {"motion JPEG only", {V4L2_PIX_FMT_RGB24, V4L2_PIX_FMT_MJPEG}, 0, 0, true, V4L2_PIX_FMT_MJPEG},
        {"no known format", {V4L2_PIX_FMT_RGB24}, 0, 0, false, 0},
        {"no format", {}, 0, 0, false, 0},
        {"largest side", {V4L2_PIX_FMT_YUYV}, 4096, 4096, true, V4L2_PIX_FMT_YUYV},
        {"past the largest side", {V4L2_PIX_FMT_YUYV}, 4097, 240, false, 0},
        {"past the largest height", {V4L2_PIX_FMT_YUYV}, 320, 4097, false, 0},
    };
    for (const Case& c : cases)
    {
        // A fresh driver for each case keeps counts apart. It is declared before the capture, so
        // it is destroyed after it.
        ScriptedDriver driver;
        ScriptedDriver::Current() = &driver;
        Quorin::Testing::TempFolder folder;
        folder.Write("video0", "");
        driver.aDevices[folder / "video0"].aFormats = c.aFormats;
        driver.iAnswerWidth = c.iAnswerWidth;
        driver.iAnswerHeight = c.iAnswerHeight;
        V4L2Capture capture(folder.Path().c_str(), kScripted);
        uint8 count = 0;
        VideoCapturePlatform::NameSlots names = {};
        ASSERT_TRUE(capture.ListDevices(count, names)) << c.pName;
        // Recording starts after the listing, so a warning found below comes from the refused
        // start.
        EngineCore::Testing::LogRecorder log;
        EXPECT_EQ(capture.StartCapture(0, 320, 240, 15), c.bStarts) << c.pName;
        EXPECT_EQ(capture.GetPixelFormat(), c.iFormat) << c.pName;
        if (!c.bStarts)
        {
            EXPECT_TRUE(driver.aOpen.empty()) << c.pName;
            EXPECT_EQ(driver.iMapped, 0) << c.pName;
            EXPECT_FALSE(log.Warnings().empty()) << c.pName;
        }
    }
    // The last case's driver is gone, and the pointer must not be left on it.
    ScriptedDriver::Current() = &oDriver;
}

TEST_F(V4L2CaptureTest, ADriversBufferIndexAndByteCountAreBoundedByWhatWasMapped)
{
    Add("video0", "Cam");
    // Exactly one 16x8 YUYV picture, 256 bytes, so a count cut to the buffer's length still gives
    // a whole picture.
    oDriver.iBufferLength = 16 * 8 * 2;
    V4L2Capture capture(oFolder.Path().c_str(), kScripted);
    uint8 count = 0;
    VideoCapturePlatform::NameSlots names = {};
    ASSERT_TRUE(capture.ListDevices(count, names));
    ASSERT_TRUE(capture.StartCapture(0, 16, 8, 15));
    std::vector<uint8> frame(16 * 8 * 4);
    // A byte count past the buffer reads only the buffer, which holds the whole picture.
    oDriver.Fill(0, Grey(235, 16 * 8 * 2), 1u << 30);
    EXPECT_TRUE(capture.CopyFrame(frame.data(), frame.size(), false));
    // An index past the mapped buffers is handed back unread.
    EngineCore::Testing::LogRecorder log;
    v4l2_buffer stray = {};
    stray.index = 9;
    stray.bytesused = 16;
    oDriver.aFilled.push_back(stray);
    // The stray buffer brings no new picture, so the copy succeeds with the frame read before it.
    EXPECT_TRUE(capture.CopyFrame(frame.data(), frame.size(), false));
    EXPECT_TRUE(log.Warnings().empty());
    // A picture cut short is refused with one line, however often it comes.
    oDriver.Fill(2, Grey(16, 100), 100);
    EXPECT_FALSE(capture.CopyFrame(frame.data(), frame.size(), false));
    oDriver.Fill(1, Grey(16, 100), 100);
    EXPECT_FALSE(capture.CopyFrame(frame.data(), frame.size(), false));
    const std::vector<std::string> refused = {"A camera frame of 100 bytes is not a 16x8 picture: refused"};
    EXPECT_EQ(log.Warnings(), refused);
    // The next whole picture is taken again.
    oDriver.Fill(3, Grey(16, 16 * 8 * 2), 16 * 8 * 2);
    EXPECT_TRUE(capture.CopyFrame(frame.data(), frame.size(), false));
    // Luma 16 gives 0 where the earlier white picture left 255, which proves the new picture was
    // read.
    EXPECT_EQ(frame[0], 0);
}

TEST(V4L2CaptureDeviceTest, TheMachinesFirstCameraIsListedAndOpened)
{
    if (access("/dev/video0", F_OK) != 0)
        GTEST_SKIP() << "no /dev/video0 on this machine";
    V4L2Capture capture;
    uint8 count = 0;
    VideoCapturePlatform::NameSlots names = {};
    ASSERT_TRUE(capture.ListDevices(count, names));
    ASSERT_TRUE(capture.StartCapture(0, 320, 240, 15));
    uint16 width = 0, height = 0;
    EXPECT_TRUE(capture.GetFrameSize(width, height));
    // Only a size above 0 is expected, as a real camera may settle on another than the one asked
    // for.
    EXPECT_GT(width, 0);
    capture.StopCapture();
}
}
}
