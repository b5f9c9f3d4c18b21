#pragma once

#include "EngineCore/LowLevel/Core/Memory.h"

namespace Quorin::EngineCore
{
// The engine's own table of native API entry points, the one handed to plug-ins; owned by the kernel.
class AINativeAPI : public TaggedObject<kMemoryTagAI>
{
public:
    AINativeAPI();
    virtual ~AINativeAPI();
};
}
