#pragma once

#include "EngineCore/HighLevel/Model/ObjectModel.h"
#include "EngineCore/HighLevel/Model/ObjectModelFactory.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/Kernel/Kernel.h"

#include <vector>

namespace Quorin::Fuzzing
{
// Models that name each other hold each other through their templates' children: emptying every
// template lets them all go.
inline void ReleaseModels()
{
    using namespace EngineCore;
    ObjectModelFactory* factory = Kernel::GetInstance()->GetObjectModelFactory();
    std::vector<ObjectModel*> models;
    for (uint32 i = 0; i < factory->GetObjectModelCount(); ++i)
    {
        models.push_back(factory->GetObjectModelAt(i));
        models.back()->AddRef();
    }
    for (ObjectModel* model : models)
        if (Object* object = model->GetTemplateObject())
            object->DestroyAttributes(Object::kTypeAll, false);
    for (ObjectModel* model : models)
        model->Release();
}
}
