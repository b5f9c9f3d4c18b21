#pragma once

namespace Quorin::EngineCore
{
// Location and heading input, owned by the kernel. This host has no location service, so there is
// never a newer value to take and the position and headings keep their construction state.
class LocationManager
{
public:
    // Once a frame, before the input device.
    void Update();

    float GetLatitude() const { return fLatitude; }
    float GetLongitude() const { return fLongitude; }
    float GetAltitude() const { return fAltitude; }
    // -1 while heading updates are off.
    float GetMagneticHeading() const { return fMagneticHeading; }
    float GetTrueHeading() const { return fTrueHeading; }

private:
    float fLatitude = 0.0f;
    float fLongitude = 0.0f;
    float fAltitude = 0.0f;
    float fMagneticHeading = -1.0f;
    float fTrueHeading = -1.0f;
};
}
