#pragma once

#include "EngineCore/HighLevel/Scripting/ScriptAPIConstant.h"
#include "EngineCore/HighLevel/Scripting/ScriptAPIFunction.h"

namespace Quorin::EngineCore
{
// A script package: its Lua table name and constant tables of function and constant rows in three
// lists (public, internal, deprecated), plus native callbacks without a Lua twin. Packages are
// constant data that live for the whole run; the "at" accessors do no bounds check.
class ScriptAPIPackage
{
public:
    // Empty when value-initialised ({}).
    struct List
    {
        const ScriptAPIFunction* pFunctions;
        uint32 iFunctionCount;
        const ScriptAPIConstant* pConstants;
        uint32 iConstantCount;
    };

    enum ListIndex : uint32
    {
        kListPublic = 0,
        kListInternal = 1,
        kListDeprecated = 2,
        kListCount = 3
    };

    constexpr ScriptAPIPackage(const char* name, List publicList = {}, List internalList = {}, List deprecatedList = {}, List nativeOnlyList = {})
        : pName(name), aLists{publicList, internalList, deprecatedList}, oNativeOnly(nativeOnlyList)
    {
    }

    [[nodiscard]] const char* GetName() const { return pName; }
    [[nodiscard]] const char* GetDescription() const { return ""; }
    [[nodiscard]] const List& GetList(uint32 list) const { return aLists[list]; }

    [[nodiscard]] uint32 GetFunctionCount() const { return aLists[kListPublic].iFunctionCount; }
    [[nodiscard]] uint32 GetConstantCount() const { return aLists[kListPublic].iConstantCount; }
    [[nodiscard]] const ScriptAPIFunction* GetFunctionAt(uint32 index) const { return &aLists[kListPublic].pFunctions[index]; }
    [[nodiscard]] const ScriptAPIConstant* GetConstantAt(uint32 index) const { return &aLists[kListPublic].pConstants[index]; }

    [[nodiscard]] uint32 GetInternalFunctionCount() const { return aLists[kListInternal].iFunctionCount; }
    [[nodiscard]] uint32 GetInternalConstantCount() const { return aLists[kListInternal].iConstantCount; }
    [[nodiscard]] const ScriptAPIFunction* GetInternalFunctionAt(uint32 index) const { return &aLists[kListInternal].pFunctions[index]; }
    [[nodiscard]] const ScriptAPIConstant* GetInternalConstantAt(uint32 index) const { return &aLists[kListInternal].pConstants[index]; }

    [[nodiscard]] uint32 GetDeprecatedFunctionCount() const { return aLists[kListDeprecated].iFunctionCount; }
    [[nodiscard]] uint32 GetDeprecatedConstantCount() const { return aLists[kListDeprecated].iConstantCount; }
    [[nodiscard]] const ScriptAPIFunction* GetDeprecatedFunctionAt(uint32 index) const { return &aLists[kListDeprecated].pFunctions[index]; }
    [[nodiscard]] const ScriptAPIConstant* GetDeprecatedConstantAt(uint32 index) const { return &aLists[kListDeprecated].pConstants[index]; }

    // Native callbacks without a Lua twin (rows with no Lua callback): plug-ins reach them through the
    // native API table only, after the package's other faces.
    [[nodiscard]] uint32 GetNativeOnlyFunctionCount() const { return oNativeOnly.iFunctionCount; }
    [[nodiscard]] const ScriptAPIFunction* GetNativeOnlyFunctionAt(uint32 index) const { return &oNativeOnly.pFunctions[index]; }

    // A list over a constant array, its count taken from the array.
    template <uint32 F, uint32 C>
    static constexpr List MakeList(const ScriptAPIFunction (&functions)[F], const ScriptAPIConstant (&constants)[C])
    {
        return {functions, F, constants, C};
    }
    template <uint32 F>
    static constexpr List MakeList(const ScriptAPIFunction (&functions)[F])
    {
        return {functions, F, nullptr, 0};
    }

private:
    const char* pName;
    List aLists[kListCount];
    List oNativeOnly;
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
