#pragma once

namespace Quorin::EngineCore
{
// Location and heading input, owned by the kernel. This host has no location or compass service the
// engine reaches, so neither kind of update is supported: enable requests keep their (false) flags
// and the position and headings stay at 0 and -1.
class LocationManager
{
public:
    // Once a frame, before the input device.
    void Update();

    bool AreLocationUpdatesSupported();
    bool AreHeadingUpdatesSupported();
    // The enabled flag after the request: unchanged when the kind is not supported.
    bool EnableLocationUpdates(bool enable);
    bool EnableHeadingUpdates(bool enable);
    bool AreLocationUpdatesEnabled() const { return bLocationEnabled; }
    bool AreHeadingUpdatesEnabled() const { return bHeadingEnabled; }

    float GetLatitude() const { return fLatitude; }
    float GetLongitude() const { return fLongitude; }
    float GetAltitude() const { return fAltitude; }
    // -1 while heading updates are off.
    float GetMagneticHeading() const { return fMagneticHeading; }
    float GetTrueHeading() const { return fTrueHeading; }

private:
    // Asks the platform once which kinds it has.
    void Initialize();

    float fLatitude = 0.0f;
    float fLongitude = 0.0f;
    float fAltitude = 0.0f;
    float fMagneticHeading = -1.0f;
    float fTrueHeading = -1.0f;
    bool bInitialized = false;
    bool bLocationSupported = false;
    bool bHeadingSupported = false;
    bool bLocationEnabled = false;
    bool bHeadingEnabled = false;
};
}
