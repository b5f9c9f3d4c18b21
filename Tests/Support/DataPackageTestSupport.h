#pragma once

#include "EngineCore/HighLevel/AI/AIValueHandles.h"
#include "EngineCore/HighLevel/AI/AIVariable.h"
#include "EngineCore/HighLevel/ScriptAPI/AIScriptAPI_HashTable.h"
#include "EngineCore/HighLevel/ScriptAPI/AIScriptAPI_Table.h"
#include "EngineCore/HighLevel/ScriptAPI/AIScriptAPI_XML.h"
#include "EngineCore/HighLevel/Scripting/ScriptValues.h"
#include "EngineCore/HighLevel/XML/XMLObject.h"

#include "Tests/Support/PackageBinding.h"
#include "Tests/Support/ScriptPackageTestSupport.h"

#include <string>

namespace Quorin::EngineCore::Testing
{
// A data package over engine values the test holds: a table "hT" and a hash table "hH" (AI variables,
// as a model's variables hold them), each with a Lua global and a native handle. Cases reset them
// with Lua before each face, so that a call that changes them is checked on both faces alike.
class DataPackageTest : public ScriptPackageTest
{
protected:
    using ScriptPackageTest::ScriptPackageTest;

    void SetUp() override
    {
        ScriptPackageTest::SetUp();
        // select, tostring and pairs for the set-up code.
        lua_pushcfunction(pState, luaopen_base);
        lua_call(pState, 0, 0);
        oHandles.SetReleaseFunction(&AIValueHandles::ReleaseOwned);
        oTable.SetType(AIVariable::kTypeTable);
        oHash.SetType(AIVariable::kTypeHashTable);
        oT = Global("hT", ScriptHandleTable::kKindTable, oTable.GetTableValue());
        oH = Global("hH", ScriptHandleTable::kKindHashTable, oHash.GetHashTableValue());
        oUser = Global("hUser", ScriptHandleTable::kKindUser, &iUser);
        lua_pushlightuserdata(pState, reinterpret_cast<void*>(uintptr_t(Stale().iHandle)));
        lua_setglobal(pState, "stale");
        // Values move between the data packages: all of them are there.
        BindPublicFunctions(pState, AIScriptAPI_Table::GetInstance());
        BindPublicFunctions(pState, AIScriptAPI_HashTable::GetInstance());
        BindPublicFunctions(pState, AIScriptAPI_XML::GetInstance());
    }
    void TearDown() override
    {
        // Owned values go with the handle table, before the kernel that counts their memory.
        oHandles.Clear();
        oTable.SetType(AIVariable::kTypeNil);
        oHash.SetType(AIVariable::kTypeNil);
        ScriptPackageTest::TearDown();
    }

    QelX::AIVariable Global(const char* name, uint8 kind, void* value)
    {
        const uint64 handle = oHandles.AddHandle(kind, value);
        lua_pushlightuserdata(pState, reinterpret_cast<void*>(uintptr_t(handle)));
        lua_setglobal(pState, name);
        return Testing::Handle(handle);
    }

    // The handle a Lua global holds, as a plug-in passes it.
    QelX::AIVariable LuaHandle(const char* name)
    {
        lua_getglobal(pState, name);
        const QelX::AIVariable handle = Testing::Handle(ScriptValues::LuaHandle(pState, -1));
        lua_pop(pState, 1);
        return handle;
    }
    // A handle no entry of the table stands behind, in Lua "stale".
    QelX::AIVariable Stale() const { return Testing::Handle(oT.iHandle + 1000); }

    // Runs Lua statements (set-up code).
    void Do(const std::string& code) { ASSERT_EQ(luaL_dostring(pState, code.c_str()), 0) << lua_tostring(pState, -1); }

    // Runs `code`, then expects the watched value to read `after`.
    void ExpectAfter(const std::string& code, const char* after)
    {
        Do(code);
        EXPECT_EQ(Dump(Watched()), after) << code;
    }

    // An engine value as the expectations spell it: numbers "%g", texts quoted, "none" for an object
    // value naming nothing, tables in brackets, hash tables in braces.
    static std::string Dump(const AIVariable& value)
    {
        char number[32];
        switch (value.GetType())
        {
        case AIVariable::kTypeNil: return "nil";
        case AIVariable::kTypeNumber: std::snprintf(number, sizeof(number), "%g", double(value.GetNumberValue())); return number;
        case AIVariable::kTypeString: return "'" + std::string(value.GetStringValue().GetBuffer()) + "'";
        case AIVariable::kTypeBoolean: return value.GetBooleanValue() ? "true" : "false";
        case AIVariable::kTypeObject: return value.GetObjectID() ? "object" + std::to_string(value.GetObjectID()) : "none";
        case AIVariable::kTypeTable:
        {
            std::string text = "[";
            for (const AIVariable& element : *value.GetTableValue())
                text += (text.size() > 1 ? "," : "") + Dump(element);
            return text + "]";
        }
        case AIVariable::kTypeHashTable:
        {
            std::string text = "{";
            const AIVariable::HashTable& table = *value.GetHashTableValue();
            for (uint32 i = 0; i < table.GetCount(); ++i)
                text += (i ? "," : "") + std::string(table.GetKeyAt(i).GetBuffer()) + "=" + Dump(table.GetAt(i));
            return text + "}";
        }
        case AIVariable::kTypeXML:
        {
            String text;
            value.GetXMLValue()->WriteToString(text);
            return text.GetBuffer();
        }
        default: return "?";
        }
    }

    struct Case
    {
        // Lua statements run before each face.
        const char* pSetup;
        const char* pLua;
        const char* pFunction;
        std::vector<QelX::AIVariable> aNative;
        std::vector<std::string> aExpected;
        // The value `Watched` dumps after the call.
        const char* pAfter;
    };

    // The value the cases' "after" column describes.
    virtual const AIVariable& Watched() const { return oTable; }

    void ExpectBothFaces(const std::vector<Case>& cases)
    {
        for (const Case& test : cases)
        {
            Do(test.pSetup);
            EXPECT_EQ(RunLua(test.pLua), test.aExpected) << test.pLua;
            EXPECT_EQ(Dump(Watched()), test.pAfter) << test.pLua;
            Do(test.pSetup);
            EXPECT_EQ(RunNative(test.pFunction, test.aNative), test.aExpected) << test.pLua << " (native)";
            EXPECT_EQ(Dump(Watched()), test.pAfter) << test.pLua << " (native)";
        }
    }

    AIVariable oTable, oHash;
    QelX::AIVariable oT, oH, oUser;
    uint32 iUser = 0;
};
}
