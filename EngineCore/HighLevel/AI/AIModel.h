#pragma once

#include "EngineCore/HighLevel/AI/AIEngineHandler.h"
#include "EngineCore/HighLevel/AI/AIVariable.h"
#include "EngineCore/LowLevel/Core/Resource.h"
#include "EngineCore/LowLevel/Foundation/Memory.h"
#include "EngineCore/LowLevel/Foundation/SameChars.h"
#include "EngineCore/LowLevel/Foundation/StringHashTable.h"

namespace Quorin::EngineCore
{
class AIInstance;
class ScriptAPI;
class ScriptAPIPackage;
struct ScriptAPIConstant;
struct ScriptAPIFunction;
class Script;

// A declared variable: its type and initial value, and texts and bytes kept for authoring tools.
struct AIVariableTemplate
{
    AIVariable oValue;
    String sText1;
    uint8 iByte1 = 0;
    uint8 iByte2 = 0;
    String sText2;
};

// The records below point to their scripts; the model takes and releases the references.
struct AIFunction
{
    Script* pScript = nullptr;
};

struct AIState
{
    static constexpr uint8 kFlagNoEnter = 0x1;
    static constexpr uint8 kFlagNoLoop = 0x2;
    static constexpr uint8 kFlagNoLeave = 0x4;
    enum Handler : uint32
    {
        kEnter = 0,
        kLoop = 1,
        kLeave = 2,
        kHandlerCount = 3
    };
    // A state's handlers by name, in handler order: a state's function for one is the state's name,
    // "_", then this.
    static constexpr const char* kHandlerNames[kHandlerCount] = {"onEnter", "onLoop", "onLeave"};

    Script* apScripts[kHandlerCount] = {};
    uint8 iFlags = 0;
};

struct AIHandler
{
    static constexpr uint8 kFlagUser = 0x2;
    static constexpr uint8 kFlagNoCode = 0x4;

    // Native code that answers a handler, for models made in memory. The arguments follow the name.
    using Function = void (*)(AIInstance& instance, const AIVariable* arguments, uint32 argumentCount, void* userData);

    Script* pScript = nullptr;
    uint8 iFlags = 0;
    // Switched at run time, never stored.
    bool bDisabled = false;
    Function pfnFunction = nullptr;
    void* pUserData = nullptr;
};

// A script class of the game (resource kind 8, "aim" files): variable declarations, functions,
// states and event handlers. The code of each member is a `Script` resource named after the model
// and the member; the model also finds which script API functions and constants its code names.
class AIModel : public TaggedObject<kMemoryTagAI>, public Resource
{
public:
    static constexpr uint32 kResourceType = ResourceKind::kAIModel;
    static constexpr uint32 kRuntimeFlagChunksReleased = 0x1;

    using Handler = AIHandler;
    using HandlerFunction = AIHandler::Function;

    struct APIFunctionsDependency
    {
        const ScriptAPIPackage* pPackage = nullptr;
        const ScriptAPIFunction* pFunction = nullptr;
    };
    struct APIConstantsDependency
    {
        const ScriptAPIPackage* pPackage = nullptr;
        const ScriptAPIConstant* pConstant = nullptr;
    };

    using VariableTable = StringHashTable<AIVariableTemplate, kMemoryTagAI>;
    using FunctionTable = StringHashTable<AIFunction, kMemoryTagAI>;
    using StateTable = StringHashTable<AIState, kMemoryTagAI>;
    using HandlerTable = StringHashTable<AIHandler, kMemoryTagAI>;

    // The resource kind's create function: a new, empty model with one reference.
    static bool Create(Resource*& resource);
    [[nodiscard]] static bool IsBuiltInHandlerName(const String& name);
    // The current names of a member's script: "%s_Function_%s", "%s_State_%s_onEnter" (and onLoop,
    // onLeave), "%s_Handler_%s".
    static void BuildFunctionScriptName(String& out, const String& model, const String& function);
    static void BuildStateScriptName(String& out, const String& model, const String& state, uint32 handler);
    static void BuildHandlerScriptName(String& out, const String& model, const String& handler);

