#include "EngineCore/HighLevel/AI/AIModel.h"

#include "EngineCore/LowLevel/Core/Log.h"

namespace Quorin::EngineCore
{
bool AIModel::Create(Resource*& resource)
{
    resource = new (QUORIN_HERE) AIModel();
    if (!resource)
        Log::Error(0, "Not enough memory to allocate AIModel");
    return resource != nullptr;
}

void AIModel::Release()
{
    if (DropReference())
        delete this;
}

bool AIModel::AddHandler(const String& name, HandlerFunction function, void* userData)
{
    Handler handler;
    handler.pfnFunction = function;
    handler.pUserData = userData;
    return oHandlers.Add(name, handler);
}

bool AIModel::SetHandlerEnabled(const String& name, bool enabled)
{
    Handler* handler = oHandlers.Get(name);
    if (!handler)
        return false;
    handler->iFlags = uint8(enabled ? handler->iFlags & ~Handler::kFlagDisabled : handler->iFlags | Handler::kFlagDisabled);
    return true;
}

bool AIModel::HasEnabledHandler(const String& name) const
{
    const Handler* handler = oHandlers.Get(name);
    return handler && !(handler->iFlags & Handler::kFlagDisabled);
}
}
