#pragma once

namespace Quorin::EngineCore
{
class LocationSource;

// Location and heading input, owned by the kernel, over the machine's service that the platform
// layer installs. Without a service, or without one kind of it, that kind is not supported: enable
// requests keep their (false) flags and the values stay at 0 and -1.
class LocationManager
{
public:
    LocationManager() = default;
    LocationManager(const LocationManager&) = delete;
    LocationManager& operator=(const LocationManager&) = delete;
    // Stops the updates it started.
    ~LocationManager();

    // The process's service; null for none (a location input then takes no more requests and reads 0
    // and -1).
    static void SetSource(LocationSource* source);

    // Once a frame, before the input device.
    void Update();

    [[nodiscard]] bool AreLocationUpdatesSupported();
    [[nodiscard]] bool AreHeadingUpdatesSupported();
    // Whether the service took the request. A stop it took clears the enabled flag, so that scripts
    // read updates as off and the values fall back to 0 and -1; a refused request leaves the flag.
    bool EnableLocationUpdates(bool enable);
    bool EnableHeadingUpdates(bool enable);
    [[nodiscard]] bool AreLocationUpdatesEnabled() const { return bLocationEnabled; }
    [[nodiscard]] bool AreHeadingUpdatesEnabled() const { return bHeadingEnabled; }

    [[nodiscard]] float GetLatitude() const { return fLatitude; }
    [[nodiscard]] float GetLongitude() const { return fLongitude; }
    [[nodiscard]] float GetAltitude() const { return fAltitude; }
    // -1 while heading updates are off.
    [[nodiscard]] float GetMagneticHeading() const { return fMagneticHeading; }
    [[nodiscard]] float GetTrueHeading() const { return fTrueHeading; }

private:
    // Asks the service once which kinds it has.
    void Initialize();
    bool Enable(bool supported, bool enable, bool (LocationSource::*request)(bool), bool& enabled);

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
