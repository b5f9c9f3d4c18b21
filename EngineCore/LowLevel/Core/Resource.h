#pragma once

#include "EngineCore/LowLevel/Core/RefCounter.h"
#include "EngineCore/LowLevel/Core/String.h"

namespace Quorin::EngineCore
{
// Base of every named, shared asset. The concrete kinds (1 to 24) release, load and save themselves.
class Resource : public RefCounter
{
public:
    explicit Resource(uint32 type) : iType(type) {}

    uint32 GetType() const { return iType; }
    const String& GetName() const { return sName; }
    virtual void SetName(const String& name) { sName = name; }

    // A background decode (sounds, textures) keeps the resource in the factory's pending list.
    virtual bool HasBackgroundWork() const { return false; }
    virtual bool IsBackgroundWorkDone() const { return true; }

protected:
    ~Resource() override = default;

private:
    uint32 iType;
    String sName;
};
}
