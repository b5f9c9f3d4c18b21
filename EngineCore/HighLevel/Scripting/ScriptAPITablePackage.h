/*
 * Answers a package's queries from constant row arrays: three lists indexed by ListIndex and the
 * native-only rows beside them. MakeList turns arrays into lists, the constructor stores those,
 * and the accessors read them back. Only pointers and counts are kept, so the arrays must outlive
 * the package.
 */
#pragma once

#include "EngineCore/HighLevel/Scripting/ScriptAPIPackage.h"

namespace Quorin::EngineCore
{
// A package served from constant tables: every package is one object of this class over its own
// rows, so the accessors are written once.
class ScriptAPITablePackage : public ScriptAPIPackage
{
public:
    // Empty when value-initialised ({}).
    struct List
    {
        // MakeList fills these fields by position, so their order must match its braces.
        const ScriptAPIFunction* pFunctions;
        uint32 iFunctionCount;
        const ScriptAPIConstant* pConstants;
        uint32 iConstantCount;
    };

    enum ListIndex : uint32
    {
        // The values index aLists and must follow the order in which the constructor stores its
        // lists; kListCount is the array's size, not a list.
        kListPublic = 0,
        kListInternal = 1,
        kListDeprecated = 2,
        kListCount = 3
    };

    // A list left out is empty, with null rows and a count of 0. To pass a later list without an
    // earlier one, put {} in the earlier one's place.
    constexpr ScriptAPITablePackage(const char* name, List publicList = {}, List internalList = {}, List deprecatedList = {},
                                    List nativeOnlyList = {})
        : pName(name), aLists{publicList, internalList, deprecatedList}, oNativeOnly(nativeOnlyList)
    {
    }

    const char* GetName() const final { return pName; }
    const List& GetList(uint32 list) const { return aLists[list]; }

    uint32 GetFunctionCount() const final { return aLists[kListPublic].iFunctionCount; }
    uint32 GetConstantCount() const final { return aLists[kListPublic].iConstantCount; }
    // An empty list has a null row pointer, so not even index 0 may be asked for; test the count
    // first.
    const ScriptAPIFunction* GetFunctionAt(uint32 index) const final { return &aLists[kListPublic].pFunctions[index]; }
    const ScriptAPIConstant* GetConstantAt(uint32 index) const final { return &aLists[kListPublic].pConstants[index]; }

    uint32 GetInternalFunctionCount() const final { return aLists[kListInternal].iFunctionCount; }
    uint32 GetInternalConstantCount() const final { return aLists[kListInternal].iConstantCount; }
    const ScriptAPIFunction* GetInternalFunctionAt(uint32 index) const final { return &aLists[kListInternal].pFunctions[index]; }
    const ScriptAPIConstant* GetInternalConstantAt(uint32 index) const final { return &aLists[kListInternal].pConstants[index]; }

    uint32 GetDeprecatedFunctionCount() const final { return aLists[kListDeprecated].iFunctionCount; }
    uint32 GetDeprecatedConstantCount() const final { return aLists[kListDeprecated].iConstantCount; }
    const ScriptAPIFunction* GetDeprecatedFunctionAt(uint32 index) const final { return &aLists[kListDeprecated].pFunctions[index]; }
    const ScriptAPIConstant* GetDeprecatedConstantAt(uint32 index) const final { return &aLists[kListDeprecated].pConstants[index]; }

    // These rows lie outside aLists, so GetList does not reach them.
    uint32 GetNativeOnlyFunctionCount() const final { return oNativeOnly.iFunctionCount; }
    const ScriptAPIFunction* GetNativeOnlyFunctionAt(uint32 index) const final { return &oNativeOnly.pFunctions[index]; }

    // A list over a constant array, its count taken from the array.
    template <uint32 F, uint32 C>
    static constexpr List MakeList(const ScriptAPIFunction (&functions)[F], const ScriptAPIConstant (&constants)[C])
    {
        return {functions, F, constants, C};
    }
    template <uint32 F>
    static constexpr List MakeList(const ScriptAPIFunction (&functions)[F])
    {
        // A list without constants needs this overload, since C++ has no arrays of zero length to
        // deduce a count from.
        return {functions, F, nullptr, 0};
    }

private:
    const char* pName;
    List aLists[kListCount];
    List oNativeOnly;
};
}
