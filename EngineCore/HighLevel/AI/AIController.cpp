#include "EngineCore/HighLevel/AI/AIController.h"

#include "EngineCore/HighLevel/AI/AIInstance.h"
#include "EngineCore/HighLevel/AI/AIModel.h"

namespace Quorin::EngineCore
{
AIController::~AIController()
{
    for (AIInstance* instance : aInstances)
        Memory::Delete(instance, kMemoryTagAI);
}

bool AIController::AddAIModel(AIModel* model)
{
    if (!model)
        return false;
    for (AIInstance* instance : aInstances)
        if (instance->GetModel() == model)
            return true;
    AIInstance* instance = QUORIN_NEW(AIInstance, kMemoryTagAI, model, this);
    if (!instance)
        return false;
    if (aInstances.Add(instance) == kNotFound)
    {
        Memory::Delete(instance, kMemoryTagAI);
        return false;
    }
    return true;
}

bool AIController::CopyFrom(const AIController& source)
{
    if (&source == this)
        return true;
    for (AIInstance* instance : aInstances)
        Memory::Delete(instance, kMemoryTagAI);
    aInstances.RemoveAll();
    bool copied = true;
    for (const AIInstance* instance : source.aInstances)
        copied = AddAIModel(instance->GetModel()) && copied;
    return copied;
}

AIInstance* AIController::FindInstance(const String& modelName) const
{
    for (AIInstance* instance : aInstances)
        if (instance->GetModel() && instance->GetModel()->GetName() == modelName)
            return instance;
    return nullptr;
}

bool AIController::RunOneFrame(float frameTime)
{
    bool result = true;
    for (uint32 i = 0; i < aInstances.GetCount(); ++i)
        if (aInstances[i]->IsEnabled())
            result = aInstances[i]->RunOneFrame(frameTime) && result;
    return result;
}

void AIController::ResetAll()
{
    for (AIInstance* instance : aInstances)
        instance->Reset();
}

void AIController::ForgetObject(const Object* object)
{
    for (AIInstance* instance : aInstances)
        instance->ForgetObject(object);
}
}
