#include "EngineCore/LowLevel/Foundation/LocationManager.h"

namespace Quorin::EngineCore
{
void LocationManager::Update() {}
}
