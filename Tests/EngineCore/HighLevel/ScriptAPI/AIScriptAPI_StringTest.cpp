/*
 * Checks the results of the script package for strings, mostly through tables of cases run against
 * both its Lua and its native face. A row gives the call as Lua text, the function's name with its
 * native arguments, and the expected results written as text, so one row pins both faces to the
 * same answer. RunLua and RunNative serve where a row cannot: for an answer whose exact value is
 * not fixed, a function with no native face, or a text made in C++ and passed in as a Lua global.
 * Warnings are counted over both faces, so a faulty row is expected to log twice what one call
 * does.
 */
#include "EngineCore/HighLevel/ScriptAPI/AIScriptAPI_String.h"
#include "EngineCore/HighLevel/Scripting/ScriptNativeKey.h"

#include "Tests/Support/DataPackageTestSupport.h"
#include "Tests/Support/LogRecorder.h"

namespace Quorin::EngineCore
{
namespace
{
using Testing::Boolean;
using Testing::Number;
using Testing::Text;

// Hands the package's single instance to the base, which supplies the Lua state and the objects
// the cases name: hT and hH in Lua text, oT and oH among native arguments.
class AIScriptAPI_StringTest : public Testing::DataPackageTest
{
protected:
    AIScriptAPI_StringTest() : DataPackageTest(AIScriptAPI_String::GetInstance()) {}

