#include "EngineCore/HighLevel/AI/AIInstance.h"

#include "EngineCore/LowLevel/Core/Array.h"

namespace Quorin::EngineCore
{
namespace
{
// The innermost running instance is last.
Array<AIInstance*, kMemoryTagAI> gRunningStack;
}

void AIInstance::ClearRunningStack() { gRunningStack.RemoveAll(true); }
}
