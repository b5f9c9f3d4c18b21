/*
 * Defines an update step that does no work when called.
 */
#include "EngineCore/LowLevel/Core/LocationManager.h"

namespace Quorin::EngineCore
{
void LocationManager::Update() {}
}
