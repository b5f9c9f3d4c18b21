#include "EngineCore/HighLevel/Object/ObjectFactory.h"

#include "EngineCore/HighLevel/AI/AIController.h"
#include "EngineCore/HighLevel/Model/ObjectModel.h"
#include "EngineCore/HighLevel/Object/ObjectGroupAttributes.h"
#include "EngineCore/LowLevel/Core/Log.h"

namespace Quorin::EngineCore
{
Object* ObjectFactory::CreateObjectFromModel(ObjectModel* model, uint32 objectID)
{
    if (!model)
        return nullptr;
    if (!oPool.GetCapacity() && !oPool.Create(iCapacity))
        return nullptr;
    Object* object = oPool.Take();
    if (!object)
        return nullptr;

    object->iReferenceCount = 1;
    object->pFactory = this;
    object->iID = objectID;
    object->pModel = model;
    model->AddRef();
    object->iTypeFlags = model->GetTypeFlags() & ~Object::kTypeGroup;

    bool complete = true;
    if (model->GetTypeFlags() & Object::kTypeGroup)
    {
        object->pGroupAttributes = QUORIN_NEW(ObjectGroupAttributes, kMemoryTagObjects, object);
        complete = object->pGroupAttributes != nullptr;
        if (complete)
            object->iTypeFlags |= Object::kTypeGroup;
        for (uint32 i = 0; complete && i < model->GetChildModelCount(); ++i)
        {
            Object* child = CreateObjectFromModel(model->GetChildModelAt(i), 0);
            complete = child && object->pGroupAttributes->AddChild(child);
            if (child)
                child->Release();
        }
    }
    if (complete && model->GetAIModelCount())
    {
        object->pAIController = QUORIN_NEW(AIController, kMemoryTagAI, object);
        complete = object->pAIController != nullptr;
        for (uint32 i = 0; complete && i < model->GetAIModelCount(); ++i)
            complete = object->pAIController->AddAIModel(model->GetAIModelAt(i));
        if (object->pAIController)
            object->iFlags |= Object::kFlagHasAIController;
    }
    if (!complete)
    {
        object->Release();
        return nullptr;
    }
    return object;
}

void ObjectFactory::DestroyObject(Object* object)
{
    object->Reset();
    oPool.Return(object);
}

void ObjectFactory::Dump() const
{
    constexpr const char* kRule = "========================";
    Log::MessageHeading(1, kRule, "Dumping Object Factory :");
    Log::MessageF(1, "%d Objects :", int(oPool.GetUsedCount()));
    Log::Message(1, kRule);
}
}
