#include "EngineCore/HighLevel/Model/ObjectModel.h"

#include "EngineCore/HighLevel/AI/AIController.h"
#include "EngineCore/HighLevel/Model/ObjectModelFactory.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectFactory.h"
#include "EngineCore/HighLevel/Object/ObjectGroupAttributes.h"

namespace Quorin::EngineCore
{
ObjectModel::~ObjectModel()
{
    if (pFactory)
        pFactory->RemoveObjectModel(this);
    // The template still names this model while it goes, so that it drops no reference on it.
    if (pTemplateObject)
        pTemplateObject->Release();
}

void ObjectModel::Release()
{
    if (DropReference())
        delete this;
}

bool ObjectModel::CreateTemplateObject(uint32 typeFlags)
{
    if (pTemplateObject)
        return true;
    ObjectFactory* factory = Object::GetFactory();
    Object* object = factory ? factory->CreateObject(typeFlags, 0) : nullptr;
    if (!object)
        return false;
    pTemplateObject = object;
    object->SetModel(this);
    object->SetID(0);
    return true;
}

uint32 ObjectModel::GetTypeFlags() const { return pTemplateObject ? pTemplateObject->GetTypeFlags() : 0; }

void ObjectModel::SetTypeFlags(uint32 typeFlags)
{
    if (!CreateTemplateObject(typeFlags))
        return;
    pTemplateObject->DestroyAttributes(Object::kTypeAll & ~typeFlags, false);
    pTemplateObject->CreateAttributes(typeFlags, true);
}

bool ObjectModel::AddChildModel(ObjectModel* model)
{
    ObjectGroupAttributes* group = pTemplateObject ? pTemplateObject->GetGroupAttributes() : nullptr;
    ObjectFactory* factory = Object::GetFactory();
    if (!model || model == this || !group || !factory)
        return false;
    Object* child = factory->CreateObjectFromModel(model, 0);
    if (!child)
        return false;
    const bool added = group->AddChild(child, false, ObjectGroupAttributes::kAppend);
    child->Release();
    return added;
}

bool ObjectModel::AddAIModel(AIModel* model)
{
    if (!model || !CreateTemplateObject(0) || !pTemplateObject->CreateAIController())
        return false;
    return pTemplateObject->GetAIController()->AddAIModel(model);
}

bool ObjectModel::SearchReferencedResources(uint32 type, Array<ResourceRef>& refs, bool filtered) const
{
    return pTemplateObject && pTemplateObject->SearchReferencedResources(type, refs, filtered, false);
}
}
