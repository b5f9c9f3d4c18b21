#pragma once

#include "EngineCore/HighLevel/Scripting/ScriptAPIFunction.h"
#include "EngineCore/HighLevel/Scripting/ScriptArguments.h"
#include "EngineCore/HighLevel/Scripting/ScriptBudget.h"
#include "EngineCore/HighLevel/Scripting/ScriptByteBound.h"
#include "EngineCore/HighLevel/Scripting/ScriptNativeKey.h"
#include "EngineCore/HighLevel/Scripting/ScriptValues.h"
#include "EngineCore/LowLevel/Foundation/String.h"
#include "EngineCore/QelX/AIVariable.h"

#include <tuple>
#include <type_traits>

extern "C"
{
#include <lua.h>
}

namespace Quorin::EngineCore
{
// Script functions are written once, as typed C++ functions; `ScriptFunction<F>` makes their Lua face
// and their native face, and `ScriptAPIRow<F>` the package table row holding both. The
// argument and result types below carry the conversion rules, so a function body sees only engine
// values:
//
//   float, uint32, int32, bool     numbers (saturating integers) and booleans
//   ScriptText                     a string argument (a view of the Lua or native text)
//   ScriptHandle<Kind, T>          a handle of that kind, resolved to T*; when it designates nothing
//                                  the function is not called and its empty result is returned
//   ScriptOptionalHandle<Kind, T>  the same, but a missing target reaches the function as null
//   ScriptOptional<T>              an argument the script may leave out
//   ScriptOptionalLast<T>          the same, read only when no argument follows it
//   ScriptNonNil<T>                an optional argument that a nil leaves out as well
//   ScriptUndescribedLast<T>       a ScriptOptionalLast that the row's description leaves out (last)
//   ScriptMisnamed<T>              a T whose published record names it with another kind's letter
//   ScriptArguments                the "..." run of arguments from here to the last
//   QelX::AIVariable               a value of any type ("vValue"), as a plug-in would pass it
//   const char*, String            string results; ScriptNewHandle<Kind> a handle result
//   ScriptDefaulted<T, Default>    a result whose empty value is `Default::kValue` rather than 0 (a type,
//                                  not a value: clang 14 takes no float template arguments)
//   ScriptOptional<T>              as a result, nil when not present (and for an absent target)
//   std::tuple<...>                several results
//
// A function whose target is absent returns one empty value per result: 0, "", false or nil.
// `ScriptAccessor` makes the getter and setter of an object's field from one descriptor.

struct ScriptText
{
    const char* pText = "";
    uint32 iLength = 0;

    [[nodiscard]] String ToString() const { return String(pText); }
};

template <uint8 Kind, typename T>
struct ScriptHandle
{
    T* pTarget = nullptr;
    T* operator->() const { return pTarget; }
};

template <uint8 Kind, typename T>
struct ScriptOptionalHandle
{
    T* pTarget = nullptr;
};

template <typename T>
struct ScriptOptional
{
    T oValue{};
    bool bPresent = false;
};

template <typename T>
struct ScriptOptionalLast : ScriptOptional<T>
{
};

template <typename T>
struct ScriptUndescribedLast : ScriptOptionalLast<T>
{
};

template <typename T>
struct ScriptNonNil : ScriptOptional<T>
{
};

template <typename T>
struct ScriptMisnamed
{
    T oValue{};
};

template <uint8 Kind>
struct ScriptNewHandle
{
    void* pTarget = nullptr;
};

template <typename T, typename Default>
struct ScriptDefaulted
{
    T oValue = Default::kValue;
};

namespace ScriptFaces
{
// Where an argument is read from: the Lua stack or the native inputs.
struct LuaSource
{
    lua_State* pState;

    [[nodiscard]] bool Has(int index) const { return ScriptValues::LuaIsPresent(pState, index + 1); }
    [[nodiscard]] bool HasNonNil(int index) const { return lua_type(pState, index + 1) > LUA_TNIL; }
    // Inline: most arguments of the functions called most are numbers.
    [[nodiscard]] float Number(int index) const { return float(lua_tonumber(pState, index + 1)); }
    [[nodiscard]] ScriptText Text(int index) const
    {
        ScriptText text;
        text.pText = ScriptValues::LuaString(pState, index + 1, text.iLength);
        return text;
    }
    [[nodiscard]] bool Boolean(int index) const { return ScriptValues::LuaBoolean(pState, index + 1); }
    uint64 Handle(int index) const { return ScriptValues::LuaHandle(pState, index + 1); }
    [[nodiscard]] void* Target(int index, uint8 kind) const { return ScriptValues::LuaTarget(pState, index + 1, kind); }
    [[nodiscard]] ScriptArguments Rest(int index) const { return ScriptArguments::FromLua(pState, index); }
};

struct NativeSource
{
    int iCount;
    const QelX::AIVariable* pArguments;

