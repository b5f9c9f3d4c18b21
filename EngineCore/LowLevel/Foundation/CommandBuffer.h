#pragma once

#include "EngineCore/LowLevel/Foundation/Buffer.h"

namespace Quorin::EngineCore
{
// A buffer read front to back as a queue of variable-length records.
class CommandBuffer : public Buffer
{
public:
    CommandBuffer() = default;

    [[nodiscard]] uint32 GetReadPosition() const { return iReadPosition; }
    void SetReadPosition(uint32 position) { iReadPosition = position; }

private:
    uint32 iReadPosition = 0;
};
}
