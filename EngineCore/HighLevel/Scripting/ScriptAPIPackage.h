#pragma once

#include "EngineCore/HighLevel/Scripting/ScriptAPIConstant.h"
#include "EngineCore/HighLevel/Scripting/ScriptAPIFunction.h"

namespace Quorin::EngineCore
{
// A script package's description: its Lua table name and three lists of function and constant rows
// (public, internal, deprecated). Packages are stateless singletons that live for the whole run;
// the "at" accessors do no bounds check.
class ScriptAPIPackage
{
public:
    virtual ~ScriptAPIPackage() = default;

    virtual const char* GetName() const = 0;
    virtual const char* GetDescription() const { return ""; }

    virtual uint32 GetFunctionCount() const = 0;
    virtual uint32 GetConstantCount() const = 0;
    virtual const ScriptAPIFunction* GetFunctionAt(uint32 index) const = 0;
    virtual const ScriptAPIConstant* GetConstantAt(uint32 index) const = 0;

    virtual uint32 GetInternalFunctionCount() const = 0;
    virtual uint32 GetInternalConstantCount() const = 0;
    virtual const ScriptAPIFunction* GetInternalFunctionAt(uint32 index) const = 0;
    virtual const ScriptAPIConstant* GetInternalConstantAt(uint32 index) const = 0;

    virtual uint32 GetDeprecatedFunctionCount() const = 0;
    virtual uint32 GetDeprecatedConstantCount() const = 0;
    virtual const ScriptAPIFunction* GetDeprecatedFunctionAt(uint32 index) const = 0;
    virtual const ScriptAPIConstant* GetDeprecatedConstantAt(uint32 index) const = 0;

    // Native callbacks without a Lua twin (rows with no Lua callback): plug-ins reach them through the
    // native API table only, after the package's other faces.
    virtual uint32 GetNativeOnlyFunctionCount() const { return 0; }
    virtual const ScriptAPIFunction* GetNativeOnlyFunctionAt(uint32) const { return nullptr; }
};

// One of a package's three lists, reached through the package's accessors.
struct ScriptAPIPackageList
{
    uint32 (ScriptAPIPackage::*pfnFunctionCount)() const;
    const ScriptAPIFunction* (ScriptAPIPackage::*pfnFunctionAt)(uint32) const;
    uint32 (ScriptAPIPackage::*pfnConstantCount)() const;
    const ScriptAPIConstant* (ScriptAPIPackage::*pfnConstantAt)(uint32) const;
};

// The order in which packages are scanned and bound: deprecated, internal, then public, so that a
// later list's member replaces an earlier one of the same name.
inline constexpr ScriptAPIPackageList kScriptAPIPackageLists[] = {
    {&ScriptAPIPackage::GetDeprecatedFunctionCount, &ScriptAPIPackage::GetDeprecatedFunctionAt, &ScriptAPIPackage::GetDeprecatedConstantCount,
     &ScriptAPIPackage::GetDeprecatedConstantAt},
    {&ScriptAPIPackage::GetInternalFunctionCount, &ScriptAPIPackage::GetInternalFunctionAt, &ScriptAPIPackage::GetInternalConstantCount,
     &ScriptAPIPackage::GetInternalConstantAt},
    {&ScriptAPIPackage::GetFunctionCount, &ScriptAPIPackage::GetFunctionAt, &ScriptAPIPackage::GetConstantCount, &ScriptAPIPackage::GetConstantAt}};
}
