#include "EngineCore/HighLevel/AI/AIInstance.h"

#include "EngineCore/HighLevel/AI/AIModel.h"
#include "EngineCore/HighLevel/AI/AIRuntime.h"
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
    if (!handler || handler->bDisabled)
        return false;
    AIRuntime* runtime = AIRuntime::GetCurrent();
    if (!handler->pfnFunction && !runtime)
        return false;
    // Script code needs its class before "this" can name it.
    if (!handler->pfnFunction && !runtime->IsRegistered(pModel))
        runtime->RegisterAIModel(pModel);
    if (!PushRunning(this, runtime))
        return false;
    int results = 0;
    if (handler->pfnFunction)
        handler->pfnFunction(*this, arguments, argumentCount, handler->pUserData);
    else
        results = runtime->CallFunction(pModel, name.GetBuffer(), argumentCount, arguments);
    PopRunning(runtime);
    return results >= 0;
}

bool AIInstance::PushRunning(AIInstance* instance, AIRuntime* runtime)
{
    if (!gRunningStack.GetCount() && runtime && !runtime->ReserveStringPool())
        return false;
    if (gRunningStack.Add(instance) == kNotFound)
        return false;
    if (runtime)
        runtime->SetCurrentInstance(instance);
    return true;
}

void AIInstance::PopRunning(AIRuntime* runtime)
{
    if (gRunningStack.GetCount())
        gRunningStack.RemoveLast();
    if (!runtime)
        return;
    if (gRunningStack.GetCount())
        runtime->SetCurrentInstance(gRunningStack.GetLast());
    else
        runtime->EndCall();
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
