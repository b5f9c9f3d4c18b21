/*
 * Captures camera pictures through Video4Linux with buffers mapped from the driver. `ListDevices`
 * must run first, as `StartCapture` takes an index into the list it builds. Starting opens the
 * device, settles the format in `oLayout`, maps and queues the buffers and turns the stream on;
 * `CopyFrame` then takes the newest filled buffer into `oFrame` and copies from there.
 * `StopCapture` undoes all of it, also after a start that failed halfway. Device calls go through
 * the table in `oSystem`, so another set of functions can stand in for the kernel's.
 */
#include "Platform/Services/V4L2Capture.h"

#include "EngineCore/LowLevel/Foundation/Log.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <linux/videodev2.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <unistd.h>

namespace Quorin::Platform
{
using EngineCore::Log;
using EngineCore::LogCategory::kNone;

namespace
{
// `mmap` reports failure as MAP_FAILED, which is not null; turning it into null lets `MapBuffers`
// use a plain test.
void* MapShared(size_t length, int fd, long offset)
{
    void* address = mmap(nullptr, length, PROT_READ, MAP_SHARED, fd, offset);
    return address == MAP_FAILED ? nullptr : address;
}

// `open` and `ioctl` take variable arguments, so these wrappers give them fixed signatures for the
// table.
int OpenOf(const char* path, int flags) { return open(path, flags); }

int IoctlOf(int fd, unsigned long request, void* argument) { return ioctl(fd, request, argument); }

// The number of a "videoN" entry; false for any other name.
bool DeviceNumber(const char* name, uint32& number)
{
    // The digit is checked here because `strtoul` would also accept a sign or spaces, as in
    // "video-1".
    if (std::strncmp(name, "video", 5) || name[5] < '0' || name[5] > '9')
        return false;
    char* end = nullptr;
    const unsigned long value = std::strtoul(name + 5, &end, 10);
    // Turns away trailing text such as "video1x" and numbers above 65535, among them the maximum
    // `strtoul` returns on overflow.
    if (*end || value > 0xFFFFu)
        return false;
    number = uint32(value);
    return true;
}

// Capture from a stream of buffers: what the device itself offers when it says so.
bool IsStreamingCapture(const v4l2_capability& capability)
{
    // `capabilities` covers all nodes of a physical device, so a camera's metadata node could pass
    // for a capture node by it; `device_caps` describes just the opened one.
    const uint32 caps = (capability.capabilities & V4L2_CAP_DEVICE_CAPS) ? capability.device_caps : capability.capabilities;
    return (caps & V4L2_CAP_VIDEO_CAPTURE) && (caps & V4L2_CAP_STREAMING);
}
}

const V4L2Capture::System V4L2Capture::kKernel = {&OpenOf, &close, &IoctlOf, &MapShared, &munmap};

V4L2Capture::V4L2Capture(const char* folder, const System& system) : sFolder(folder), oSystem(system) {}

V4L2Capture::~V4L2Capture() { StopCapture(); }

EngineCore::String V4L2Capture::PathOf(uint32 number) const
{
    char path[64];
    std::snprintf(path, sizeof(path), "/video%u", number);
    EngineCore::String full(sFolder);
    return full += path;
}

// Repeats a call that a signal interrupted. Other failures go back to the caller, among them the
// one that says no buffer is ready.
int V4L2Capture::Ioctl(unsigned long request, void* argument) const
{
    int result;
    do
        result = oSystem.pfnIoctl(iFd, request, argument);
    while (result < 0 && errno == EINTR);
    return result;
}

bool V4L2Capture::ListDevices(uint8& count, NameSlots& names)
{
    count = 0;
    iListedCount = 0;
    uint32 numbers[kMaxDevices];
    uint32 found = 0;
    if (DIR* folder = opendir(sFolder.GetBuffer()))
    {
        // The bound is tested before `numbers[found]` is handed out. A name that does not fit
        // leaves the slot to the next entry.
        while (const dirent* entry = readdir(folder))
            if (found < kMaxDevices && DeviceNumber(entry->d_name, numbers[found]))
                ++found;
        closedir(folder);
    }
    // `readdir` gives no particular order; sorting keeps the indices steady, with video2 ahead of
    // video10.
    std::sort(numbers, numbers + found);
    for (uint32 i = 0; i < found; ++i)
    {
        const int fd = oSystem.pfnOpen(PathOf(numbers[i]).GetBuffer(), O_RDWR | O_NONBLOCK);
        if (fd < 0)
            continue;
        v4l2_capability capability = {};
        const bool camera = oSystem.pfnIoctl(fd, VIDIOC_QUERYCAP, &capability) == 0 && IsStreamingCapture(capability);
        oSystem.pfnClose(fd);
        // The driver's name may fill its field without a terminator.
        char name[sizeof(capability.card) + 1] = {};
        std::memcpy(name, capability.card, sizeof(capability.card));
        // The number is stored only when the name was taken. If video0 and video2 are cameras and
        // video1 is not, the list holds 0 and 2, and device 1 opens video2.
        if (camera && EngineCore::VIDCaptureFrame::AddDeviceName(count, names, name))
            aDeviceNumbers[iListedCount++] = numbers[i];
    }
    return count != 0;
}

// YUYV wins as soon as it turns up, even after motion JPEG. The loop ends when the driver refuses
// an index past its last format; 0 means neither was offered.
uint32 V4L2Capture::ChooseFormat() const
{
    uint32 chosen = 0;
    v4l2_fmtdesc format = {};
    format.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    for (format.index = 0; Ioctl(VIDIOC_ENUM_FMT, &format) == 0; ++format.index)
    {
        if (format.pixelformat == V4L2_PIX_FMT_YUYV)
            return format.pixelformat;
        if (format.pixelformat == V4L2_PIX_FMT_MJPEG)
            chosen = format.pixelformat;
    }
    return chosen;
}

bool V4L2Capture::Negotiate(uint16 width, uint16 height, uint8 rate)
{
    const uint32 pixelFormat = ChooseFormat();
    if (!pixelFormat)
    {
        Log::Warning(kNone, "The camera offers no YUYV or motion JPEG frames");
        return false;
    }
    v4l2_format format = {};
    format.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    format.fmt.pix.width = width;
    format.fmt.pix.height = height;
    format.fmt.pix.pixelformat = pixelFormat;
    format.fmt.pix.field = V4L2_FIELD_NONE;
    // The driver answers with the size it will send; nothing it says is taken unchecked.
    if (Ioctl(VIDIOC_S_FMT, &format) != 0 || format.fmt.pix.pixelformat != pixelFormat || !format.fmt.pix.width || !format.fmt.pix.height ||
        format.fmt.pix.width > EngineCore::VIDCaptureFrame::kMaxSide || format.fmt.pix.height > EngineCore::VIDCaptureFrame::kMaxSide)
    {
        Log::WarningF(kNone, "The camera refused a %ux%u capture (it answered %ux%u)", width, height, format.fmt.pix.width, format.fmt.pix.height);
        return false;
    }
    // The driver's answer is kept, not the request: asked for 320x200, it may settle on 320x240.
    // The bytes per line come along because rows can be padded.
    oLayout = {pixelFormat, format.fmt.pix.width, format.fmt.pix.height, format.fmt.pix.bytesperline};
    // A rate the driver cannot set leaves its own: frames are copied at the device's pace anyway.
    v4l2_streamparm parameters = {};
    // The interface wants the time per frame, so a rate of 30 becomes 1/30 second. A rate of 0 is
    // raised to 1 to keep the denominator from being zero.
    parameters.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    parameters.parm.capture.timeperframe.numerator = 1;
    parameters.parm.capture.timeperframe.denominator = rate ? rate : 1;
    Ioctl(VIDIOC_S_PARM, &parameters);
    return true;
}

// On failure the buffers mapped so far stay counted in `iMappedCount`; `StartCapture` then calls
// `StopCapture`, which unmaps them.
bool V4L2Capture::MapBuffers()
{
    v4l2_requestbuffers request = {};
    request.count = kBufferCount;
    request.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    request.memory = V4L2_MEMORY_MMAP;
    if (Ioctl(VIDIOC_REQBUFS, &request) != 0 || request.count == 0)
        return false;
    // The driver may grant more or fewer buffers than asked for; any beyond `kBufferCount` are
    // left unmapped and unqueued.
    const uint32 count = std::min<uint32>(request.count, kBufferCount);
    for (uint32 i = 0; i < count; ++i)
    {
        v4l2_buffer buffer = {};
        buffer.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        buffer.memory = V4L2_MEMORY_MMAP;
        buffer.index = i;
        if (Ioctl(VIDIOC_QUERYBUF, &buffer) != 0 || !buffer.length)
            return false;
        void* address = oSystem.pfnMap(buffer.length, iFd, long(buffer.m.offset));
        if (!address)
            return false;
        // Recorded before queuing, so that a refused queue call still leaves the mapping to be
        // undone.
        aMappings[iMappedCount++] = {address, buffer.length};
        if (Ioctl(VIDIOC_QBUF, &buffer) != 0)
            return false;
    }
    return true;
}

bool V4L2Capture::StartCapture(uint8 device, uint16 width, uint16 height, uint8 rate)
{
    // A running capture is not replaced: it has to be stopped first.
    if (iFd >= 0)
        return false;
    if (device >= iListedCount)
    {
        Log::WarningF(kNone, "No video capture device %u in '%s' (%u found)", device, sFolder.GetBuffer(), iListedCount);
        return false;
    }
    const EngineCore::String path = PathOf(aDeviceNumbers[device]);
    // Non-blocking, so asking for a buffer when none is filled fails at once instead of holding
    // the frame; `ReadNewestBuffer` relies on this to end its loop.
    iFd = oSystem.pfnOpen(path.GetBuffer(), O_RDWR | O_NONBLOCK);
    if (iFd < 0)
    {
        Log::WarningF(kNone, "Cannot open the camera '%s'", path.GetBuffer());
        return false;
    }
    bRefusalLogged = false;
    int type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    // The order matters: the buffers' size follows from the format, and they are queued before the
    // stream starts.
    if (!Negotiate(width, height, rate) || !MapBuffers() || Ioctl(VIDIOC_STREAMON, &type) != 0)
    {
        Log::WarningF(kNone, "Cannot start capturing from the camera '%s'", path.GetBuffer());
        StopCapture();
        return false;
    }
    bStreaming = true;
    return true;
}

void V4L2Capture::StopCapture()
{
    if (iFd < 0)
        return;
    int type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    if (bStreaming)
        Ioctl(VIDIOC_STREAMOFF, &type);
    bStreaming = false;
    // Unmapped before the request for zero buffers below, as a driver may refuse to free buffers
    // that are still mapped.
    for (uint32 i = 0; i < iMappedCount; ++i)
        oSystem.pfnUnmap(aMappings[i].pAddress, aMappings[i].iLength);
    iMappedCount = 0;
    // Gives the buffers back to the driver.
    v4l2_requestbuffers none = {};
    none.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    none.memory = V4L2_MEMORY_MMAP;
    Ioctl(VIDIOC_REQBUFS, &none);
    oSystem.pfnClose(iFd);
    iFd = -1;
    oLayout = {};
    oFrame.Clear();
}

bool V4L2Capture::GetFrameSize(uint16& width, uint16& height)
{
    width = height = 0;
    if (!bStreaming)
        return false;
    width = uint16(oLayout.iWidth);
    height = uint16(oLayout.iHeight);
    return true;
}

// Drains the filled buffers and keeps the last. With 0, 1 and 2 waiting, taking 1 sends 0 back and
// taking 2 sends 1 back; 2 is read and then queued again.
void V4L2Capture::ReadNewestBuffer()
{
    v4l2_buffer newest = {};
    bool taken = false;
    for (;;)
    {
        v4l2_buffer buffer = {};
        buffer.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        buffer.memory = V4L2_MEMORY_MMAP;
        if (Ioctl(VIDIOC_DQBUF, &buffer) != 0)
            break;
        if (taken)
            Ioctl(VIDIOC_QBUF, &newest);
        newest = buffer;
        taken = true;
    }
    // Without a new buffer `oFrame` stays as it is, so `CopyFrame` works from the previous
    // picture.
    if (!taken)
        return;
    // The driver's index and byte count are bounded by what was mapped before they are used.
    const bool known = newest.index < iMappedCount && !(newest.flags & V4L2_BUF_FLAG_ERROR);
    // Known comes first, as it proves that the index lies within the mappings. A byte count above
    // the mapping's length is cut to that length.
    const uint64 used = known ? std::min<uint64>(newest.bytesused, aMappings[newest.index].iLength) : 0;
    if (known && !oReader.Read(oLayout, static_cast<const uint8*>(aMappings[newest.index].pAddress), used, oFrame) && !bRefusalLogged)
    {
        Log::WarningF(kNone, "A camera frame of %u bytes is not a %ux%u picture: refused", newest.bytesused, oLayout.iWidth, oLayout.iHeight);
        bRefusalLogged = true;
    }
    // Queued again even when the picture was refused; otherwise the driver would run out of
    // buffers to fill.
    Ioctl(VIDIOC_QBUF, &newest);
}

bool V4L2Capture::CopyFrame(uint8* destination, uint64 capacity, bool)
{
    if (!bStreaming)
        return false;
    ReadNewestBuffer();
    return oFrame.CopyTo(destination, capacity);
}
}
