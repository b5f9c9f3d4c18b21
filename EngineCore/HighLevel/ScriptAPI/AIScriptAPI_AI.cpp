/*
 * Implements the "ai" script package and the helpers that build events and find AI instances and
 * their variables. The script functions work on the running AIInstance and, through its
 * controller, on the linked object or user. A message is built in steps on the current
 * MessageManager: its arguments are pushed in order, then a send or post call closes it. Because
 * the manager holds the unfinished message between these steps, no other message may be started
 * before the close.
 */
#include "EngineCore/HighLevel/ScriptAPI/AIScriptAPI_AI.h"

#include "EngineCore/HighLevel/AI/AIController.h"
#include "EngineCore/HighLevel/AI/AIInstance.h"
#include "EngineCore/HighLevel/AI/AIModel.h"
#include "EngineCore/HighLevel/AI/AIRuntime.h"
#include "EngineCore/HighLevel/AI/AIVariable.h"
#include "EngineCore/HighLevel/AI/AIVariableAccess.h"
#include "EngineCore/HighLevel/AI/MessageManager.h"
#include "EngineCore/HighLevel/Game/GamePlayer.h"
#include "EngineCore/HighLevel/Scripting/ScriptArguments.h"
#include "EngineCore/HighLevel/Scripting/ScriptFunction.h"
#include "EngineCore/HighLevel/Scripting/ScriptHandleTable.h"
#include "EngineCore/HighLevel/Scripting/ScriptValues.h"
#include "EngineCore/LowLevel/Foundation/Log.h"
#include "EngineCore/LowLevel/Foundation/SameChars.h"

// Gives the Lua functions C linkage, without which calls to a Lua library built as C would not
// link.
extern "C"
{
#include <lua.h>
}

namespace Quorin::EngineCore
{
namespace
{
namespace AIPackage
{
// Null when no instance is running, so callers must check before asking for the object or user.
AIController* RunningController()
{
    const AIInstance* instance = AIInstance::GetRunningInstance();
    return instance ? instance->GetController() : nullptr;
}

// Pushes a handle even when the target is null, so the reported count of one result is right on
// each path.
int GetLinkedObject(lua_State* state) noexcept
{
    const AIController* controller = RunningController();
    ScriptValues::PushHandle(state, ScriptHandleTable::kKindObject, controller ? controller->GetObject() : nullptr);
    return 1;
}

int GetLinkedUser(lua_State* state) noexcept
{
    const AIController* controller = RunningController();
    ScriptValues::PushHandle(state, ScriptHandleTable::kKindUser, controller ? controller->GetUser() : nullptr);
    return 1;
}

// Where messages to the running instance go: the game's queue, and the instance's object or user.
// Found before anything is pushed, so a message that cannot go leaves nothing half built.
class SelfMessage
{
public:
    // An instance without a model is treated as having no controller, because Close addresses the
    // message by the model's name.
    SelfMessage()
    {
        pMessages = MessageManager::GetCurrent();
        pInstance = AIInstance::GetRunningInstance();
        pController = pInstance && pInstance->GetModel() ? pInstance->GetController() : nullptr;
    }

    // Must be true before GetMessages or Close is called, as both follow these pointers unchecked.
    // Close also relies on it to find a user when there is no object.
    bool IsReady() const { return pMessages && pController && (pController->GetObject() || pController->GetUser()); }
    MessageManager& GetMessages() const { return *pMessages; }

