#pragma once

#include "EngineCore/LowLevel/Foundation/Types.h"

namespace Quorin::EngineCore
{
// The GL buffer behind a vertex or index buffer resource; a resource without one keeps its data in client memory.
struct GFXBufferObject
{
    uint32 iName;
    uint32 iSize;
    uint32 iUsage;
};
}
