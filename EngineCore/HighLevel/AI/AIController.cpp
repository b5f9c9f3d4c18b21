/*
 * Keeps a list of AI instances, one for each model added, and passes activation, resets, copying
 * and storage on to them. The first instance may live in storage inside the controller and the
 * others come from the heap; `bFirstHeld` tells which, so instances must be destroyed through
 * `DestroyInstance`. `CopyFrom` and `Load` both empty the list and refill it through `AddAIModel`,
 * then give values only to the instances that were really added.
 */
#include "EngineCore/HighLevel/AI/AIController.h"

#include "EngineCore/HighLevel/AI/AIInstance.h"
#include "EngineCore/HighLevel/AI/AIModel.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Core/ResourceFactory.h"
#include "EngineCore/LowLevel/Core/ResourceSupport.h"
#include "EngineCore/LowLevel/Foundation/CoreServices.h"
#include "EngineCore/LowLevel/Foundation/Log.h"
#include "EngineCore/LowLevel/Foundation/SameChars.h"

namespace Quorin::EngineCore
{
AIController::~AIController() { DestroyAllInstances(); }

void AIController::DestroyInstance(AIInstance* instance)
{
    if (bFirstHeld && instance == GetHeldInstance())
    {
        // Built by placement new, so only the destructor runs and no memory is freed. The flag is
        // cleared afterwards, which keeps the storage marked as taken while the destructor works.
        instance->~AIInstance();
        bFirstHeld = false;
    }
    else
        Memory::Delete(instance, kMemoryTagAI);
}

void AIController::DestroyAllInstances()
{
    for (AIInstance* instance : aInstances)
        DestroyInstance(instance);
    aInstances.RemoveAll();
}

// A model already in the list counts as success but adds nothing, so callers that need the new
// instance compare the list's count before and after.
bool AIController::AddAIModel(AIModel* model)
{
    if (!model)
        return false;
    for (AIInstance* instance : aInstances)
        if (instance->GetModel() == model)
            return true;
    // The list's first entry may live in the controller: only an empty list takes it.
    const bool held = !aInstances.GetCount() && !bFirstHeld;
    AIInstance* instance = held ? new (aHeldStorage) AIInstance(model, this) : QUORIN_NEW(AIInstance, kMemoryTagAI, model, this);
    if (!instance)
        return false;
    // Set before the instance is listed: if `Add` fails, `DestroyInstance` needs the flag to avoid
    // freeing the controller's own storage as heap memory.
    bFirstHeld = bFirstHeld || held;
    if (aInstances.Add(instance) == kNotFound)
    {
        DestroyInstance(instance);
        return false;
    }
    return true;
}

bool AIController::CopyFrom(const AIController& source)
{
    // Copying from itself would otherwise destroy the instances about to be read.
    if (&source == this)
        return true;
    DestroyAllInstances();
    bool copied = true;
    for (const AIInstance* instance : source.aInstances)
    {
        const uint32 count = aInstances.GetCount();
        // The call stands left of `&&` so that it runs even after an earlier failure: what can be
        // copied is copied, and the result still tells that something was not.
        copied = AddAIModel(instance->GetModel()) && copied;
        if (aInstances.GetCount() > count)
            copied = aInstances.GetLast()->CopyInitialValues(*instance) && copied;
    }
    return copied;
}

bool AIController::SearchReferencedResources(uint32 type, Array<ResourceRef>& refs, bool onlyFlagged) const
{
    bool added = false;
    for (const AIInstance* instance : aInstances)
        if (const AIModel* model = instance->GetModel())
        {
            // Here too the call comes before `|| added`; the other way round, the first resource
            // found would end the collecting.
            added = ResourceSupport::AppendResource(*model, AIModel::kResourceType, type, refs, onlyFlagged) || added;
            added = model->CollectReferencedResources(type, refs, onlyFlagged) || added;
        }
    return added;
}

bool AIController::RemoveAIInstanceAt(uint32 index)
{
    if (index >= aInstances.GetCount())
        return false;
    AIInstance* instance = aInstances[index];
    // Taken off the list before it is destroyed, so the list never holds a dead instance. If the
    // held one goes while others remain, its storage stays unused until an instance is added to an
    // empty list.
    aInstances.RemoveAt(index);
    DestroyInstance(instance);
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
        // Instances without a model are skipped, and the first match in list order wins.
        if (instance->GetModel() && HasSameChars(instance->GetModel()->GetName(), modelName, length))
            return instance;
    }
    return nullptr;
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

// Disabled instances are told as well, unlike with activation, since they could hold the object
// too.
void AIController::ForgetObject(const Object* object)
{
    for (AIInstance* instance : aInstances)
        instance->ForgetObject(object);
}

namespace
{
constexpr uint8 kSectionVersion = 3;
// Counts are one byte: what does not fit is left out rather than miscounted.
constexpr uint32 kMaxStoredCount = 255;

// 300 entries are stored as 255 with a warning; a plain cast to one byte would have given 44.
uint8 StoredCount(uint32 count, const char* what)
{
    if (count > kMaxStoredCount)
        Log::WarningF(LogCategory::kScripting, "Only %u of %u %s saved", kMaxStoredCount, count, what);
    return uint8(count > kMaxStoredCount ? kMaxStoredCount : count);
}
}

// Each model's name stands before its own nested section of values, so a reader can skip the
// values of a model it doesn't find. The loops run to the stored counts, which keeps counts and
// entries in step.
bool AIController::Save(File& file) const
{
    if (!file.BeginWriteSection())
        return false;
    const uint8 count = StoredCount(aInstances.GetCount(), "AI model instances");
    file << kSectionVersion << count;
    for (uint32 i = 0; i < count; ++i)
    {
        const AIInstance* instance = aInstances[i];
        file << instance->GetModel()->GetName();
        file.BeginWriteSection();
        const StringHashTable<AIVariable, kMemoryTagAI>& values = instance->GetInitialValues();
        const uint8 valueCount = StoredCount(values.GetCount(), "initial values");
        file << valueCount;
        for (uint32 v = 0; v < valueCount; ++v)
        {
            file << values.GetKeyAt(v);
            values.GetAt(v).Save(file);
        }
        file.EndWriteSection();
    }
    return file.EndWriteSection();
}

// The old instances are gone even when the version is refused. A model that cannot be found is
// left out without making the load fail.
bool AIController::Load(File& file)
{
    if (!file.BeginReadSection())
        return false;
    uint8 version = 0, count = 0;
    file >> version >> count;
    DestroyAllInstances();
    if (version < 1 || version > kSectionVersion)
    {
        file.EndReadSection();
        return false;
    }
    ResourceFactory* factory = CoreServices::GetResourceFactory();
    const String prefix(Kernel::GetInstance()->GetResourcePathPrefix());
    for (uint32 i = 0; i < count && !file.HasReadPastEnd(); ++i)
    {
        String name;
        file >> name;
        AIInstance* instance = nullptr;
        if (!name.IsEmpty() && factory)
        {
            String path(prefix);
            path += name;
            if (Resource* resource = factory->GetResource(AIModel::kResourceType, path, String(), false))
            {
                // An unchanged count means the model was already listed or could not be added; its
                // values are then skipped rather than loaded over another instance's.
                const uint32 before = aInstances.GetCount();
                AddAIModel(static_cast<AIModel*>(resource));
                instance = aInstances.GetCount() > before ? aInstances.GetLast() : nullptr;
                resource->Release();
            }
        }
        // Version 1 has only names, with no section of values to open.
        if (version < 2)
            continue;
        // Whatever the values leave unread, the section's end skips.
        if (!file.BeginReadSection())
            break;
        if (instance)
            instance->LoadVariables(file, version);
        file.EndReadSection();
    }
    file.EndReadSection();
    return true;
}
}
