#pragma once

#include "EngineCore/LowLevel/Foundation/LocationSource.h"

namespace Quorin::Platform
{
class PlatformHost;

// The location and heading service the engine sees on this platform: the position from the machine's
// location service, the heading from the host's compass. Nothing here knows the magnetic declination
// of a place, so the true heading is the magnetic one. As a phone's last known heading, it reads 0
// until the compass sends its first.
class HostLocation : public EngineCore::LocationSource
{
public:
    HostLocation(EngineCore::LocationSource& position, PlatformHost& host) : rPosition(position), rHost(host) {}

    [[nodiscard]] bool HasLocation() override { return rPosition.HasLocation(); }
    [[nodiscard]] bool HasHeading() override;
    bool SetLocationUpdates(bool on) override { return rPosition.SetLocationUpdates(on); }
    bool SetHeadingUpdates(bool on) override;
    void Poll() override;
    [[nodiscard]] bool GetLocation(double& latitude, double& longitude, double& altitude) const override
    {
        return rPosition.GetLocation(latitude, longitude, altitude);
    }
    [[nodiscard]] bool GetHeading(float& magneticHeading, float& trueHeading) const override;

private:
    EngineCore::LocationSource& rPosition;
    PlatformHost& rHost;
    bool bCompass = false;
    float fHeading = 0.0f;
};
}
