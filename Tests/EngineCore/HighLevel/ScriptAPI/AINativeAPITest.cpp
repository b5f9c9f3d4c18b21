/*
 * Checks that the engine's native callbacks can be found by key, both in the engine's own slot
 * table and in a table supplied by a plug-in. The expected list is gathered straight from the
 * packages and set against what RegisterAllNativeCallbacks hands over. Two counts recur: 1607
 * distinct keys, but 1608 registrations, because system.getInstallationStatus is handed over
 * twice. The slot table has 1610 slots, the other three being keys that get no callback. Many keys
 * are also written out as numbers, so a change in the key calculation shows up as a failure.
 */
#include "EngineCore/HighLevel/AI/AINativeAPI.h"
#include "EngineCore/HighLevel/ScriptAPI/AIScriptAPI.h"
#include "EngineCore/HighLevel/Scripting/ScriptAPIPackage.h"
#include "EngineCore/HighLevel/Scripting/ScriptNativeKey.h"
#include "Tests/Support/LogRecorder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace Quorin::EngineCore
{
namespace
{
using Testing::LogRecorder;

// One function that native code can call: its full "package.function" name, with the key and the
// callback stated in its package row.
struct Face
{
    std::string sName;
    uint32 iKey;
    QelX::AICallback pCallback;
};

// Every row of every package that has a native face, walked apart from the engine's own walk, in the
// packages' registration order and each package's list order.
std::vector<Face> NativeFaces()
{
    std::vector<const ScriptAPIPackage*> packages;
    for (uint32 p = 0; p < AIScriptAPI::kPackageCount; ++p)
        packages.push_back(AIScriptAPI::GetPackage(p));
    std::vector<Face> faces;
    for (const ScriptAPIPackage* package : packages)
    {
        const auto add = [&](const ScriptAPIFunction* function) {
            // Rows without a native callback are dropped here, so pCallback is non-null in each
            // Face that is returned.
            if (function->pNativeCallback)
                faces.push_back({std::string(package->GetName()) + "." + function->pName, function->iNativeKey, function->pNativeCallback});
        };
        // The lists are reached through pointers to member functions, so one loop serves all the
        // lists a package has.
        for (const ScriptAPIPackageList& list : kScriptAPIPackageLists)
            for (uint32 i = 0; i < (package->*list.pfnFunctionCount)(); ++i)
                add((package->*list.pfnFunctionAt)(i));
        // Native-only rows are walked separately from kScriptAPIPackageLists; without this loop
        // the expected list would lack the functions that have no Lua side.
        for (uint32 i = 0; i < package->GetNativeOnlyFunctionCount(); ++i)
            add(package->GetNativeOnlyFunctionAt(i));
    }
    return faces;
}

uint32 KeyOf(const std::string& name)
{
    // Splits at the first dot: "log.message" gives the package "log" and the function "message".
    // The name must hold a dot, since without one both parts would be the whole name.
    return ScriptNativeKey::Of(name.substr(0, name.find('.')).c_str(), name.substr(name.find('.') + 1).c_str());
}

// A plug-in's table that keeps every pair it is handed, in order.
class RecordingTable : public QelX::AIEngineAPI
{
public:
    // Repeats are kept, which a table addressed by key could not show; this is how a test sees
    // that one function is handed over twice.
    void RegisterCallback(uint32 key, QelX::AICallback callback) override { aCalls.emplace_back(key, callback); }

    // Where each call with the key was, in order.
    [[nodiscard]] std::vector<size_t> PositionsOf(const char* package, const char* function) const
    {
        // The result is empty for a key that was never handed over. Callers that take .at(0) then
        // get an exception, which fails the test instead of reading past the end.
        std::vector<size_t> positions;
        for (size_t i = 0; i < aCalls.size(); ++i)
            if (aCalls[i].first == ScriptNativeKey::Of(package, function))
                positions.push_back(i);
        return positions;
    }

    std::vector<std::pair<uint32, QelX::AICallback>> aCalls;
};

// The functions whose keys the table knows without ever receiving a callback for them.
const std::vector<std::string> kKeyedWithoutCallback = {"dynamics.getAngularSpeedLimit", "dynamics.getLinearSpeedLimit", "hud.getListItemIconAt"};

// Compares in both directions: each gathered face must be found under its key, and the slots left
// empty must be exactly the three listed names. That accounts for the slot count, 1607 filled plus
// 3 empty making 1610.
TEST(AINativeAPI, EveryNativeFaceOfThePackagesHasItsOwnSlotFilledWithItsCallback)
{
    const std::vector<Face> faces = NativeFaces();
    ASSERT_FALSE(faces.empty());
    std::map<uint32, QelX::AICallback> byKey;
    for (const Face& face : faces)
    {
        EXPECT_EQ(face.iKey, KeyOf(face.sName)) << face.sName;
        // emplace leaves an existing entry alone and reports false, so two rows with one key are
        // caught here instead of one hiding the other.
        const auto [it, added] = byKey.emplace(face.iKey, face.pCallback);
        EXPECT_TRUE(added) << face.sName << " shares a key with another callback";
    }
    EXPECT_EQ(byKey.size(), 1607u);

    const AIScriptAPI registry;
    // Building the table from the registry gives it its slots and keys but no callbacks; until the
    // registration runs, Find answers null for each slot.
    AINativeAPI table(&registry);
    ASSERT_EQ(table.GetSlotCount(), 1610u);
    for (uint32 i = 0; i < table.GetSlotCount(); ++i)
        EXPECT_EQ(table.Find(table.GetSlotKey(i)), nullptr);

    // Created before the registration, so that the line the registration logs is among those
    // compared below.
    LogRecorder log;
    EXPECT_TRUE(registry.RegisterAllNativeCallbacks(table));
    for (const Face& face : faces)
        EXPECT_EQ(table.Find(face.iKey), face.pCallback) << face.sName;
    std::vector<uint32> empty;
    // Walks the slots and not the faces, so a slot whose key belongs to no gathered face would
    // turn up here too.
    for (uint32 i = 0; i < table.GetSlotCount(); ++i)
        if (!table.Find(table.GetSlotKey(i)))
            empty.push_back(table.GetSlotKey(i));
    std::vector<uint32> expected;
    for (const std::string& name : kKeyedWithoutCallback)
        expected.push_back(KeyOf(name));
    // The slots need not come in the order of the names, and comparing vectors depends on order,
    // so both sides are sorted first.
    std::sort(empty.begin(), empty.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(empty, expected);
    EXPECT_EQ(LogRecorder::Lines(), (std::vector<Testing::LogLine>{{'M', 1, "Registered 1608 native API functions"}}));

    // The empty slots take a callback handed to them, as every slot does.
    const QelX::AICallback callback = [](int, const QelX::AIVariable*, QelX::AIVariable*) { return 0; };
    // After the sort this is the smallest of the three keys, and its slot is still empty.
    table.RegisterCallback(expected.front(), callback);
    EXPECT_EQ(table.Find(expected.front()), callback);
}

TEST(AINativeAPI, APlugInTableRecordsTheWholeListInItsOrder)
{
    RecordingTable table;
    LogRecorder log;
    EXPECT_TRUE(AIScriptAPI().RegisterAllNativeCallbacks(table));
    EXPECT_EQ(LogRecorder::Lines(), (std::vector<Testing::LogLine>{{'M', 1, "Registered 1608 native API functions"}}));
    // An ASSERT, because front() and back() need a list that is not empty. The count is one above
    // the 1607 distinct keys for the one repeated function.
    ASSERT_EQ(table.aCalls.size(), 1608u);
    EXPECT_EQ(table.aCalls.front().first, ScriptNativeKey::Of("animation", "setCurrentClip"));
    EXPECT_EQ(table.aCalls.back().first, ScriptNativeKey::Of("xml", "copy"));

    // Each face once, with its own callback, but the installation status twice.
    std::map<uint32, std::string> names;
    // A recorded call holds a key but no name, so this map leads back from one to the other.
    for (const Face& face : NativeFaces())
        names[face.iKey] = face.sName;
    std::map<std::string, size_t> seen;
    for (const auto& [key, callback] : table.aCalls)
    {
        // operator[] would quietly add an empty name for a key it does not have, so the test stops
        // here first; the later lookups by recorded key then meet real entries.
        ASSERT_TRUE(names.count(key)) << std::hex << key;
        ++seen[names[key]];
    }
    EXPECT_EQ(seen.size(), 1607u);
    for (const auto& [name, count] : seen)
        EXPECT_EQ(count, name == "system.getInstallationStatus" ? 2u : 1u) << name;

    // Packages in plain alphabetical order of their names, each in one block.
    std::vector<std::string> blocks;
    // A package is noted when it differs from the block before it. Calls in the order a, a, b, a
    // would give the blocks a, b, a, which are not sorted and are three against two distinct
    // names, so both checks below would fail.
    for (const auto& [key, callback] : table.aCalls)
        if (const std::string package = names[key].substr(0, names[key].find('.')); blocks.empty() || blocks.back() != package)
            blocks.push_back(package);
    EXPECT_TRUE(std::is_sorted(blocks.begin(), blocks.end()));
    EXPECT_EQ(std::set<std::string>(blocks.begin(), blocks.end()).size(), blocks.size());
    EXPECT_LT(table.PositionsOf("cache", "getFileStatus").at(0), table.PositionsOf("camera", "setFieldOfView").at(0));
    EXPECT_LT(table.PositionsOf("camera", "setFieldOfView").at(0), table.PositionsOf("collider", "create").at(0));

    // The event flush closes the application block, after the callback that has no Lua twin.
    const size_t flush = table.PositionsOf("application", "flushAIEvents").at(0);
    EXPECT_EQ(flush - 1, table.PositionsOf("application", "getRetainedBackingTextureHandle").at(0));
    // rfind with position 0 can match at the start alone, which makes it a prefix test: 0 for
    // "application.getName", npos for "animation.setCurrentClip".
    for (size_t i = 0; i < table.aCalls.size(); ++i)
        EXPECT_TRUE(i <= flush || names[table.aCalls[i].first].rfind("application.", 0) != 0) << names[table.aCalls[i].first];
    EXPECT_NE(names[table.aCalls[flush + 1].first].rfind("application.", 0), 0u);

    // The installation status on both sides of install and isInstalled, with one callback.
    const std::vector<size_t> status = table.PositionsOf("system", "getInstallationStatus");
    ASSERT_EQ(status.size(), 2u);
    // With the first status at position s, install must be at s + 1, isInstalled at s + 2 and the
    // second status at s + 3. Comparing with one-element vectors also demands that install and
    // isInstalled occur once.
    EXPECT_EQ(table.PositionsOf("system", "install"), std::vector<size_t>{status[0] + 1});
    EXPECT_EQ(table.PositionsOf("system", "isInstalled"), std::vector<size_t>{status[0] + 2});
    EXPECT_EQ(status[1], status[0] + 3);
    // Whole pairs are compared, so the callback must be equal as well as the key.
    EXPECT_EQ(table.aCalls[status[0]], table.aCalls[status[1]]);
    EXPECT_EQ(table.aCalls[status[0]].first, 0x94BB1235u);

    // The retired and internal functions plug-ins reach, and the Lua-only rows they do not.
    for (const char* name : {"hud.checkValidity", "hud.setInitialAction", "debug.setDisplayFilter", "network.authenticate"})
        EXPECT_EQ(seen[name], 1u) << name;
    // Searches the calls by calculated key, because these three have no callback and therefore no
    // entry in names.
    for (const std::string& name : kKeyedWithoutCallback)
        EXPECT_EQ(std::count_if(table.aCalls.begin(), table.aCalls.end(), [&](const auto& call) { return call.first == KeyOf(name); }), 0) << name;
}

TEST(AINativeAPI, TheObjectReferenceCallbacksAreFoundByTheirKeys)
{
    // The keys are bare numbers, so this lookup does not depend on ScriptNativeKey. The next test
    // lists them as object.acquireObjectReference, object.getObjectHandleFromReference and
    // object.releaseObjectReference.
    const AIScriptAPI registry;
    AINativeAPI table(&registry);
    EXPECT_TRUE(registry.RegisterAllNativeCallbacks(table));
    for (const uint32 key : {0x4fa495a4u, 0xfad55384u, 0x39914079u})
        EXPECT_NE(table.Find(key), nullptr) << std::hex << key;
}

// Every key a plug-in may have been built against, written out here apart from the engine's pins.
TEST(AINativeAPI, EveryPublishedKeyFindsItsFunctionsCallback)
{
    // A name with its key as a literal. When a row fails, the number is not the part to adjust,
    // since a built plug-in may hold that number itself.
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
        // Stops the test before face->second is read through the end iterator.
        ASSERT_NE(face, byName.end()) << name;
        EXPECT_NE(table.Find(row.iKey), nullptr) << name;
        EXPECT_EQ(table.Find(row.iKey), face->second) << name;
        // Three sources must agree for a row: the slot found by the literal key, the callback in
        // the package's own row, and the key calculated from the name.
        EXPECT_EQ(ScriptNativeKey::Of(name.substr(0, name.find('.')).c_str(), name.substr(name.find('.') + 1).c_str()), row.iKey) << name;
    }
    // The projector's mask functions stay Lua-only: their published keys find nothing.
    for (const uint32 key : {0x3b4f53aau, 0x4451e0ddu})
        EXPECT_EQ(table.Find(key), nullptr) << std::hex << key;
    // Ties the two numbers to their names. A mistyped key would find nothing either, and the check
    // above would then pass for the wrong reason.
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
    // Must be non-null, or the comparison after the unknown registration would also hold for a
    // slot that was empty all along.
    ASSERT_NE(before, nullptr);
    const uint32 unknown = ScriptNativeKey::Of("log", "nothing");
    // A real callback and not null, so that Find would return it if the table had stored it.
    table.RegisterCallback(unknown, [](int, const QelX::AIVariable*, QelX::AIVariable*) { return 0; });
    EXPECT_EQ(table.Find(unknown), nullptr);
    EXPECT_EQ(table.Find(known), before);
    // A known key is replaced.
    table.RegisterCallback(known, nullptr);
    // Null is stored like any other value, so registering it empties the slot again.
    EXPECT_EQ(table.Find(known), nullptr);
}
}
}
