#pragma once

namespace Quorin::EngineCore
{
// The machine's location and heading service as the engine's location input sees it. The platform
// layer installs one for the process (`LocationManager::SetSource`); without one neither kind of
// update is supported.
class LocationSource
{
public:
    virtual ~LocationSource() = default;

    // Whether the machine has the service at all; asked once by each location input.
    [[nodiscard]] virtual bool HasLocation() = 0;
    [[nodiscard]] virtual bool HasHeading() = 0;
    // Starts or stops the updates of one kind; true when the service took the request.
    virtual bool SetLocationUpdates(bool on) = 0;
    virtual bool SetHeadingUpdates(bool on) = 0;
    // Takes in what the service sent since the last call, without waiting; once a frame while updates run.
    virtual void Poll() = 0;
    // The last values received; false before the first.
    [[nodiscard]] virtual bool GetLocation(double& latitude, double& longitude, double& altitude) const = 0;
    [[nodiscard]] virtual bool GetHeading(float& magneticHeading, float& trueHeading) const = 0;
};
}
