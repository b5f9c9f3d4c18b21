#include "EngineCore/HighLevel/AI/AINativeAPI.h"
#include "EngineCore/HighLevel/ScriptAPI/AIScriptAPI.h"
#include "EngineCore/HighLevel/Scripting/ScriptAPIPackage.h"
#include "EngineCore/HighLevel/Scripting/ScriptNativeKey.h"
#include "Tests/Support/LogRecorder.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace Quorin::EngineCore
{
namespace
{
using Testing::LogRecorder;

struct Face
{
    std::string sName;
    uint32 iKey;
    QelX::AICallback pCallback;
};

// Every row of every package that has a native face, walked apart from the engine's own walk.
std::vector<Face> NativeFaces()
{
    std::vector<Face> faces;
    for (uint32 p = 0; p < AIScriptAPI::kPackageCount; ++p)
    {
        const ScriptAPIPackage* package = AIScriptAPI::GetPackage(p);
        for (const ScriptAPIPackageList& list : kScriptAPIPackageLists)
            for (uint32 i = 0; i < (package->*list.pfnFunctionCount)(); ++i)
                if (const ScriptAPIFunction* function = (package->*list.pfnFunctionAt)(i); function->pNativeCallback)
                    faces.push_back({std::string(package->GetName()) + "." + function->pName, function->iNativeKey, function->pNativeCallback});
        // Callbacks without a Lua twin follow their package's other faces.
        for (uint32 i = 0; i < package->GetNativeOnlyFunctionCount(); ++i)
        {
            const ScriptAPIFunction* function = package->GetNativeOnlyFunctionAt(i);
            faces.push_back({std::string(package->GetName()) + "." + function->pName, function->iNativeKey, function->pNativeCallback});
        }
    }
    return faces;
}

// A plug-in's table that keeps every pair it is handed, in order.
class RecordingTable : public QelX::AIEngineAPI
{
public:
    void RegisterCallback(uint32 key, QelX::AICallback callback) override { aCalls.emplace_back(key, callback); }

    std::vector<std::pair<uint32, QelX::AICallback>> aCalls;
};

TEST(AINativeAPI, EveryNativeFaceOfThePackagesHasItsOwnSlotFilledWithItsCallback)
{
    const std::vector<Face> faces = NativeFaces();
    ASSERT_FALSE(faces.empty());
    std::map<uint32, QelX::AICallback> byKey;
    for (const Face& face : faces)
    {
        EXPECT_EQ(face.iKey, ScriptNativeKey::Of(face.sName.substr(0, face.sName.find('.')).c_str(), face.sName.substr(face.sName.find('.') + 1).c_str()))
            << face.sName;
        const auto [it, added] = byKey.emplace(face.iKey, face.pCallback);
        EXPECT_TRUE(added || it->second == face.pCallback) << face.sName << " shares a key with another callback";
    }

    const AIScriptAPI registry;
    AINativeAPI table(&registry);
    ASSERT_EQ(table.GetSlotCount(), byKey.size());
    for (uint32 i = 0; i < table.GetSlotCount(); ++i)
    {
        EXPECT_TRUE(byKey.count(table.GetSlotKey(i)));
        EXPECT_EQ(table.Find(table.GetSlotKey(i)), nullptr);
    }

    LogRecorder log;
    EXPECT_TRUE(registry.RegisterAllNativeCallbacks(table));
    for (const Face& face : faces)
        EXPECT_EQ(table.Find(face.iKey), face.pCallback) << face.sName;
    EXPECT_EQ(LogRecorder::Lines(),
              (std::vector<Testing::LogLine>{{'M', 1, "Registered " + std::to_string(faces.size()) + " native API functions"}}));
}

TEST(AINativeAPI, APlugInTableIsHandedEveryPairInPackageOrder)
{
    const std::vector<Face> faces = NativeFaces();
    RecordingTable table;
    EXPECT_TRUE(AIScriptAPI().RegisterAllNativeCallbacks(table));
    ASSERT_EQ(table.aCalls.size(), faces.size());
    for (size_t i = 0; i < faces.size(); ++i)
        EXPECT_EQ(table.aCalls[i], std::make_pair(faces[i].iKey, faces[i].pCallback)) << faces[i].sName;
    // The first is the first native face of the first package in registry order that has one.
    const ScriptAPIFunction* first = nullptr;
    for (uint32 p = 0; p < AIScriptAPI::kPackageCount && !first; ++p)
        for (const ScriptAPIPackageList& list : kScriptAPIPackageLists)
        {
            const ScriptAPIPackage* package = AIScriptAPI::GetPackage(p);
            for (uint32 f = 0; f < (package->*list.pfnFunctionCount)() && !first; ++f)
                if ((package->*list.pfnFunctionAt)(f)->pNativeCallback)
                    first = (package->*list.pfnFunctionAt)(f);
        }
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(table.aCalls.front().first, first->iNativeKey);
}

TEST(AINativeAPI, TheObjectReferenceCallbacksAreFoundByTheirKeys)
{
    const AIScriptAPI registry;
    AINativeAPI table(&registry);
    EXPECT_TRUE(registry.RegisterAllNativeCallbacks(table));
    for (const uint32 key : {0x4fa495a4u, 0xfad55384u, 0x39914079u})
        EXPECT_NE(table.Find(key), nullptr) << std::hex << key;
}

TEST(AINativeAPI, AnUnknownKeyChangesNoSlot)
{
    const AIScriptAPI registry;
    AINativeAPI table(&registry);
    registry.RegisterAllNativeCallbacks(table);
    const uint32 known = ScriptNativeKey::Of("log", "isEnabled");
    const QelX::AICallback before = table.Find(known);
    ASSERT_NE(before, nullptr);
    const uint32 unknown = ScriptNativeKey::Of("log", "nothing");
    table.RegisterCallback(unknown, [](int, const QelX::AIVariable*, QelX::AIVariable*) { return 0; });
    EXPECT_EQ(table.Find(unknown), nullptr);
    EXPECT_EQ(table.Find(known), before);
    // A known key is replaced.
    table.RegisterCallback(known, nullptr);
    EXPECT_EQ(table.Find(known), nullptr);
}
}
}
