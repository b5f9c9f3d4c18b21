#pragma once

#include "EngineCore/LowLevel/Foundation/Types.h"

// What the device and its back ends write to the log with: one category, one separator line.
namespace Quorin::EngineCore::GFXDeviceLog
{
inline constexpr const char* kDashes = "--------------------------------------------";
}
