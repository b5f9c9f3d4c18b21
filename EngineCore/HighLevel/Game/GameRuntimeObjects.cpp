#include "EngineCore/HighLevel/Game/GameRuntimeObjects.h"

#include "EngineCore/HighLevel/Game/Game.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectFactory.h"
#include "EngineCore/HighLevel/Object/ObjectGroupAttributes.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Foundation/Log.h"

#include <algorithm>

namespace Quorin::EngineCore
{
static_assert(Object::kRuntimeIDFlag == GameRuntimeObjects::kNextID);

bool GameRuntimeObjects::TakeNextID(uint32& objectID)
{
    // Past the last ID the counter would wrap to IDs without the runtime flag.
    if (!(iNextID & Object::kRuntimeIDFlag))
    {
        Log::Warning(LogCategory::kDebug, "Could not create a runtime object : no runtime ID left...");
        return false;
    }
    objectID = iNextID++;
    return true;
}

Object* GameRuntimeObjects::Create(ObjectModel* model, uint32 objectID)
{
    if (objectID == kNextID)
    {
        if (!TakeNextID(objectID))
            return nullptr;
    }
    else if (!(objectID & Object::kRuntimeIDFlag))
    {
        Log::Warning(LogCategory::kDebug, "Trying to create a runtime object without the ID runtime flag... ignored");
        return nullptr;
    }
    else
        iNextID = std::max(iNextID, objectID + 1);

    ObjectFactory* factory = Kernel::GetInstance()->GetObjectFactory();
    // Without a model the object starts empty.
    Object* object = !factory ? nullptr : model ? factory->CreateObjectFromModel(model, objectID) : factory->CreateObject(0, objectID);
    if (!object)
    {
        Log::Warning(LogCategory::kDebug, "Could not create a runtime object : model not found or object pool is full...");
        return nullptr;
    }
    if (!Register(objectID, object))
    {
        Log::Warning(LogCategory::kDebug, "Could not create a runtime object : ID already in use...");
        Unregister(object);
        object->Release();
        return nullptr;
    }
    object->Release();
    return object;
}

bool GameRuntimeObjects::Register(uint32 objectID, Object* object)
{
    if (!oObjects.Add(objectID, object))
    {
        Log::Warning(LogCategory::kDebug, "Could not create a runtime object : ID already in use...");
        return false;
    }
    object->AddRef();
    if (const ObjectGroupAttributes* group = object->GetGroupAttributes())
        for (uint32 i = 0; i < group->GetChildCount(); ++i)
        {
            Object* child = group->GetChildAt(i);
            uint32 childID;
            if (!TakeNextID(childID))
                return false;
            child->SetID(childID);
            if (!Register(childID, child))
                return false;
        }
    return true;
}

// Takes back what a failed registration had entered: the group and its children, where the table holds them.
void GameRuntimeObjects::Unregister(Object* object)
{
    if (const ObjectGroupAttributes* group = object->GetGroupAttributes())
        for (uint32 i = 0; i < group->GetChildCount(); ++i)
            Unregister(group->GetChildAt(i));
    Object** entry = oObjects.Get(object->GetID());
    if (entry && *entry == object)
    {
        oObjects.Remove(object->GetID());
        object->Release();
    }
}

bool GameRuntimeObjects::Destroy(uint32 objectID, bool deferred, bool recursive)
{
    if (!(objectID & Object::kRuntimeIDFlag))
    {
        Log::Warning(LogCategory::kDebug, "Trying to delete a non-runtime object... ignored");
        return false;
    }
    Object** entry = oObjects.Get(objectID);
    if (!entry)
        return deferred;
    Object* object = *entry;
    ObjectGroupAttributes* group = object->GetGroupAttributes();

    if (deferred)
    {
        if (group)
        {
            if (recursive)
                DestroyChildren(group, true);
            group->RemoveAllChildren(true);
            object->DestroyAttributes(Object::kTypeGroup, true);
        }
        object->SetRuntimeFlags(Object::kRuntimeDestructionDeferred, object->IsRuntimeObject());
        aPendingDestruction.Add(objectID);
        oGame.ForgetObject(object);
        return true;
    }

    Scene* scene = Scene::Of(object->GetScene());
    oObjects.Remove(objectID);
    if (object->IsActive())
    {
        object->SetRuntimeFlags(Object::kRuntimeActive, false);
        object->Deactivate();
    }
    if (group)
    {
        if (recursive)
            DestroyChildren(group, false);
        else
            group->RemoveAllChildren(true);
    }
    oGame.ForgetObject(object);
    if (scene)
        scene->RemoveObject(object, false);
    object->Release();
    return true;
}

// Each child is held while it goes: its destruction may drop the group's last other reference.
void GameRuntimeObjects::DestroyChildren(ObjectGroupAttributes* group, bool deferred)
{
    for (uint32 i = 0; i < group->GetChildCount(); ++i)
    {
        Object* child = group->GetChildAt(i);
        child->AddRef();
        Destroy(child->GetID(), deferred, true);
        child->Release();
    }
}

void GameRuntimeObjects::DestroyPending()
{
    while (aPendingDestruction.GetCount())
    {
        Destroy(aPendingDestruction.GetLast(), false, true);
        aPendingDestruction.RemoveLast();
    }
}

// From the highest ID down, roots first: a group's children take the IDs right after its own, so a
// root leaves the tables (here and in the scene) with only its children's entries behind it, and the
// whole costs as many steps as there are objects, not their square.
void GameRuntimeObjects::DestroyAll()
{
    while (oObjects.GetCount())
    {
        Object* last = oObjects.GetAt(oObjects.GetCount() - 1);
        Object* root = last;
        while (root->GetParent() && root->GetParent()->IsRuntimeObject())
            root = root->GetParent();
        if (Destroy(root->GetID(), false, false))
            continue;
        // The loop moves on without the entry; the table's reference goes with it.
        oObjects.RemoveAt(oObjects.GetCount() - 1);
        last->Release();
    }
    iNextID = kFirstID;
    // The IDs are given out again from the first: a destruction still queued would hit a new object.
    aPendingDestruction.RemoveAll();
}


void GameRuntimeObjects::UpdateNextID()
{
    iNextID = kFirstID;
    for (uint32 id : oObjects.GetKeys())
        iNextID = std::max(iNextID, id + 1);
    for (uint32 id : aPendingDestruction)
        iNextID = std::max(iNextID, id + 1);
}

Object* GameRuntimeObjects::Find(uint32 objectID) const
{
    Object* const* object = oObjects.Get(objectID);
    return object ? *object : nullptr;
}

void GameRuntimeObjects::DestroySceneObjects(const Scene* scene)
{
    for (uint32 i = 0; i < oObjects.GetCount();)
    {
        Object* object = oObjects.GetAt(i);
        if (object->GetScene() != scene || !Destroy(object->GetID(), false, false))
            ++i;
    }
}
}
