#pragma once

#include "EngineCore/LowLevel/Core/Types.h"

namespace Quorin::EngineCore
{
// Makes and unmakes objects; one, owned by the kernel, which dumps it at shutdown to list the
// objects still alive.
class ObjectFactory
{
public:
    void Dump() const;
    uint32 GetUsedCount() const { return iUsedCount; }

private:
    uint32 iUsedCount = 0;
};
}
