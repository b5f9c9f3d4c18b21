#pragma once

#include <cstdlib>

namespace Quorin::EngineCore::Testing
{
// OpenAL Soft starts the threads of the system's sound server when it first opens a device, even the
// loopback one, and those race among themselves out of the sanitizer's sight; the loopback device
// the tests play on needs none of them, and no capture device is found. A fixture's first base.
struct NullAudioDrivers
{
    NullAudioDrivers() { setenv("ALSOFT_DRIVERS", "null", 0); }
};
}
