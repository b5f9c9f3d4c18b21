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
};
}