    // Functions that change no value: results alone.
    using PureCase = ScriptPackageTest::Case;
    // Takes the short rows, for functions judged by their results alone. Functions that change a
    // table need the longer rows that the explode test passes straight to ExpectBothFaces.
    void Expect(const std::vector<PureCase>& cases) { ScriptPackageTest::ExpectBothFaces(cases); }
};

// A default-made variable is the native counterpart of the nil written in the Lua text of the same
// row.
const QelX::AIVariable kNil{};

TEST_F(AIScriptAPI_StringTest, TestsAndBytes)
{
    // The closing 0 is needed because the array is passed on as a C string. The byte 0xC3 lies
    // above 127, so it shows that getByte answers with a signed value: 195 - 256 = -61.
    const char ab[] = {'A', char(0xC3), 0};
    lua_pushstring(pState, ab);
    lua_setglobal(pState, "ab");
    // Values are read as texts first: 0 becomes '0' and is not empty, 2.5 has three characters,
    // while true counts as empty. A length ends at the first zero byte, so 'ab\0cd' gives 2. For
    // getByte, index 2 is past the two bytes and gives -1, and index -1 gives 65, the first byte,
    // not the last as a negative start in getSubString would.
    Expect({
        {"string.isEmpty ( '' )", "isEmpty", {Text("")}, {"true"}},
        {"string.isEmpty ( nil )", "isEmpty", {kNil}, {"true"}},
        {"string.isEmpty ( 0 )", "isEmpty", {Number(0)}, {"false"}},
        {"string.isEmpty ( 'x' )", "isEmpty", {Text("x")}, {"false"}},
        {"string.isEmpty ( true )", "isEmpty", {Boolean(true)}, {"true"}},
        {"string.getLength ( 'abc' )", "getLength", {Text("abc")}, {"3"}},
        {"string.getLength ( 'ab\\0cd' )", "getLength", {Text("ab")}, {"2"}},
        {"string.getLength ( nil )", "getLength", {kNil}, {"0"}},
        {"string.getLength ( 2.5 )", "getLength", {Number(2.5f)}, {"3"}},
        {"string.getByte ( ab, 1 )", "getByte", {Text(ab), Number(1)}, {"-61"}},
        {"string.getByte ( ab, 2 )", "getByte", {Text(ab), Number(2)}, {"-1"}},
        {"string.getByte ( ab, -1 )", "getByte", {Text(ab), Number(-1)}, {"65"}},
        {"string.getByte ( nil, 0 )", "getByte", {kNil, Number(0)}, {"-1"}},
        {"string.compare ( nil, '' )", "compare", {kNil, Text("")}, {"0"}},
    });
}

// The sign alone is checked, since the size of a non-zero answer is not fixed; that is why these
// calls are not rows, which compare exact texts. A nil operand ranks as an empty text, below 'b'.
TEST_F(AIScriptAPI_StringTest, ComparisonsHaveNativeResultsOfTheirOwn)
{
    EXPECT_EQ(RunLua("string.compare ( 'a', 'b' ) < 0, string.compare ( 'b', nil ) > 0"), (std::vector<std::string>{"true", "true"}));
    EXPECT_LT(std::stoi(RunNative("compare", {Text("a"), Text("b")})[0]), 0);
    EXPECT_GT(std::stoi(RunNative("compare", {Text("b"), kNil})[0]), 0);
}

// Positions count from 0, unlike those of Lua's own string.find. A nil pattern is found even in an
// empty text, but an empty pattern is found only where there is some text.
TEST_F(AIScriptAPI_StringTest, SearchesFindWhatIsGivenAndMissingPatternsAreEverywhere)
{
    // An empty pattern satisfies contains in 'abc', yet both findFirst and findFirstMatching
    // answer -1 for it. findFirstMatching returns a position and a length, with -1 and 0 for no
    // match. Its '^' anchors at the given start, not at the text's beginning: in 'ab12cd' '^b'
    // fails from 0 and matches from 1. A start past the end is no match rather than an error.
    Expect({
        {"string.contains ( 'abc', 'bc' )", "contains", {Text("abc"), Text("bc")}, {"true"}},
        {"string.contains ( 'abc', 'x' )", "contains", {Text("abc"), Text("x")}, {"false"}},
        {"string.contains ( 'abc', nil )", "contains", {Text("abc"), kNil}, {"true"}},
        {"string.contains ( 'abc', '' )", "contains", {Text("abc"), Text("")}, {"true"}},
        {"string.contains ( '', '' )", "contains", {Text(""), Text("")}, {"false"}},
        {"string.contains ( '', nil )", "contains", {Text(""), kNil}, {"true"}},
        {"string.contains ( 'a12', 12 )", "contains", {Text("a12"), Number(12)}, {"true"}},
        {"string.findFirst ( 'abcabc', 'c', 3 )", "findFirst", {Text("abcabc"), Text("c"), Number(3)}, {"5"}},
        {"string.findFirst ( 'abcabc', 'c', 6 )", "findFirst", {Text("abcabc"), Text("c"), Number(6)}, {"-1"}},
        {"string.findFirst ( 'abcabc', '', 0 )", "findFirst", {Text("abcabc"), Text(""), Number(0)}, {"-1"}},
        {"string.findFirst ( 'abcabc', 'C', 0 )", "findFirst", {Text("abcabc"), Text("C"), Number(0)}, {"-1"}},
        {"string.findFirstMatching ( 'ab12cd', '%d+', 0 )", "findFirstMatching", {Text("ab12cd"), Text("%d+"), Number(0)}, {"2", "2"}},
        {"string.findFirstMatching ( 'ab12cd', '%d+', 4 )", "findFirstMatching", {Text("ab12cd"), Text("%d+"), Number(4)}, {"-1", "0"}},
        {"string.findFirstMatching ( 'ab12cd', '^b', 0 )", "findFirstMatching", {Text("ab12cd"), Text("^b"), Number(0)}, {"-1", "0"}},
        {"string.findFirstMatching ( 'ab12cd', '^b', 1 )", "findFirstMatching", {Text("ab12cd"), Text("^b"), Number(1)}, {"1", "1"}},
        {"string.findFirstMatching ( 'ab', '', 0 )", "findFirstMatching", {Text("ab"), Text(""), Number(0)}, {"-1", "0"}},
        {"string.findFirstMatching ( 'ab', 'b', 9 )", "findFirstMatching", {Text("ab"), Text("b"), Number(9)}, {"-1", "0"}},
    });
    // Lua-only faces at the ends.
    for (const auto& [call, expected] : std::vector<std::pair<const char*, const char*>>{
             {"string.startsWith ( 'abc', 'ab' )", "true"}, {"string.startsWith ( 'abc', 'bc' )", "false"},
             {"string.endsWith ( 'abc', 'bc' )", "true"},   {"string.endsWith ( 'abc', nil )", "true"},
             {"string.startsWith ( '', 'a' )", "false"},    {"string.endsWith ( 'bc', 'abc' )", "false"},
             {"string.startsWith ( '', '' )", "false"}})
        EXPECT_EQ(RunLua(call), std::vector<std::string>{expected}) << call;
}

TEST_F(AIScriptAPI_StringTest, CuttingReplacingAndCase)
{
    // The replace rows fix how a partial match fails: the search goes on from the character that
    // differed. In 'aaab', 'aab' breaks at index 2 and is not retried from index 1, so the text
    // comes back unchanged, while in 'aab' the pattern 'ab' breaks at index 1 and matches from
    // there. getSubString takes a start and a length: -2 in six characters starts at 4, -10 is
    // held at 0, and a length past the end is cut.
    Expect({
        {"string.replace ( 'a.b.c', '.', '--' )", "replace", {Text("a.b.c"), Text("."), Text("--")}, {"'a--b--c'"}},
        {"string.replace ( 'aaab', 'aab', 'X' )", "replace", {Text("aaab"), Text("aab"), Text("X")}, {"'aaab'"}},
        {"string.replace ( 'aab', 'ab', 'X' )", "replace", {Text("aab"), Text("ab"), Text("X")}, {"'aX'"}},
        {"string.replace ( 'aab', 'a', nil )", "replace", {Text("aab"), Text("a"), kNil}, {"'b'"}},
        {"string.replace ( 'aab', '', 'X' )", "replace", {Text("aab"), Text(""), Text("X")}, {"'aab'"}},
        {"string.getSubString ( 'abcdef', 2, 3 )", "getSubString", {Text("abcdef"), Number(2), Number(3)}, {"'cde'"}},
        {"string.getSubString ( 'abcdef', -2, 5 )", "getSubString", {Text("abcdef"), Number(-2), Number(5)}, {"'ef'"}},
        {"string.getSubString ( 'abcdef', -10, 2 )", "getSubString", {Text("abcdef"), Number(-10), Number(2)}, {"'ab'"}},
        {"string.getSubString ( 'abcdef', 6, 1 )", "getSubString", {Text("abcdef"), Number(6), Number(1)}, {"''"}},
        {"string.getSubString ( 'abcdef', 0, 0 )", "getSubString", {Text("abcdef"), Number(0), Number(0)}, {"''"}},
        {"string.getSubString ( nil, 0, 2 )", "getSubString", {kNil, Number(0), Number(2)}, {"''"}},
        {"string.lower ( 'AbC1' )", "lower", {Text("AbC1")}, {"'abc1'"}},
        {"string.upper ( 'AbC1' )", "upper", {Text("AbC1")}, {"'ABC1'"}},
        {"string.upper ( nil )", "upper", {kNil}, {"''"}},
        {"string.reverse ( 'abc' )", "reverse", {Text("abc")}, {"'cba'"}},
        {"string.reverse ( nil )", "reverse", {kNil}, {"''"}},
    });
    // A text past the 2047 bytes a fixed buffer would hold reverses whole.
    const std::string longText(3000, 'x');
    // The single 'y' at the end must come out first, as byte 121. Together with the length of 3001
    // this shows that neither end was lost.
    lua_pushstring(pState, (longText + "y").c_str());
    lua_setglobal(pState, "long");
    EXPECT_EQ(RunLua("string.getLength ( string.reverse ( long ) ), string.getByte ( string.reverse ( long ), 0 )"),
              (std::vector<std::string>{"3001", "121"}));
}

TEST_F(AIScriptAPI_StringTest, NumbersFromTexts)
{
    // The whole text must be a number: a leading space or a trailing letter gives nil. Texts
    // beginning with '0x' follow another rule, where '0xZZ', with no usable digit, gives 0 and not
    // nil.
    Expect({
        {"string.toNumber ( '0x1F' )", "toNumber", {Text("0x1F")}, {"31"}},
        {"string.toNumber ( '12.5e1' )", "toNumber", {Text("12.5e1")}, {"125"}},
        {"string.toNumber ( ' 12' )", "toNumber", {Text(" 12")}, {"nil"}},
        {"string.toNumber ( '12a' )", "toNumber", {Text("12a")}, {"nil"}},
        {"string.toNumber ( '0xZZ' )", "toNumber", {Text("0xZZ")}, {"0"}},
        {"string.toNumber ( '' )", "toNumber", {Text("")}, {"nil"}},
        {"string.toNumber ( '-3' )", "toNumber", {Text("-3")}, {"-3"}},
        {"string.toNumber ( 7 )", "toNumber", {Number(7)}, {"7"}},
    });
}

TEST_F(AIScriptAPI_StringTest, DigestsAndCodings)
{
    // With true as second argument, encodeBase64 reads its text as pairs of hexadecimal digits:
    // '616263' is the bytes of 'abc' and encodes alike. An odd number of digits gives an empty
    // text, and a pair that is not hexadecimal counts as a zero byte, so 'zz61' encodes 00 61.
    // hmacsha1 takes the text first and the key second. encodeUTF8 gets the form of its escapes as
    // a format, and the Lua text doubles its backslashes once more than the native one, as Lua
    // unescapes them too.
    Expect({
        {"string.crc32 ( '' )", "crc32", {Text("")}, {"'00000000'"}},
        {"string.crc32 ( nil )", "crc32", {kNil}, {"'00000000'"}},
        {"string.crc32 ( '123456789' )", "crc32", {Text("123456789")}, {"'cbf43926'"}},
        {"string.md5 ( 'abc' )", "md5", {Text("abc")}, {"'900150983cd24fb0d6963f7d28e17f72'"}},
        {"string.sha1 ( 'abc' )", "sha1", {Text("abc")}, {"'a9993e364706816aba3e25717850c26c9cd0d89d'"}},
        // RFC 2202, case 2.
        {"string.hmacsha1 ( 'what do ya want for nothing?', 'Jefe' )", "hmacsha1", {Text("what do ya want for nothing?"), Text("Jefe")},
         {"'effcdf6ae5eb2fa2d27416d5f184df9c259a7c79'"}},
        {"string.encodeBase64 ( 'abc' )", "encodeBase64", {Text("abc")}, {"'YWJj'"}},
        {"string.encodeBase64 ( '616263', true )", "encodeBase64", {Text("616263"), Boolean(true)}, {"'YWJj'"}},
        {"string.encodeBase64 ( '61626', true )", "encodeBase64", {Text("61626"), Boolean(true)}, {"''"}},
        {"string.encodeBase64 ( 'zz61', true )", "encodeBase64", {Text("zz61"), Boolean(true)}, {"'AGE='"}},
        {"string.encodeBase64 ( '', true )", "encodeBase64", {Text(""), Boolean(true)}, {"''"}},
        {"string.encodeURL ( 'a b/c' )", "encodeURL", {Text("a b/c")}, {"'a+b%2Fc'"}},
        {"string.decodeURL ( 'a+b%2Fc' )", "decodeURL", {Text("a+b%2Fc")}, {"'a b/c'"}},
        {"string.encodeHTML ( 'a<b' )", "encodeHTML", {Text("a<b")}, {"'a&#60;b'"}},
        {"string.decodeHTML ( 'a&#60;b' )", "decodeHTML", {Text("a&#60;b")}, {"'a<b'"}},
        {"string.encodeUTF8 ( 'x\\\\u00e9', '\\\\u%04x' )", "encodeUTF8", {Text("x\\u00e9"), Text("\\u%04x")}, {"'x\xc3\xa9'"}},
    });
}

TEST_F(AIScriptAPI_StringTest, FormatFollowsItsItemsAndLogsFaultyOnes)
{
    // Recorded lines are read through static calls and pile up from step to step, so each count
    // below relies on the Clear before it.
    Testing::LogRecorder log;
    // A missing argument is no fault: '%d' prints 0 and '%s' nothing. A negative number under '%u'
    // prints 0 and does not wrap around.
    Expect({
        {"string.format ( '%5.2f|%-4d|%s', 3.14159, 7, 'x' )", "format", {Text("%5.2f|%-4d|%s"), Number(3.14159f), Number(7), Text("x")},
         {"' 3.14|7   |x'"}},
        {"string.format ( '100%%' )", "format", {Text("100%%")}, {"'100%'"}},
        {"string.format ( '%d|%s|' )", "format", {Text("%d|%s|")}, {"'0||'"}},
        {"string.format ( '%x %X %o %u %c', 255, 255, 8, -1, 65 )", "format",
         {Text("%x %X %o %u %c"), Number(255), Number(255), Number(8), Number(-1), Number(65)}, {"'ff FF 10 0 A'"}},
        {"string.format ( '%s', 2.5 )", "format", {Text("%s"), Number(2.5f)}, {"'2.5'"}},
        {"string.format ( '%.2s', 'abc' )", "format", {Text("%.2s"), Text("abc")}, {"'ab'"}},
        {"string.format ( '%s', nil )", "format", {Text("%s"), kNil}, {"''"}},
        {"string.format ( nil )", "format", {kNil}, {"''"}},
        // A "%" at the end of the text has no letter and adds nothing.
        {"string.format ( 'a%' )", "format", {Text("a%")}, {"'a'"}},
        {"string.format ( 'a%-5' )", "format", {Text("a%-5")}, {"'a'"}},
    });
    EXPECT_TRUE(Testing::LogRecorder::Warnings().empty());
    // The faulty item vanishes while the text around it stays. One row gives two warnings, one for
    // each face.
    Expect({{"string.format ( '[%q]', 'x' )", "format", {Text("[%q]"), Text("x")}, {"'[]'"}}});
    EXPECT_EQ(Testing::LogRecorder::Warnings(), (std::vector<std::string>(2, "invalid option to `format'")));
    Testing::LogRecorder::Clear();
    // A width holds two digits at most. After '12' the '3' is taken for the item's letter and
    // refused, which leaves 'd' as plain text, hence '[d]' and two different warnings a face.
    Expect({{"string.format ( '[%123d]', 5 )", "format", {Text("[%123d]"), Number(5)}, {"'[d]'"}}});
    EXPECT_EQ(Testing::LogRecorder::Warnings(),
              (std::vector<std::string>{"invalid format (width or precision too long)", "invalid option to `format'",
                                        "invalid format (width or precision too long)", "invalid option to `format'"}));
    Testing::LogRecorder::Clear();
    // Flags repeat without end: the item's text stops at its limit and the item adds nothing. At the
    // limit, 20 characters, it is used.
    Expect({{"string.format ( '<%-----------------5d>', 5 )", "format", {Text("<%-----------------5d>"), Number(5)}, {"'<5    >'"}}});
    EXPECT_TRUE(Testing::LogRecorder::Warnings().empty());
    // One flag more than in the row above passes the limit. The item is then skipped with its
    // letter, so no 'd' is left behind as it was after the overlong width.
    Expect({{"string.format ( '<%------------------5d>', 5 )", "format", {Text("<%------------------5d>"), Number(5)}, {"'<>'"}}});
    Expect({{"string.format ( '<%-----------------------d>', 5 )", "format", {Text("<%-----------------------d>"), Number(5)}, {"'<>'"}}});
    // Two rows over two faces make four warnings; an item that is too long is not reported as an
    // invalid option as well.
    EXPECT_EQ(Testing::LogRecorder::Warnings(), (std::vector<std::string>(4, "invalid format (too long)")));
    EXPECT_EQ(Testing::LogRecorder::Lines().front().iCategory, 5u);
    // Long texts go in whole, alone as well; with a precision, bounded by it.
    const std::string longText(700, 'y');
    // The last check below pairs this text with its upper-case form, so that two long pieces set
    // in each other's place would show.
    lua_pushstring(pState, longText.c_str());
    lua_setglobal(pState, "long");
    EXPECT_EQ(RunLua("string.getLength ( string.format ( '<%s>', long ) ), string.getLength ( string.format ( '%.99s', long ) ), "
                     "string.format ( '%s', long ) == long"),
              (std::vector<std::string>{"702", "99", "true"}));
    // Each piece in its place, between and around long texts.
    EXPECT_EQ(RunLua("string.format ( '<%s|%d|%s>', long, 7, string.upper ( long ) ) == '<' .. long .. '|7|' .. string.upper ( long ) .. '>'"),
              (std::vector<std::string>{"true"}));
}

TEST_F(AIScriptAPI_StringTest, ExplodeAppendsThePiecesToATable)
{
    // Resets hT before a row, so that pieces from earlier rows do not count. The parentheses
    // around select keep one value; without them table.add would receive all the remaining
    // arguments too.
    Do("function fill ( ... ) table.empty ( hT ) for i = 1, select ( '#', ... ) do table.add ( hT, ( select ( i, ... ) ) ) end end");
    // The last field is what hT holds afterwards. Pieces go behind what is there, and empty ones
    // at the front or in the middle are kept, but nothing is added after a closing delimiter:
    // 'a,,b,' gives 'a', '' and 'b'. Without a delimiter in the text the answer is false and hT
    // stays as it was, without even the whole text as one piece.
    ExpectBothFaces({
        {"fill ( 0 )", "string.explode ( 'a,,b,', hT, ',' )", "explode", {Text("a,,b,"), oT, Text(",")}, {"true"}, "[0,'a','','b']"},
        {"fill ( )", "string.explode ( ',a', hT, ',' )", "explode", {Text(",a"), oT, Text(",")}, {"true"}, "['','a']"},
        {"fill ( )", "string.explode ( 'a--b', hT, '--' )", "explode", {Text("a--b"), oT, Text("--")}, {"true"}, "['a','b']"},
        {"fill ( 0 )", "string.explode ( 'abc', hT, ',' )", "explode", {Text("abc"), oT, Text(",")}, {"false"}, "[0]"},
        {"fill ( )", "string.explode ( '', hT, ',' )", "explode", {Text(""), oT, Text(",")}, {"false"}, "[]"},
        {"fill ( )", "string.explode ( 'a,b', hT, '' )", "explode", {Text("a,b"), oT, Text("")}, {"false"}, "[]"},
        {"fill ( )", "string.explode ( 'a,b', hH, ',' )", "explode", {Text("a,b"), oH, Text(",")}, {"false"}, "[]"},
    });
}

TEST_F(AIScriptAPI_StringTest, TheSecondListIsLuasOwnLibrary)
{
    const ScriptAPIPackage& package = AIScriptAPI_String::GetInstance();
    // Stops the test here if the list changes, before its functions are put into the state.
    ASSERT_EQ(package.GetInternalFunctionCount(), 9u);
    lua_getglobal(pState, "string");
    for (uint32 i = 0; i < package.GetInternalFunctionCount(); ++i)
    {
        EXPECT_EQ(package.GetInternalFunctionAt(i)->iFlags, 1u);
        EXPECT_EQ(package.GetInternalFunctionAt(i)->pNativeCallback, nullptr);
        // The test registers these functions itself: once the function is pushed, the string table
        // lies at -2, where lua_setfield stores it under its name.
        lua_pushcfunction(pState, package.GetInternalFunctionAt(i)->pCallback);
        lua_setfield(pState, -2, package.GetInternalFunctionAt(i)->pName);
    }
    lua_pop(pState, 1);
    EXPECT_EQ(RunLua("string.len ( 'abc' ), string.sub ( 'abcdef', 2, 3 ), string.rep ( 'ab', 2 ), string.byte ( 'A' )"),
              (std::vector<std::string>{"3", "'bc'", "'abab'", "65"}));
    // gsub and find return more than one value, but Lua cuts a call to its first value unless it
    // ends the list, so three results are expected.
    EXPECT_EQ(RunLua("string.gsub ( 'a.b', '%.', '-' ), string.find ( 'xyz', 'y' ), string.char ( 72, 105 )"),
              (std::vector<std::string>{"'a-b'", "2", "'Hi'"}));
    // Lua's own errors, unlike the package's functions.
    EXPECT_NE(luaL_dostring(pState, "return string.rep ( )"), 0);
    // The failed call left its error message on the stack.
    lua_settop(pState, 0);
    uint32 native = 0;
    for (uint32 i = 0; i < package.GetFunctionCount(); ++i)
        if (package.GetFunctionAt(i)->pNativeCallback)
        {
            ++native;
            // The key comes from the package's and the function's names, so renaming a function
            // changes it.
            EXPECT_EQ(package.GetFunctionAt(i)->iNativeKey, ScriptNativeKey::Of("string", package.GetFunctionAt(i)->pName));
        }
    // Adding or removing a function means changing these counts. The two without a native callback
    // are startsWith and endsWith, which the search test therefore runs from Lua alone.
    EXPECT_EQ(package.GetFunctionCount(), 27u);
    EXPECT_EQ(native, 25u);
}
}
}
