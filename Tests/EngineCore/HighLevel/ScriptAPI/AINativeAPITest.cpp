#include "EngineCore/HighLevel/AI/AINativeAPI.h"
#include "EngineCore/HighLevel/ScriptAPI/AIScriptAPI.h"
#include "EngineCore/HighLevel/Scripting/ScriptAPIPackage.h"
#include "EngineCore/HighLevel/Scripting/ScriptNativeKey.h"
#include "Tests/Support/LogRecorder.h"

#include <gtest/gtest.h>

#include <algorithm>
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

// The registry's packages in plain alphabetical order of their names.
std::vector<const ScriptAPIPackage*> PackagesByName()
{
    std::vector<const ScriptAPIPackage*> packages;
    for (uint32 p = 0; p < AIScriptAPI::kPackageCount; ++p)
        packages.push_back(AIScriptAPI::GetPackage(p));
    std::sort(packages.begin(), packages.end(),
              [](const ScriptAPIPackage* a, const ScriptAPIPackage* b) { return std::string(a->GetName()) < b->GetName(); });
    return packages;
}

// Every row of every package that has a native face, walked apart from the engine's own walk.
std::vector<Face> NativeFaces()
{
    std::vector<Face> faces;
    for (const ScriptAPIPackage* package : PackagesByName())
    {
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
    // Packages by name, not in the registry's order: the cache before the camera and the collider.
    const auto at = [&](const char* package, const char* function) {
        const uint32 key = ScriptNativeKey::Of(package, function);
        return std::find_if(table.aCalls.begin(), table.aCalls.end(), [key](const auto& call) { return call.first == key; }) - table.aCalls.begin();
    };
    EXPECT_EQ(table.aCalls.front().first, ScriptNativeKey::Of("animation", "setCurrentClip"));
    EXPECT_LT(at("cache", "getFileStatus"), at("camera", "setFieldOfView"));
    EXPECT_LT(at("camera", "setFieldOfView"), at("collider", "create"));
}

TEST(AINativeAPI, TheObjectReferenceCallbacksAreFoundByTheirKeys)
{
    const AIScriptAPI registry;
    AINativeAPI table(&registry);
    EXPECT_TRUE(registry.RegisterAllNativeCallbacks(table));
    for (const uint32 key : {0x4fa495a4u, 0xfad55384u, 0x39914079u})
        EXPECT_NE(table.Find(key), nullptr) << std::hex << key;
}

// Every key a plug-in may have been built against, written out here apart from the engine's pins.
TEST(AINativeAPI, EveryPublishedKeyFindsItsFunctionsCallback)
{
    struct Published
    {
        const char* pName;
        uint32 iKey;
    };
    static const Published kKeys[] = {
        {"animation.setCurrentClip", 0x0C0B94C3u}, {"animation.getCurrentClip", 0x731527B4u},
        {"system.getInstallationStatus", 0x94BB1235u}, {"xml.copy", 0xFE220246u}, {"xml.createFromResource", 0x01532FFFu},
        {"application.getName", 0x31c05106u}, {"application.getUniqueIdentifier", 0xafd80ae0u},
        {"application.getUserCount", 0xd22cf14du}, {"application.getDefaultUser", 0x93fd7202u},
{"application.flushAIEvents", 0xc23e914du},
        {"application.getRetainedBackingTextureHandle", 0xa919181du},
        {"log.message", 0x7347f97eu}, {"log.warning", 0x85b455c7u}, {"log.error", 0x7069629bu}, {"log.enable", 0xb352778au},
        {"log.isEnabled", 0xcd9d66ebu},
        {"object.acquireObjectReference", 0x4fa495a4u}, {"object.getObjectHandleFromReference", 0xfad55384u},
        {"object.releaseObjectReference", 0x39914079u},
        {"user.setUserNativeNumber", 0x08a03076u}, {"user.getUserNativeNumber", 0x8866fdd0u},
        {"hud.newTemplateInstance", 0xf405a5d2u}, {"hud.getActionCount", 0x5a662670u}, {"hud.checkValidity", 0xb225c06bu},
        {"hud.getContainerChildAt", 0x1866eb74u},
        {"cache.copyFileToMemory", 0x3A2B8193u}, {"cache.storeMemoryAsFile", 0x8561FEF1u},
        {"math.clamp", 0xD2393966u}, {"math.interpolate", 0xDA2969A9u}, {"math.sin", 0x464F82CFu}, {"math.cos", 0x6F35EAE0u},
        {"math.tan", 0x8BD91E42u}, {"math.asin", 0xD7751C04u}, {"math.acos", 0xFE0F742Bu}, {"math.atan", 0x1AE38089u},
        {"math.atan2", 0x8EAB6609u}, {"math.min", 0x50F70CB5u}, {"math.max", 0x6CFA33ECu}, {"math.sqrt", 0x7AB5659Eu},
        {"math.resetRandomSeed", 0x3BEE1942u}, {"math.random", 0xEFF03FF4u}, {"math.gaussianRandom", 0xE08B4A79u},
        {"math.pow", 0x763833D0u}, {"math.floor", 0xCC7F98B2u}, {"math.trunc", 0x04834BE9u},
        {"math.roundToNearestInteger", 0xA75D6C82u}, {"math.roundToNearestPowerOfTwo", 0x52FAD7EAu}, {"math.ceil", 0x8BD96A61u},
        {"math.abs", 0xD91F40C3u}, {"math.mod", 0xE678422Du}, {"math.log", 0x7EB379A0u}, {"math.log10", 0x26832E23u},
        {"math.evaluateBSpline", 0x3CDF24BEu}, {"math.evaluateBezier", 0x2C09638Du}, {"math.evaluateCatmullRom", 0xD7BFECAAu},
        {"math.computeRayPlaneIntersection", 0x1FE83EDDu}, {"math.computeRaySphereIntersection", 0x926BAD4Bu},
        {"math.computeRayAABoxIntersection", 0x66F626F2u}, {"math.vectorAdd", 0x21244DA0u}, {"math.vectorSubtract", 0xD80753CBu},
        {"math.vectorDotProduct", 0xDC92D2C0u}, {"math.vectorCrossProduct", 0x7FC56AAEu}, {"math.vectorNormalize", 0x5679BCBEu},
        {"math.vectorLength", 0xF40C03FDu}, {"math.vectorScale", 0x921F3DD3u}, {"math.vectorInterpolate", 0x36DC1C3Cu},
        {"math.vectorReflect", 0x6812E3D5u}, {"math.vectorSetLength", 0x8033F48Bu}};

    std::map<std::string, QelX::AICallback> byName;
    for (const Face& face : NativeFaces())
        byName.emplace(face.sName, face.pCallback);
    const AIScriptAPI registry;
    AINativeAPI table(&registry);
    EXPECT_TRUE(registry.RegisterAllNativeCallbacks(table));
    for (const Published& row : kKeys)
    {
        const std::string name = row.pName;
        const auto face = byName.find(name);
        ASSERT_NE(face, byName.end()) << name;
        EXPECT_NE(table.Find(row.iKey), nullptr) << name;
        EXPECT_EQ(table.Find(row.iKey), face->second) << name;
        EXPECT_EQ(ScriptNativeKey::Of(name.substr(0, name.find('.')).c_str(), name.substr(name.find('.') + 1).c_str()), row.iKey) << name;
    }
    // The projector's mask functions stay Lua-only: their published keys find nothing.
    for (const uint32 key : {0x3b4f53aau, 0x4451e0ddu})
        EXPECT_EQ(table.Find(key), nullptr) << std::hex << key;
    EXPECT_EQ(ScriptNativeKey::Of("projector", "setClipMaskBit"), 0x3b4f53aau);
    EXPECT_EQ(ScriptNativeKey::Of("projector", "getClipMaskBit"), 0x4451e0ddu);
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
