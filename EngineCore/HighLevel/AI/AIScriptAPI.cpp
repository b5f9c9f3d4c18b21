#include "EngineCore/HighLevel/AI/AIScriptAPI.h"

namespace Quorin::EngineCore
{
AIScriptAPI::AIScriptAPI() = default;

AIScriptAPI::~AIScriptAPI() = default;
}