    void Release() override;
    void SetName(const String& name) override;
    bool Load() override;
    // Clears the model and reads its file again; a model made in memory stays as it is.
    bool Reload() override;
    // The model file in the current format. Members whose scripts carry older names get copies of
    // their code under the current names, so that the saved model keeps it.
    bool Save(const String& path) override;
    // Copies the model file and its scripts under `newName`, the scripts' declarations naming the
    // copy's class, and loads the copy: 1 when it loads. Scripts copied before a failure stay.
    uint32 CopyTo(const String& newName) override;
    // With a kind and a filter: scripts (filtered by their state flags when asked) and the XML
    // templates of the variables; `ResourceKind::kAny` for both.
    bool CollectReferencedResources(uint32 type, Array<ResourceRef>& references, bool filter) const override;

    void SplitName();
    [[nodiscard]] const String& GetShortName() const { return sShortName; }
    [[nodiscard]] const Array<String, kMemoryTagAI>& GetFolders() const { return aFolders; }

    [[nodiscard]] uint32 GetStoredWord() const { return iStoredWord; }
    void SetStoredWord(uint32 word) { iStoredWord = word; }
    [[nodiscard]] uint32 GetRuntimeFlags() const { return iRuntimeFlags; }

    [[nodiscard]] const VariableTable& GetVariables() const { return oVariables; }
    [[nodiscard]] AIVariableTemplate* GetVariable(const String& name) { return oVariables.Get(name); }
    // The index in the variable table of the variable named by the `length` bytes at `name`,
    // kNotFound for none. Scripts name variables with Lua's interned strings, whose addresses repeat:
    // a small cache keyed by the address spares the search, and every hit is checked against the name.
    [[nodiscard]] uint32 FindVariableIndex(const char* name, uint32 length) const;
    // Changes whenever a variable is declared or the declarations are cleared: instances that built
    // their table from the declarations know whether it still lines up with the model's. No two
    // models share a layout once either has declared a variable: an index kept with its layout
    // names the same variable in whichever instance mirrors that layout.
    [[nodiscard]] uint32 GetVariableLayout() const { return iVariableLayout; }
    [[nodiscard]] const FunctionTable& GetFunctions() const { return oFunctions; }
    [[nodiscard]] const StateTable& GetStates() const { return oStates; }
    [[nodiscard]] const HandlerTable& GetHandlers() const { return oHandlers; }
    [[nodiscard]] const String& GetInitialState() const { return sInitialState; }
    // Emptied when it names no state.
    void SetInitialState(const String& name);

    // False when the name is present or the table cannot grow. The script (may be null) gets a
    // reference of the model's own.
    bool AddVariable(const String& name, const AIVariableTemplate& variable);
    bool AddFunction(const String& name, Script* script);
    bool AddState(const String& name, Script* const (&scripts)[AIState::kHandlerCount], uint8 flags);
    bool AddScriptHandler(const String& name, Script* script, uint8 flags);
    // Native code for a handler, for models made in memory.
    bool AddHandler(const String& name, HandlerFunction function, void* userData);
    // Inline: a handler called again is the common case, and it is only a compare.
    [[nodiscard]] const AIHandler* GetHandler(const String& name) const { return GetHandler(name.GetBuffer(), name.GetCharCount()); }
    // The same for the `length` characters at `name`, which need no terminator.
    [[nodiscard]] const AIHandler* GetHandler(const char* name, uint32 length) const
    {
        for (const uint32 index : aLastHandlers)
            if (index < oHandlers.GetCount() && HasSameChars(oHandlers.GetKeyAt(index), name, length))
                return &oHandlers.GetAt(index);
        return FindHandler(name, length);
    }
    // The engine's own handler, null when the model has none: its place in the table is found once
    // per change of the table, as frames call it for every instance.
    [[nodiscard]] const AIHandler* GetEngineHandler(EngineHandler which) const
    {
        int32& index = aEngineHandlers[uint32(which)];
        if (index == kEngineHandlerUnknown)
            index = FindEngineHandler(which);
        return index >= 0 ? &oHandlers.GetAt(uint32(index)) : nullptr;
    }
    bool SetHandlerEnabled(const String& name, bool enabled);
    // Present and not disabled.
    [[nodiscard]] bool HasEnabledHandler(const String& name) const;

