/*
 * Runs AI instances and controllers on models whose Lua code writes each call into a global
 * string, then compares that trail with the expected order. The earlier tests cover
 * initialisation, frames, state changes, reset and the length of names. The later ones build
 * controller sections byte by byte to check loading and saving, then ask a controller which
 * resources it refers to and look at XML variables after a reset. The fixture's runtime holds the
 * trail, and reading it empties it, so each comparison covers the calls made since the previous
 * one.
 */
#include "EngineCore/HighLevel/AI/AIController.h"
#include "EngineCore/HighLevel/AI/AIInstance.h"
#include "EngineCore/HighLevel/AI/AIModel.h"
#include "EngineCore/HighLevel/AI/AIRuntime.h"
#include "EngineCore/HighLevel/XML/XMLObject.h"
#include "EngineCore/LowLevel/Core/ResourceKind.h"

#include "Tests/Support/AITestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include <string>
#include <vector>

extern "C"
{
#include <lua.h>
}

namespace Quorin::EngineCore
{
class GamePlayer;

namespace
{
using Files = std::vector<std::pair<std::string, std::string>>;

// Every member appends its name to the global "trail".
std::string Member(const std::string& model, const std::string& member, const std::string& extra = "")
{
    // The extra code goes after the line that appends to the trail, so a member that raises an
    // error there has still left its name. A test can thus tell a call that failed from a call
    // that was not made.
    return "function " + model + "." + member + " ( )\n  trail = ( trail or '' ) .. '" + member + ",'\n" + extra + "end\n";
}

// The states differ in the code they have: Idle has all three handlers, Run has no onLoop, Broken
// raises an error in onEnter, and Quiet has a text file but no Lua at all. The state change test
// depends on these gaps.
Files WalkerFiles()
{
    // An unset global is nil, which Lua takes as false, so Run can be left normally until a test
    // sets failLeave.
    const std::string failOnFlag = "  if failLeave then error ( 'stuck' ) end\n";
    return {{"model.txt", "variable speed number 2\ninitial Idle\n"},
            {"handlers/onInit.lua", Member("Walker", "onInit")},
            {"handlers/onEnterFrame.lua", Member("Walker", "onEnterFrame")},
            {"handlers/onHit.lua", Member("Walker", "onHit")},
            {"states/Idle/onEnter.lua", Member("Walker", "Idle_onEnter")},
            {"states/Idle/onLoop.lua", Member("Walker", "Idle_onLoop")},
            {"states/Idle/onLeave.lua", Member("Walker", "Idle_onLeave")},
            {"states/Run/onEnter.lua", Member("Walker", "Run_onEnter")},
            {"states/Run/onLeave.lua", Member("Walker", "Run_onLeave", failOnFlag)},
            {"states/Broken/onEnter.lua", Member("Walker", "Broken_onEnter", "  error ( 'broken' )\n")},
            {"states/Quiet/notes.txt", "a state without code\n"}};
}

class AIInstanceTest : public AITest::AIRuntimeResourceTest
{
protected:
    // What the members appended since the last look.
    std::string Trail()
    {
        lua_State* state = oRuntime.GetLuaState();
        lua_getglobal(state, "trail");
        // With no call since the last look the global is nil and the result is empty. The text is
        // copied into a std::string before the pop, because Lua may free its own string once
        // nothing refers to it.
        const std::string trail = lua_isstring(state, -1) ? lua_tostring(state, -1) : "";
        lua_pop(state, 1);
        // Back to nil rather than to an empty string: the members begin again through their "trail
        // or ''".
        lua_pushnil(state);
        lua_setglobal(state, "trail");
        return trail;
    }

    void SetGlobalFlag(const char* name, bool value)
    {
        lua_pushboolean(oRuntime.GetLuaState(), value);
        lua_setglobal(oRuntime.GetLuaState(), name);
    }

