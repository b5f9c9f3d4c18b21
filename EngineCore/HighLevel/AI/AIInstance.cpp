#include "EngineCore/HighLevel/AI/AIInstance.h"

#include "EngineCore/HighLevel/AI/AIModel.h"
#include "EngineCore/LowLevel/Core/Array.h"

namespace Quorin::EngineCore
{
namespace
{
// The innermost running instance is last.
Array<AIInstance*, kMemoryTagAI> gRunningStack;
}

AIInstance::AIInstance(AIModel* model, AIController* controller) : pModel(model), pController(controller)
{
    if (pModel)
        pModel->AddRef();
}

AIInstance::~AIInstance()
{
    if (pModel)
        pModel->Release();
}

void AIInstance::SetEnabled(bool enabled) { iFlags = uint8(enabled ? iFlags | kFlagEnabled : iFlags & ~kFlagEnabled); }

bool AIInstance::CallHandler(const String& name, const AIVariable* arguments, uint32 argumentCount)
{
    if (!IsEnabled() || !pModel)
        return false;
    const AIModel::Handler* handler = pModel->GetHandler(name);
    if (!handler || handler->bDisabled || !handler->pfnFunction)
        return false;
    if (gRunningStack.Add(this) == kNotFound)
        return false;
    handler->pfnFunction(*this, arguments, argumentCount, handler->pUserData);
    gRunningStack.RemoveLast();
    return true;
}

bool AIInstance::RunOneFrame(float)
{
    if (!IsEnabled())
        return true;
    if (bInitPending)
    {
        bInitPending = false;
        CallHandler("onInit", nullptr, 0);
    }
    CallHandler("onEnterFrame", nullptr, 0);
    return true;
}

void AIInstance::Reset()
{
    oVariables.RemoveAll();
    bInitPending = true;
}

AIVariable* AIInstance::SetVariable(const String& name, const AIVariable& value)
{
    if (AIVariable* variable = oVariables.Get(name))
    {
        *variable = value;
        return variable;
    }
    return oVariables.Add(name, value) ? oVariables.Get(name) : nullptr;
}

void AIInstance::ForgetObject(const Object* object)
{
    if (!object)
        return;
    for (uint32 i = 0; i < oVariables.GetCount(); ++i)
        oVariables.GetAt(i).ForgetObject(object);
}

AIInstance* AIInstance::GetRunningInstance() { return gRunningStack.GetCount() ? gRunningStack.GetLast() : nullptr; }

void AIInstance::ClearRunningStack() { gRunningStack.RemoveAll(true); }
}
