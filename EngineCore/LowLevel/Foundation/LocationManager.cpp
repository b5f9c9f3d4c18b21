#include "EngineCore/LowLevel/Foundation/LocationManager.h"

namespace Quorin::EngineCore
{
void LocationManager::Initialize()
{
    if (bInitialized)
        return;
    bInitialized = true;
    // No location service here: both kinds stay unsupported.
    bLocationSupported = false;
    bHeadingSupported = false;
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

bool LocationManager::EnableLocationUpdates(bool)
{
    Initialize();
    return bLocationEnabled;
}

bool LocationManager::EnableHeadingUpdates(bool)
{
    Initialize();
    return bHeadingEnabled;
}

void LocationManager::Update()
{
    if (!bInitialized || bLocationEnabled || bHeadingEnabled)
        return;
    fLatitude = fLongitude = fAltitude = 0.0f;
    fMagneticHeading = fTrueHeading = -1.0f;
}
}
