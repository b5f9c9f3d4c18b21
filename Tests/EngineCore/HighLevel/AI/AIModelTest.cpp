/*
 * Checks AI models both in memory and through their binary files. The first tests build models by
 * hand and look at names, handler lookup, script references and the scan for the package members
 * the code uses. The file tests put records together byte by byte, or have the tool build them
 * from Lua sources, load the result as a resource and compare its tables, flags and script names.
 * Models and scripts are reference counted, and the tests give back the references they get. Where
 * a test expects warnings or wants to count them, a log recorder has to exist before the load.
 */
#include "EngineCore/HighLevel/AI/AIModel.h"
#include "EngineCore/LowLevel/Core/ResourceKind.h"
#include "EngineCore/HighLevel/Scripting/Script.h"
#include "EngineCore/HighLevel/Scripting/ScriptAPI.h"
#include "EngineCore/HighLevel/Scripting/ScriptAPIPackage.h"
#include "EngineCore/HighLevel/XML/XMLObject.h"

#include "Tests/Support/AITestSupport.h"
#include "Tests/Support/LogRecorder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Quorin::EngineCore
{
namespace
{
using Quorin::Testing::Bytes;
using Quorin::Testing::TempFolder;
using Testing::LogRecorder;

// The caller gets the model with a reference of its own and must release it. The name is set after
// creation, and it is the setter that splits it into folder and short name.
AIModel* NewModel(const char* name)
{
    Resource* resource = nullptr;
    EXPECT_TRUE(AIModel::Create(resource));
    AIModel* model = static_cast<AIModel*>(resource);
    model->SetName(name);
    return model;
}

// Without a chunk the script exists but has no code. The size is passed along with the data, so a
// chunk may contain zero bytes, as compiled Lua does. The caller's reference lasts until its own
// Release, even when a model holds the script too.
Script* NewScript(const char* name, const std::string& chunk = "")
{
    Resource* resource = nullptr;
    EXPECT_TRUE(Script::Create(resource));
    Script* script = static_cast<Script*>(resource);
    script->SetName(name);
    script->SetChunk(uint32(chunk.size()), chunk.data());
    return script;
}

// Takes any table with GetCount and GetKeyAt, and keeps the table's own order, so the comparisons
// check the order of the keys as well as their presence.
std::vector<std::string> Keys(const auto& table)
{
    std::vector<std::string> keys;
    for (uint32 i = 0; i < table.GetCount(); ++i)
        keys.push_back(table.GetKeyAt(i).GetBuffer());
    return keys;
}

using AITest::NameOf;

TEST(AIModelTest, TheNameSplitsIntoOneFolderAndAShortName)
{
    struct Case
    {
        const char* pName;
        const char* pShort;
        const char* pFolder;
    };
    // The split is at the last slash: "A/B/Guard" gives the single folder "A/B" and not two
    // folders. A null pFolder means that the list of folders must be empty.
    for (const Case& test : {Case{"Enemies/Guard", "Guard", "Enemies"}, Case{"A/B/Guard", "Guard", "A/B"}, Case{"Guard", "Guard", nullptr}})
    {
        AIModel* model = NewModel(test.pName);
        EXPECT_EQ(model->GetShortName(), test.pShort);
        ASSERT_EQ(model->GetFolders().GetCount(), test.pFolder ? 1u : 0u);
        if (test.pFolder)
        {
            EXPECT_EQ(model->GetFolders()[0], test.pFolder);
        }
        EXPECT_EQ(model->GetStateFlags(), uint32(Resource::kStateSaveable));
        model->Release();
    }
    // The names must match exactly, in upper and lower case too: "oninit" is not a built-in
    // handler.
    EXPECT_TRUE(AIModel::IsBuiltInHandlerName("onInit"));
    EXPECT_TRUE(AIModel::IsBuiltInHandlerName("onApplicationHasResumed"));
    EXPECT_FALSE(AIModel::IsBuiltInHandlerName("oninit"));
    EXPECT_FALSE(AIModel::IsBuiltInHandlerName(""));
}

TEST(AIModelTest, AHandlerLookupFindsItsOwnEntryWhileTheTableChangesAroundIt)
{
    AIModel* model = NewModel("Guard");
    // Their addresses alone matter, as three different user data pointers that tell which entry a
    // lookup has found. Their values are not read.
    static char hit, tick, alarm;
    // A null answer means that there is no such handler, since each one added here has user data.
    const auto owner = [model](const char* name) {
        const AIHandler* handler = model->GetHandler(name);
        return handler ? handler->pUserData : nullptr;
    };
    ASSERT_TRUE(model->AddHandler("onTick", nullptr, &tick));
    EXPECT_EQ(owner("onTick"), &tick);
    // Entries added before the one found last move it along.
    ASSERT_TRUE(model->AddHandler("onHit", nullptr, &hit));
    ASSERT_TRUE(model->AddHandler("onAlarm", nullptr, &alarm));
    EXPECT_EQ(owner("onTick"), &tick);
    // Asked twice in a row, so the name is also looked up straight after it was found.
    EXPECT_EQ(owner("onTick"), &tick);
    EXPECT_EQ(owner("onHit"), &hit);
    // The beginning of a name that exists must not match it, and the failed lookup must not
    // disturb the one that follows.
    EXPECT_EQ(owner("onTic"), nullptr);
    EXPECT_EQ(owner("onHit"), &hit);
    // The name found last must not be found in the emptied table, and the entry added next must
    // answer to its own name.
    model->ClearHandlers();
    EXPECT_EQ(owner("onHit"), nullptr);
    ASSERT_TRUE(model->AddHandler("onAlarm", nullptr, &alarm));
    EXPECT_EQ(owner("onAlarm"), &alarm);
    model->Release();
}

TEST(AIModelTest, StateFlagsKeepScriptsOutOfTheCodeButNotOutOfTheReferences)
{
    AIModel* model = NewModel("M");
    Script* enter = NewScript("M_State_Idle_onEnter");
    Script* loop = NewScript("M_State_Idle_onLoop");
    Script* handler = NewScript("M_Handler_onHit");
    Script* think = NewScript("M_Function_think");
    // The slots are enter, loop and leave, in that order. A null one is allowed.
    Script* const scripts[AIState::kHandlerCount] = {enter, loop, nullptr};
    EXPECT_TRUE(model->AddState("Idle", scripts, AIState::kFlagNoEnter));
    EXPECT_TRUE(model->AddFunction("think", think));
    EXPECT_TRUE(model->AddScriptHandler("onHit", handler, AIHandler::kFlagUser | AIHandler::kFlagNoCode));
    // A second function of the same name is refused, and the first keeps its script, as the list
    // of code below shows.
    EXPECT_FALSE(model->AddFunction("think", nullptr));
    // One reference is the test's own and one the model's: the flag for a missing onEnter does not
    // stop the model from holding the script.
    EXPECT_EQ(enter->GetReferenceCount(), 2u);

    Array<Script*, kMemoryTagAI> code;
    EXPECT_TRUE(model->CollectScripts(code));
    std::vector<std::string> names;
    for (const Script* script : code)
        names.push_back(NameOf(script));
    // The enter script and the handler's are held but flagged as without code, so two of the four
    // remain, the state's before the function's.
    EXPECT_EQ(names, (std::vector<std::string>{"M_State_Idle_onLoop", "M_Function_think"}));

    Array<ResourceRef> references;
    EXPECT_TRUE(model->CollectReferencedResources(ResourceKind::kAny, references, false));
    // Collecting into the same array again adds nothing, and the result says so.
    EXPECT_FALSE(model->CollectReferencedResources(ResourceKind::kAny, references, false));
    // The two scripts left out of the code above are both here. States come first, then functions,
    // then handlers, which puts the handler's script at index 3.
    EXPECT_EQ(references[0].sName, "M_State_Idle_onEnter");
    EXPECT_EQ(references[3].sName, "M_Handler_onHit");

    model->Release();
    // The model gave back its reference, and the test's own keeps the script alive until the loop
    // below.
    EXPECT_EQ(enter->GetReferenceCount(), 1u);
    for (Script* script : {enter, loop, handler, think})
        script->Release();
}

TEST(AIModelTest, TheDependencyScanFindsExactlyThePackageMembersTheCodeNames)
{
    // Null will do, since the scan goes by names and nothing here calls the functions.
    static int (*const kCallback)(lua_State*) = nullptr;
    static const ScriptAPIFunction kObjectFunctions[] = {{"getParent", kCallback, "", "", 0, nullptr, 0},
                                                         {"getChild", kCallback, "", "", 0, nullptr, 0}};
    // Passed to the package as its third list, apart from its other functions. The scan must find
    // it there too.
    static const ScriptAPIFunction kObjectOld[] = {{"interpolateTranslation", kCallback, "", "", 1, nullptr, 0}};
    static const ScriptAPIConstant kObjectConstants[] = {{"kGlobalSpace", 1, {0.0f}, 0}, {"kLocalSpace", 1, {2.0f}, 0}};
    static const ScriptAPIFunction kSceneFunctions[] = {{"getParent", kCallback, "", "", 0, nullptr, 0}};
    static const ScriptAPIFunction kLogFunctions[] = {{"xy", kCallback, "", "", 0, nullptr, 0}};
    const ScriptAPIPackage object("object", ScriptAPIPackage::MakeList(kObjectFunctions, kObjectConstants), {},
                                       ScriptAPIPackage::MakeList(kObjectOld));
    const ScriptAPIPackage scene("scene", ScriptAPIPackage::MakeList(kSceneFunctions));
    const ScriptAPIPackage log("log", ScriptAPIPackage::MakeList(kLogFunctions));
    // The packages are locals of this test and are passed by address, so the api is deleted while
    // they still exist.
    ScriptAPI* api = new (QUORIN_HERE) ScriptAPI();
    for (const ScriptAPIPackage* package : {&object, &scene, &log})
        api->AddPackage(package);

    // The code names getChild on its own, not as a member of object, and it does not name scene or
    // kGlobalSpace. The expected lists below depend on this.
    const std::string code =
        "function M.onInit ( )\n"
        "  local h = object.getParent ( this )\n"
        "  object.interpolateTranslation ( h, object.kLocalSpace )\n"
        "  log.xy ( getChild )\n"
        "end\n";
    AIModel* model = NewModel("M");
    Script* script = NewScript("M_Handler_onInit", AITest::Compile(code, "M_Handler_onInit"));
    // Six bytes, with the zero counted. If this chunk were scanned, the model would name scene,
    // which has a getParent as well.
    Script* silent = NewScript("M_Handler_onHit", std::string("scene\0", 6));
    model->AddScriptHandler("onInit", script, 0);
    // A handler without code is not scanned.
    model->AddScriptHandler("onHit", silent, AIHandler::kFlagNoCode);
    EXPECT_TRUE(model->BuildAPIDependencies(api));
    // object.getChild is listed although the code does not write it so: a package and a member
    // both named in the chunk are enough. There is no scene.getParent, because the word scene
    // occurs just in the handler without code, and log.xy gives no entry.
    EXPECT_EQ(Keys(model->GetAPIFunctionsDependencies()), (std::vector<std::string>{"object.getChild", "object.getParent", "object.interpolateTranslation"}));
    EXPECT_EQ(Keys(model->GetAPIConstantsDependencies()), std::vector<std::string>{"object.kLocalSpace"});
    EXPECT_EQ(model->GetAPIFunctionsDependencies().Get("object.getParent")->pPackage, &object);
    // The entry points to the function's own record in the package's array, not to a copy, so the
    // package has to outlive the model's tables.
    EXPECT_EQ(model->GetAPIFunctionsDependencies().Get("object.getParent")->pFunction, &kObjectFunctions[0]);

    // Without an api the call still succeeds, and it empties the tables filled before instead of
    // leaving them as they were.
    EXPECT_TRUE(model->BuildAPIDependencies(nullptr));
    EXPECT_EQ(model->GetAPIFunctionsDependencies().GetCount(), 0u);

    // Once released, the chunks stay released.
    model->ReleaseScriptChunks();
    EXPECT_EQ(script->GetChunk().GetDataSize(), 0u);
    EXPECT_EQ(model->GetRuntimeFlags(), AIModel::kRuntimeFlagChunksReleased);
    // The flag is already set, so the second release does nothing and a chunk stored in between
    // keeps its three bytes.
    script->SetChunk(3, "abc");
    model->ReleaseScriptChunks();
    EXPECT_EQ(script->GetChunk().GetDataSize(), 3u);

    model->Release();
    script->Release();
    silent->Release();
    delete api;
}

class AIModelFileTest : public AITest::AIResourceTest
{
protected:
    // Writes the bytes to the path that belongs to the name and then gets the model by that name.
    // The result may be null, and otherwise the caller releases it.
    AIModel* Load(const char* name, const Bytes& bytes)
    {
        oFolder.Write(ModelPath(name), bytes.s);
        return Get<AIModel>(name);
    }
};

TEST_F(AIModelFileTest, AnEmptyModelIsThirtyTwoBytesAndANumberVariableARecordOfThirtyOne)
{
    std::filesystem::create_directories(oFolder / "Resources/AIModels");
    AIModel* model = NewModel("Empty");
    ASSERT_TRUE(model->Save(String()));
    // The six zero words are the stored word, the counts of variables, functions and states, the
    // length of the empty initial state's name and the count of handlers. With 4 + 3 bytes for
    // "RwX" and one for the version that makes 32.
    EXPECT_EQ(TempFolder::Read(oFolder / ModelPath("Empty")), Bytes().Str("RwX").U8(10).U32(0).U32(0).U32(0).U32(0).U32(0).U32(0).s);

    AIVariableTemplate variable;
    variable.oValue.SetNumberValue(1.5f);
    model->AddVariable("speed", variable);
    ASSERT_TRUE(model->Save(String()));
    // Name (9 bytes), type (4), empty text (4), value (4), two single bytes and a second empty
    // text (4): 27 in all. Section puts a four-byte size in front, which makes the 31 of the
    // test's name.
    const Bytes record = Bytes().Str("speed").U32(1).Str("").F32(1.5f).U8(0).U8(0).Str("");
    EXPECT_EQ(record.s.size(), 27u);
    // The record goes directly after the count of variables, which is now 1. The other words stay
    // as they were.
    EXPECT_EQ(TempFolder::Read(oFolder / ModelPath("Empty")), Bytes().Str("RwX").U8(10).U32(0).U32(1).Section(record).U32(0).U32(0).U32(0).U32(0).s);
    model->Release();
}

TEST_F(AIModelFileTest, AFolderOfLuaBuiltByTheToolLoadsBackWithItsCode)
{
    // The template must exist before the model is loaded, because the variable "orders" refers to
    // it by name.
    oFolder.Write("Enemies/Resources/XML/Orders.xml", "<orders/>");
    ASSERT_TRUE(BuildModel("Enemies/Guard", {{"model.txt", "# a guard\n"
                                                           "variable speed number 2.5\n"
                                                           "variable label string on duty\n"
                                                           "variable alert boolean true\n"
                                                           "variable path table 1, two, false\n"
                                                           "variable target object\n"
                                                           "variable memory hashtable\n"
                                                           "variable doc xml <guard hp=\"3\"/>\n"
                                                           "variable orders xml Enemies/Orders\n"
                                                           "initial Idle\n"},
                                             {"functions/think.lua", "function Guard.think ( n )\n  return n + 1\nend\n"},
                                             {"states/Idle/onLoop.lua", "function Guard.Idle_onLoop ( )\nend\n"},
                                             {"states/Run/onEnter.lua", "function Guard.Run_onEnter ( )\nend\n"},
                                             {"handlers/onInit.lua", "function Guard.onInit ( )\nend\n"},
                                             {"handlers/onHit.lua", "function Guard.onHit ( nDamage )\nend\n"}}));
    EXPECT_EQ(TempFolder::Read(oFolder / "Enemies/Resources/Scripts/Guard_Handler_onHit.lua"), "function Guard.onHit ( nDamage )\nend\n");

    Testing::LogRecorder log;
    AIModel* model = Get<AIModel>("Enemies/Guard");
    ASSERT_NE(model, nullptr);
    // A state's handler without code has a script that does nothing, flagged as without code: loading
    // finds every script the model names.
    std::vector<std::string> missing;
    // Other warnings are let through. What counts is that no resource named by the model is
    // missing.
    for (const std::string& warning : Testing::LogRecorder::Warnings())
        if (warning.starts_with("Could not load resource"))
            missing.push_back(warning);
    EXPECT_EQ(missing, std::vector<std::string>());
    // Run has code for onEnter alone, and still there is a script for its loop.
    EXPECT_EQ(NameOf(model->GetStates().Get("Run")->apScripts[AIState::kLoop]), "Enemies/Guard_State_Run_onLoop");
    const AIModel::VariableTable& variables = model->GetVariables();
    // The keys are ordered by length first and alphabetically within one length, so "path" comes
    // before "alert" and "memory" before "orders".
    EXPECT_EQ(Keys(variables), (std::vector<std::string>{"doc", "path", "alert", "label", "speed", "memory", "orders", "target"}));
    EXPECT_EQ(variables.Get("speed")->oValue.GetNumberValue(), 2.5f);
    EXPECT_EQ(variables.Get("label")->oValue.GetStringValue(), "on duty");
    EXPECT_TRUE(variables.Get("alert")->oValue.GetBooleanValue());
    // "1, two, false" is split at the commas into three values. The second is a string, without
    // the blank in front of it.
    ASSERT_EQ(variables.Get("path")->oValue.GetTableValue()->GetCount(), 3u);
    EXPECT_EQ((*variables.Get("path")->oValue.GetTableValue())[1].GetStringValue(), "two");
    EXPECT_EQ(variables.Get("target")->oValue.GetType(), AIVariable::kTypeObject);
    EXPECT_EQ(variables.Get("memory")->oValue.GetType(), AIVariable::kTypeHashTable);
    EXPECT_FALSE(variables.Get("doc")->oValue.GetXMLValue()->IsEmpty());
    // Text that is XML becomes the variable's own content, as for "doc", while a resource name
    // makes it refer to a template.
    ASSERT_NE(variables.Get("orders")->oValue.GetXMLValue()->GetTemplate(), nullptr);
    EXPECT_EQ(variables.Get("orders")->oValue.GetXMLValue()->GetTemplate()->GetName(), "Enemies/Orders");

    EXPECT_EQ(NameOf(model->GetFunctions().Get("think")->pScript), "Enemies/Guard_Function_think");
    EXPECT_NE(model->GetFunctions().Get("think")->pScript->GetChunk().GetDataSize(), 0u);
    // The flags name the handlers that have no code. Idle has onLoop alone, so enter and leave are
    // marked, and Run below has onEnter alone, so loop and leave are.
    EXPECT_EQ(model->GetStates().Get("Idle")->iFlags, AIState::kFlagNoEnter | AIState::kFlagNoLeave);
    EXPECT_EQ(NameOf(model->GetStates().Get("Idle")->apScripts[AIState::kLoop]), "Enemies/Guard_State_Idle_onLoop");
    EXPECT_EQ(model->GetStates().Get("Run")->iFlags, AIState::kFlagNoLoop | AIState::kFlagNoLeave);
    EXPECT_EQ(model->GetHandlers().Get("onInit")->iFlags, 0u);
    // onInit is a built-in name and gets no flag. onHit is not, so the tool marks it as a user
    // handler.
    EXPECT_EQ(model->GetHandlers().Get("onHit")->iFlags, AIHandler::kFlagUser);
    EXPECT_EQ(NameOf(model->GetHandlers().Get("onHit")->pScript), "Enemies/Guard_Handler_onHit");
    EXPECT_EQ(model->GetInitialState(), "Idle");
    model->Release();
}

TEST_F(AIModelFileTest, TheToolRefusesCodeThatDoesNotCompile)
{
    LogRecorder log;
    EXPECT_FALSE(BuildModel("Broken", {{"handlers/onInit.lua", "function Broken.onInit ( \n"}}));
    // The message begins with the path of the source file, so it leads to the code that did not
    // compile.
    EXPECT_EQ(LogRecorder::CountBeginningWith((oFolder / "sources/Broken/handlers/onInit.lua: ")), 1u);
    // It is not just Lua that is checked: an unknown variable type and an initial state that the
    // model does not have make the build fail too.
    EXPECT_FALSE(BuildModel("BadLine", {{"model.txt", "variable x nosuchtype\n"}}));
    EXPECT_FALSE(BuildModel("BadState", {{"model.txt", "initial Nowhere\n"}}));
}

TEST_F(AIModelFileTest, EveryOlderVersionLoadsThroughItsOwnLayout)
{
    // Up to version 4 the script names have Base or Meta in them, later ones do not. All of them
    // are written beforehand, as the loader looks scripts up by these names.
    for (const char* name : {"Old_BaseFunction_walk", "Old_MetaFunction_walk", "Old_MetaFunction_talk", "Old_BaseState_Idle_onEnter",
                             "Old_MetaHandler_onInit", "Old_MetaHandler_onHit", "New_Function_walk", "New_State_Idle_onLoop",
                             "New_Handler_onHit"})
        WriteScript(name, "Old.member");
    oFolder.Write("Resources/XML/Plain.xml", "<plain/>");

    // Builds the same model as each version from 1 to 4 stores it. The file has two halves:
    // variables, functions, states and the initial state, then variables, functions and handlers.
    // The versions differ in the steps below that depend on the number.
    const auto oldLayout = [](uint8 version) {
        Bytes file = Bytes().Str("RwX").U8(version);
        // The stored word came in with version 4. Before that the counts follow the version
        // directly.
        if (version >= 4)
            file.U32(0xABCD);
        const Bytes number = Bytes().Str("speed").U32(1).Str("text").U8(9).F32(2.0f);
        Bytes baseFunction = Bytes().Str("walk").U8(0);
        Bytes baseState = Bytes().Str("Idle");
        Bytes metaFunction = Bytes().Str("walk");
        Bytes metaTalk = Bytes().Str("talk");
        Bytes init = Bytes().Str("onInit");
        Bytes hit = Bytes().Str("onHit");
        // Version 1 has further texts in its records, one for a function or handler and four for a
        // state. They are given values here so that a loader that takes them for something else is
        // noticed.
        if (version < 2)
        {
            baseFunction.Str("dropped");
            baseState.Str("a").Str("b").Str("c").Str("d");
            metaFunction.Str("dropped");
            metaTalk.Str("dropped");
            init.Str("dropped");
            hit.Str("dropped");
        }
        // From version 3 on a handler's record ends with its flags.
        if (version >= 3)
        {
            init.U8(0x4);
            hit.U8(0x2);
        }
        const Bytes flag = Bytes().Str("alert").U32(3).Str("").U8(0).U8(1);
        file.U32(1).Section(number).U32(1).Section(baseFunction).U32(1).Section(baseState).Str("Idle");
        file.U32(1).Section(flag).U32(2).Section(metaFunction).Section(metaTalk).U32(2).Section(init).Section(hit);
        return file;
    };
    for (uint8 version = 1; version <= 4; ++version)
    {
        SCOPED_TRACE(int(version));
        const std::string name = "Old";
        AIModel* model = Load(name.c_str(), oldLayout(version));
        ASSERT_NE(model, nullptr);
        EXPECT_EQ(model->GetStoredWord(), version >= 4 ? 0xABCDu : 0u);
        // One variable comes from each half, and the loader puts both into a single table.
        EXPECT_EQ(Keys(model->GetVariables()), (std::vector<std::string>{"alert", "speed"}));
        EXPECT_EQ(model->GetVariables().Get("speed")->sText1, "text");
        EXPECT_EQ(model->GetVariables().Get("speed")->oValue.GetNumberValue(), 2.0f);
        EXPECT_TRUE(model->GetVariables().Get("alert")->oValue.GetBooleanValue());
        // The base function comes first and stays.
        EXPECT_EQ(NameOf(model->GetFunctions().Get("walk")->pScript), "Old_BaseFunction_walk");
        EXPECT_EQ(NameOf(model->GetFunctions().Get("talk")->pScript), "Old_MetaFunction_talk");
        EXPECT_EQ(NameOf(model->GetStates().Get("Idle")->apScripts[AIState::kEnter]), "Old_BaseState_Idle_onEnter");
        EXPECT_EQ(model->GetStates().Get("Idle")->iFlags, 0u);
        EXPECT_EQ(model->GetInitialState(), "Idle");
        // Versions 1 and 2 store no flags, so they follow from the name: 0 for onInit and 0x2 for
        // onHit. 0x4 appears just where the file has it.
        EXPECT_EQ(model->GetHandlers().Get("onInit")->iFlags, version >= 3 ? 0x4u : 0u);
        EXPECT_EQ(model->GetHandlers().Get("onHit")->iFlags, 0x2u);
        EXPECT_EQ(NameOf(model->GetHandlers().Get("onHit")->pScript), "Old_MetaHandler_onHit");
        model->Release();
    }

    // From version 5 on there is one block of each kind: variables, functions, states, the initial
    // state and handlers. The records for the variable and the state are passed in, since it is
    // these that change between versions.
    const auto current = [](uint8 version, const Bytes& variable, const Bytes& state, const char* initial) {
        return Bytes().Str("RwX").U8(version).U32(7).U32(1).Section(variable).U32(1).Section(Bytes().Str("walk")).U32(1).Section(state).Str(initial).U32(1).Section(
            Bytes().Str("onHit").U8(0x2));
    };
    struct Case
    {
        uint8 iVersion;
        Bytes oVariable;
        Bytes oState;
        const char* pInitial;
        uint8 iType;
        // Read according to iType: the number of entries for a table, the written text for XML. It
        // is not compared for a hash table.
        std::string sValue;
        uint8 iStateFlags;
    };
    // A table is a count followed by one section for each entry, here the number 1 and the string
    // "x", each with its type byte in front.
    const Bytes table = Bytes().U32(2).Section(Bytes().U8(1).F32(1.0f)).Section(Bytes().U8(2).Str("x"));
    // A table has no stored entries in version 5 and has them from 6 on. XML has no stored content
    // in version 7 and has its text in 8. The name "Plain" gives an empty document in version 9
    // and the template's content in 10. States have a flags byte from 9 on. Version 11 is logged
    // as too new but is still loaded.
    const std::vector<Case> cases = {
        {5, Bytes().Str("list").U32(4).Str(""), Bytes().Str("Idle"), "Idle", AIVariable::kTypeTable, "0", 0},
        {6, {Bytes().Str("list").U32(4).Str("").s + table.s}, Bytes().Str("Idle"), "Idle", AIVariable::kTypeTable, "2", 0},
        {7, Bytes().Str("doc").U32(7).Str("").U8(1).U8(2).Str("second"), Bytes().Str("Idle"), "Gone", AIVariable::kTypeXML, "", 0},
        {8, Bytes().Str("doc").U32(7).Str("").Str("<a/>").U8(0).U8(0).Str(""), Bytes().Str("Idle"), "Idle", AIVariable::kTypeXML, "<a/>", 0},
        {9, Bytes().Str("doc").U32(7).Str("").Str("Plain").U8(0).U8(0).Str(""), Bytes().Str("Idle").U8(0x5), "Idle", AIVariable::kTypeXML, "", 0x5},
        {10, Bytes().Str("doc").U32(7).Str("").Str("Plain").U8(0).U8(0).Str(""), Bytes().Str("Idle").U8(0x1), "Idle", AIVariable::kTypeXML, "<plain/>", 0x1},
        {11, Bytes().Str("memory").U32(6).Str("").U32(0).U8(0).U8(0).Str(""), Bytes().Str("Idle").U8(0), "Idle", AIVariable::kTypeHashTable, "", 0},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(int(test.iVersion));
        LogRecorder log;
        AIModel* model = Load("New", current(test.iVersion, test.oVariable, test.oState, test.pInitial));
        ASSERT_NE(model, nullptr);
        EXPECT_EQ(LogRecorder::CountBeginningWith("Trying to load resource file"), test.iVersion > 10 ? 1u : 0u);
        EXPECT_EQ(model->GetStoredWord(), 7u);
        ASSERT_EQ(model->GetVariables().GetCount(), 1u);
        const AIVariableTemplate& variable = model->GetVariables().GetAt(0);
        EXPECT_EQ(variable.oValue.GetType(), test.iType);
        if (test.iType == AIVariable::kTypeTable)
        {
            EXPECT_EQ(std::to_string(variable.oValue.GetTableValue()->GetCount()), test.sValue);
        }
        if (test.iType == AIVariable::kTypeXML)
        {
            // Written back to text, so own content and a template's content are compared in the
            // same way.
            String text;
            variable.oValue.GetXMLValue()->WriteToString(text);
            EXPECT_EQ(text, test.sValue.c_str());
        }
        if (test.iVersion == 7)
        {
            EXPECT_EQ(variable.sText2, "second");
        }
        EXPECT_EQ(model->GetStates().Get("Idle")->iFlags, test.iStateFlags);
        // An initial state that is not among the states is dropped on loading, so "Gone" leaves
        // the model without one.
        EXPECT_EQ(model->GetInitialState(), std::string(test.pInitial) == "Gone" ? "" : "Idle");
        EXPECT_EQ(NameOf(model->GetFunctions().Get("walk")->pScript), "New_Function_walk");
        EXPECT_EQ(NameOf(model->GetStates().Get("Idle")->apScripts[AIState::kLoop]), "New_State_Idle_onLoop");
        EXPECT_EQ(NameOf(model->GetHandlers().Get("onHit")->pScript), "New_Handler_onHit");
        model->Release();
    }
}

TEST_F(AIModelFileTest, AModelReadFromAnOldVersionKeepsItsCodeWhenSavedAgain)
{
    WriteScript("Old_BaseFunction_walk", "Old.walk", "return 1");
    WriteScript("Old_MetaHandler_onHit", "Old.onHit");
    // In order: the stored word, no variables, one function, no states and no initial state, then
    // no variables and no functions in the second half, and one handler, added below.
    Bytes file = Bytes().Str("RwX").U8(4).U32(0).U32(0).U32(1).Section(Bytes().Str("walk").U8(0)).U32(0).Str("").U32(0).U32(0).U32(1);
    file.Section(Bytes().Str("onHit").U8(0x2));
    AIModel* model = Load("Old", file);
    ASSERT_NE(model, nullptr);
    ASSERT_TRUE(model->Save(String()));
    model->Release();
    // Saving writes the current version, whose scripts have no Base or Meta in their names, so the
    // old script's text must now exist under the new name too.
    EXPECT_EQ(TempFolder::Read(oFolder / ScriptPath("Old_Function_walk")), TempFolder::Read(oFolder / ScriptPath("Old_BaseFunction_walk")));

    AIModel* saved = Get<AIModel>("Old");
    ASSERT_NE(saved, nullptr);
    ASSERT_NE(saved->GetFunctions().Get("walk")->pScript, nullptr);
    EXPECT_EQ(NameOf(saved->GetFunctions().Get("walk")->pScript), "Old_Function_walk");
    // The compiled chunk has to come along with the text, or the function would load without code.
    EXPECT_NE(saved->GetFunctions().Get("walk")->pScript->GetChunk().GetDataSize(), 0u);
    EXPECT_EQ(NameOf(saved->GetHandlers().Get("onHit")->pScript), "Old_Handler_onHit");
    saved->Release();
}

TEST_F(AIModelFileTest, EachBlockGrowsItsTableOnceForTheRecordsItAnnounces)
{
    std::filesystem::create_directories(oFolder / "Resources/AIModels");
    const struct
    {
        const char* pName;
        // 100, 37, 5 and 300 are not powers of two, so a capacity reached by doubling from 1 would
        // differ from the count.
        uint32 iVariables, iFunctions, iStates, iHandlers;
    } cases[] = {{"Empty", 0, 0, 0, 0}, {"Single", 1, 1, 1, 1}, {"Many", 100, 37, 5, 300}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.pName);
        AIModel* written = NewModel(c.pName);
        const auto name = [](const char* kind, uint32 i) { return String().Format("%s%u", kind, i); };
        // All three handlers are null, which is enough here: only the number of records matters.
        Script* const noScripts[AIState::kHandlerCount] = {};
        for (uint32 i = 0; i < c.iVariables; ++i)
            written->AddVariable(name("v", i), AIVariableTemplate());
        for (uint32 i = 0; i < c.iFunctions; ++i)
            written->AddFunction(name("f", i), nullptr);
        for (uint32 i = 0; i < c.iStates; ++i)
            written->AddState(name("s", i), noScripts, 0);
        for (uint32 i = 0; i < c.iHandlers; ++i)
            written->AddScriptHandler(name("h", i), nullptr, AIHandler::kFlagUser);
        ASSERT_TRUE(written->Save(String()));
        written->Release();

        // The members' scripts do not exist: each failed fetch is logged.
        LogRecorder quiet;
        AIModel* model = Get<AIModel>(c.pName);
        ASSERT_NE(model, nullptr);
        // Grown to the count in one step, where adds one by one would have doubled past it.
        const auto expectExactFit = [](const auto& table, uint32 count)
        {
            // Keys and values are separate arrays, so both are checked: 37 records must leave a
            // capacity of 37 in each, and an empty block must reserve nothing.
            EXPECT_EQ(table.GetCount(), count);
            EXPECT_EQ(table.GetKeys().GetCapacity(), count);
            EXPECT_EQ(table.GetValues().GetCapacity(), count);
        };
        expectExactFit(model->GetVariables(), c.iVariables);
        expectExactFit(model->GetFunctions(), c.iFunctions);
        expectExactFit(model->GetStates(), c.iStates);
        expectExactFit(model->GetHandlers(), c.iHandlers);
        model->Release();
    }
}

TEST_F(AIModelFileTest, ReloadReadsTheFileAfreshAndBadCountsStopAtTheData)
{
    // Gives a version 10 file with one number variable for each name and nothing else in it.
    const auto file = [](const std::vector<std::string>& names) {
        Bytes variables = Bytes().U32(uint32(names.size()));
        for (const std::string& name : names)
            variables.Section(Bytes().Str(name).U32(1).Str("").F32(1.0f).U8(0).U8(0).Str(""));
        return Bytes().Str("RwX").U8(10).U32(0).s + variables.s + Bytes().U32(0).U32(0).Str("").U32(0).s;
    };
    oFolder.Write(ModelPath("M"), file({"a", "b"}));
    AIModel* model = Get<AIModel>("M");
    ASSERT_NE(model, nullptr);
    oFolder.Write(ModelPath("M"), file({"b"}));
    EXPECT_TRUE(model->Reload());
    // "a" is gone, so the reload replaces the variables and does not merge the file into what was
    // there.
    EXPECT_EQ(Keys(model->GetVariables()), std::vector<std::string>{"b"});
    model->Release();

    LogRecorder log;
    // The block announces 0xFFFFFFFF records, but the file ends after the first.
    oFolder.Write(ModelPath("Huge"), Bytes().Str("RwX").U8(10).U32(0).U32(0xFFFFFFFF).Section(Bytes().Str("x").U32(0).Str("")).s);
    AIModel* huge = Get<AIModel>("Huge");
    ASSERT_NE(huge, nullptr);
    // The one record that is there is kept, and reading ends with the data. The announced count is
    // reported and is neither trusted for the loop nor a reason to refuse the model.
    EXPECT_EQ(Keys(huge->GetVariables()), std::vector<std::string>{"x"});
    EXPECT_EQ(LogRecorder::CountBeginningWith("AI model 'Huge': a block announces 4294967295 records"), 1u);
    huge->Release();
    // A name without a file gives null rather than an empty model.
    EXPECT_EQ(Get<AIModel>("Absent"), nullptr);
}
}
}
