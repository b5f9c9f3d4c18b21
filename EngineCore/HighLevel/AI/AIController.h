#pragma once

#include "EngineCore/HighLevel/AI/AIInstance.h"
#include "EngineCore/LowLevel/Core/ResourceRef.h"
#include "EngineCore/LowLevel/Foundation/Array.h"
#include "EngineCore/LowLevel/Foundation/String.h"

#include <cstddef>
#include <new>

namespace Quorin::EngineCore
{
class File;
class AIModel;
class GamePlayer;
class Object;

// The AI instances of one user or one object, in the order their models were added.
class AIController
{
public:
    explicit AIController(GamePlayer* user) : pUser(user) {}
    explicit AIController(Object* object) : pObject(object) {}
    ~AIController();
    AIController(const AIController&) = delete;
    AIController& operator=(const AIController&) = delete;

    [[nodiscard]] GamePlayer* GetUser() const { return pUser; }
    [[nodiscard]] Object* GetObject() const { return pObject; }

    // An instance of the model unless the controller runs one already; false for a null model or
    // when no instance could be made.
    bool AddAIModel(AIModel* model);
    [[nodiscard]] uint32 GetInstanceCount() const { return aInstances.GetCount(); }
    [[nodiscard]] AIInstance* GetInstanceAt(uint32 index) const { return index < aInstances.GetCount() ? aInstances[index] : nullptr; }
    // Destroys the instance and keeps the order of the others; the script API refuses it for a
    // running instance.
    bool RemoveAIInstanceAt(uint32 index);
    // Runs the source's models in its order, in place of its own, with the source's initial values;
    // the variables take them at the next reset.
    bool CopyFrom(const AIController& source);
    // The instance running the model of that name, null when none does.
    [[nodiscard]] AIInstance* FindInstance(const String& modelName) const;
    [[nodiscard]] AIInstance* FindInstance(const char* modelName, uint32 length) const;

    // Every enabled instance's frame; the AND of their results. Forced inline with the instance's
    // frame: the scene's frame runs it for every scripted object.
    [[gnu::always_inline]] bool RunOneFrame(float frameTime)
    {
        bool result = true;
        for (uint32 i = 0; i < aInstances.GetCount(); ++i)
            if (AIInstance* instance = InstanceAt(i); instance->IsEnabled())
                result = instance->RunOneFrame(frameTime) && result;
        return result;
    }
    bool ResetAll();
    // The controller's section of an object record: each instance's model name and initial values.
    // At most 255 instances and 255 values each are written, and the counts say how many were.
    bool Save(File& file) const;
    // Versions 1 to 3. Models that cannot be got are skipped with their values.
    bool Load(File& file);
    // onActivate and onDeactivate on every enabled instance.
    void SendActivate();
    void SendDeactivate();
    void ForgetObject(const Object* object);
    // The instances' models of kind `type` (`ResourceKind::kAny` for every kind; with `onlyFlagged`,
    // only those that pass their state test), then what each model names, searched alike. True when
    // anything was appended.
    [[nodiscard]] bool SearchReferencedResources(uint32 type, Array<ResourceRef>& refs, bool onlyFlagged) const;

private:
    // The instance at `index`: the first from the controller's own storage when it lives there, so
    // that a frame of the common one-model controller reads no list.
    AIInstance* InstanceAt(uint32 index) const { return index == 0 && bFirstHeld ? GetHeldInstance() : aInstances[index]; }
    AIInstance* GetHeldInstance() const { return std::launder(reinterpret_cast<AIInstance*>(const_cast<std::byte*>(aHeldStorage))); }
    // Ends an instance made by `AddAIModel`, wherever it lives; the caller takes it off the list.
    void DestroyInstance(AIInstance* instance);
    void DestroyAllInstances();

    GamePlayer* pUser = nullptr;
    Object* pObject = nullptr;
    Array<AIInstance*, kMemoryTagAI> aInstances;
    // The first model's instance is made here rather than on its own: most controllers run one, and
    // their frame then finds it beside the list's count. Only ever the list's first entry.
    bool bFirstHeld = false;
    alignas(AIInstance) std::byte aHeldStorage[sizeof(AIInstance)];
};
}
