#pragma once

#include "EngineCore/HighLevel/AI/AIScriptVariant.h"
#include "EngineCore/HighLevel/Scripting/ScriptArguments.h"
#include "EngineCore/HighLevel/Scripting/ScriptFunction.h"

namespace Quorin::EngineCore
{
class AIVariable;

// A value argument ("vValue") of the data packages, as either face passed it: stored into table
// elements and hash table entries by value, or compared with them. One argument of a run.
class AIScriptValue
{
public:
    AIScriptValue() = default;
    AIScriptValue(const ScriptArguments& run, uint32 index) : oRun(run), iIndex(index) {}

    // Nil when absent.
    [[nodiscard]] ScriptArguments::Type GetType() const { return iIndex < oRun.GetCount() ? oRun.GetType(iIndex) : ScriptArguments::kTypeNil; }

    // The element value this argument stands for, built in `out` (a fresh variable): a copy of a
    // table, hash table or XML document, so that the element is a snapshot even of the container it
    // is stored into. False for a handle that resolves to no storable kind: the element keeps its
    // value then.
    bool Make(AIVariable& out) const;
    // Make, then the element takes the value.
    void StoreInto(AIVariable& element) const;
    // Whether some element equals this value: nil finds elements that hold nothing (no object, or
    // nil), booleans, numbers and texts (the empty one too) find their equals, an object handle the
    // elements naming that object. Containers are never found.
    [[nodiscard]] bool IsIn(const AIVariable* elements, uint32 count) const;

private:
    ScriptArguments oRun;
    uint32 iIndex = 0;
};

// A text argument that may be missing: only a string or a number gives a text (a number its text),
// where `ScriptText` reads anything else as "".
struct AIScriptText
{
    ScriptText oText;
    bool bGiven = false;
};

// Results whose empty value is not 0 (`ScriptDefaulted`).
struct AIScriptTrue
{
    static constexpr bool kValue = true;
};
struct AIScriptMinusOne
{
    static constexpr int32 kValue = -1;
};
// "kStatusNone": no such user or variable.
struct AIScriptStatusNone
{
    static constexpr uint32 kValue = 1;
};

// A handle result already in the handle table: nil when 0.
struct AIScriptHandleNumber
{
    uint64 iHandle = 0;

    static void Push(lua_State* state, uint64 handle);
};

// A new empty table, hash table or XML document owned by its handle until the end of the outermost
// call ("newInstance"); nil when it cannot be made or registered.
[[nodiscard]] AIScriptHandleNumber AIScriptNewOwnedValue(uint8 kind);

namespace ScriptFaces
{
template <>
struct Argument<AIScriptValue>
{
    template <typename S>
    static AIScriptValue Read(const S& source, int index, bool&)
    {
        return AIScriptValue(source.Rest(index), 0);
    }
};

template <>
struct Argument<AIScriptText>
{
    template <typename S>
    static AIScriptText Read(const S& source, int index, bool&)
    {
        const ScriptArguments run = source.Rest(index);
        const ScriptArguments::Type type = run.GetCount() ? run.GetType(0) : ScriptArguments::kTypeNil;
        AIScriptText text;
        text.bGiven = type == ScriptArguments::kTypeString || type == ScriptArguments::kTypeNumber;
        if (text.bGiven)
            text.oText = run.GetText(0);
        return text;
    }
};

template <>
struct Result<AIScriptHandleNumber>
{
    static void Push(lua_State* state, AIScriptHandleNumber value) { AIScriptHandleNumber::Push(state, value.iHandle); }
    static void Set(QelX::AIVariable& out, AIScriptHandleNumber value)
    {
        if (value.iHandle)
            out.SetHandleValue(value.iHandle);
        else
            out.SetNil();
    }
};
}

namespace ScriptRowCheck
{
template <>
inline constexpr char kLetter<AIScriptValue> = 'v';
template <>
inline constexpr char kLetter<AIScriptText> = 's';
}
}
