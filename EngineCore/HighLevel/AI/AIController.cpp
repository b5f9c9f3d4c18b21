#include "EngineCore/HighLevel/AI/AIController.h"

#include "EngineCore/HighLevel/AI/AIInstance.h"
#include "EngineCore/HighLevel/AI/AIModel.h"

#include <cstring>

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
    {
        const uint32 count = aInstances.GetCount();
        copied = AddAIModel(instance->GetModel()) && copied;
        if (aInstances.GetCount() > count)
            copied = aInstances.GetLast()->CopyInitialValues(*instance) && copied;
    }
    return copied;
}

bool AIController::RemoveAIInstanceAt(uint32 index)
{
    if (index >= aInstances.GetCount())
        return false;
    AIInstance* instance = aInstances[index];
    aInstances.RemoveAt(index);
    Memory::Delete(instance, kMemoryTagAI);
    return true;
}

AIInstance* AIController::FindInstance(const String& modelName) const
{
    return FindInstance(modelName.GetBuffer(), modelName.GetCharCount());
}

AIInstance* AIController::FindInstance(const char* modelName, uint32 length) const
{
    for (AIInstance* instance : aInstances)
    {
        const String* name = instance->GetModel() ? &instance->GetModel()->GetName() : nullptr;
        if (name && name->GetCharCount() == length && std::memcmp(name->GetBuffer(), modelName, length) == 0)
            return instance;
    }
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

bool AIController::ResetAll()
{
    bool reset = true;
    for (AIInstance* instance : aInstances)
        reset = instance->Reset() && reset;
    return reset;
}

// Handlers may add instances: the count is read again after each one.
void AIController::SendActivate()
{
    for (uint32 i = 0; i < aInstances.GetCount(); ++i)
        if (aInstances[i]->IsEnabled())
            aInstances[i]->OnActivate();
}

void AIController::SendDeactivate()
{
    for (uint32 i = 0; i < aInstances.GetCount(); ++i)
        if (aInstances[i]->IsEnabled())
            aInstances[i]->OnDeactivate();
}

void AIController::ForgetObject(const Object* object)
{
    for (AIInstance* instance : aInstances)
        instance->ForgetObject(object);
}
}
