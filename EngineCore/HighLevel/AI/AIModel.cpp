/*
 * Keeps a model's variables, functions, states and handlers in tables keyed by name, and moves
 * them to and from a model file. The file holds names, flags and initial values; code lives in
 * separate scripts, tied to their members by the names built here. Records hold counted script
 * references, so slots change only through HoldScript. Load hands the file to AIModelFileReader,
 * then registers the model with the current runtime if it is not there yet; Reload unregisters and
 * empties the model before running Load again.
 */
#include "EngineCore/HighLevel/AI/AIModel.h"

#include "EngineCore/HighLevel/AI/AIModelFileReader.h"
#include "EngineCore/HighLevel/AI/AIRuntime.h"
#include "EngineCore/HighLevel/Scripting/Script.h"
#include "EngineCore/HighLevel/Scripting/ScriptAPI.h"
#include "EngineCore/HighLevel/Scripting/ScriptAPIPackage.h"
#include "EngineCore/HighLevel/XML/XMLObject.h"
#include "EngineCore/HighLevel/XML/XMLTemplate.h"
#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Core/ResourceKind.h"
#include "EngineCore/LowLevel/Foundation/Log.h"

namespace Quorin::EngineCore
{
namespace
{
constexpr const char* kBuiltInHandlerNames[] = {
    "onInit", "onEnterFrame", "onMouseMove", "onMouseWheel", "onMouseButtonDown", "onMouseButtonUp", "onKeyboardKeyDown", "onKeyboardKeyUp",
    "onJoypadStickMove", "onJoypadButtonDown", "onJoypadButtonPressureChange", "onJoypadButtonUp", "onJoypadMove", "onJoypadIRMove",
    "onJoypadIRPointerMove", "onSensorCollision", "onSensorCollisionBegin", "onSensorCollisionEnd", "onActivate", "onDeactivate",
    "onUserEnterSession", "onUserLeaveSession", "onUserEnterScene", "onUserLeaveScene", "onUserIDChange", "onTouchSequenceBegin",
    "onTouchSequenceChange", "onTouchSequenceEnd", "onApplicationWillQuit", "onApplicationWillPause", "onApplicationHasResumed"};
constexpr uint32 kMinWordLength = 3;

// Layouts are counted across all models (main thread only, as models are).
uint32 NextVariableLayout()
{
    static uint32 last = 0;
    return ++last;
}
constexpr uint32 kMaxWordLength = 64;

void AddReference(Array<ResourceRef>& references, uint8 type, const String& name, uint32& added)
{
    ResourceRef reference;
    reference.iType = type;
    reference.sName = name;
    if (references.Find(reference) == kNotFound && references.Add(reference) != kNotFound)
        ++added;
}
}

AIModel::AIModel() : Resource(kResourceType) { SetStateFlags(kStateSaveable); }

AIModel::~AIModel()
{
    ClearVariables();
    ClearFunctions();
    ClearStates();
    ClearHandlers();
}

bool AIModel::Create(Resource*& resource)
{
    resource = new (QUORIN_HERE) AIModel();
    if (!resource)
        Log::Error(LogCategory::kNone, "Not enough memory to allocate AIModel");
    return resource != nullptr;
}

void AIModel::Release()
{
    if (DropReference())
        delete this;
}

bool AIModel::IsBuiltInHandlerName(const String& name)
{
    for (const char* builtIn : kBuiltInHandlerNames)
        if (name == builtIn)
            return true;
    return false;
}

// ForEachScript passes the full model name, folders included: "AI/Guard" and "patrol" give
// "AI/Guard_Function_patrol".
void AIModel::BuildFunctionScriptName(String& out, const String& model, const String& function)
{
    out.Format("%s_Function_%s", model.GetBuffer(), function.GetBuffer());
}

void AIModel::BuildStateScriptName(String& out, const String& model, const String& state, uint32 handler)
{
    out.Format("%s_State_%s_%s", model.GetBuffer(), state.GetBuffer(), AIState::kHandlerNames[handler]);
}

void AIModel::BuildHandlerScriptName(String& out, const String& model, const String& handler)
{
    out.Format("%s_Handler_%s", model.GetBuffer(), handler.GetBuffer());
}

void AIModel::HoldScript(Script*& slot, Script* script)
{
    // The new reference is taken before the old one goes: when both are the same script and the
    // slot held its last reference, releasing first would destroy it.
    if (script)
        script->AddRef();
    if (slot)
        slot->Release();
    slot = script;
}

void AIModel::SetName(const String& name)
{
    Resource::SetName(name);
    SplitName();
}

uint32 AIModel::FindShortName(const String& name)
{
    const uint32 slash = name.FindLast("/");
    return slash == kNotFound ? 0 : slash + 1;
}

void AIModel::SplitName()
{
    aFolders.RemoveAll();
    const String& name = GetName();
    const uint32 start = FindShortName(name);
    if (start == 0)
    {
        sShortName = name;
        return;
    }
    // The folder path stays in one piece, without its last slash: in "Characters/Enemies/Guard"
    // the short name starts at 19, so the first 18 characters become the single entry
    // "Characters/Enemies".
    String folder;
    folder.AddData(start - 1, name.GetBuffer());
    aFolders.Add(folder);
    sShortName = name.GetBuffer() + start;
}

void AIModel::SetInitialState(const String& name)
{
    if (oStates.Contains(name))
        sInitialState = name;
    else
        sInitialState.Empty();
}

bool AIModel::AddVariable(const String& name, const AIVariableTemplate& variable)
{
    if (!oVariables.Add(name, variable))
        return false;
    // The layout moves only after a successful add, so a rejected name does not make instances
    // take their tables for outdated.
    iVariableLayout = NextVariableLayout();
    return true;
}

bool AIModel::AddFunction(const String& name, Script* script)
{
    if (!oFunctions.AddEmpty(name))
        return false;
    HoldScript(oFunctions.Get(name)->pScript, script);
    return true;
}

bool AIModel::AddState(const String& name, Script* const (&scripts)[AIState::kHandlerCount], uint8 flags)
{
    if (!oStates.AddEmpty(name))
        return false;
    AIState* state = oStates.Get(name);
    for (uint32 i = 0; i < AIState::kHandlerCount; ++i)
        HoldScript(state->apScripts[i], scripts[i]);
    state->iFlags = flags;
    return true;
}

bool AIModel::AddScriptHandler(const String& name, Script* script, uint8 flags)
{
    // Engine handler positions are forgotten before the add, as a new entry may shift the others;
    // if the add fails, the next lookup merely searches again.
    ForgetEngineHandlers();
    if (!oHandlers.AddEmpty(name))
        return false;
    AIHandler* handler = oHandlers.Get(name);
    HoldScript(handler->pScript, script);
    handler->iFlags = flags;
    return true;
}

bool AIModel::AddHandler(const String& name, HandlerFunction function, void* userData)
{
    AIHandler handler;
    handler.pfnFunction = function;
    // The pointer is kept as given and not freed here, so its target must outlive the handler's
    // use.
    handler.pUserData = userData;
    handler.iFlags = IsBuiltInHandlerName(name) ? 0 : AIHandler::kFlagUser;
    ForgetEngineHandlers();
    return oHandlers.Add(name, handler);
}

uint32 AIModel::FindVariableIndex(const char* name, uint32 length) const
{
    // The low four bits are dropped before the slot is chosen: address 0x1230 becomes 0x123, or
    // 291, and 291 % 16 gives slot 3. Address 0x1330 lands there too, and the later search
    // overwrites the earlier entry.
    VariableCacheEntry& entry = aVariableCache[(uintptr_t(name) >> 4) % kVariableCacheSize];
    // The index is checked against the count because the table may have shrunk, and the key is
    // compared because the address may now hold other text or the index another variable.
    if (entry.pName == name && entry.iIndex < oVariables.GetCount())
    {
        const String& key = oVariables.GetKeyAt(entry.iIndex);
        if (HasSameChars(key, name, length))
            return entry.iIndex;
    }
    // Keys compare by length and bytes: the terminator is never read.
    String key;
    key.Refer(name, length + 1);
    uint32 index = 0;
    if (!oVariables.SearchIndex(key, index))
        return kNotFound;
    entry = {name, index};
    return index;
}

const AIHandler* AIModel::FindHandler(const char* name, uint32 length) const
{
    // Keys compare by length and bytes: the terminator is never read.
    String key;
    key.Refer(name, length + 1);
    uint32 index = 0;
    if (!oHandlers.SearchIndex(key, index))
        return nullptr;
    // The older position moves down so that two alternating handlers both stay at hand: searches
    // ending at 5 and then 9 leave {9, 5}, and a third ending at 2 leaves {2, 9}. A name that is
    // not found changes nothing.
    aLastHandlers[1] = aLastHandlers[0];
    aLastHandlers[0] = index;
    return &oHandlers.GetAt(index);
}

int32 AIModel::FindEngineHandler(EngineHandler which) const
{
    const EngineHandlerName& name = kEngineHandlerNames[uint32(which)];
    String key;
    key.Refer(name.pText, name.iLength + 1);
    uint32 index = 0;
    // An absent handler is stored as -1, which differs from kEngineHandlerUnknown, so
    // GetEngineHandler does not search again for a handler the model lacks.
    return oHandlers.SearchIndex(key, index) ? int32(index) : -1;
}

// GetEngineHandler uses these positions without comparing names or the table's count, so a method
// that adds or removes handlers must call this.
void AIModel::ForgetEngineHandlers() const
{
    for (int32& index : aEngineHandlers)
        index = kEngineHandlerUnknown;
}

// The entry stays in place, so cached positions remain right. GetHandler and GetEngineHandler
// return disabled handlers too; their callers have to look at bDisabled.
bool AIModel::SetHandlerEnabled(const String& name, bool enabled)
{
    AIHandler* handler = oHandlers.Get(name);
    if (!handler)
        return false;
    handler->bDisabled = !enabled;
    return true;
}

bool AIModel::HasEnabledHandler(const String& name) const
{
    const AIHandler* handler = oHandlers.Get(name);
    return handler && !handler->bDisabled;
}

// The cached name positions need no reset here, as FindVariableIndex checks each hit against the
// count and the key.
void AIModel::ClearVariables()
{
    oVariables.RemoveAll();
    iVariableLayout = NextVariableLayout();
    SetModified(true, true);
}

// The sum is made in 64 bits: 10 members and a count of 4294967295 would wrap to 9 in 32 bits.
void AIModel::ReserveMembers(MemberTable table, uint32 count)
{
    // A table that cannot take them all at once grows with each add instead.
    const auto reserve = [count](auto& members) { members.Reserve(uint64(members.GetCount()) + count); };
    switch (table)
    {
    case MemberTable::kVariables: reserve(oVariables); break;
    case MemberTable::kFunctions: reserve(oFunctions); break;
    case MemberTable::kStates: reserve(oStates); break;
    case MemberTable::kHandlers: reserve(oHandlers); break;
    }
}

void AIModel::ClearFunctions()
{
    for (uint32 i = 0; i < oFunctions.GetCount(); ++i)
        HoldScript(oFunctions.GetAt(i).pScript, nullptr);
    oFunctions.RemoveAll();
    SetModified(true, true);
}

void AIModel::ClearStates()
{
    for (uint32 i = 0; i < oStates.GetCount(); ++i)
        for (Script*& script : oStates.GetAt(i).apScripts)
            HoldScript(script, nullptr);
    oStates.RemoveAll();
    sInitialState.Empty();
    SetModified(true, true);
}

void AIModel::ClearHandlers()
{
    for (uint32 i = 0; i < oHandlers.GetCount(); ++i)
        HoldScript(oHandlers.GetAt(i).pScript, nullptr);
    oHandlers.RemoveAll();
    ForgetEngineHandlers();
    SetModified(true, true);
}

// The visitor is called for null scripts too, and must copy the name if it keeps it, since one
// buffer serves every call. The last argument tells whether the member carries code: bit h of a
// state's flags turns it off, so flags 0x2 rule out onLoop (1 << 1) and leave onEnter and onLeave.
template <typename Visit>
void AIModel::ForEachScript(Visit&& visit) const
{
    String current;
    for (uint32 i = 0; i < oStates.GetCount(); ++i)
        for (uint32 h = 0; h < AIState::kHandlerCount; ++h)
        {
            BuildStateScriptName(current, GetName(), oStates.GetKeyAt(i), h);
            visit(oStates.GetAt(i).apScripts[h], current, (oStates.GetAt(i).iFlags & (1u << h)) == 0);
        }
    for (uint32 i = 0; i < oFunctions.GetCount(); ++i)
    {
        BuildFunctionScriptName(current, GetName(), oFunctions.GetKeyAt(i));
        visit(oFunctions.GetAt(i).pScript, current, true);
    }
    for (uint32 i = 0; i < oHandlers.GetCount(); ++i)
    {
        BuildHandlerScriptName(current, GetName(), oHandlers.GetKeyAt(i));
        visit(oHandlers.GetAt(i).pScript, current, (oHandlers.GetAt(i).iFlags & AIHandler::kFlagNoCode) == 0);
    }
}

// The array gets plain pointers with no reference added, so they hold only as long as the model or
// another owner keeps the scripts.
bool AIModel::CollectScripts(Array<Script*, kMemoryTagAI>& scripts) const
{
    scripts.RemoveAll(false);
    ForEachScript([&](Script* script, const String&, bool hasCode) {
        if (script && hasCode)
            scripts.Add(script);
    });
    return scripts.GetCount() != 0;
}

// New entries are appended to what the array already holds, and false can also mean that
// everything found was listed before. Members flagged as having no code still count here, unlike
// in CollectScripts.
bool AIModel::CollectReferencedResources(uint32 type, Array<ResourceRef>& references, bool filter) const
{
    uint32 added = 0;
    if (type == Script::kResourceType || type == ResourceKind::kAny)
        ForEachScript([&](Script* script, const String&, bool) {
            if (script && (!filter || script->TestStateFlags(false)))
                AddReference(references, Script::kResourceType, script->GetName(), added);
        });
    if (type == XMLTemplate::kResourceType || type == ResourceKind::kAny)
        for (uint32 i = 0; i < oVariables.GetCount(); ++i)
            if (const XMLObject* xml = oVariables.GetAt(i).oValue.GetXMLValue(); xml && xml->GetTemplate())
                AddReference(references, XMLTemplate::kResourceType, xml->GetTemplate()->GetName(), added);
    return added != 0;
}

// Matching works on words, not on calls: the words of all scripts go into one set, and "hud.show"
// is recorded when "hud" and "show" both occur, even in different scripts. The result is true on
// each path, so only empty tables tell that nothing was found.
bool AIModel::BuildAPIDependencies(const ScriptAPI* scriptAPI)
{
    oAPIFunctions.RemoveAll();
    oAPIConstants.RemoveAll();
    Array<Script*, kMemoryTagAI> scripts;
    if (!scriptAPI || !CollectScripts(scripts))
        return true;
    StringHashTable<uint32> words;
    // The words come from the compiled chunk, and a script with an empty one adds none, so this
    // has to run before ReleaseScriptChunks frees the chunks.
    for (const Script* script : scripts)
        if (script->GetChunk().GetDataSize())
            script->CollectWords(kMinWordLength, kMaxWordLength, words);
    String key;
    for (uint32 p = 0; p < scriptAPI->GetPackageCount(); ++p)
    {
        const ScriptAPIPackage* package = scriptAPI->GetPackageAt(p);
        if (!words.Contains(package->GetName()))
            continue;
        for (const ScriptAPIPackageList& list : kScriptAPIPackageLists)
        {
            for (uint32 i = 0, n = (package->*list.pfnFunctionCount)(); i < n; ++i)
            {
                const ScriptAPIFunction* function = (package->*list.pfnFunctionAt)(i);
                if (words.Contains(function->pName))
                    oAPIFunctions.Add(key.Format("%s.%s", package->GetName(), function->pName), {package, function});
            }
        }
        for (const ScriptAPIPackageList& list : kScriptAPIPackageLists)
        {
            for (uint32 i = 0, n = (package->*list.pfnConstantCount)(); i < n; ++i)
            {
                const ScriptAPIConstant* constant = (package->*list.pfnConstantAt)(i);
                if (words.Contains(constant->pName))
                    oAPIConstants.Add(key.Format("%s.%s", package->GetName(), constant->pName), {package, constant});
            }
        }
    }
    return true;
}

void AIModel::ReleaseScriptChunks()
{
    if (iRuntimeFlags & kRuntimeFlagChunksReleased)
        return;
    ForEachScript([](Script* script, const String&, bool) {
        if (script)
            script->ReleaseChunk();
    });
    iRuntimeFlags |= kRuntimeFlagChunksReleased;
}

bool AIModel::Load()
{
    SetModifying(true);
    File file;
    uint8 version = 0;
    if (!OpenForLoadAndReadHeader(file, version, AIModelFileReader::kCurrentVersion))
    {
        SetModifying(false);
        return false;
    }
    // The reader reports no failure: a file cut short still counts as loaded, with the records
    // that were read.
    AIModelFileReader(*this, file, version).Read();
    bReadFromFile = true;
    SetModifying(false);
    SetModified(true, true);
    file.Close();
    NotifyLoadFinished();
    // A model loaded while its game runs gets its class at once; the result does not change the load.
    if (AIRuntime* runtime = AIRuntime::GetCurrent(); runtime && !runtime->IsRegistered(this))
        runtime->RegisterAIModel(this);
    return true;
}

bool AIModel::Reload()
{
    // A model made in memory has no file to come back from.
    if (!bReadFromFile)
        return true;
    // The model leaves the runtime before its members go; Load skips a model that is still
    // registered, so this also lets it register the class afresh.
    if (AIRuntime* runtime = AIRuntime::GetFirst())
        runtime->UnregisterAIModel(this);
    SetModifying(true);
    ClearVariables();
    ClearFunctions();
    ClearStates();
    ClearHandlers();
    SetModifying(false);
    // The members are already cleared here, so a file that cannot be opened leaves the model
    // empty; OnLoaded runs only after a successful load.
    return Load() && OnLoaded() != 0;
}

// OnSaveBegin is matched by OnSaveEnd on each way out, with the same `named`. The order of the
// fields is fixed by AIModelFileReader, so a change here needs the same change there and a new
// file version.
bool AIModel::Save(const String& path)
{
    const bool named = !path.IsEmpty();
    OnSaveBegin(named);
    File file;
    if (!OpenForSaveAndWriteHeader(file, AIModelFileReader::kCurrentVersion, path))
    {
        OnSaveEnd(named, false);
        return false;
    }
    file << iStoredWord << oVariables.GetCount();
    for (uint32 i = 0; i < oVariables.GetCount(); ++i)
    {
        if (!file.BeginWriteSection())
            continue;
        const AIVariableTemplate& variable = oVariables.GetAt(i);
        const AIVariable& value = variable.oValue;
        file << oVariables.GetKeyAt(i) << uint32(value.GetType()) << variable.sText1;
        // The stored form of the value without its type byte, which the record holds as a u32.
        File valueForm;
        valueForm.OpenInMemory(true);
        value.Save(valueForm);
        // Hash table contents are not saved: a zero word takes their place, which ReadVariable
        // reads and ignores. For other types the first byte is cut off: a 5-byte form writes 4
        // bytes, and a form of the type byte alone writes none.
        if (value.GetType() == AIVariable::kTypeHashTable)
            file << uint32(0);
        else if (valueForm.GetDataSize() > 1)
            file.WriteBuffer(valueForm.GetData() + 1, 1, valueForm.GetDataSize() - 1);
        file << variable.iByte1 << variable.iByte2 << variable.sText2;
        file.EndWriteSection();
    }
    // Only the names of functions are stored; on load the reader finds each script by the name
    // built from model and member.
    file << oFunctions.GetCount();
    for (uint32 i = 0; i < oFunctions.GetCount(); ++i)
        if (file.BeginWriteSection())
        {
            file << oFunctions.GetKeyAt(i);
            file.EndWriteSection();
        }
    file << oStates.GetCount();
    for (uint32 i = 0; i < oStates.GetCount(); ++i)
        if (file.BeginWriteSection())
        {
            file << oStates.GetKeyAt(i) << oStates.GetAt(i).iFlags;
            file.EndWriteSection();
        }
    // The initial state follows the state records because SetInitialState accepts only a name that
    // is already in the table.
    file << sInitialState << oHandlers.GetCount();
    for (uint32 i = 0; i < oHandlers.GetCount(); ++i)
        if (file.BeginWriteSection())
        {
            // The file keeps only name and flags: a native function, its user data and the
            // disabled mark do not survive a save and load.
            file << oHandlers.GetKeyAt(i) << oHandlers.GetAt(i).iFlags;
            file.EndWriteSection();
        }
    if (!file.Close())
    {
        OnSaveEnd(named, false);
        return false;
    }
    // A model read from an older format names its scripts the old way: its code goes along under the
    // current names, or the saved model would load without it.
    ForEachScript([](Script* script, const String& current, bool) {
        // A function read from "Guard_BaseFunction_run" is copied to "Guard_Function_run", where a
        // later load looks for it. The model itself goes on holding the old script.
        if (!script || script->GetName() == current)
            return;
        Resource* resource = nullptr;
        if (!Script::Create(resource))
            return;
        Script* copy = static_cast<Script*>(resource);
        copy->SetName(current);
        copy->SetText(script->GetText());
        if (copy->SetChunk(script->GetChunk().GetDataSize(), script->GetChunk().GetData()))
            copy->SaveChunk(String());
        if (!copy->GetText().IsEmpty())
            copy->Save(String());
        copy->Release();
    });
    NotifySaveFinished();
    return OnSaveEnd(named, true) != 0;
}
}
