/*
 * Passes location and heading requests to the process-wide source and keeps the last values as
 * floats. The first request or support query asks the source what it has, and Update does nothing
 * before that. From then on Update polls the source and copies what it reports, or resets the
 * values when both kinds are off or the source is gone.
 */
#include "EngineCore/LowLevel/Foundation/LocationManager.h"

#include "EngineCore/LowLevel/Foundation/LocationSource.h"

namespace Quorin::EngineCore
{
namespace
{
LocationSource* gSource = nullptr;
}

void LocationManager::SetSource(LocationSource* source) { gSource = source; }

LocationManager::~LocationManager()
{
    // The source may have been taken away since the updates were started.
    if (bInitialized && gSource)
    {
        if (bLocationEnabled)
            gSource->SetLocationUpdates(false);
        if (bHeadingEnabled)
            gSource->SetHeadingUpdates(false);
    }
}

void LocationManager::Initialize()
{
    if (bInitialized)
        return;
    // Support is settled here for good: a source installed after the first call is not asked what
    // it has.
    bInitialized = true;
    bLocationSupported = gSource && gSource->HasLocation();
    bHeadingSupported = gSource && gSource->HasHeading();
}

bool LocationManager::AreLocationUpdatesSupported()
{
    Initialize();
    return bLocationSupported;
}

bool LocationManager::AreHeadingUpdatesSupported()
{
    Initialize();
    return bHeadingSupported;
}

bool LocationManager::Enable(bool supported, bool enable, bool (LocationSource::*request)(bool), bool& enabled)
{
    // A service the platform took away takes no more requests.
    if (!supported || !gSource)
        return enabled;
    const bool taken = (gSource->*request)(enable);
    // A refused start clears the flag, even one set by an earlier request; a refused stop leaves
    // it as it was.
    if (taken || enable)
        enabled = enable && taken;
    return taken;
}

bool LocationManager::EnableLocationUpdates(bool enable)
{
    Initialize();
    return Enable(bLocationSupported, enable, &LocationSource::SetLocationUpdates, bLocationEnabled);
}

bool LocationManager::EnableHeadingUpdates(bool enable)
{
    Initialize();
    return Enable(bHeadingSupported, enable, &LocationSource::SetHeadingUpdates, bHeadingEnabled);
}

void LocationManager::Update()
{
    if (!bInitialized)
        return;
    if ((!bLocationEnabled && !bHeadingEnabled) || !gSource)
    {
        fLatitude = fLongitude = fAltitude = 0.0f;
        fMagneticHeading = fTrueHeading = -1.0f;
        return;
    }
    gSource->Poll();
    // What the service has not sent yet keeps its previous value.
    double latitude = 0.0, longitude = 0.0, altitude = 0.0;
    if (gSource->GetLocation(latitude, longitude, altitude))
    {
        fLatitude = float(latitude);
        fLongitude = float(longitude);
        fAltitude = float(altitude);
    }
    if (bHeadingSupported)
        (void)gSource->GetHeading(fMagneticHeading, fTrueHeading);
}
}