    // The word "none" stands for a null name, so a comparison made while no state is current fails
    // with readable text instead of building a string from a null pointer.
    std::string StateName(const AIInstance& instance)
    {
        const String* name = instance.GetCurrentStateName();
        return name ? name->GetBuffer() : "none";
    }

};

TEST_F(AIInstanceTest, AMessageBeforeTheFirstFrameInitialisesFirst)
{
    AIModel* model = Load("Walker", WalkerFiles());
    ASSERT_NE(model, nullptr);
    AIInstance instance(model, nullptr);
    // Before initialisation no state is current, which the index shows as -1, yet the variables
    // already hold the values the model declares.
    EXPECT_EQ(instance.GetCurrentState(), -1);
    EXPECT_EQ(instance.GetVariable("speed")->GetNumberValue(), 2.0f);

    // The message itself sets off the initialisation: onInit, then onEnter of the initial state,
    // and after both the handler that was asked for.
    EXPECT_TRUE(instance.CallHandler("onHit", nullptr, 0));
    EXPECT_EQ(Trail(), "onInit,Idle_onEnter,onHit,");
    // The message has already initialised the instance, so this first frame is a full one with
    // onEnterFrame and the state's onLoop.
    EXPECT_TRUE(instance.RunOneFrame(0.03f));
    EXPECT_EQ(Trail(), "onEnterFrame,Idle_onLoop,");
    // Initialised once: a second message runs only its handler.
    EXPECT_TRUE(instance.CallHandler("onHit", nullptr, 0));
    EXPECT_EQ(Trail(), "onHit,");
    // A handler the model does not have gives -1, which can't be mistaken for a count of results.
    EXPECT_EQ(instance.CallHandlerResults("onMissing", 0, nullptr), -1);
}

TEST_F(AIInstanceTest, TheFirstFrameOnlyInitialises)
{
    AIModel* model = Load("Walker", WalkerFiles());
    ASSERT_NE(model, nullptr);
    AIInstance instance(model, nullptr);
    // The first frame is used up by the initialisation: neither onEnterFrame nor onLoop is in the
    // trail until the second one.
    EXPECT_TRUE(instance.RunOneFrame(0.03f));
    EXPECT_EQ(Trail(), "onInit,Idle_onEnter,");
    EXPECT_EQ(StateName(instance), "Idle");
    EXPECT_TRUE(instance.RunOneFrame(0.03f));
    EXPECT_EQ(Trail(), "onEnterFrame,Idle_onLoop,");

    // A disabled instance keeps its state and refuses everything.
    instance.SetEnabled(false);
    EXPECT_FALSE(instance.RunOneFrame(0.03f));
    EXPECT_FALSE(instance.ChangeState("Run"));
    EXPECT_FALSE(instance.CallHandler("onHit", nullptr, 0));
    // The empty trail shows that the three refused calls stopped before any of the model's code
    // ran.
    EXPECT_EQ(Trail(), "");
    EXPECT_EQ(StateName(instance), "Idle");
}

TEST_F(AIInstanceTest, StateChangesFollowTheirRules)
{
    AIModel* model = Load("Walker", WalkerFiles());
    ASSERT_NE(model, nullptr);
    AIInstance instance(model, nullptr);
    ASSERT_TRUE(instance.Initialize());
    EXPECT_EQ(Trail(), "onInit,Idle_onEnter,");

    // Each row starts from the state the row before it ended in, so the order of the rows matters:
    // the failing onLeave in the third row needs Run to be current, which the second row sees to.
    // pTrail and pCurrent are what is expected after the change.
    struct Step
    {
        const char* pState;
        bool bFailLeave;
        bool bResult;
        const char* pTrail;
        const char* pCurrent;
    };
    const Step steps[] = {
        {"Idle", false, true, "", "Idle"},                       // the current state: nothing called
        {"Run", false, true, "Idle_onLeave,Run_onEnter,", "Run"}, // leave, then enter
        {"Idle", true, false, "Run_onLeave,", "Run"},             // a failing onLeave keeps the state
        {"Quiet", false, true, "Run_onLeave,", "Quiet"},          // no onEnter code: entered silently
        {"Run", false, true, "Run_onEnter,", "Run"},              // no onLeave code: left silently
        {"Missing", false, false, "", "Run"},                     // undeclared
        {nullptr, false, false, "", "Run"},
        {"Broken", false, false, "Run_onLeave,Broken_onEnter,", "Broken"}, // a failing onEnter still enters
    };
    for (const Step& step : steps)
    {
        SCOPED_TRACE(step.pState ? step.pState : "null");
        // Set again for each row, so the failure asked for in the third one does not carry over
        // into the fourth, where Run must be left normally.
        SetGlobalFlag("failLeave", step.bFailLeave);
        EXPECT_EQ(instance.ChangeState(step.pState), step.bResult);
        EXPECT_EQ(Trail(), step.pTrail);
        EXPECT_EQ(StateName(instance), step.pCurrent);
    }
}

TEST_F(AIInstanceTest, AResetLeavesTheKeptStateBeforeInitialisingAgain)
{
    AIModel* model = Load("Walker", WalkerFiles());
    ASSERT_NE(model, nullptr);
    AIInstance instance(model, nullptr);
    // The state change initialises a fresh instance first, so Idle is entered and left again
    // before Run is entered.
    ASSERT_TRUE(instance.ChangeState("Run"));
    EXPECT_EQ(Trail(), "onInit,Idle_onEnter,Idle_onLeave,Run_onEnter,");
    instance.GetVariable("speed")->SetNumberValue(9.0f);

    // Reset gives the variables their initial values at once, 9 going back to 2, but Run is still
    // the current state afterwards.
    EXPECT_TRUE(instance.Reset());
    EXPECT_EQ(instance.GetVariable("speed")->GetNumberValue(), 2.0f);
    EXPECT_EQ(StateName(instance), "Run");
    EXPECT_TRUE(instance.RunOneFrame(0.03f));
    // The trail was last read before the reset, so it covers the reset and the frame together: the
    // kept state is left before onInit runs, and then the initial state is entered.
    EXPECT_EQ(Trail(), "Run_onLeave,onInit,Idle_onEnter,");
}

TEST_F(AIInstanceTest, WithoutAnInitialStateNoStateIsEnteredOrLeftOnItsOwn)
{
    AIModel* model = Load("Drifter", {{"handlers/onInit.lua", Member("Drifter", "onInit")},
                                      {"states/Walk/onEnter.lua", Member("Drifter", "Walk_onEnter")},
                                      {"states/Walk/onLeave.lua", Member("Drifter", "Walk_onLeave")}});
    ASSERT_NE(model, nullptr);
    AIInstance instance(model, nullptr);
    EXPECT_TRUE(instance.RunOneFrame(0.03f));
    EXPECT_EQ(Trail(), "onInit,");
    // Initialised, but without an initial state in the model the index stays at -1 until
    // ChangeState is called.
    EXPECT_EQ(instance.GetCurrentState(), -1);
    EXPECT_TRUE(instance.ChangeState("Walk"));
    EXPECT_EQ(Trail(), "Walk_onEnter,");
    instance.Reset();
    EXPECT_TRUE(instance.RunOneFrame(0.03f));
    // Walk has onLeave code, so its absence here shows that the state was dropped without being
    // left, unlike in a model with an initial state.
    EXPECT_EQ(Trail(), "onInit,");
    EXPECT_EQ(instance.GetCurrentState(), -1);
}

TEST_F(AIInstanceTest, NamesTooLongForTheFunctionBufferAreRefused)
{
    AIModel* model = Load("Walker", WalkerFiles());
    ASSERT_NE(model, nullptr);
    AIInstance instance(model, nullptr);
    // The buffer must hold the state's name, the eight characters of "_onLeave" and the closing
    // zero. If its size were 64, the longest name that fits would have 64 - 1 - 8 = 55 characters.
    const std::string longest(AIInstance::kFunctionNameSize - 1 - std::string("_onLeave").size(), 'x');
    const std::string tooLong = longest + "x";
    // Both names have code in the class: the one that fits the buffer exactly runs, the one a
    // character longer is refused before its name is written anywhere.
    for (const std::string& name : {longest, tooLong})
        ASSERT_TRUE(oRuntime.RunString(("Walker['" + name + "_onLeave'] = function ( ) trail = '" + std::to_string(name.size()) + "' end").c_str()));
    EXPECT_EQ(instance.CallStateOnLeave(longest.c_str()), 0);
    // Each of the two functions writes the length of its own state name, so the trail also tells
    // which of them ran.
    EXPECT_EQ(Trail(), std::to_string(longest.size()));
    EXPECT_EQ(instance.CallStateOnLeave(tooLong.c_str()), -1);
    EXPECT_EQ(Trail(), "");
    EXPECT_EQ(instance.CallStateOnEnter(std::string(4096, 'y').c_str()), -1);
    EXPECT_FALSE(instance.ChangeState(tooLong.c_str()));
    // A null name is answered like one that is too long, with -1.
    EXPECT_EQ(instance.CallStateOnLoop(nullptr), -1);
}

std::vector<uint8> Saved(const AIController& controller)
{
    File file;
    file.OpenInMemory(true);
    // EXPECT and not ASSERT, since a fatal assertion needs a function that returns void.
    EXPECT_TRUE(controller.Save(file));
    // Copied while the file is still open, because the buffer belongs to it.
    std::vector<uint8> bytes(file.GetBuffer().GetData(), file.GetBuffer().GetData() + file.GetBuffer().GetDataSize());
    file.Close();
    return bytes;
}

bool LoadInto(AIController& controller, const std::vector<uint8>& bytes)
{
    File file;
    file.OpenInMemory(true);
    // Adding the data leaves the cursor at the start, so Load reads from the first byte.
    file.AddData(uint32(bytes.size()), bytes.data());
    const bool loaded = controller.Load(file);
    file.Close();
    return loaded;
}

// Little-endian fields of a hand-written section.
struct SectionBytes
{
    std::vector<uint8> aBytes;
    // push_back returns nothing, so the comma operator supplies the reference that lets the calls
    // be chained.
    SectionBytes& U8(uint8 value) { return aBytes.push_back(value), *this; }
    SectionBytes& U32(uint32 value)
    {
        // Lowest byte first: 0x01020304 is stored as 04 03 02 01.
        for (int i = 0; i < 4; ++i)
            aBytes.push_back(uint8(value >> (8 * i)));
        return *this;
    }
    SectionBytes& Text(const std::string& text)
    {
        // The length comes first and no closing zero follows: "Enemy" takes 4 + 5 = 9 bytes.
        U32(uint32(text.size()));
        aBytes.insert(aBytes.end(), text.begin(), text.end());
        return *this;
    }
    SectionBytes& Number(float value)
    {
        // The float's bit pattern is copied as it is, not converted to an integer. With the type
        // byte in front a number takes five bytes.
        uint32 bits;
        std::memcpy(&bits, &value, 4);
        return U8(AIVariable::kTypeNumber).U32(bits);
    }
    // The size in front counts the inner bytes and not its own four.
    SectionBytes& Section(const SectionBytes& inner)
    {
        U32(uint32(inner.aBytes.size()));
        aBytes.insert(aBytes.end(), inner.aBytes.begin(), inner.aBytes.end());
        return *this;
    }
};

TEST_F(AIInstanceTest, ARecordSectionKeepsModelsAndInitialValuesInEveryVersion)
{
    AIModel* model = Load("Enemy", {{"model.txt", "variable speed number 2\nvariable armour number 1\n"}});
    ASSERT_NE(model, nullptr);
    AIController controller{static_cast<GamePlayer*>(nullptr)};
    ASSERT_TRUE(controller.AddAIModel(model));
    AIVariable three;
    three.SetNumberValue(3.0f);
    ASSERT_TRUE(controller.GetInstanceAt(0)->SetInitialValue("speed", three));
    // The 34 bytes are the section size (4), version (1), instance count (1), "Enemy" (9), the
    // size of the values section (4), the value count (1), "speed" (9) and the number (5). Armour
    // is not in it, since the instance was given no initial value for it.
    const std::vector<uint8> expected =
        SectionBytes().Section(SectionBytes().U8(3).U8(1).Text("Enemy").Section(SectionBytes().U8(1).Text("speed").Number(3.0f))).aBytes;
    EXPECT_EQ(expected.size(), 34u);
    EXPECT_EQ(Saved(controller), expected);

    struct Case
    {
        const char* pName;
        std::vector<uint8> aBytes;
        std::vector<float> aSpeedArmour;
    };
    // Version 1 has model names alone, so the declared 2 and 1 remain. Version 2 has two counted
    // lists of values one after the other, version 3 a single one. In the last row Enemy is still
    // found behind the values of the model that is missing.
    const Case cases[] = {
        {"version 3", expected, {3.0f, 1.0f}},
        {"version 2, two lists",
         SectionBytes()
             .Section(SectionBytes().U8(2).U8(1).Text("Enemy").Section(
                 SectionBytes().U8(1).Text("speed").Number(4.0f).U8(1).Text("armour").Number(5.0f)))
             .aBytes,
         {4.0f, 5.0f}},
        {"version 1, no values", SectionBytes().Section(SectionBytes().U8(1).U8(1).Text("Enemy")).aBytes, {2.0f, 1.0f}},
        {"an undeclared name ends the values",
         SectionBytes()
             .Section(SectionBytes().U8(3).U8(1).Text("Enemy").Section(
                 SectionBytes().U8(2).Text("speed").Number(6.0f).Text("ghost").Number(7.0f)))
             .aBytes,
         {6.0f, 1.0f}},
        {"a model that cannot be got is skipped with its values",
         SectionBytes()
             .Section(SectionBytes().U8(3).U8(2).Text("Missing").Section(SectionBytes().U8(1).Text("speed").Number(8.0f)).Text("Enemy").Section(
                 SectionBytes().U8(0)))
             .aBytes,
         {2.0f, 1.0f}},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.pName);
        AIController loaded{static_cast<GamePlayer*>(nullptr)};
        ASSERT_TRUE(LoadInto(loaded, test.aBytes));
        ASSERT_EQ(loaded.GetInstanceCount(), 1u);
        AIInstance* instance = loaded.GetInstanceAt(0);
        EXPECT_EQ(instance->GetModel(), model);
        // The section holds initial values, so the variables are compared after a reset, which is
        // what sets them to those values.
        ASSERT_TRUE(instance->Reset());
        EXPECT_EQ(instance->GetVariable("speed")->GetNumberValue(), test.aSpeedArmour[0]);
        EXPECT_EQ(instance->GetVariable("armour")->GetNumberValue(), test.aSpeedArmour[1]);
    }
    // A version above 3 is refused, even when the section announces no instances.
    AIController refused{static_cast<GamePlayer*>(nullptr)};
    EXPECT_FALSE(LoadInto(refused, SectionBytes().Section(SectionBytes().U8(4).U8(0)).aBytes));
}

TEST_F(AIInstanceTest, CountsSavedMatchTheEntriesSaved)
{
    Resource* resource = nullptr;
    ASSERT_TRUE(AIModel::Create(resource));
    AIModel* model = static_cast<AIModel*>(resource);
    aModels.push_back(model);
    model->SetName("Many");
    AIController controller{static_cast<GamePlayer*>(nullptr)};
    ASSERT_TRUE(controller.AddAIModel(model));
    AIVariableTemplate declared;
    declared.oValue.SetNumberValue(0.0f);
    // 300 is more than the one byte of the value count can hold. Each name is declared in the
    // model before the instance gets a value for it.
    for (int i = 0; i < 300; ++i)
    {
        const String name(("v" + std::to_string(i)).c_str());
        ASSERT_TRUE(model->AddVariable(name, declared));
        ASSERT_TRUE(controller.GetInstanceAt(0)->SetInitialValue(name, declared.oValue));
    }
    const std::vector<uint8> bytes = Saved(controller);
    // Section size, version, instance count, "Many", values section size, then the value count.
    ASSERT_GT(bytes.size(), 18u);
    // The value count is at offset 18, after 4 + 1 + 1 + 8 + 4 bytes. It stops at 255 rather than
    // wrapping, which would give 300 - 256 = 44.
    EXPECT_EQ(bytes[18], 255);
    File file;
    file.OpenInMemory(true);
    // Without its first 14 bytes the data begins with the size of the values section, so the
    // variables can be read on their own, as the controller would reach them.
    file.AddData(uint32(bytes.size() - 14), bytes.data() + 14);
    ASSERT_TRUE(file.BeginReadSection());
    AIInstance reader(model, nullptr);
    EXPECT_TRUE(reader.LoadVariables(file, 3));
    EXPECT_EQ(reader.GetInitialValues().GetCount(), 255u);
    // The cursor at the very end shows that exactly 255 entries were written. Entries beyond the
    // count would be left over here.
    EXPECT_EQ(file.GetCursor(), bytes.size() - 14);
    file.Close();
}

// A controller names its models, then what each names: its scripts and the templates of its XML
// variables, each once; a kind asks for that kind alone.
TEST_F(AIInstanceTest, AControllerNamesItsModelsWithTheirScriptsAndTemplates)
{
    oFolder.Write("Resources/XML/Settings.xml", "<settings/>");
    AIModel* guard = Load("Guard", {{"model.txt", "variable doc xml Settings\n"}, {"handlers/onInit.lua", Member("Guard", "onInit")}});
    AIModel* walker = Load("Walker", WalkerFiles());
    ASSERT_NE(guard, nullptr);
    ASSERT_NE(walker, nullptr);
    AIController controller(static_cast<GamePlayer*>(nullptr));
    Array<ResourceRef> refs;
    // The result tells whether anything was added, so a controller without models gives false.
    EXPECT_FALSE(controller.SearchReferencedResources(ResourceKind::kAny, refs, false));
    ASSERT_TRUE(controller.AddAIModel(guard));
    ASSERT_TRUE(controller.AddAIModel(walker));

    // Each reference becomes its type number, a space and its name, so one comparison checks both.
    const auto names = [](const Array<ResourceRef>& found) {
        std::vector<std::string> listed;
        for (const ResourceRef& ref : found)
            listed.push_back(std::to_string(ref.iType) + " " + ref.sName.GetBuffer());
        return listed;
    };
    EXPECT_TRUE(controller.SearchReferencedResources(ResourceKind::kAny, refs, false));
    const std::vector<std::string> all = names(refs);
    // The first four entries are compared in order: a model is followed by what it refers to
    // before the next model comes. Further scripts may follow.
    ASSERT_GE(all.size(), 4u);
    EXPECT_EQ(all[0], "8 Guard");
    EXPECT_EQ(all[1], "5 Guard_Handler_onInit");
    EXPECT_EQ(all[2], "6 Settings");
    EXPECT_EQ(all[3], "8 Walker");
    EXPECT_EQ(std::count(all.begin(), all.end(), "5 Walker_State_Idle_onEnter"), 1);
    // Nothing new the second time.
    EXPECT_FALSE(controller.SearchReferencedResources(ResourceKind::kAny, refs, false));

    const struct
    {
        uint32 iKind;
        // Just the beginning of the expected list: Walker's scripts come after Guard's, and the
        // loop below checks them by type alone.
        std::vector<std::string> aFirst;
    } kinds[] = {{ResourceKind::kAIModel, {"8 Guard", "8 Walker"}}, {ResourceKind::kXMLTemplate, {"6 Settings"}}, {ResourceKind::kScript, {"5 Guard_Handler_onInit"}}};
    for (const auto& kind : kinds)
    {
        SCOPED_TRACE(kind.iKind);
        Array<ResourceRef> only;
        EXPECT_TRUE(controller.SearchReferencedResources(kind.iKind, only, false));
        const std::vector<std::string> found = names(only);
        ASSERT_GE(found.size(), kind.aFirst.size());
        EXPECT_EQ(std::vector<std::string>(found.begin(), found.begin() + std::ptrdiff_t(kind.aFirst.size())), kind.aFirst);
        // The text before the first space is the type number, so this finds an entry of another
        // kind anywhere in the list.
        for (const std::string& name : found)
            EXPECT_EQ(name.substr(0, name.find(' ')), std::to_string(kind.iKind));
    }
}

// An XML variable that starts empty gets a root element named "xml"; one with content keeps it.
TEST_F(AIInstanceTest, AnEmptyXMLVariableStartsWithAnXMLRootElement)
{
    AIModel* model = Load("Notes", {{"model.txt", "variable blank xml\nvariable filled xml <page/>\n"}});
    ASSERT_NE(model, nullptr);
    AIController controller(static_cast<GamePlayer*>(nullptr));
    ASSERT_TRUE(controller.AddAIModel(model));
    AIInstance* instance = controller.GetInstanceAt(0);
    // The first round looks at the instance as it was created, the second at what the reset made
    // of it.
    for (int round = 0; round < 2; ++round)
    {
        SCOPED_TRACE(round);
        const XMLObject* blank = instance->GetVariable("blank")->GetXMLValue();
        ASSERT_NE(blank, nullptr);
        ASSERT_NE(blank->GetRootElement(), nullptr);
        EXPECT_EQ(blank->GetRootElement()->GetName(), String("xml"));
        // Exactly one child, so the reset in between has not added a second root to the first.
        EXPECT_EQ(blank->GetChildCount(), 1u);
        EXPECT_EQ(blank->GetRootElement()->GetChildCount(), 0u);
        const XMLObject* filled = instance->GetVariable("filled")->GetXMLValue();
        ASSERT_NE(filled->GetRootElement(), nullptr);
        EXPECT_EQ(filled->GetRootElement()->GetName(), String("page"));
        // The model's own declaration stays empty: each reset starts from it again.
        EXPECT_TRUE(model->GetVariable("blank")->oValue.GetXMLValue()->IsEmpty());
        instance->Reset();
    }
}
}
}
