/*
 * Checks how V4L2FrameReader turns one driver buffer into an RGBA VIDCaptureFrame, given a Layout
 * of format, width, height and bytes a row. YUYV buffers are built byte by byte from known
 * colours, and motion JPEG ones are encoded with ImageUtils, so the expected pixels are known
 * beforehand. The other tests change one thing about a readable buffer, such as its size, row
 * length or content, and expect Read to fail and the frame to be empty.
 */
#include "Platform/Services/V4L2FrameReader.h"

#include "EngineCore/LowLevel/Graphics/ImageUtils.h"

#include <gtest/gtest.h>

#include <linux/videodev2.h>

#include <cstdlib>
#include <vector>

namespace Quorin::Platform
{
namespace
{
using EngineCore::ImageUtils;
using EngineCore::VIDCaptureFrame;
using Layout = V4L2FrameReader::Layout;

struct YUV
{
    uint8 y, u, v;
};

// A YUYV image of one colour per row, `stride` bytes a row.
std::vector<uint8> YUYVRows(uint32 width, uint32 stride, const std::vector<YUV>& rows)
{
    // Bytes past a row's pixels keep 0xEE, so a reader that took padding for pixels would show a
    // wrong colour.
    std::vector<uint8> bytes(size_t(stride) * rows.size(), 0xEE);
    for (size_t r = 0; r < rows.size(); ++r)
        for (uint32 pair = 0; pair < (width + 1) / 2; ++pair)
        {
            // Four bytes, Y U Y V, carry two pixels that share one U and V. An odd width still
            // needs a whole last pair: 5 pixels take 3 pairs, or 12 bytes, and `stride` must be at
            // least that.
            uint8* at = &bytes[r * stride + pair * 4];
            at[0] = at[2] = rows[r].y;
            at[1] = rows[r].u;
            at[3] = rows[r].v;
        }
    return bytes;
}

// Rows count from the top. The cast is there only to call GetPixels, and nothing is written
// through it. Alpha gets no tolerance, as it is set and not computed.
void ExpectPixel(const VIDCaptureFrame& frame, uint32 x, uint32 y, int r, int g, int b, int tolerance)
{
    const uint8* pixel = const_cast<VIDCaptureFrame&>(frame).GetPixels() + (size_t(y) * frame.GetWidth() + x) * 4;
    EXPECT_NEAR(pixel[0], r, tolerance) << x << "," << y;
    EXPECT_NEAR(pixel[1], g, tolerance) << x << "," << y;
    EXPECT_NEAR(pixel[2], b, tolerance) << x << "," << y;
    EXPECT_EQ(pixel[3], 255) << x << "," << y;
}

TEST(V4L2FrameReaderTest, YUYVRowsBecomeTheirStudioRangeColours)
{
    // Colours worked out from the BT.601 equations by hand; the fixed point stays within 2.
    struct Case
    {
        YUV oIn;
        int r, g, b;
    };
    // Luma 126 with neutral chroma gives (126 - 16) * 255 / 219, about 128. The last two rows lie
    // outside studio range and need clamping: for all zeros, red and blue fall below 0 and become
    // 0, while green comes to 135.
    const Case cases[] = {{{16, 128, 128}, 0, 0, 0},    {{235, 128, 128}, 255, 255, 255}, {{126, 128, 128}, 128, 128, 128},
                          {{81, 90, 240}, 255, 0, 0},  {{145, 54, 34}, 0, 255, 0},       {{41, 240, 110}, 0, 0, 255},
                          {{0, 0, 0}, 0, 135, 0},      {{255, 255, 255}, 255, 125, 255}};
    std::vector<YUV> rows;
    for (const Case& c : cases)
        rows.push_back(c.oIn);
    // An odd width, rows padded past their pixels.
    const uint32 width = 5, stride = 16;
    // Each row holds 12 bytes of pairs and 4 of padding.
    const std::vector<uint8> bytes = YUYVRows(width, stride, rows);
    V4L2FrameReader reader;
    VIDCaptureFrame frame;
    ASSERT_TRUE(reader.Read({V4L2_PIX_FMT_YUYV, width, uint32(rows.size()), stride}, bytes.data(), bytes.size(), frame));
    ASSERT_EQ(frame.GetWidth(), width);
    ASSERT_EQ(frame.GetHeight(), rows.size());
    // Columns 0 and 3 are the first and second pixel of a pair; column 4 is the lone pixel of the
    // odd width's last pair.
    for (uint32 y = 0; y < rows.size(); ++y)
        for (uint32 x : {0u, 3u, 4u})
            ExpectPixel(frame, x, y, cases[y].r, cases[y].g, cases[y].b, 2);
}

TEST(V4L2FrameReaderTest, BuffersShorterThanTheAgreedLayoutAreRefused)
{
    // iSizeChange is added to the exact size the layout needs, so 0 means a buffer that just fits.
    struct Case
    {
        const char* pName;
        Layout oLayout;
        int64_t iSizeChange;
        bool bRead;
    };
    // 6 x 3 pixels, 16 bytes a row: the last row needs only its 12 pixel bytes.
    const Layout layout{V4L2_PIX_FMT_YUYV, 6, 3, 16};
    // The shared layout needs 16 * 2 + 12 = 44 bytes, hence -44 for empty. A width of 5 needs 12
    // bytes a row like a width of 6, so 10 bytes, enough for five pixels alone, are refused.
    const Case cases[] = {
        {"exact", layout, 0, true},
        {"one byte short", layout, -1, false},
        {"empty", layout, -44, false},
        {"rows shorter than their pixels", {V4L2_PIX_FMT_YUYV, 6, 3, 11}, 0, false},
        {"odd width's last pair", {V4L2_PIX_FMT_YUYV, 5, 3, 12}, 0, true},
        {"odd width's last pair cut", {V4L2_PIX_FMT_YUYV, 5, 3, 10}, 0, false},
        {"no height", {V4L2_PIX_FMT_YUYV, 6, 0, 16}, 0, false},
        {"past the largest side", {V4L2_PIX_FMT_YUYV, VIDCaptureFrame::kMaxSide + 1, 1, (VIDCaptureFrame::kMaxSide + 1) * 2}, 0, false},
        {"at the largest side", {V4L2_PIX_FMT_YUYV, VIDCaptureFrame::kMaxSide, 1, VIDCaptureFrame::kMaxSide * 2}, 0, true},
        {"unknown format", {V4L2_PIX_FMT_RGB24, 6, 3, 18}, 0, false},
    };
    for (const Case& c : cases)
    {
        // Full rows for all but the last, then only the last row's pairs. With no height, `iHeight
        // - 1` would wrap, so a plain 44 stands in and the refusal is due to the height.
        const uint64 needed = c.oLayout.iHeight ? uint64(c.oLayout.iBytesPerLine) * (c.oLayout.iHeight - 1) + (c.oLayout.iWidth + 1) / 2 * 4 : 44;
        // The vector is larger than any size passed, so the result depends on the size argument
        // alone.
        std::vector<uint8> bytes(size_t(needed + 64), 0x80);
        V4L2FrameReader reader;
        VIDCaptureFrame frame;
        // The sum is done signed so that a negative change subtracts: 44 - 1 gives 43.
        EXPECT_EQ(reader.Read(c.oLayout, bytes.data(), uint64(int64_t(needed) + c.iSizeChange), frame), c.bRead) << c.pName;
        EXPECT_EQ(frame.HasFrame(), c.bRead) << c.pName;
    }
}

// A JPEG of `width` x `height`, its top half `top` and its bottom half `bottom`.
std::vector<uint8> TwoBandJPEG(uint32 width, uint32 height, const uint8 (&top)[3], const uint8 (&bottom)[3])
{
    // The library's writer reads rows bottom first.
    std::vector<uint8> pixels(size_t(width) * height * 3);
    // Row 0 here is the picture's lowest, so the first half of the rows takes the bottom colour.
    for (uint32 y = 0; y < height; ++y)
        for (uint32 x = 0; x < width; ++x)
            for (int c = 0; c < 3; ++c)
                pixels[(size_t(y) * width + x) * 3 + c] = y < height / 2 ? bottom[c] : top[c];
    std::vector<uint8> file(65536);
    // Goes in as the room available and comes back as the file's length, to which the vector is
    // then cut.
    uint32 size = uint32(file.size());
    // An ASSERT cannot be used in a function that returns a value.
    EXPECT_TRUE(ImageUtils::EncodeJPG(width, height, 3, pixels.data(), file.data(), size, 95));
    file.resize(size);
    return file;
}

TEST(V4L2FrameReaderTest, AMotionJPEGPictureOfTheAgreedSizeComesTopRowFirst)
{
    const std::vector<uint8> file = TwoBandJPEG(32, 16, {200, 30, 30}, {20, 40, 220});
    V4L2FrameReader reader;
    VIDCaptureFrame frame;
    ASSERT_TRUE(reader.Read({V4L2_PIX_FMT_MJPEG, 32, 16, 0}, file.data(), file.size(), frame));
    // Rows 1 and 14 lie well away from the band edge at row 8, where JPEG mixes the colours. The
    // tolerance of 8 allows for lossy coding.
    for (uint32 x : {0u, 17u, 31u})
    {
        ExpectPixel(frame, x, 1, 200, 30, 30, 8);
        ExpectPixel(frame, x, 14, 20, 40, 220, 8);
    }
}

TEST(V4L2FrameReaderTest, MotionJPEGPicturesThatDoNotMatchAreRefusedAndLeaveNoFrame)
{
    const std::vector<uint8> file = TwoBandJPEG(32, 16, {200, 30, 30}, {20, 40, 220});
    // As long as the good file, so only its content can get it refused. It starts with 11 and 48,
    // not a JPEG's FF D8.
    std::vector<uint8> garbage(file.size());
    for (size_t i = 0; i < garbage.size(); ++i)
        garbage[i] = uint8(i * 37 + 11);
    struct Case
    {
        const char* pName;
        Layout oLayout;
        const std::vector<uint8>* pBytes;
        size_t iSize;
    };
    // The first case is a whole, valid file whose 32x16 picture differs from the layout's 16x16.
    // The next three pass only part of that file, or none of it, under the right layout.
    const Case cases[] = {{"another size", {V4L2_PIX_FMT_MJPEG, 16, 16, 0}, &file, file.size()},
                          {"cut short", {V4L2_PIX_FMT_MJPEG, 32, 16, 0}, &file, file.size() / 2},
                          {"header only", {V4L2_PIX_FMT_MJPEG, 32, 16, 0}, &file, 20},
                          {"no bytes", {V4L2_PIX_FMT_MJPEG, 32, 16, 0}, &file, 0},
                          {"not a picture", {V4L2_PIX_FMT_MJPEG, 32, 16, 0}, &garbage, garbage.size()}};
    for (const Case& c : cases)
    {
        V4L2FrameReader reader;
        VIDCaptureFrame frame;
        // A good frame first: a refused one must not leave it behind as if new.
        ASSERT_TRUE(reader.Read({V4L2_PIX_FMT_MJPEG, 32, 16, 0}, file.data(), file.size(), frame));
        EXPECT_FALSE(reader.Read(c.oLayout, c.pBytes->data(), c.iSize, frame)) << c.pName;
        EXPECT_FALSE(frame.HasFrame()) << c.pName;
    }
}
}
}
