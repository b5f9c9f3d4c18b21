/*
 * Compares the function and constant tables of four script packages with lists written out by
 * hand. Each package is also looked up in the package registry, and its native callbacks in a
 * table filled from that registry. Position counts: row i must carry name i of the list, so
 * adding, removing or moving a function in one of these packages needs the same change here.
 */
#include "EngineCore/HighLevel/AI/AINativeAPI.h"
#include "EngineCore/HighLevel/ScriptAPI/AIScriptAPI.h"
#include "EngineCore/HighLevel/ScriptAPI/AIScriptAPI_Collider.h"
#include "EngineCore/HighLevel/ScriptAPI/AIScriptAPI_Group.h"
#include "EngineCore/HighLevel/ScriptAPI/AIScriptAPI_Navigation.h"
#include "EngineCore/HighLevel/ScriptAPI/AIScriptAPI_Sensor.h"
#include "EngineCore/HighLevel/Scripting/ScriptNativeKey.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Quorin::EngineCore
{
namespace
{
struct PackageCase
{
    const ScriptAPIPackage* pPackage;
    std::vector<std::string> aFunctions;
    // An empty list is a requirement too: the package must then have no constants at all.
    std::vector<std::pair<std::string, float>> aConstants;
};

// Each package stands in the registry under its name, with its public functions in order, every one
// with both faces, its native face found in the plug-ins' table under the hash of its name.
TEST(AIScriptAPI_ObjectPackagesTest, EachPackageOffersItsFunctionsInBothFaces)
{
    const PackageCase cases[] = {
        {&AIScriptAPI_Sensor::GetInstance(),
         {"getCount", "add", "removeAt", "removeAll", "setActiveAt", "isActiveAt", "setAllActive", "setIDAt", "getIDAt", "getShapeTypeAt",
          "setSphereCenterAt", "setSphereRadiusAt", "getSphereCenterAt", "getSphereRadiusAt", "setBoxCenterAt", "setBoxSizeAt", "getBoxCenterAt",
          "getBoxSizeAt", "setCategoryBitAt", "getCategoryBitAt", "setMaskBitAt", "getMaskBitAt"},
         {{"kShapeTypeSphere", 1.0f}, {"kShapeTypeBox", 2.0f}}},
        {&AIScriptAPI_Collider::GetInstance(),
         {"create", "destroy", "setAlwaysDisabled", "isAlwaysDisabled", "setDisabledWhenObjectInactive", "isDisabledWhenObjectInactive"},
         {}},
        {&AIScriptAPI_Group::GetInstance(), {"getSubObjectCount", "getSubObjectAt"}, {}},
        {&AIScriptAPI_Navigation::GetInstance(),
         {"setTargetNode", "setAcceleration", "getAcceleration", "setSpeedLimit", "getSpeedLimit", "setHeightOffset", "getHeightOffset",
          "setWaitTimeout", "getWaitTimeout", "getNode", "getTargetNode", "getTargetNodeDistance", "getSpeed", "getVelocity",
          "setRandomTargetNode", "setNearestTargetNode", "setNearestNode", "setPathMaxLength", "getPathMaxLength", "getPathNodeCount",
          "getPathNodeAt", "enableNodesInBox", "enableNode", "getNodeTranslation", "isNodeOnBorder", "isNodeEnabled", "isNodeInUse"},
         {}},
    };
    const AIScriptAPI registry;
    AINativeAPI table(&registry);
    // Find is used on the table below, so it has to be filled before the loop starts.
    table.RegisterAllCallbacksOnce();
    for (const PackageCase& test : cases)
    {
        const ScriptAPIPackage& package = *test.pPackage;
        SCOPED_TRACE(package.GetName());
        bool registered = false;
        // Matched by address, so another package with the same name would not count as registered.
        for (uint32 i = 0; i < AIScriptAPI::kPackageCount; ++i)
            registered = registered || AIScriptAPI::GetPackage(i) == &package;
        EXPECT_TRUE(registered);
        // The counts are unsigned, so a zero sum means that each list is empty and the public
        // functions are the whole package.
        EXPECT_EQ(package.GetInternalFunctionCount() + package.GetDeprecatedFunctionCount() + package.GetNativeOnlyFunctionCount(), 0u);
        // Stops the test on a mismatch, because the loop runs to the package's count and would
        // index past the end of aFunctions.
        ASSERT_EQ(package.GetFunctionCount(), test.aFunctions.size());
        for (uint32 i = 0; i < package.GetFunctionCount(); ++i)
        {
            const ScriptAPIFunction* row = package.GetFunctionAt(i);
            EXPECT_EQ(row->pName, test.aFunctions[i]);
            EXPECT_EQ(row->iFlags, 0u);
            EXPECT_NE(row->pCallback, nullptr);
            EXPECT_EQ(row->iNativeKey, ScriptNativeKey::Of(package.GetName(), row->pName));
            // Two null pointers would also compare equal here; the check after it rules that case
            // out.
            EXPECT_EQ(table.Find(row->iNativeKey), row->pNativeCallback) << row->pName;
            EXPECT_NE(row->pNativeCallback, nullptr);
        }
        ASSERT_EQ(package.GetConstantCount(), test.aConstants.size());
        for (uint32 i = 0; i < package.GetConstantCount(); ++i)
        {
            EXPECT_EQ(package.GetConstantAt(i)->pName, test.aConstants[i].first);
            EXPECT_EQ(package.GetConstantAt(i)->fValue, test.aConstants[i].second);
        }
    }
}
}
}
