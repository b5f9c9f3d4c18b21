/*
 * Reads the wall clock, splits it into local calendar fields, and passes keep-awake requests on to
 * a callback set by the host. GetLocalTime feeds the current second through ToLocalTime. The wake
 * lock calls share one record, so a request made before a callback is set is dropped, not replayed
 * later.
 */
#include "EngineCore/LowLevel/Foundation/System.h"

#include <ctime>

namespace Quorin::EngineCore
{
namespace
{
struct WakeLockHost
{
    System::SetWakeLockFunction pfnSet = nullptr;
    void* pUserData = nullptr;
} gWakeLock;
}

bool System::GetLocalTime(LocalTime& time)
{
    const std::time_t now = std::time(nullptr);
    // time() reports failure as -1; `time` is then left untouched.
    return now != std::time_t(-1) && ToLocalTime(int64(now), time);
}

bool System::ToLocalTime(int64 unixTime, LocalTime& time)
{
    const std::time_t seconds = std::time_t(unixTime);
    std::tm fields{};
    // The reentrant form: the C library's shared record is not the engine's to overwrite.
    if (!localtime_r(&seconds, &fields))
        return false;
    time.iYearSince1900 = uint16(fields.tm_year);
    // Months count from 0, so December is 11.
    time.iMonth = uint16(fields.tm_mon);
    time.iDayOfWeek = uint16(fields.tm_wday);
    time.iDayOfMonth = uint16(fields.tm_mday);
    time.iHour = uint16(fields.tm_hour);
    time.iMinute = uint16(fields.tm_min);
    time.iSecond = uint16(fields.tm_sec);
    time.iReserved = 0;
    return true;
}

int64 System::GetUnixTime() { return int64(std::time(nullptr)); }

void System::SetWakeLockHost(SetWakeLockFunction function, void* userData) { gWakeLock = {function, userData}; }

void System::SetWakeLock(bool keepAwake)
{
    if (gWakeLock.pfnSet)
        gWakeLock.pfnSet(keepAwake, gWakeLock.pUserData);
}
}
