#pragma once

#include "EngineCore/LowLevel/Foundation/Types.h"

namespace Quorin::EngineCore
{
class DYNController;
class Transform;

// What a body needs of the entity it moves: the transform it reads and writes, and, for the peer
// of a joint, the peer's own controller (its body may come and go) and a hold that keeps the peer
// alive while the joint names it. Contacts and geoms name their entities by this interface too.
class DYNOwner
{
public:
    [[nodiscard]] virtual Transform& GetTransform() = 0;
    [[nodiscard]] virtual const Transform& GetTransform() const = 0;
    [[nodiscard]] virtual DYNController* GetDYNController() const = 0;
    virtual void AddRef() = 0;
    virtual void Release() = 0;
    // The entity as a log line names it, cut to `size` bytes with its terminator.
    virtual void WriteLogName(char* text, uint32 size) const = 0;

protected:
    ~DYNOwner() = default;
};
}
