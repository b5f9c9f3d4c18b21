#include "EngineCore/HighLevel/Model/ObjectModel.h"

#include "EngineCore/HighLevel/AI/AIModel.h"
#include "EngineCore/HighLevel/Model/ObjectModelFactory.h"

namespace Quorin::EngineCore
{
ObjectModel::~ObjectModel()
{
    if (pFactory)
        pFactory->RemoveObjectModel(this);
    for (ObjectModel* child : aChildModels)
        child->Release();
    for (AIModel* model : aAIModels)
        model->Release();
}

void ObjectModel::Release()
{
    if (DropReference())
        delete this;
}

bool ObjectModel::AddChildModel(ObjectModel* model)
{
    if (!model || model == this || aChildModels.Add(model) == kNotFound)
        return false;
    model->AddRef();
    return true;
}

bool ObjectModel::AddAIModel(AIModel* model)
{
    if (!model || aAIModels.Add(model) == kNotFound)
        return false;
    model->AddRef();
    return true;
}
}
