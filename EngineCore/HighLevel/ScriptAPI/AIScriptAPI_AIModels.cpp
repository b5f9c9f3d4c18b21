/*
 * Acts on the running instances of one controller on behalf of script functions that have already
 * found that controller. A name is first turned into an instance through FindInstance, either by
 * bare model name or by full resource name, and the result is then queried or changed; a name that
 * finds nothing ends in an empty, false, null or zero answer. Nothing is kept here between calls,
 * so each call searches again. SendEventImmediate is the one longer path: it cuts the model name,
 * copies the script values into a local array, runs the handler and destroys the array.
 */
#include "EngineCore/HighLevel/ScriptAPI/AIScriptAPI_AIModels.h"

#include "EngineCore/HighLevel/AI/AIController.h"
#include "EngineCore/HighLevel/AI/AIInstance.h"
#include "EngineCore/HighLevel/AI/AIModel.h"
#include "EngineCore/HighLevel/AI/AIVariable.h"
#include "EngineCore/HighLevel/AI/MessageManager.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/ScriptAPI/AIScriptAPI.h"
#include "EngineCore/HighLevel/ScriptAPI/AIScriptAPIConventions.h"
#include "EngineCore/HighLevel/ScriptAPI/AIScriptAPI_AI.h"
#include "EngineCore/HighLevel/Scripting/ScriptArguments.h"
#include "EngineCore/HighLevel/Scripting/ScriptFunction.h"
#include "EngineCore/HighLevel/Scripting/ScriptHandleTable.h"
#include "EngineCore/LowLevel/Foundation/Log.h"

#include <new>