    [[nodiscard]] bool Has(int index) const { return index < iCount; }
    [[nodiscard]] bool HasNonNil(int index) const { return At(index).iType != QelX::AIVariable::kTypeNil; }
    // A plug-in may pass fewer values than the function takes: the missing ones read as nil rather
    // than past the end of its array.
    [[nodiscard]] const QelX::AIVariable& At(int index) const
    {
        static const QelX::AIVariable kNil{};
        return index < iCount ? pArguments[index] : kNil;
    }
    [[nodiscard]] float Number(int index) const { return ScriptValues::NativeNumber(At(index)); }
    [[nodiscard]] ScriptText Text(int index) const
    {
        ScriptText text;
        text.pText = ScriptValues::NativeString(At(index), text.iLength);
        return text;
    }
    [[nodiscard]] bool Boolean(int index) const { return ScriptValues::NativeBoolean(At(index)); }
    uint64 Handle(int index) const { return ScriptValues::NativeHandle(At(index)); }
    [[nodiscard]] void* Target(int index, uint8 kind) const { return ScriptValues::NativeTarget(At(index), kind); }
    [[nodiscard]] ScriptArguments Rest(int index) const { return ScriptArguments::FromNative(iCount, pArguments, index); }
};

// Reading one argument of type T at `index`; `valid` turns false when a required target is absent.
template <typename T>
struct Argument;

template <>
struct Argument<float>
{
    template <typename S>
    static float Read(const S& source, int index, bool&)
    {
        return source.Number(index);
    }
};
template <>
struct Argument<uint32>
{
    template <typename S>
    static uint32 Read(const S& source, int index, bool&)
    {
        return ScriptValues::ToUInt32(source.Number(index));
    }
};
template <>
struct Argument<int32>
{
    template <typename S>
    static int32 Read(const S& source, int index, bool&)
    {
        return ScriptValues::ToInt32(source.Number(index));
    }
};
template <>
struct Argument<bool>
{
    template <typename S>
    static bool Read(const S& source, int index, bool&)
    {
        return source.Boolean(index);
    }
};
template <>
struct Argument<ScriptText>
{
    template <typename S>
    static ScriptText Read(const S& source, int index, bool&)
    {
        return source.Text(index);
    }
};
template <uint8 Kind, typename T>
struct Argument<ScriptHandle<Kind, T>>
{
    template <typename S>
    static ScriptHandle<Kind, T> Read(const S& source, int index, bool& valid)
    {
        ScriptHandle<Kind, T> handle{static_cast<T*>(source.Target(index, Kind))};
        valid = valid && handle.pTarget;
        // A call over a large table may be long: the clock is read at the next look.
        if constexpr (requires { handle.pTarget->GetCount(); })
            if (handle.pTarget && handle.pTarget->GetCount() >= ScriptBudget::kLargeCount)
                ScriptClock::ReadAtNextLook();
        return handle;
    }
};
template <uint8 Kind, typename T>
struct Argument<ScriptOptionalHandle<Kind, T>>
{
    template <typename S>
    static ScriptOptionalHandle<Kind, T> Read(const S& source, int index, bool&)
    {
        return {static_cast<T*>(source.Target(index, Kind))};
    }
};
// An optional argument of type O over T, read only when `present`.
template <typename O, typename T, typename S>
O ReadOptional(const S& source, int index, bool present, bool& valid)
{
    O optional;
    optional.bPresent = present;
    if (present)
        optional.oValue = Argument<T>::Read(source, index, valid);
    return optional;
}
template <typename T>
struct Argument<ScriptOptional<T>>
{
    template <typename S>
    static ScriptOptional<T> Read(const S& source, int index, bool& valid)
    {
        return ReadOptional<ScriptOptional<T>, T>(source, index, source.Has(index), valid);
    }
};
template <typename T>
struct Argument<ScriptOptionalLast<T>>
{
    template <typename S>
    static ScriptOptionalLast<T> Read(const S& source, int index, bool& valid)
    {
        return ReadOptional<ScriptOptionalLast<T>, T>(source, index, source.Has(index) && !source.Has(index + 1), valid);
    }
};
template <typename T>
struct Argument<ScriptNonNil<T>>
{
    template <typename S>
    static ScriptNonNil<T> Read(const S& source, int index, bool& valid)
    {
        return ReadOptional<ScriptNonNil<T>, T>(source, index, source.HasNonNil(index), valid);
    }
};
template <typename T>
struct Argument<ScriptUndescribedLast<T>>
{
    template <typename S>
    static ScriptUndescribedLast<T> Read(const S& source, int index, bool& valid)
    {
        return ReadOptional<ScriptUndescribedLast<T>, T>(source, index, source.Has(index) && !source.Has(index + 1), valid);
    }
};
template <typename T>
struct Argument<ScriptMisnamed<T>>
{
    template <typename S>
    static ScriptMisnamed<T> Read(const S& source, int index, bool& valid)
    {
        return {Argument<T>::Read(source, index, valid)};
    }
};

template <>
struct Argument<ScriptArguments>
{
    template <typename S>
    static ScriptArguments Read(const S& source, int index, bool&)
    {
        return source.Rest(index);
    }
};

// Lua values become the native value of their type; a missing argument is nil.
template <>
struct Argument<QelX::AIVariable>
{
    template <typename S>
    static QelX::AIVariable Read(const S& source, int index, bool&)
    {
        QelX::AIVariable value;
        const ScriptArguments rest = source.Rest(index);
        if (rest.GetCount())
            rest.ToNative(0, value);
        return value;
    }
};

// Writing one result of type T, to Lua (pushed) or to a native output.
template <typename T>
struct Result;

template <>
struct Result<float>
{
    static void Push(lua_State* state, float value) { ScriptValues::PushNumber(state, value); }
    static void Set(QelX::AIVariable& out, float value) { ScriptValues::SetNumber(out, value); }
};
template <>
struct Result<uint32>
{
    static void Push(lua_State* state, uint32 value) { ScriptValues::PushNumber(state, float(value)); }
    static void Set(QelX::AIVariable& out, uint32 value) { ScriptValues::SetNumber(out, float(value)); }
};
template <>
struct Result<int32>
{
    static void Push(lua_State* state, int32 value) { ScriptValues::PushNumber(state, float(value)); }
    static void Set(QelX::AIVariable& out, int32 value) { ScriptValues::SetNumber(out, float(value)); }
};
template <>
struct Result<bool>
{
    static void Push(lua_State* state, bool value) { ScriptValues::PushBoolean(state, value); }
    static void Set(QelX::AIVariable& out, bool value) { ScriptValues::SetBoolean(out, value); }
};
template <>
struct Result<const char*>
{
    [[nodiscard]] static uint32 Length(const char* text);
    static void Push(lua_State* state, const char* text) { ScriptValues::PushString(state, text, Length(text)); }
    static void Set(QelX::AIVariable& out, const char* text) { ScriptValues::SetString(out, text, Length(text)); }
};
template <>
struct Result<String>
{
    // A text is pushed only where its Lua string fits beside the engine's copy: a push that failed
    // would end the call with the copy held.
    static void Push(lua_State* state, const String& text)
    {
        if (ScriptByteBound::FitsInLua(text.GetCharCount()))
            ScriptValues::PushString(state, text.GetBuffer(), text.GetCharCount());
        else
            ScriptValues::PushString(state, "", 0);
    }
    static void Set(QelX::AIVariable& out, const String& text) { ScriptValues::SetString(out, text.GetBuffer(), text.GetCharCount()); }
};
template <uint8 Kind>
struct Result<ScriptNewHandle<Kind>>
{
    static void Push(lua_State* state, ScriptNewHandle<Kind> handle) { ScriptValues::PushHandle(state, Kind, handle.pTarget); }
    static void Set(QelX::AIVariable& out, ScriptNewHandle<Kind> handle) { ScriptValues::SetHandle(out, Kind, handle.pTarget); }
};

// A result that may be nil.
template <typename T>
struct Result<ScriptOptional<T>>
{
    static void Push(lua_State* state, const ScriptOptional<T>& value)
    {
        // A text that does not fit is nil, as one the function refused.
        if constexpr (std::is_same_v<T, String>)
        {
            if (value.bPresent && ScriptByteBound::FitsInLua(value.oValue.GetCharCount()))
                ScriptValues::PushString(state, value.oValue.GetBuffer(), value.oValue.GetCharCount());
            else
                ScriptValues::PushNil(state);
            return;
        }
        if (value.bPresent)
            Result<T>::Push(state, value.oValue);
        else
            ScriptValues::PushNil(state);
    }
    static void Set(QelX::AIVariable& out, const ScriptOptional<T>& value)
    {
        if (value.bPresent)
            Result<T>::Set(out, value.oValue);
        else
            ScriptValues::SetNil(out);
    }
};

template <typename T, typename Default>
struct Result<ScriptDefaulted<T, Default>>
{
    static void Push(lua_State* state, ScriptDefaulted<T, Default> value) { Result<T>::Push(state, value.oValue); }
    static void Set(QelX::AIVariable& out, ScriptDefaulted<T, Default> value) { Result<T>::Set(out, value.oValue); }
};

inline uint32 Result<const char*>::Length(const char* text)
{
    uint32 length = 0;
    while (text && text[length])
        ++length;
    return length;
}

// Results as a tuple, one or several; none for void.
template <typename R>
struct Results
{
    using Tuple = std::tuple<R>;
    static Tuple Wrap(R&& value) { return Tuple(static_cast<R&&>(value)); }
};
template <typename... R>
struct Results<std::tuple<R...>>
{
    using Tuple = std::tuple<R...>;
    static Tuple Wrap(Tuple&& value) { return static_cast<Tuple&&>(value); }
};

// What a function made while its script's memory refused it a taking may not be whole: its texts
// are given as their failure (nil, or the empty text), whatever the function made of the refusal.
template <typename T>
void ForgetText(T&)
{
}
inline void ForgetText(String& text) { text.Empty(); }
template <typename T>
void ForgetText(ScriptOptional<T>& value)
{
    if constexpr (std::is_same_v<T, String>)
    {
        value.bPresent = false;
        value.oValue.Empty();
    }
}
template <typename Tuple, size_t... I>
void ForgetTexts(Tuple& values, std::index_sequence<I...>)
{
    (ForgetText(std::get<I>(values)), ...);
}

template <typename Tuple, size_t... I>
int PushAll([[maybe_unused]] lua_State* state, const Tuple& values, std::index_sequence<I...>)
{
    (Result<std::tuple_element_t<I, Tuple>>::Push(state, std::get<I>(values)), ...);
    return int(sizeof...(I));
}

template <typename Tuple, size_t... I>
int SetAll(QelX::AIVariable* outputs, const Tuple& values, std::index_sequence<I...>)
{
    (Result<std::tuple_element_t<I, Tuple>>::Set(outputs[I], std::get<I>(values)), ...);
    return int(sizeof...(I));
}

// Reads every argument in order, then calls the function unless a required target was absent.
template <typename R, typename... A, typename S, size_t... I>
auto Call(R (*function)(A...), const S& source, bool& valid, std::index_sequence<I...>)
{
    std::tuple<std::decay_t<A>...> arguments{Argument<std::decay_t<A>>::Read(source, int(I), valid)...};
    if constexpr (std::is_void_v<R>)
    {
        if (valid)
            std::apply(function, arguments);
        return std::tuple<>();
    }
    else
        return valid ? Results<R>::Wrap(std::apply(function, arguments)) : typename Results<R>::Tuple();
}
}

template <auto Function>
struct ScriptFunction;

template <typename R, typename... A, R (*Function)(A...)>
struct ScriptFunction<Function>
{
    // noexcept: an exception reaching here ends the program instead of unwinding through Lua.
    static int Lua(lua_State* state) noexcept
    {
        ScriptBudget::LookAtClock(state);
        bool valid = true;
        const uint32 refusals = Memory::GetThreadRefusals();
        auto results = ScriptFaces::Call(Function, ScriptFaces::LuaSource{state}, valid, std::index_sequence_for<A...>());
        using Tuple = std::decay_t<decltype(results)>;
        if (Memory::GetThreadRefusals() != refusals)
            ScriptFaces::ForgetTexts(results, std::make_index_sequence<std::tuple_size_v<Tuple>>());
        const int count = ScriptFaces::PushAll(state, results, std::make_index_sequence<std::tuple_size_v<Tuple>>());
        ScriptBudget::LookOnReturn(state);
        return count;
    }

