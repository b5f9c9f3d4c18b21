#pragma once

#include "EngineCore/LowLevel/Foundation/Types.h"

namespace Quorin::EngineCore
{
class AIController;
class AIModel;
class AIVariable;
class MessageManager;
class ScriptArguments;
class String;
struct ScriptText;

// What the object and user packages do alike with the AI models that a controller runs. Instances
// are named by their model's resource name (which may carry folders) or by its bare model name, as
// each function says; the comparison is exact. A null controller has no instances.
class AIScriptAPI_AIModels
{
public:
    [[nodiscard]] static uint32 GetCount(const AIController* controller);
    // The resource name of the model at `index`; "" past the end.
    [[nodiscard]] static String GetNameAt(const AIController* controller, uint32 index);
    // By model name.
    [[nodiscard]] static bool HasModel(const AIController* controller, const ScriptText& model);
    // Whether the first instance of that model name has the handler, enabled or not.
    [[nodiscard]] static bool HasHandler(const AIController* controller, const ScriptText& model, const ScriptText& handler);
    // The current state of the first instance of that model name; "" without one.
    [[nodiscard]] static String GetStateName(const AIController* controller, const ScriptText& model);
    // The model resource a script names (behind the running model's folder unless the name holds a
    // "/"), with one reference for the caller; null when it cannot be loaded.
    static AIModel* LoadModel(const ScriptText& name);
    // Removes the first instance of that resource name, unless it runs now or waits on a nested call.
    // True when one was removed.
    static bool RemoveModel(AIController* controller, const ScriptText& name);
    // By resource name.
    static void EnableModel(AIController* controller, const ScriptText& name, bool enable);
    // The variable of the first instance of that model name; null without instance or variable.
    [[nodiscard]] static AIVariable* FindVariable(const AIController* controller, const ScriptText& model, const ScriptText& variable);

    // sendEventImmediate on an object's or user's controller: `arguments` is the whole run (the
    // target, the model, whose folders are dropped, the event, then the values). Runs the handler at
    // once and gives the count of values it returned, which a Lua caller finds on its stack; 0 when
    // the instance or the handler is missing or disabled. Errors name `logPrefix`.
    static int SendEventImmediate(AIController* controller, const ScriptArguments& arguments, const char* logPrefix);
};
}