    // Closes the message built so far with the object's kind or the user's; no delay sends it now.
    void Close(uint8 objectKind, uint8 userKind, const float* delay) const
    {
        const String& model = pInstance->GetModel()->GetName();
        // The object wins when the controller has both. It is passed as a pointer, while a user is
        // addressed by ID.
        if (const Object* object = pController->GetObject())
        {
            // The delay is a pointer so that "no delay" and a delay of 0 stay apart: 0 still goes
            // through PostAIMessage.
            if (delay)
                pMessages->PostAIMessage(object, model, *delay, objectKind);
            else
                pMessages->SendAIMessage(object, model, objectKind);
            return;
        }
        const uint32 user = pController->GetUser()->GetID();
        if (delay)
            pMessages->PostAIMessage(user, model, *delay, userKind);
        else
            pMessages->SendAIMessage(user, model, userKind);
    }

private:
    MessageManager* pMessages = nullptr;
    const AIInstance* pInstance = nullptr;
    const AIController* pController = nullptr;
};

void StateChange(ScriptText state, const float* delay)
{
    const SelfMessage message;
    if (!message.IsReady())
        return;
    message.GetMessages().PushMessageArgumentString(state.pText);
    message.Close(MessageManager::kKindObjectStateChange, MessageManager::kKindUserStateChange, delay);
}

void SendStateChange(ScriptText state) { StateChange(state, nullptr); }
// The address of the parameter is valid only during this call, which is enough because Close reads
// the value before it returns.
void PostStateChange(float delay, ScriptText state) { StateChange(state, &delay); }

// The handler name is pushed first and its arguments follow in order. Filling in a null for a
// refused handle keeps later positions intact: of (1, a refused handle, "x"), the text still
// arrives as the third argument.
void Event(ScriptText handler, const ScriptArguments& arguments, const float* delay)
{
    const SelfMessage message;
    if (!message.IsReady())
        return;
    // Past the manager's argument limit each extra argument is refused with its warning.
    message.GetMessages().PushMessageArgumentString(handler.pText);
    // A handle that designates no object stands for no object rather than dropping out.
    for (uint32 i = 0; i < arguments.GetCount(); ++i)
        if (!AIScriptAPI_AI::PushEventArgument(message.GetMessages(), arguments, i, Log::ErrorF, "") && arguments.GetType(i) == ScriptArguments::kTypeHandle)
            message.GetMessages().PushMessageArgumentHandle(nullptr);
    message.Close(MessageManager::kKindObjectEvent, MessageManager::kKindUserEvent, delay);
}

void SendEvent(ScriptText handler, ScriptArguments arguments) { Event(handler, arguments, nullptr); }
void PostEvent(float delay, ScriptText handler, ScriptArguments arguments) { Event(handler, arguments, &delay); }

// callNativePluginFunction(index, ...): the running game's plug-in function at that index with the
// other arguments; no results for an index past the list.
int CallNativePluginFunction(lua_State* state) noexcept
{
    const AIRuntime* runtime = AIRuntime::GetCurrent();
    // The returned number tells Lua how many results are on its stack, so without a current
    // runtime the script gets none.
    return runtime ? runtime->CallPluginFunction(state, ScriptValues::ToUInt32(ScriptValues::LuaNumber(state, 1)), 1) : 0;
}

// Generated model code calls these; none has a native face.
template <auto Function>
consteval ScriptAPIFunction Row(const char* name)
{
    // consteval forces the rows to be built at compile time, which the constexpr tables below
    // need. The rows share the package name and the Lua-only face, and differ only in function and
    // name.
    return ScriptAPIRow<Function, ScriptRowFaces::kLuaOnly>("ai", name, "", "", 1);
}
constexpr ScriptAPIFunction kInternal[] = {Row<&AIVariableAccess::SetGet>("setget"),
                                           Row<&GetLinkedObject>("getLinkedObject"),
                                           Row<&GetLinkedUser>("getLinkedUser"),
                                           Row<&SendStateChange>("sendStateChange"),
                                           Row<&PostStateChange>("postStateChange"),
                                           Row<&SendEvent>("sendEvent"),
                                           Row<&PostEvent>("postEvent"),
                                           Row<&CallNativePluginFunction>("callNativePluginFunction")};
// These names run the same functions as "setget" and "sendStateChange" above, so a change to
// either function also reaches scripts that use the older-style name.
constexpr ScriptAPIFunction kDeprecated[] = {Row<&AIVariableAccess::SetGet>("setBaseVariable"), Row<&SendStateChange>("changeState")};

// constinit has the package ready before any dynamic initialization, so GetInstance can be called
// even from another file's static constructor.
constinit const ScriptAPIPackage oPackage("ai", {}, ScriptAPIPackage::MakeList(kInternal), ScriptAPIPackage::MakeList(kDeprecated));
}
}

const ScriptAPIPackage& AIScriptAPI_AI::GetInstance() { return AIPackage::oPackage; }

// Pushes the event name and its arguments but does not send anything: the caller gets the manager
// back and has to close the message. Null means there is no current manager and nothing was
// pushed. Unlike Event, it leaves no placeholder for a refused argument, so (1, a refused handle,
// 2) is pushed as 1, 2.
MessageManager* AIScriptAPI_AI::BuildEvent(const char* event, const ScriptArguments& arguments, LogFunction log, const char* logPrefix)
{
    MessageManager* messages = MessageManager::GetCurrent();
    if (!messages)
        return nullptr;
    messages->PushMessageArgumentString(event);
    for (uint32 i = 0; i < arguments.GetCount(); ++i)
        PushEventArgument(*messages, arguments, i, log, logPrefix);
    return messages;
}

// False means that nothing was pushed and the reason was logged behind logPrefix, which leaves the
// caller to decide whether to fill the gap. True means only that the push was made; the manager's
// own argument limit is not reported here.
bool AIScriptAPI_AI::PushEventArgument(MessageManager& messages, const ScriptArguments& arguments, uint32 index, LogFunction log, const char* logPrefix)
{
    switch (arguments.GetType(index))
    {
    // Nil travels as a handle argument without an object, the same form Event uses to replace a
    // refused handle.
    case ScriptArguments::kTypeNil: messages.PushMessageArgumentHandle(nullptr); return true;
    case ScriptArguments::kTypeBoolean: messages.PushMessageArgumentBoolean(arguments.GetBoolean(index)); return true;
    case ScriptArguments::kTypeNumber: messages.PushMessageArgumentNumber(arguments.GetNumber(index)); return true;
    case ScriptArguments::kTypeString: messages.PushMessageArgumentString(arguments.GetText(index).pText); return true;
    case ScriptArguments::kTypeHandle:
        if (const Object* object = static_cast<const Object*>(arguments.GetTarget(index, ScriptHandleTable::kKindObject)))
        {
            messages.PushMessageArgumentHandle(object);
            return true;
        }
        log(LogCategory::kScripting, "%sUnsupported handle argument type : only use object handles", logPrefix);
        return false;
    default: log(LogCategory::kScripting, "%sUnsupported argument : please contact support (because it should be)", logPrefix); return false;
    }
}

// Compares either the short or the full name of each instance's model, and the first match in the
// controller's order wins. A null controller ends the loop at once and gives null, as does a name
// that is not found.
AIInstance* AIScriptAPI_AI::FindInstance(const AIController* controller, const char* name, uint32 length, bool shortName)
{
    for (uint32 i = 0; controller && i < controller->GetInstanceCount(); ++i)
    {
        AIInstance* instance = controller->GetInstanceAt(i);
        const String& candidate = shortName ? instance->GetModel()->GetShortName() : instance->GetModel()->GetName();
        if (HasSameChars(candidate, name, length))
            return instance;
    }
    return nullptr;
}

// Accepts the null that FindInstance gives for an unknown name, so the two calls can be chained
// without a check between them.
AIVariable* AIScriptAPI_AI::GetInstanceVariable(AIInstance* instance, const String& name)
{
    return instance ? instance->GetDeclaredVariable(name.GetBuffer(), name.GetCharCount()) : nullptr;
}
}
