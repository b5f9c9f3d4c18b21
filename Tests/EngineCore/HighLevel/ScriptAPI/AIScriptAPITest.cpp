/*
 * Checks the registry of script packages and the tables behind it: which package stands at which
 * index, that native keys do not clash, and which functions carry a description. These tests read
 * names, counts and pointers and run no script. The last test works on a live model instead,
 * because the model's name decides the folder put in front of a resource name.
 */
#include "EngineCore/HighLevel/AI/AIModel.h"
#include "EngineCore/HighLevel/ScriptAPI/AIScriptAPI.h"
#include "EngineCore/HighLevel/Scripting/ScriptAPIPackage.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>
#include <utility>
#include <algorithm>
#include <set>
#include <string>

namespace Quorin::EngineCore
{
namespace
{
TEST(AIScriptAPITest, RegistersTheThirtySixPackagesInTheirOrderWithAIFirst)
{
    AIScriptAPI* api = new (QUORIN_HERE) AIScriptAPI();
    // Fatal on purpose: the fixed indices below, up to 35, are valid only if the count is right.
    ASSERT_EQ(api->GetPackageCount(), AIScriptAPI::kPackageCount);
    EXPECT_STREQ(api->GetPackageAt(0)->GetName(), "ai");
    EXPECT_STREQ(api->GetPackageAt(4)->GetName(), "collider");
    EXPECT_STREQ(api->GetPackageAt(5)->GetName(), "cache");
    EXPECT_STREQ(api->GetPackageAt(35)->GetName(), "xml");
    // A set drops repeats, so its size equals the package count only when no two packages share a
    // name.
    std::set<std::string> names;
    for (uint32 i = 0; i < api->GetPackageCount(); ++i)
        names.insert(api->GetPackageAt(i)->GetName());
    EXPECT_EQ(names.size(), AIScriptAPI::kPackageCount);
    EXPECT_EQ(api->FindPackage("object"), api->GetPackageAt(20));
    EXPECT_EQ(api->FindPackage("nothing"), nullptr);
    EXPECT_STREQ(api->GetPackageAt(0)->GetDescription(), "");

    // A package is registered once.
    const ScriptAPIPackage* first = api->GetPackageAt(0);
    // Offering the pointer already held at index 0 must be refused and leave the count alone.
    EXPECT_FALSE(api->AddPackage(first));
    EXPECT_EQ(api->GetPackageCount(), AIScriptAPI::kPackageCount);
    delete api;
}

// Stands in as a row's callback where only the address matters; returning 0 tells Lua there are no
// results.
int Callback(lua_State*) { return 0; }

// Keys are taken at compile time from names: two callbacks whose names hash alike would share a slot.
TEST(AIScriptAPITest, NoTwoCallbacksOfTheRegistryShareANativeKey)
{
    const AIScriptAPI registry;
    std::vector<std::pair<uint32, QelX::AICallback>> faces;
    registry.ForEachNativeFace([&faces](uint32 key, QelX::AICallback callback) { faces.emplace_back(key, callback); });
    // With no pairs the loop below would compare nothing and the test would pass without checking
    // anything.
    ASSERT_FALSE(faces.empty());
    // Sorting by key puts equal keys side by side, so comparing neighbours is enough. The pairs
    // (5, A), (5, A) pass, being one callback listed twice, while (5, A), (5, B) fail.
    std::sort(faces.begin(), faces.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (size_t i = 1; i < faces.size(); ++i)
        EXPECT_TRUE(faces[i].first != faces[i - 1].first || faces[i].second == faces[i - 1].second) << std::hex << faces[i].first;
}

TEST(AIScriptAPITest, ATablePackageServesEachListFromItsRows)
{
    static const ScriptAPIFunction kPublic[] = {{"getName", &Callback, "sName", "hObject", 0, nullptr, 0},
                                                {"setName", &Callback, "", "hObject, sName", 0, nullptr, 0}};
    // The fifth value of a row is its flags, and the 1 here is read back through iFlags at the
    // end.
    static const ScriptAPIFunction kDeprecated[] = {{"oldName", &Callback, "", "", 1, nullptr, 0}};
    static const ScriptAPIConstant kConstants[] = {{"kLimit", ScriptAPIConstant::kTypeNumber, {4.0f}, 0}};
    // The lists go in as public, internal, deprecated. The empty braces leave the internal counts
    // at zero, and a list made from functions alone has no constants.
    const ScriptAPIPackage package("sample", ScriptAPIPackage::MakeList(kPublic, kConstants), {},
                                        ScriptAPIPackage::MakeList(kDeprecated));
    EXPECT_STREQ(package.GetName(), "sample");
    EXPECT_EQ(package.GetFunctionCount(), 2u);
    EXPECT_STREQ(package.GetFunctionAt(1)->pName, "setName");
    EXPECT_EQ(package.GetConstantCount(), 1u);
    EXPECT_EQ(package.GetConstantAt(0)->fValue, 4.0f);
    EXPECT_EQ(package.GetInternalFunctionCount(), 0u);
    EXPECT_EQ(package.GetInternalConstantCount(), 0u);
    EXPECT_EQ(package.GetDeprecatedFunctionCount(), 1u);
    EXPECT_EQ(package.GetDeprecatedConstantCount(), 0u);
    EXPECT_EQ(package.GetDeprecatedFunctionAt(0)->iFlags, 1u);
}

// Every record's description across every list: a sentence for openURL, the retired functions' notes,
// empty elsewhere.
TEST(AIScriptAPITest, FunctionRecordsCarryTheirDescriptions)
{
    const std::map<std::string, std::string> described = {
        {"system.openURL", "Call this function to open an URL."},
        {"sound.playSound", "Deprecated..."},
        {"object.interpolateTranslation", "Deprecated : do not use"},
        {"object.interpolateRotation", "Deprecated : do not use"},
        {"hud.setDefaultOnClickAction", "Deprecated"},
        {"hud.setDefaultOnClickedAction", "Deprecated"},
        {"hud.setDefaultOnKeyUpAction", "Deprecated"},
        {"hud.setDefaultOnKeyDownAction", "Deprecated"},
        {"hud.setComponentPositionUnits", "Not already available"},
        {"hud.setComponentSizeUnits", "Not already available"},
    };
    // Holds only the descriptions that are not empty, so comparing whole maps reports a missing
    // text as well as an unexpected one.
    std::map<std::string, std::string> found;
    for (uint32 p = 0; p < AIScriptAPI::kPackageCount; ++p)
    {
        const ScriptAPIPackage* package = AIScriptAPI::GetPackage(p);
        // Each entry holds pointers to the member functions that count and fetch one list, which
        // lets a single loop walk them all.
        for (const ScriptAPIPackageList& list : kScriptAPIPackageLists)
            for (uint32 i = 0; i < (package->*list.pfnFunctionCount)(); ++i)
            {
                const ScriptAPIFunction* function = (package->*list.pfnFunctionAt)(i);
                // Must stop the test on null, since the next line reads the first character.
                ASSERT_NE(function->pDescription, nullptr) << package->GetName() << "." << function->pName;
                if (*function->pDescription)
                    found[std::string(package->GetName()) + "." + function->pName] = function->pDescription;
            }
    }
    EXPECT_EQ(found, described);
}

TEST(AIScriptAPITest, ResourceNamesFromScriptsGoBehindTheRunningModelsFolder)
{
    Resource* resource = nullptr;
    ASSERT_TRUE(AIModel::Create(resource));
    AIModel* model = static_cast<AIModel*>(resource);
    struct Case
    {
        const char* pModel;
        const char* pName;
        const char* pFull;
    };
    // The folder is the model's name up to and including its last slash: "F1/F2/Guard" gives
    // "F1/F2/". A resource name with a slash of its own stays as it is, and a model without a
    // folder adds nothing.
    for (const Case& test : {Case{"F1/F2/Guard", "Click", "F1/F2/Click"}, Case{"F1/F2/Guard", "Sounds/Click", "Sounds/Click"},
                             Case{"F1/F2/Guard", "", "F1/F2/"}, Case{"Guard", "Click", "Click"}, Case{"Guard", "", ""}})
    {
        model->SetName(test.pModel);
        EXPECT_EQ(AIScriptAPIBuildFullResourceName(test.pName, model), test.pFull) << test.pModel << " " << test.pName;
    }
    model->Release();
}
}
}
