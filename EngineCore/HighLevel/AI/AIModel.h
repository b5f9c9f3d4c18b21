#pragma once

#include "EngineCore/LowLevel/Core/Memory.h"
#include "EngineCore/LowLevel/Core/Resource.h"
#include "EngineCore/LowLevel/Core/StringHashTable.h"

namespace Quorin::EngineCore
{
class AIInstance;
class AIVariable;

// A script class: its handlers, shared by every instance that runs it. Resource kind 8.
class AIModel : public TaggedObject<kMemoryTagAI>, public Resource
{
public:
    static constexpr uint32 kResourceType = 8;

    // Native code that answers a handler. The arguments follow the handler name.
    using HandlerFunction = void (*)(AIInstance& instance, const AIVariable* arguments, uint32 argumentCount, void* userData);

    struct Handler
    {
        static constexpr uint8 kFlagDisabled = 0x2;

        uint8 iFlags = 0;
        HandlerFunction pfnFunction = nullptr;
        void* pUserData = nullptr;
    };

    // The resource kind's create function: a new, empty model with one reference.
    static bool Create(Resource*& resource);

    void Release() override;

    // False when a handler of that name exists already or the table cannot grow.
    bool AddHandler(const String& name, HandlerFunction function, void* userData);
    const Handler* GetHandler(const String& name) const { return oHandlers.Get(name); }
    bool SetHandlerEnabled(const String& name, bool enabled);
    // Present and not disabled.
    bool HasEnabledHandler(const String& name) const;

    // A model made in memory has no file to read or write: loading by name fails, reloading keeps it
    // as it is.
    bool Load() override { return false; }
    bool Reload() override { return true; }
    bool Save(const String&) override { return false; }

private:
    AIModel() : Resource(kResourceType) {}
    ~AIModel() override = default;

    StringHashTable<Handler, kMemoryTagAI> oHandlers;
};
}