    static int Native(int count, const QelX::AIVariable* arguments, QelX::AIVariable* outputs)
    {
        bool valid = true;
        const auto results = ScriptFaces::Call(Function, ScriptFaces::NativeSource{count, arguments}, valid, std::index_sequence_for<A...>());
        using Tuple = std::decay_t<decltype(results)>;
        return ScriptFaces::SetAll(outputs, results, std::make_index_sequence<std::tuple_size_v<Tuple>>());
    }
};

// A function whose result count is known only once it has run writes both faces itself; a static
// object of this type stands where a typed function would.
struct ScriptRawFaces
{
    int (*pfnLua)(lua_State* state);
    int (*pfnNative)(int count, const QelX::AIVariable* arguments, QelX::AIVariable* outputs);
};

template <const ScriptRawFaces* Faces>
struct ScriptFunction<Faces>
{
    static int Lua(lua_State* state) noexcept
    {
        ScriptBudget::LookAtClock(state);
        const int results = Faces->pfnLua(state);
        ScriptBudget::LookOnReturn(state);
        return results;
    }
    static int Native(int count, const QelX::AIVariable* arguments, QelX::AIVariable* outputs) { return Faces->pfnNative(count, arguments, outputs); }
};

// Which faces a package row gives scripts and plug-ins.
enum class ScriptRowFaces : uint8
{
    kBoth,
    kLuaOnly,
    // A Lua face alone, whose key the native API table still knows: a slot that never gets a callback.
    kLuaOnlyKeyed,
    // A callback plug-ins reach through the native API table alone (a `QelX::AICallback`).
    kNativeOnly
};

namespace ScriptRowCheck
{
// The type letter that describes an argument of type T ("hObject", "sName"); 0 for a type no letter
// describes. Numbers take "n" or "k" (a constant).
template <typename T>
inline constexpr char kLetter = 0;
template <>
inline constexpr char kLetter<bool> = 'b';
template <>
inline constexpr char kLetter<float> = 'n';
template <>
inline constexpr char kLetter<uint32> = 'n';
template <>
inline constexpr char kLetter<int32> = 'n';
template <>
inline constexpr char kLetter<ScriptText> = 's';
template <>
inline constexpr char kLetter<QelX::AIVariable> = 'v';
template <>
inline constexpr char kLetter<ScriptArguments> = '.';
template <uint8 Kind, typename T>
inline constexpr char kLetter<ScriptHandle<Kind, T>> = 'h';
template <uint8 Kind, typename T>
inline constexpr char kLetter<ScriptOptionalHandle<Kind, T>> = 'h';
template <typename T>
inline constexpr char kLetter<ScriptOptional<T>> = kLetter<T>;
template <typename T>
inline constexpr char kLetter<ScriptOptionalLast<T>> = kLetter<T>;
template <typename T>
inline constexpr char kLetter<ScriptNonNil<T>> = kLetter<T>;
// Arguments the description does not count.
template <typename T>
inline constexpr int kUndescribed = 0;
template <typename T>
inline constexpr int kUndescribed<ScriptUndescribedLast<T>> = 1;

// How many values a result type gives.
template <typename R>
inline constexpr int kResultCount = 1;
template <>
inline constexpr int kResultCount<void> = 0;
template <typename... R>
inline constexpr int kResultCount<std::tuple<R...>> = int(sizeof...(R));

// Not constexpr: reaching it stops the build at the row whose description disagrees with its function.
void RowDescriptionDoesNotMatchItsFunction();

// The entries of a description ("hObject, nIndex"): how many, and the first letter of each.
struct Entries
{
    int iCount = 0;
    char aLetters[32] = {};
};
[[nodiscard]] constexpr Entries Split(const char* text)
{
    Entries entries;
    bool start = true;
    for (; *text; ++text)
    {
        if (*text == ',')
            start = true;
        else if (start && *text != ' ' && *text != '[')
        {
            if (entries.iCount < 32)
                entries.aLetters[entries.iCount] = *text;
            ++entries.iCount;
            start = false;
        }
    }
    return entries;
}

// A described argument whose letter the engine knows must name a value of that kind; a value of any
// type ("vValue") may be read from the run of the arguments that are left.
[[nodiscard]] constexpr bool LetterFits(char described, char expected)
{
    const bool known = described == 'h' || described == 's' || described == 'b' || described == 'n' || described == 'k' || described == 'v' ||
                       described == '.';
    if (!known || !expected)
        return true;
    return described == expected || (described == 'k' && expected == 'n') || (described == 'v' && expected == '.');
}

// Whether the described results and arguments fit the function: as many, each argument's letter
// naming its kind. An empty text describes nothing and is not checked.
template <typename R, typename... A>
constexpr bool Fits(R (*)(A...), const char* results, const char* arguments)
{
    if (*results && Split(results).iCount != kResultCount<R>)
        return false;
    if (!*arguments)
        return true;
    const Entries described = Split(arguments);
    constexpr char kExpected[] = {kLetter<std::decay_t<A>>..., 0};
    if (described.iCount != int(sizeof...(A)) - (kUndescribed<std::decay_t<A>> + ... + 0))
        return false;
    for (int i = 0; i < described.iCount && i < 32; ++i)
        if (!LetterFits(described.aLetters[i], kExpected[i]))
            return false;
    return true;
}
// Functions that read and push their own values describe themselves.
template <typename F>
[[nodiscard]] constexpr bool Fits(F, const char*, const char*)
{
    return true;
}
}

// The one way to write a row of package `package`'s function table: its name, described results and
// arguments (checked against the function's signature at compile time), flags (0 in a public list, 1
// in an internal or deprecated one), description and faces. A native face carries its key. What it
// does is its line in ScriptAPI/Reference/<package>.txt.
template <auto Function, ScriptRowFaces Faces = ScriptRowFaces::kBoth>
[[nodiscard]] consteval ScriptAPIFunction ScriptAPIRow(const char* package, const char* name, const char* results = "", const char* arguments = "",
                                         uint32 flags = 0, const char* description = "")
{
    if (!ScriptRowCheck::Fits(Function, results, arguments))
        ScriptRowCheck::RowDescriptionDoesNotMatchItsFunction();
    if constexpr (Faces == ScriptRowFaces::kNativeOnly)
        return {name, nullptr, results, arguments, flags, Function, ScriptNativeKey::Of(package, name), description};
    else if constexpr (std::is_same_v<decltype(Function), ScriptLuaFunction> || std::is_same_v<decltype(Function), int (*)(lua_State*) noexcept>)
        // A plain Lua function reads and pushes its own values: a Lua face alone.
        return {name, &ScriptClocked<Function>, results, arguments, flags, nullptr, 0, description};
    else if constexpr (Faces == ScriptRowFaces::kBoth)
        return {name,  &ScriptFunction<Function>::Lua, results, arguments, flags, &ScriptFunction<Function>::Native,
                ScriptNativeKey::Of(package, name), description};
    else
        return {name, &ScriptFunction<Function>::Lua, results, arguments, flags, nullptr,
                Faces == ScriptRowFaces::kLuaOnlyKeyed ? ScriptNativeKey::Of(package, name) : 0u, description};
}

// The bounds of a field that scripts set and the value a getter gives for an absent target.
struct ScriptRange
{
    float fMin = -3.402823466e+38f;
    float fMax = 3.402823466e+38f;
    float fDefault = 0.0f;
};

// How an accessor reaches its value: a data member...
template <auto Member>
struct ScriptField;
template <typename T, typename V, V T::*Member>
struct ScriptField<Member>
{
    using Value = V;
    [[nodiscard]] static V Get(const T& target) { return target.*Member; }
    static void Set(T& target, V value) { target.*Member = value; }
};

// ...or a getter and a setter.
template <auto Getter, auto Setter>
struct ScriptMethods;
template <typename T, typename V, typename W, V (T::*Getter)() const, void (T::*Setter)(W)>
struct ScriptMethods<Getter, Setter>
{
    using Value = std::decay_t<V>;
    [[nodiscard]] static Value Get(const T& target) { return (target.*Getter)(); }
    static void Set(T& target, Value value) { (target.*Setter)(value); }
};

// A value of the object behind a handle of `Kind`, read and written by scripts: `Get` and `Set` are
// ordinary script functions, so a package's accessor is one table row each. Numbers are clamped to
// the range (NaN to its bottom); booleans and integers pass as they are.
template <uint8 Kind, typename T, typename Access, ScriptRange Range = ScriptRange{}>
struct ScriptAccessor
{
    using Value = typename Access::Value;
    struct RangeDefault
    {
        static constexpr Value kValue = Value(Range.fDefault);
    };

    [[nodiscard]] static ScriptDefaulted<Value, RangeDefault> Get(ScriptHandle<Kind, T> target) { return {Access::Get(*target.pTarget)}; }
    static void Set(ScriptHandle<Kind, T> target, Value value)
    {
        if constexpr (std::is_same_v<Value, float>)
            value = !(value >= Range.fMin) ? Range.fMin : (value > Range.fMax ? Range.fMax : value);
        Access::Set(*target.pTarget, value);
    }
};
}
