#pragma once

#include "EngineCore/HighLevel/AI/AIVariable.h"
#include "EngineCore/LowLevel/Core/StringHashTable.h"

namespace Quorin::EngineCore
{
class AIController;
class AIModel;

// One AI model running on an object or a user: the model, the instance's own variables and whether
// it runs.
class AIInstance
{
public:
    static constexpr uint8 kFlagEnabled = 0x2;

    // Holds one reference on the model.
    AIInstance(AIModel* model, AIController* controller);
    ~AIInstance();
    AIInstance(const AIInstance&) = delete;
    AIInstance& operator=(const AIInstance&) = delete;

    AIModel* GetModel() const { return pModel; }
    AIController* GetController() const { return pController; }
    bool IsEnabled() const { return (iFlags & kFlagEnabled) != 0; }
    void SetEnabled(bool enabled);

    // Calls the model's handler of that name when the instance is enabled and the handler is not
    // disabled; false when nothing was called.
    bool CallHandler(const String& name, const AIVariable* arguments, uint32 argumentCount);

    // "onInit" first after a reset, then "onEnterFrame". States and their onLoop come with the
    // script host.
    bool RunOneFrame(float frameTime);
    // The variables start afresh and "onInit" runs again on the next frame.
    void Reset();

    AIVariable* GetVariable(const String& name) { return oVariables.Get(name); }
    // Adds the variable when missing; null when the table cannot grow.
    AIVariable* SetVariable(const String& name, const AIVariable& value);
    // Variables that name the object become the null object reference.
    void ForgetObject(const Object* object);

    // The instance whose handler runs now, null outside handlers.
    static AIInstance* GetRunningInstance();
    // Empties the stack of instances whose code is running and frees its storage.
    static void ClearRunningStack();

private:
    AIModel* pModel;
    AIController* pController;
    uint8 iFlags = kFlagEnabled;
    bool bInitPending = true;
    StringHashTable<AIVariable, kMemoryTagAI> oVariables;
};
}
