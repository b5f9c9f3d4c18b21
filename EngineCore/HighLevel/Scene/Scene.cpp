#include "EngineCore/HighLevel/Scene/Scene.h"

#include "EngineCore/HighLevel/Model/ObjectModel.h"
#include "EngineCore/HighLevel/Model/ObjectModelFactory.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectGroupAttributes.h"
#include "EngineCore/HighLevel/Scene/SceneFactory.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Core/Crc32.h"
#include "EngineCore/LowLevel/Core/Log.h"

namespace Quorin::EngineCore
{
Scene::Scene(SceneFactory* factory, const String& name)
    : pFactory(factory), sName(name), iID(Crc32::Compute(name.GetCharCount(), name.GetBuffer(), 0))
{
}

Scene::~Scene()
{
    Clear();
    if (pFactory)
        pFactory->RemoveScene(this);
}

void Scene::Release()
{
    if (DropReference())
        delete this;
}

bool Scene::Insert(Object* object)
{
    if (object->GetScene() == this)
        return true;
    if (aObjects.Add(object) == kNotFound)
        return false;
    // An ID already in the table keeps its first object; the list still holds both.
    oObjectTable.Add(object->GetID(), object);
    object->SetScene(this);
    return true;
}

bool Scene::AddObject(Object* object)
{
    if (!object)
        return false;
    if (object->GetScene() && object->GetScene() != this)
        object->GetScene()->RemoveObject(object, true);
    if (!Insert(object))
        return false;
    bool added = true;
    if (const ObjectGroupAttributes* group = object->GetGroupAttributes())
        for (uint32 i = 0; i < group->GetChildCount(); ++i)
            added = AddObject(group->GetChildAt(i)) && added;
    return added;
}

void Scene::Detach(Object* object)
{
    const uint32 index = aObjects.Find(object);
    if (index != kNotFound)
        aObjects.RemoveAt(index);
    Object* const* mapped = oObjectTable.Get(object->GetID());
    if (mapped && *mapped == object)
        oObjectTable.Remove(object->GetID());
    if (pDefaultCamera == object)
        pDefaultCamera = nullptr;
    // A camera that leaves the scene no longer views it.
    if (pActiveCamera == object)
        SetActiveCamera(nullptr);
    object->SetScene(nullptr);
}

void Scene::RemoveObject(Object* object, bool recursive)
{
    if (!object || object->GetScene() != this)
        return;
    if (recursive)
        if (const ObjectGroupAttributes* group = object->GetGroupAttributes())
            for (uint32 i = 0; i < group->GetChildCount(); ++i)
                RemoveObject(group->GetChildAt(i), true);
    Detach(object);
}

Object* Scene::FindObject(uint32 objectID) const
{
    Object* const* object = oObjectTable.Get(objectID);
    return object ? *object : nullptr;
}

void Scene::DeactivateAllObjects()
{
    for (Object* object : aObjects)
        if (object->IsActive())
        {
            object->SetRuntimeFlags(Object::kRuntimeActive, false);
            object->Deactivate();
        }
}

void Scene::AddUser(uint32 userID)
{
    if (!HasUser(userID))
        aUsers.Add(userID);
}

void Scene::RemoveUser(uint32 userID)
{
    const uint32 index = aUsers.Find(userID);
    if (index != kNotFound)
        aUsers.RemoveAt(index);
}

void Scene::SetActiveCamera(Object* camera) { HoldReference(pActiveCamera, camera); }

bool Scene::SetDefaultCamera(Object* camera)
{
    if (camera && (camera->GetScene() != this || !camera->HasType(Object::kTypeCamera)))
        return false;
    pDefaultCamera = camera;
    return true;
}

bool Scene::Update(float, uint32 frameID)
{
    if (bStepped && frameID == iLastFrameID)
        return false;
    bStepped = true;
    iLastFrameID = frameID;
    return true;
}

void Scene::Reinit()
{
    if (!IsLoaded())
        return;
    DeactivateAllObjects();
    bStepped = false;
    Log::MessageF(0, "Scene '%s' reinitialized", sName.GetBuffer());
}

void Scene::Clear()
{
    StopPreloading(true);
    while (aObjects.GetCount())
        Detach(aObjects.GetLast());
    oObjectTable.RemoveAll();
    aUsers.RemoveAll();
    aViewingCameras.RemoveAll();
    SetActiveCamera(nullptr);
    pDefaultCamera = nullptr;
    bStepped = false;
    iStateFlags &= ~kStateLoaded;
    Kernel* kernel = Kernel::GetInstance();
    if (kernel->GetStandaloneScene() == this)
        kernel->SetStandaloneScene(nullptr);
}

bool Scene::StartPreloading(const Array<String>& models, uint32)
{
    StopPreloading(false);
    for (const String& name : models)
        if (aPreloadingModelNames.Add(name) == kNotFound)
        {
            aPreloadingModelNames.RemoveAll();
            return false;
        }
    iPreloadingStep = 0;
    fPreloadingProgress = 0.0f;
    bPreloading = true;
    return true;
}

float Scene::UpdatePreloading()
{
    if (!bPreloading)
        return fPreloadingProgress;
    const uint32 stepCount = aPreloadingModelNames.GetCount() + 1;
    bool stepDone;
    if (iPreloadingStep == 0)
    {
        // The scene file's reader marks the scene loaded; a scene made in memory is loaded already.
        stepDone = IsLoaded();
        if (!stepDone)
            Log::WarningF(3, "Could not preload scene '%s'", sName.GetBuffer());
    }
    else
    {
        ObjectModelFactory* factory = Kernel::GetInstance()->GetObjectModelFactory();
        ObjectModel* model = factory ? factory->GetObjectModel(aPreloadingModelNames[iPreloadingStep - 1], String()) : nullptr;
        stepDone = model && aPreloadedModels.Add(model) != kNotFound;
        if (model && !stepDone)
            model->Release();
    }
    if (!stepDone)
    {
        StopPreloading(false);
        fPreloadingProgress = -1.0f;
        return fPreloadingProgress;
    }
    if (++iPreloadingStep == stepCount)
    {
        bPreloading = false;
        aPreloadingModelNames.RemoveAll();
        fPreloadingProgress = 1.0f;
    }
    else
        fPreloadingProgress = 0.01f + 0.98f * float(iPreloadingStep) / float(stepCount);
    return fPreloadingProgress;
}

void Scene::StopPreloading(bool releaseModels)
{
    bPreloading = false;
    aPreloadingModelNames.RemoveAll();
    if (!releaseModels)
        return;
    for (ObjectModel* model : aPreloadedModels)
        model->Release();
    aPreloadedModels.RemoveAll();
}
}
