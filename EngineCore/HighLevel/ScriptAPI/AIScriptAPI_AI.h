#pragma once

#include "EngineCore/HighLevel/Scripting/ScriptAPIPackage.h"

namespace Quorin::EngineCore
{
class AIController;
class AIInstance;
class AIVariable;
class MessageManager;
class ScriptArguments;
class String;

// The "ai" package: what the classes built from AI models call to reach the instance running them.
// It has a Lua face only, and every game's Lua state gets it whole.
class AIScriptAPI_AI
{
public:
    [[nodiscard]] static const ScriptAPIPackage& GetInstance();
    // The instance's own value of a variable its model declares, made from the model's default on
    // first use; null when the model has no such variable.
    [[nodiscard]] static AIVariable* GetInstanceVariable(AIInstance* instance, const String& name);
    // The controller's first instance whose model's resource name (or, with `shortName`, model name)
    // is the `length` bytes of `name`; null without a controller or such an instance.
    [[nodiscard]] static AIInstance* FindInstance(const AIController* controller, const char* name, uint32 length, bool shortName);

    // How an event function reports an argument it cannot send: `Log::WarningF` or `Log::ErrorF`,
    // whichever the function's own rules name.
    using LogFunction = void (*)(uint32 category, const char* format, ...);

    // Appends one script argument to the message being built: nil as no object, a boolean, a number,
    // a string or an object handle. Anything else appends nothing, logs through `log` after
    // `logPrefix` and gives false.
    static bool PushEventArgument(MessageManager& messages, const ScriptArguments& arguments, uint32 index, LogFunction log, const char* logPrefix);
    // The current game's message being built with the event name, then every argument that
    // `PushEventArgument` takes, ready to be closed; null outside a game.
    static MessageManager* BuildEvent(const char* event, const ScriptArguments& arguments, LogFunction log, const char* logPrefix);
};
}
