#include "EngineCore/LowLevel/Movie/MOVMovieManager.h"

namespace Quorin::EngineCore
{
void MOVMovieManager::Update() {}
}
