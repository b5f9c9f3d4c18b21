/*
 * Passes polling on to the position source and keeps the last compass heading, which is read only
 * once HasHeading has found a compass.
 */
#include "Platform/Shell/HostLocation.h"

#include "Platform/Host/PlatformHost.h"

namespace Quorin::Platform
{
bool HostLocation::HasHeading()
{
    bCompass = rHost.HasCompass();
    return bCompass;
}

bool HostLocation::SetHeadingUpdates(bool on) { return rHost.SetCompassUpdates(on); }

void HostLocation::Poll()
{
    rPosition.Poll();
    float heading = 0.0f;
    // A failed read leaves the previous heading in place.
    if (bCompass && rHost.ReadHeading(heading))
        fHeading = heading;
}

bool HostLocation::GetHeading(float& magneticHeading, float& trueHeading) const
{
    if (!bCompass)
        return false;
    magneticHeading = trueHeading = fHeading;
    return true;
}
}