    enum class MemberTable : uint8
    {
        kVariables,
        kFunctions,
        kStates,
        kHandlers
    };
    // Room for `count` more entries in a table, grown in one step, for a reader that knows how many
    // records follow.
    void ReserveMembers(MemberTable table, uint32 count);

    void ClearVariables();
    void ClearFunctions();
    void ClearStates();
    void ClearHandlers();

    // The scripts that carry code, states first, then functions, then handlers; true when any.
    bool CollectScripts(Array<Script*, kMemoryTagAI>& scripts) const;
    // The script API functions and constants that the code's chunks name; a package counts only
    // when its own name occurs too.
    bool BuildAPIDependencies(const ScriptAPI* scriptAPI);
    [[nodiscard]] const StringHashTable<APIFunctionsDependency, kMemoryTagAI>& GetAPIFunctionsDependencies() const { return oAPIFunctions; }
    [[nodiscard]] const StringHashTable<APIConstantsDependency, kMemoryTagAI>& GetAPIConstantsDependencies() const { return oAPIConstants; }
    // Frees every script's compiled chunk, once: Lua holds the loaded functions.
    void ReleaseScriptChunks();

private:
    AIModel();
    ~AIModel() override;

    // Takes a reference on `script` (may be null) and releases the one `slot` held.
    static void HoldScript(Script*& slot, Script* script);
    // Where the short name starts: after the name's last "/".
    [[nodiscard]] static uint32 FindShortName(const String& name);
    // Copies one member's script for `CopyTo`, its declaration naming the class `shortName`.
    static void CopyScript(const String& from, const String& to, const String& shortName);
    // A copied script goes to the member its declaration names, when `source` has that member too.
    void TakeCopiedScript(const AIModel& source, Script* script);

    // Each script the callback gives, in state, function, handler order, with the current name it
    // should carry.
    template <typename Visit>
    void ForEachScript(Visit&& visit) const;

    [[nodiscard]] const AIHandler* FindHandler(const char* name, uint32 length) const;
    [[nodiscard]] int32 FindEngineHandler(EngineHandler which) const;
    // Every engine handler's place is to be found again.
    void ForgetEngineHandlers() const;

    uint32 iStoredWord = 0;
    uint32 iRuntimeFlags = 0;
    bool bReadFromFile = false;
    String sShortName;
    Array<String, kMemoryTagAI> aFolders;
    VariableTable oVariables;
    uint32 iVariableLayout = 0;
    FunctionTable oFunctions;
    StateTable oStates;
    HandlerTable oHandlers;
    // Where the last two handler searches ended: messages call the same handler over and over, or a
    // handler and the one it sends to in turn. Names are unique keys, so an entry that matches is the
    // right one however the table changed since.
    mutable uint32 aLastHandlers[2] = {};
    // The table index of each engine handler, -1 for none.
    static constexpr int32 kEngineHandlerUnknown = -2;
    mutable int32 aEngineHandlers[uint32(EngineHandler::kCount)] = {kEngineHandlerUnknown, kEngineHandlerUnknown, kEngineHandlerUnknown,
                                                                    kEngineHandlerUnknown};
    struct VariableCacheEntry
    {
        const char* pName = nullptr;
        uint32 iIndex = 0;
    };
    static constexpr uint32 kVariableCacheSize = 16;
    mutable VariableCacheEntry aVariableCache[kVariableCacheSize];
    String sInitialState;
    StringHashTable<APIFunctionsDependency, kMemoryTagAI> oAPIFunctions;
    StringHashTable<APIConstantsDependency, kMemoryTagAI> oAPIConstants;
};
}
