#pragma once

#include "EngineCore/HighLevel/ScriptAPI/AIScriptAPI.h"
#include "Tests/Support/AIRuntimeTestSupport.h"

namespace Quorin::EngineCore::AITest
{
// The runtime with every script package bound: the packages' own tests.
using AIPackageRuntimeTest = AIRuntimeTestOn<AIScriptAPI>;
}
