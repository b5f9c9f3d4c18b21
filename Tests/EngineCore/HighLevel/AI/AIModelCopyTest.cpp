#include "EngineCore/HighLevel/AI/AIInstance.h"
#include "EngineCore/HighLevel/AI/AIModel.h"
#include "EngineCore/HighLevel/Scripting/Script.h"
#include "EngineCore/LowLevel/Core/ResourceKind.h"

#include "Tests/Support/AIRuntimeTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace Quorin::EngineCore
{
namespace
{
using Quorin::Testing::TempFolder;
using AITest::NameOf;
using Testing::LogRecorder;

// The AI room's registry and a package whose one constant a model's code names: it is bound only
// for a model whose chunks name it.
class ProbeScriptAPI : public AITest::AIRoomScriptAPI
{
public:
    ProbeScriptAPI()
    {
        static constexpr ScriptAPIConstant kConstants[] = {ScriptAPINumber("kMark", 7.0f)};
        static constexpr ScriptAPIPackage kProbe("probe", {nullptr, 0, kConstants, 1});
        AddPackage(&kProbe);
    }
};

// Each member appends its name to the global "trail"; the handler adds the function's answer.
AITest::Files GuardFiles()
{
    return {{"model.txt", "variable speed number 2\ninitial Idle\n"},
            {"functions/mark.lua", "function Guard.mark ( )\n  return probe.kMark\nend\n"},
            {"states/Idle/onEnter.lua", "function Guard.Idle_onEnter ( )\n  trail = ( trail or '' ) .. 'Idle_onEnter,'\nend\n"},
            {"handlers/onHit.lua", "function Guard.onHit ( )\n  trail = ( trail or '' ) .. 'onHit' .. this.mark ( ) .. ','\nend\n"}};
}

const char* const kGuardMembers[] = {"_Function_mark", "_State_Idle_onEnter", "_Handler_onHit"};

class AIModelCopyTest : public AITest::AIRuntimeTestOn<ProbeScriptAPI>
{
protected:
    AIModel* Copy(const char* from, const char* to)
    {
        AIModel* copy = static_cast<AIModel*>(oFactory.CopyResource(AIModel::kResourceType, from, to));
        if (copy)
            aModels.push_back(copy);
        return copy;
    }

    // A model's files lie in its project folder: "Enemies/Guard" keeps them under "Enemies/Resources/".
    std::string ScriptFile(const std::string& model, const char* member, const char* extension) const
    {
        return oFolder / (FolderOf(model) + ScriptPath(model.substr(FolderOf(model).size()) + member, extension));
    }
    std::string ModelFile(const std::string& model) const { return oFolder / (FolderOf(model) + ModelPath(model.substr(FolderOf(model).size()))); }

    static std::string FolderOf(const std::string& model)
    {
        const size_t slash = model.rfind('/');
        return slash == std::string::npos ? "" : model.substr(0, slash + 1);
    }
};

// A copy made by the factory is a model of its own: its scripts are copied with their chunks, declare
// the copy's class (its short name, also inside a folder), and run as the copy's code.
TEST_F(AIModelCopyTest, ACopiedModelRunsItsOwnCodeUnderItsNewName)
{
    const std::pair<std::string, std::string> cases[] = {{"Guard", "Hero"}, {"Enemies/Guard", "Enemies/Hero"}};
    for (const auto& [from, to] : cases)
    {
        SCOPED_TRACE(from + " to " + to);
        AIModel* source = Load(from, GuardFiles());
        ASSERT_NE(source, nullptr);
        AIModel* copy = Copy(from.c_str(), to.c_str());
        ASSERT_NE(copy, nullptr);
        EXPECT_STREQ(copy->GetName().GetBuffer(), to.c_str());
        EXPECT_TRUE(oRuntime.IsRegistered(copy));
        EXPECT_EQ(TempFolder::Read(ModelFile(to)), TempFolder::Read(ModelFile(from)));
        for (const char* member : kGuardMembers)
        {
            std::string text = TempFolder::Read(ScriptFile(from, member, "lua"));
            text.replace(text.find("Guard."), 6, "Hero.");
            EXPECT_EQ(TempFolder::Read(ScriptFile(to, member, "lua")), text) << member;
            EXPECT_EQ(TempFolder::Read(ScriptFile(to, member, "lub")), TempFolder::Read(ScriptFile(from, member, "lub"))) << member;
        }
        EXPECT_EQ(NameOf(copy->GetFunctions().Get("mark")->pScript), to + "_Function_mark");
        EXPECT_EQ(NameOf(copy->GetStates().Get("Idle")->apScripts[AIState::kEnter]), to + "_State_Idle_onEnter");
        EXPECT_EQ(NameOf(copy->GetHandlers().Get("onHit")->pScript), to + "_Handler_onHit");
        EXPECT_EQ(copy->GetInitialState(), "Idle");
        ASSERT_NE(copy->GetAPIConstantsDependencies().Get("probe.kMark"), nullptr);

        AIInstance copied(copy, nullptr);
        EXPECT_TRUE(copied.CallHandler("onHit", nullptr, 0));
        EXPECT_EQ(Trail(), "Idle_onEnter,onHit7,");
        EXPECT_EQ(copied.GetVariable("speed")->GetNumberValue(), 2.0f);
        // The source keeps its own class and code.
        AIInstance original(source, nullptr);
        EXPECT_TRUE(original.CallHandler("onHit", nullptr, 0));
        EXPECT_EQ(Trail(), "Idle_onEnter,onHit7,");
        EXPECT_EQ(TempFolder::Read(ScriptFile(from, "_Handler_onHit", "lua")).find("function Guard.onHit"), 0u);
    }
}

// The copy's members take the scripts whose declarations name them, when the source has the member
// too: a handler's script that declares a state's loop becomes the copy's loop.
TEST_F(AIModelCopyTest, TheCopysMembersTakeTheScriptsTheirDeclarationsName)
{
    AITest::Files files = GuardFiles();
    files.push_back({"handlers/onPing.lua", "function Guard.Idle_onLoop ( )\n  trail = ( trail or '' ) .. 'loop,'\nend\n"});
    files.push_back({"handlers/onPong.lua", "function Guard.Gone_onLoop ( )\nend\n"});
    ASSERT_NE(Load("Guard", files), nullptr);
    AIModel* copy = Copy("Guard", "Hero");
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(NameOf(copy->GetStates().Get("Idle")->apScripts[AIState::kLoop]), "Hero_Handler_onPing");
    EXPECT_EQ(NameOf(copy->GetStates().Get("Idle")->apScripts[AIState::kEnter]), "Hero_State_Idle_onEnter");
    EXPECT_EQ(NameOf(copy->GetHandlers().Get("onPing")->pScript), "Hero_Handler_onPing");
    // A state neither model has takes nothing.
    EXPECT_EQ(copy->GetStates().Get("Gone"), nullptr);
    EXPECT_EQ(NameOf(copy->GetHandlers().Get("onPong")->pScript), "Hero_Handler_onPong");
}

TEST_F(AIModelCopyTest, ACopyThatCannotBeWrittenGivesNothingAndLogsWhy)
{
    ASSERT_NE(Load("Guard", GuardFiles()), nullptr);
    const std::string models = oFolder.Path() + "/Resources/AIModels/";
    LogRecorder log;
    // No folder for the copy: the model file cannot be written, whether by the model or the factory.
    EXPECT_EQ(Copy("Guard", "Allies/Hero"), nullptr);
    const std::string line = "Could not copy '" + models + "Guard.aim' to '" + oFolder.Path() +
                             "/Allies/Resources/AIModels/Hero.aim' : cannot write the target (No such file or directory)";
    EXPECT_EQ(LogRecorder::Warnings(), (std::vector<std::string>{line, line}));
    EXPECT_FALSE(std::filesystem::exists(oFolder / "Allies"));

    LogRecorder::Clear();
    EXPECT_EQ(Copy("Guard", "../Hero"), nullptr);
    EXPECT_EQ(LogRecorder::Warnings(), std::vector<std::string>{"Bad resource file name: '../Hero'"});
    AIModel* source = static_cast<AIModel*>(oFactory.FindResource(AIModel::kResourceType, "Guard", String()));
    ASSERT_NE(source, nullptr);
    LogRecorder::Clear();
    EXPECT_EQ(source->CopyTo("/tmp/Hero"), 0u);
    EXPECT_EQ(LogRecorder::Warnings(), std::vector<std::string>{"Bad resource file name: '/tmp/Hero'"});

    LogRecorder::Clear();
    EXPECT_EQ(Copy("Nobody", "Hero"), nullptr);
    EXPECT_EQ(LogRecorder::CountBeginningWith("Could not copy '" + models + "Nobody.aim' to '" + models + "Hero.aim' : cannot read the source"), 1u);
    EXPECT_FALSE(std::filesystem::exists(models + "Hero.aim"));
}

// A copy whose scripts cannot be written (their chunks and texts both) still loads, without code.
TEST_F(AIModelCopyTest, AModelCopiedWithoutItsScriptsLoadsWithoutCode)
{
    ASSERT_NE(Load("Guard", GuardFiles()), nullptr);
    std::filesystem::create_directories(oFolder / "Allies/Resources/AIModels");
    LogRecorder log;
    AIModel* copy = Copy("Guard", "Allies/Hero");
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetFunctions().Get("mark")->pScript, nullptr);
    EXPECT_EQ(copy->GetHandlers().Get("onHit")->pScript, nullptr);
    // Five scripts, the chunk and the text of each: the state's loop and leave handlers have scripts too.
    EXPECT_EQ(LogRecorder::CountBeginningWith("Could not copy '" + oFolder.Path() + "/Resources/Scripts/Guard_"), 10u);
}
}
}
