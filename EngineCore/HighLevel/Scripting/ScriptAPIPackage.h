#pragma once

#include "EngineCore/HighLevel/Scripting/ScriptAPIConstant.h"
#include "EngineCore/HighLevel/Scripting/ScriptAPIFunction.h"
#include "EngineCore/HighLevel/Scripting/ScriptNativeKey.h"

#include <initializer_list>

namespace Quorin::EngineCore
{
// A native registration away from its row's place, by key: registered right before the row keyed
// `iBeforeKey` (0: after the package's other callbacks), and in its own place as well when
// `bRepeated`.
struct ScriptNativePlacement
{
    uint32 iKey;
    uint32 iBeforeKey;
    bool bRepeated;
};

[[nodiscard]] consteval ScriptNativePlacement MakeScriptNativePlacement(const char* package, const char* function, const char* before = nullptr,
                                                                      bool repeated = false)
{
    return {ScriptNativeKey::Of(package, function), before ? ScriptNativeKey::Of(package, before) : 0u, repeated};
}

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

    // Empty when value-initialised ({}).
    struct Placements
    {
        const ScriptNativePlacement* pPlacements;
        uint32 iCount;
    };

    constexpr ScriptAPIPackage(const char* name, List publicList = {}, List internalList = {}, List deprecatedList = {}, List nativeOnlyList = {},
                               Placements nativePlacements = {})
        : pName(name), aLists{publicList, internalList, deprecatedList}, oNativeOnly(nativeOnlyList), oPlacements(nativePlacements)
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

    // Every function row: the public list, the deprecated and internal lists, then the native-only rows.
    template <typename Visit>
    void ForEachFunction(Visit&& visit) const;
    // (key, callback) of each native registration in the package's own order: the rows with a native
    // face in the order of ForEachFunction, but for the placements.
    template <typename Visit>
    void ForEachNativeRegistration(Visit&& visit) const;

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

    template <uint32 P>
    static constexpr Placements MakePlacements(const ScriptNativePlacement (&placements)[P])
    {
        return {placements, P};
    }

private:
    // Null when no row with a native face has that key.
    [[nodiscard]] const ScriptAPIFunction* FindNativeRow(uint32 key) const;
    [[nodiscard]] bool IsPlacedAway(uint32 key) const;

    const char* pName;
    List aLists[kListCount];
    List oNativeOnly;
    Placements oPlacements;
};

template <typename Visit>
void ScriptAPIPackage::ForEachFunction(Visit&& visit) const
{
    for (const List* list : {&aLists[kListPublic], &aLists[kListDeprecated], &aLists[kListInternal], &oNativeOnly})
        for (uint32 i = 0; i < list->iFunctionCount; ++i)
            visit(list->pFunctions[i]);
}

template <typename Visit>
void ScriptAPIPackage::ForEachNativeRegistration(Visit&& visit) const
{
    const auto visitPlacedBefore = [&](uint32 beforeKey) {
        for (uint32 p = 0; p < oPlacements.iCount; ++p)
            if (oPlacements.pPlacements[p].iBeforeKey == beforeKey)
                if (const ScriptAPIFunction* row = FindNativeRow(oPlacements.pPlacements[p].iKey))
                    visit(row->iNativeKey, row->pNativeCallback);
    };
    ForEachFunction([&](const ScriptAPIFunction& row) {
        if (!row.pNativeCallback)
            return;
        visitPlacedBefore(row.iNativeKey);
        if (!IsPlacedAway(row.iNativeKey))
            visit(row.iNativeKey, row.pNativeCallback);
    });
    visitPlacedBefore(0);
}

inline const ScriptAPIFunction* ScriptAPIPackage::FindNativeRow(uint32 key) const
{
    const ScriptAPIFunction* found = nullptr;
    ForEachFunction([&](const ScriptAPIFunction& row) {
        if (!found && row.pNativeCallback && row.iNativeKey == key)
            found = &row;
    });
    return found;
}

inline bool ScriptAPIPackage::IsPlacedAway(uint32 key) const
{
    for (uint32 p = 0; p < oPlacements.iCount; ++p)
        if (oPlacements.pPlacements[p].iKey == key && !oPlacements.pPlacements[p].bRepeated)
            return true;
    return false;
}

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
