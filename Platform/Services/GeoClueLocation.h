#pragma once

#include "EngineCore/LowLevel/Foundation/LocationSource.h"
#include "EngineCore/LowLevel/Foundation/String.h"
#include "Platform/Services/SystemBus.h"

struct sd_bus_slot;

namespace Quorin::Platform
{
// The machine's location through the GeoClue2 service on the system D-Bus. Where the bus or the
// service is missing, location is not supported. GeoClue knows the course of travel but has no
// compass: heading is never supported here. Main thread only; the bus is read without waiting, once
// a frame.
class GeoClueLocation : public EngineCore::LocationSource
{
public:
    GeoClueLocation() = default;
    GeoClueLocation(const GeoClueLocation&) = delete;
    GeoClueLocation& operator=(const GeoClueLocation&) = delete;
    // Stops the service's client when it runs and leaves the bus.
    ~GeoClueLocation() override;

    [[nodiscard]] bool HasLocation() override;
    [[nodiscard]] bool HasHeading() override { return false; }
    bool SetLocationUpdates(bool on) override;
    bool SetHeadingUpdates(bool) override { return false; }
    void Poll() override;
    [[nodiscard]] bool GetLocation(double& latitude, double& longitude, double& altitude) const override;
    [[nodiscard]] bool GetHeading(float&, float&) const override { return false; }

    // The bus's call when the service announces its new location object: its values are read.
    void ReadLocation(const char* path);

private:
    // Joins the bus and asks the service for a client, once.
    bool Connect();
    void Disconnect();
    bool CallClient(const char* method);

    SystemBus oBus;
    sd_bus_slot* pUpdates = nullptr;
    EngineCore::String sClientPath;
    bool bTried = false;
    bool bConnected = false;
    bool bStarted = false;
    bool bHasFix = false;
    double fLatitude = 0.0;
    double fLongitude = 0.0;
    double fAltitude = 0.0;
};
}
