#include "EngineCore/HighLevel/Model/ObjectModelFactory.h"

#include "EngineCore/HighLevel/Model/ObjectModel.h"
#include "EngineCore/LowLevel/Core/Log.h"

namespace Quorin::EngineCore
{
// Models still alive outlive the factory: they must not call back into it.
ObjectModelFactory::~ObjectModelFactory()
{
    for (ObjectModel* model : aModels)
        model->pFactory = nullptr;
}

ObjectModel* ObjectModelFactory::GetObjectModel(const String& name, const String&)
{
    if (ObjectModel* model = aModels.Share(name))
        return model;
    Log::WarningF(3, "Could not load object model '%s%s.mdo'", sFolder.GetBuffer(), name.GetBuffer());
    return nullptr;
}

ObjectModel* ObjectModelFactory::CreateObjectModel(const String& name)
{
    if (name.IsEmpty() || aModels.Find(name))
    {
        Log::WarningF(3, "Could not create object model '%s' : empty or taken name", name.GetBuffer());
        return nullptr;
    }
    ObjectModel* model = new (QUORIN_HERE) ObjectModel(this, name);
    if (model)
        model->CreateTemplateObject(0);
    if (model && !aModels.Add(model))
    {
        model->pFactory = nullptr;
        model->Release();
        return nullptr;
    }
    return model;
}

void ObjectModelFactory::Dump() const
{
    constexpr const char* kRule = "============================================================";
    Log::MessageHeading(0, kRule, "Dumping Object Model Factory :");
    for (const ObjectModel* model : aModels)
        Log::MessageF(0, "    -> '%s' (%d)", model->GetName().GetBuffer(), int(model->GetReferenceCount()));
    Log::Message(0, kRule);
}
}
