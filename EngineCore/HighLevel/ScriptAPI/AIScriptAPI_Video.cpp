/*
 * Gives scripts control of camera capture through small wrappers around the single VIDDevice. A
 * script call arrives through a row of kFunctions, the wrapper limits or converts its arguments to
 * the narrower types the device takes, and the device holds all the capture state, since nothing
 * is stored here. Frames go to a pixel map resource that the script names when it starts the
 * capture.
 */
#include "EngineCore/HighLevel/ScriptAPI/AIScriptAPI_Video.h"

#include "EngineCore/HighLevel/ScriptAPI/AIScriptAPIConventions.h"
#include "EngineCore/HighLevel/Scripting/ScriptFunction.h"
#include "EngineCore/LowLevel/Core/ResourceFactory.h"
#include "EngineCore/LowLevel/Graphics/GFXPixelMap.h"
#include "EngineCore/LowLevel/Video/VIDDevice.h"

#include <tuple>

namespace Quorin::EngineCore
{
namespace
{
namespace VideoPackage
{
// Both limits fit the types that the setters cast to: 1024 fits a uint16 and 60 fits a uint8.
constexpr uint32 kMaxCaptureSide = 1024;
constexpr uint32 kMaxCaptureRate = 60;

// The kernel always has one; a null device would be a kernel without its services.
VIDDevice& Device() { return *VIDDevice::GetInstance(); }

uint32 GetCaptureDeviceCount() { return Device().GetDeviceCount(); }
const char* GetCaptureDeviceNameAt(AIScriptIndexBelow<VideoCapturePlatform::kMaxDevices + 1> index) { return Device().GetDeviceName(uint8(index.iIndex)); }
void SetActiveCaptureDevice(int32 index) { Device().SetActiveCaptureDevice(uint8(index)); }

bool StartCaptureToPixelMap(ScriptText name)
{
    // An empty name is refused before the factory is asked for anything.
    ResourceFactory* factory = Resource::GetFactory();
    if (!factory || !name.iLength)
        return false;
    Resource* map = factory->GetResource(GFXPixelMap::kResourceType, name.ToString(), String(), false);
    if (!map)
        return false;
    const bool started = Device().StartCaptureToPixelMap(static_cast<GFXPixelMap*>(map));
    // Gives back the reference from the lookup whether or not the capture started, which is why
    // the result is kept in a local first.
    map->Release();
    return started;
}

void StopCapture() { Device().StopCapture(); }

// 0 x 0 while nothing is open.
std::tuple<uint16, uint16> CaptureSize()
{
    uint16 width, height;
    (void)Device().GetCaptureSize(width, height);
    return {width, height};
}
uint32 GetCaptureWidth() { return std::get<0>(CaptureSize()); }
uint32 GetCaptureHeight() { return std::get<1>(CaptureSize()); }
bool GetCaptureHorizontalFlip() { return Device().GetCaptureHorizontalFlip(); }

// Negative values and NaN read as 0 already; past the limit the limit.
uint32 Limited(uint32 value, uint32 limit) { return value < limit ? value : limit; }
// The limit has to come before the cast, which would wrap on its own: 65537 gives 1024 here, while
// a bare uint16 cast would give 1.
void SetCaptureWidth(uint32 width) { Device().SetCaptureWidth(uint16(Limited(width, kMaxCaptureSide))); }
void SetCaptureHeight(uint32 height) { Device().SetCaptureHeight(uint16(Limited(height, kMaxCaptureSide))); }
// A rate of 300 gives 60, where a bare uint8 cast would give 44.
void SetCaptureRate(uint32 rate) { Device().SetCaptureRate(uint8(Limited(rate, kMaxCaptureRate))); }
void SetCaptureHorizontalFlip(bool flip) { Device().SetCaptureHorizontalFlip(flip); }

// A function without a row here cannot be called by scripts. The last two strings name the result
// and the arguments, the latter in parameter order.
constexpr ScriptAPIFunction kFunctions[] = {
    ScriptAPIRow<&GetCaptureDeviceCount>("video", "getCaptureDeviceCount", "nCount", ""),
    ScriptAPIRow<&GetCaptureDeviceNameAt>("video", "getCaptureDeviceNameAt", "sName", "nIndex"),
    ScriptAPIRow<&SetActiveCaptureDevice>("video", "setActiveCaptureDevice", "", "nIndex"),
    ScriptAPIRow<&StartCaptureToPixelMap>("video", "startCaptureToPixelMap", "bOK", "sPixelMapName"),
    ScriptAPIRow<&StopCapture>("video", "stopCapture", "", ""),
    ScriptAPIRow<&GetCaptureWidth>("video", "getCaptureWidth", "nWidth", ""),
    ScriptAPIRow<&GetCaptureHeight>("video", "getCaptureHeight", "nHeight", ""),
    ScriptAPIRow<&GetCaptureHorizontalFlip>("video", "getCaptureHorizontalFlip", "bFlip", ""),
    ScriptAPIRow<&SetCaptureWidth>("video", "setCaptureWidth", "", "nWidth"),
    ScriptAPIRow<&SetCaptureHeight>("video", "setCaptureHeight", "", "nHeight"),
    ScriptAPIRow<&SetCaptureRate>("video", "setCaptureRate", "", "nRate"),
    ScriptAPIRow<&SetCaptureHorizontalFlip>("video", "setCaptureHorizontalFlip", "", "bFlip")};

constinit const ScriptAPIPackage oPackage("video", ScriptAPIPackage::MakeList(kFunctions));
}
}

const ScriptAPIPackage& AIScriptAPI_Video::GetInstance() { return VideoPackage::oPackage; }
}
