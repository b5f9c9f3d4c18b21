#pragma once

#include "EngineCore/LowLevel/Core/Memory.h"

namespace Quorin::EngineCore
{
// The registry of the script API packages; one, owned by the kernel and given to every game's AI
// runtime.
class AIScriptAPI : public TaggedObject<kMemoryTagAI>
{
public:
    AIScriptAPI();
    virtual ~AIScriptAPI();
};
}