namespace Quorin::EngineCore
{
namespace
{
// Handlers called at once get their arguments in a fixed array; more are cut with a warning.
constexpr uint32 kMaxImmediateArguments = 64;

// Passes a null controller through unchanged, since FindInstance answers null for it. The callers
// below rely on this and test the instance alone.
AIInstance* Find(const AIController* controller, const ScriptText& name, bool shortName)
{
    return AIScriptAPI_AI::FindInstance(controller, name.pText, name.iLength, shortName);
}
}

uint32 AIScriptAPI_AIModels::GetCount(const AIController* controller) { return controller ? controller->GetInstanceCount() : 0; }

String AIScriptAPI_AIModels::GetNameAt(const AIController* controller, uint32 index)
{
    // The index is compared with the count before GetInstanceAt, so an index past the end never
    // reaches the controller.
    const AIInstance* instance = controller && index < controller->GetInstanceCount() ? controller->GetInstanceAt(index) : nullptr;
    return instance ? instance->GetModel()->GetName() : String();
}

bool AIScriptAPI_AIModels::HasModel(const AIController* controller, const ScriptText& model) { return Find(controller, model, true) != nullptr; }

bool AIScriptAPI_AIModels::HasHandler(const AIController* controller, const ScriptText& model, const ScriptText& handler)
{
    // Looks at the model's handler table and not at the instance's enabled state.
    const AIInstance* instance = Find(controller, model, true);
    return instance && instance->GetModel()->GetHandler(handler.ToString());
}

String AIScriptAPI_AIModels::GetStateName(const AIController* controller, const ScriptText& model)
{
    const AIInstance* instance = Find(controller, model, true);
    // The state name may itself be null for an instance that was found, so both steps are tested
    // before the text is copied.
    const String* state = instance ? instance->GetCurrentStateName() : nullptr;
    return state ? *state : String();
}

AIModel* AIScriptAPI_AIModels::LoadModel(const ScriptText& name)
{
    // The cast holds because the resource is requested with AIModel's own type.
    return static_cast<AIModel*>(AIScriptAPIConventions::GetResource(AIModel::kResourceType, name));
}

bool AIScriptAPI_AIModels::RemoveModel(AIController* controller, const ScriptText& name)
{
    // A null controller gives a null instance, so the test below also covers the controller that
    // the loop uses.
    const AIInstance* instance = Find(controller, name, false);
    // A model cannot take itself away, nor one whose code waits on a nested call.
    if (!instance || AIInstance::IsRunning(instance))
        return false;
    // Removal goes by index while the search gave a pointer, so the index is looked up again. The
    // loop is left right after the removal, before the changed list could be read with an old
    // index.
    for (uint32 i = 0; i < controller->GetInstanceCount(); ++i)
        if (controller->GetInstanceAt(i) == instance)
        {
            controller->RemoveAIInstanceAt(i);
            return true;
        }
    return false;
}

void AIScriptAPI_AIModels::EnableModel(AIController* controller, const ScriptText& name, bool enable)
{
    if (AIInstance* instance = Find(controller, name, false))
        instance->SetEnabled(enable);
}

AIVariable* AIScriptAPI_AIModels::FindVariable(const AIController* controller, const ScriptText& model, const ScriptText& variable)
{
    AIInstance* instance = Find(controller, model, true);
    return instance ? AIScriptAPI_AI::GetInstanceVariable(instance, variable.ToString()) : nullptr;
}

int AIScriptAPI_AIModels::SendEventImmediate(AIController* controller, const ScriptArguments& arguments, const char* logPrefix)
{
    const uint32 count = arguments.GetCount();
    // Argument 0 is the target, 1 the model, 2 the event, and the values start at 3. A missing
    // model or event becomes an empty text.
    ScriptText model = count > 1 ? arguments.GetText(1) : ScriptText();
    const ScriptText event = count > 2 ? arguments.GetText(2) : ScriptText();
    // Walks back to the last slash and keeps what follows: for "ai/npc/Guard" (12 bytes) it stops
    // at i = 7 and leaves the 5 bytes "Guard". The text still points into the argument, nothing is
    // copied.
    for (uint32 i = model.iLength; i > 0; --i)
        if (model.pText[i - 1] == '/')
        {
            model = {model.pText + i, model.iLength - i};
            break;
        }
    // Done before any value is built, so the early return has nothing to destroy.
    AIInstance* instance = Find(controller, model, true);
    if (!instance)
        return 0;

    // Only the slots used are constructed: a call carries a few values, not 64. A skipped argument
    // leaves its slot nil for the next.
    alignas(AIVariable) unsigned char storage[kMaxImmediateArguments * sizeof(AIVariable)];
    AIVariable* values = reinterpret_cast<AIVariable*>(storage);
    // `valueCount` is the number of values to pass and `constructed` the number of live objects.
    // The second equals the first or is one more, the latter after a skipped argument.
    uint32 valueCount = 0, constructed = 0;
    for (uint32 i = 3; i < count; ++i)
    {
        // With 70 arguments, 3 to 66 fill the 64 slots; at i = 67 the warning reports 70 - 67 = 3
        // dropped.
        if (valueCount == kMaxImmediateArguments)
        {
            Log::WarningF(LogCategory::kScripting, "%sonly %u arguments are passed to the handler, %u more are dropped", logPrefix, kMaxImmediateArguments, count - i);
            break;
        }
        // A slot left over from a skipped argument is already alive and is used again instead of
        // being constructed twice.
        if (valueCount == constructed)
            new (&values[constructed++]) AIVariable();
        AIVariable& value = values[valueCount];
        switch (arguments.GetType(i))
        {
        case ScriptArguments::kTypeNil: value.SetObjectValue(0, 0); break;
        case ScriptArguments::kTypeBoolean: value.SetBooleanValue(arguments.GetBoolean(i)); break;
        case ScriptArguments::kTypeNumber: value.SetNumberValue(arguments.GetNumber(i)); break;
        case ScriptArguments::kTypeString: value.SetStringValue(arguments.GetText(i).pText); break;
        case ScriptArguments::kTypeHandle:
            if (const Object* argument = static_cast<const Object*>(arguments.GetTarget(i, ScriptHandleTable::kKindObject)))
            {
                value.SetObjectValue(argument);
                break;
            }
            Log::ErrorF(LogCategory::kScripting, "%sUnsupported handle argument type : only use object handles", logPrefix);
            // Continues the loop, not the switch, so the count below is not raised and later
            // values move down: 5, a bad handle and "x" reach the handler as 5 and "x".
            continue;
        default: Log::ErrorF(LogCategory::kScripting, "%sUnsupported argument : please contact support (because it should be)", logPrefix); continue;
        }
        ++valueCount;
    }
    const int results = instance->CallHandlerResults(event.pText, valueCount, values);
    // The storage is raw bytes, so destructors must be called by hand, and for `constructed`
    // slots: a skipped last argument leaves one more object than was passed.
    for (uint32 i = 0; i < constructed; ++i)
        values[i].~AIVariable();
    // A negative result is reported as 0, because the caller takes the answer as a number of
    // returned values.
    return results > 0 ? results : 0;
}
}
