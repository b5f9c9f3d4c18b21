#include "EngineCore/HighLevel/AI/AINativeAPI.h"

namespace Quorin::EngineCore
{
AINativeAPI::AINativeAPI() = default;

AINativeAPI::~AINativeAPI() = default;
}
