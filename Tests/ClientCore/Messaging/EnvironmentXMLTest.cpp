/*
 * Checks the XML text of a user's environment variables in both directions. MessageBuilder writes
 * variables from a GamePlayer into a Buffer, and MessageParser turns text into an XMLObject tree
 * and loads it into the user that the root element names by id. Some tests pin the exact bytes
 * written or the values read, while others send the written text back through the reader and
 * compare both users. Reading takes two steps in a fixed order: ParseXML fills the document, then
 * ReadVariableXML or ReadEnvironmentXML walks its nodes. Refused input is checked by the return
 * value, the state left behind and the lines a LogRecorder catches.
 */
#include "ClientCore/Messaging/MessageBuilder.h"
#include "ClientCore/Messaging/MessageParser.h"
#include "EngineCore/HighLevel/XML/XMLObject.h"
#include "EngineCore/LowLevel/Foundation/Buffer.h"
#include "Tests/Support/EnvironmentLines.h"
#include "Tests/Support/GameTestSupport.h"

#include <cmath>
#include <string>
#include <utility>
#include <vector>

namespace Quorin::ClientCore
{
namespace
{
using EngineCore::AIVariable;
using EngineCore::Buffer;
using EngineCore::Game;
using EngineCore::GamePlayer;
using EngineCore::String;
using EngineCore::XMLNode;
using EngineCore::XMLObject;
using EngineCore::Testing::GameTest;
using EngineCore::Testing::LogRecorder;
using Testing::Boolean;
using Testing::Environment;
using Testing::List;
using Testing::Number;
using Testing::Text;
using Testing::Shown;

// Overloads the Text helper that makes a string variable: given a Buffer, the name yields the
// written bytes instead. The length comes from GetDataSize, so the buffer needs no closing null.
std::string Text(const Buffer& buffer) { return std::string(reinterpret_cast<const char*>(buffer.GetData()), buffer.GetDataSize()); }


// Starts from an empty buffer each time, so the result holds this one variable and nothing from an
// earlier case.
std::string Written(const AIVariable& value, const char* name)
{
    Buffer out;
    MessageBuilder::WriteVariableXML(value, name, out);
    return Text(out);
}

// Fixture that supplies users and one parsed document. Nodes handed out by Parse belong to that
// single document, so finish with one tree before parsing the next text.
class EnvironmentXMLTest : public GameTest
{
protected:
    // The id is what the i or userId attribute of an environment element is matched against. A
    // failed creation is only reported here, since a fatal assertion cannot be used in a function
    // that returns a value; the caller gets the null.
    GamePlayer* NewUser(Game* game, uint32 id)
    {
        GamePlayer* user = game->CreatePlayer(id, Game::kNextRuntimeObjectID, Game::kNextRuntimeObjectID);
        EXPECT_NE(user, nullptr);
        return user;
    }

    // Parses the text as the client parses received documents; the root element, null when it fails.
    const XMLNode* Parse(const std::string& text)
    {
        // A refused text is printed with the failure, and the test goes on with whatever root the
        // document has.
        EXPECT_TRUE(MessageParser::ParseXML(oDocument, text.c_str())) << text;
        return oDocument.GetRootElement();
    }

    // Lives as long as the test body, which keeps the returned nodes valid after Parse has ended;
    // a local document would leave them dangling.
    XMLObject oDocument;
};

TEST_F(EnvironmentXMLTest, OneVariableIsWrittenExactly)
{
    // The t attribute carries the type: 0 nil, 1 number, 2 string, 3 boolean, 4 table. An empty
    // name drops the n attribute altogether, which is also how table elements are written. Quotes
    // are escaped in names, where they would end the attribute, but stay as they are in element
    // text.
    const struct
    {
        AIVariable oValue;
        const char* pName;
        // Compared byte for byte, including the blank before the closing bracket of each opening V
        // tag and the six decimals of a number.
        const char* pText;
    } cases[] = {
        {Number(1.0f), "QelOption.AALevel", "<V t=\"1\" n=\"QelOption.AALevel\" >1.000000</V>"},
        {Number(-0.25f), "n", "<V t=\"1\" n=\"n\" >-0.250000</V>"},
        {Text("iPhone OS"), "QelOption.OS", "<V t=\"2\" n=\"QelOption.OS\" >iPhone OS</V>"},
        {Text(""), "s", "<V t=\"2\" n=\"s\" ></V>"},
        {Boolean(true), "b", "<V t=\"3\" n=\"b\" >true</V>"},
        {Boolean(false), "b", "<V t=\"3\" n=\"b\" >false</V>"},
        {Number(2.0f), "", "<V t=\"1\" >2.000000</V>"},
        {AIVariable(), "nil", "<V t=\"0\" n=\"nil\" ></V>"},
        {Text("a<b & c>d \"q\" 'a' \\"), "s", "<V t=\"2\" n=\"s\" >a&lt;b &amp; c&gt;d \"q\" 'a' \\</V>"},
        {Text("x"), "say \"<hi>\" & go", "<V t=\"2\" n=\"say &quot;&lt;hi&gt;&quot; &amp; go\" >x</V>"},
        {List({Number(1.0f), Number(2.0f)}), "list", "<V t=\"4\" n=\"list\" ><V t=\"1\" >1.000000</V><V t=\"1\" >2.000000</V></V>"},
        {List({}), "none", "<V t=\"4\" n=\"none\" ></V>"},
        {List({Text("a<b"), Boolean(true), List({Number(0.5f)}), AIVariable()}), "mixed",
         "<V t=\"4\" n=\"mixed\" ><V t=\"2\" >a&lt;b</V><V t=\"3\" >true</V><V t=\"4\" ><V t=\"1\" >0.500000</V></V><V t=\"0\" ></V></V>"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Written(c.oValue, c.pName), c.pText);
}

TEST_F(EnvironmentXMLTest, TheEnvironmentIsOneLineInTableOrder)
{
    Game* game = NewGame();
    GamePlayer* user = NewUser(game, 0);
    // Set in the opposite order to the one expected below, so the output cannot pass by merely
    // following insertion: QelOption.OS has 12 characters and QelOption.AALevel has 17.
    user->SetEnvironmentVariable("QelOption.AALevel", Number(1.0f));
    user->SetEnvironmentVariable("QelOption.OS", Text("iPhone OS"));
    Buffer out;
    EXPECT_TRUE(MessageBuilder::WriteEnvironmentXML(user, "Startup", &out));
    // The table keeps shorter names first.
    EXPECT_EQ(Text(out), "<VE i=\"0\" n=\"Startup\"><V t=\"2\" n=\"QelOption.OS\" >iPhone OS</V>"
                         "<V t=\"1\" n=\"QelOption.AALevel\" >1.000000</V></VE>");

    // Appended to what the buffer holds.
    EXPECT_TRUE(MessageBuilder::WriteEnvironmentXML(NewUser(game, 7), "a&b", &out));
    // Adding 5 steps over the first closing tag, leaving only what the second call appended. User
    // 7 has no variables and still gets an element, with nothing inside.
    EXPECT_EQ(Text(out).substr(Text(out).find("</VE>") + 5), "<VE i=\"7\" n=\"a&amp;b\"></VE>");

    // A missing user or a missing buffer is refused with false, and the filtered variant refuses a
    // missing user as well.
    EXPECT_FALSE(MessageBuilder::WriteEnvironmentXML(nullptr, "Startup", &out));
    EXPECT_FALSE(MessageBuilder::WriteEnvironmentXML(user, "Startup", nullptr));
    EXPECT_FALSE(MessageBuilder::WriteEnvironmentVariablesXML(nullptr, "Startup", "*", &out));
}

TEST_F(EnvironmentXMLTest, TheFilterIsAPatternOrOneExactName)
{
    Game* game = NewGame();
    GamePlayer* user = NewUser(game, 2);
    for (const char* name : {"Score", "HighScore", "Name", "Score2"})
        user->SetEnvironmentVariable(name, Number(1.0f));
    // An asterisk stands for any run of characters, none included: *Score takes both Score and
    // HighScore. Without one the filter must equal the whole name, case included, so score and Sc
    // find nothing.
    const struct
    {
        const char* pFilter;
        // Listed in table order, shorter names first, and not in the order they were set above.
        std::vector<std::string> aNames;
    } cases[] = {{"*Score", {"Score", "HighScore"}},
                 {"Score*", {"Score", "Score2"}},
                 {"*", {"Name", "Score", "Score2", "HighScore"}},
                 {"Score", {"Score"}},
                 {"score", {}},
                 {"Sc", {}}};
    for (const auto& c : cases)
    {
        Buffer out;
        // A filter that matches nothing is still a success: it gives an environment element
        // without children, which is why a root is expected for every case.
        EXPECT_TRUE(MessageBuilder::WriteEnvironmentVariablesXML(user, "Env", c.pFilter, &out));
        std::vector<std::string> names;
        const XMLNode* root = Parse(Text(out));
        // Has to stop the test here, because the loop below dereferences the root.
        ASSERT_NE(root, nullptr);
        for (uint32 i = 0; i < root->GetChildCount(); ++i)
            names.push_back(root->GetChildAt(i)->GetAttributeValue("n"));
        EXPECT_EQ(names, c.aNames) << c.pFilter;
    }
}

TEST_F(EnvironmentXMLTest, OneVariableIsReadFromEitherSpelling)
{
    // Elements may be V or Var, attributes t or type and n or name, and a type its digit or its
    // upper-case word. Matching is case-sensitive: Number is no known type and gives nil, and a
    // lower-case v is no variable at all. An unknown or absent type still returns the name.
    const struct
    {
        const char* pXML;
        const char* pName;
        int iType;
        // The value as Shown prints it. 1e300 is beyond a float and becomes inf, text that is no
        // number becomes 0, and only true or 1 count as true, so TRUE reads as false.
        std::string sValue;
    } cases[] = {
        {"<V t=\"1\" n=\"a\">2.5</V>", "a", AIVariable::kTypeNumber, "2.5"},
        {"<Var type=\"NUMBER\" name=\"a\">-1e3</Var>", "a", AIVariable::kTypeNumber, "-1000"},
        {"<V t=\"1\" n=\"a\">1e300</V>", "a", AIVariable::kTypeNumber, "inf"},
        {"<V t=\"1\" n=\"a\">junk</V>", "a", AIVariable::kTypeNumber, "0"},
        {"<V t=\"Number\" n=\"a\">1</V>", "a", AIVariable::kTypeNil, ""},
        {"<V t=\"2\" n=\"s\">hello world</V>", "s", AIVariable::kTypeString, "hello world"},
        {"<V type=\"STRING\" n=\"s\"/>", "s", AIVariable::kTypeString, ""},
        {"<V t=\"2\" n=\"s\">&lt;&amp;&gt;</V>", "s", AIVariable::kTypeString, "<&>"},
        {"<V t=\"3\" n=\"b\">true</V>", "b", AIVariable::kTypeBoolean, "true"},
        {"<V t=\"3\" n=\"b\">1</V>", "b", AIVariable::kTypeBoolean, "true"},
        {"<V t=\"BOOLEAN\" n=\"b\">TRUE</V>", "b", AIVariable::kTypeBoolean, "false"},
        {"<V t=\"3\" n=\"b\">false</V>", "b", AIVariable::kTypeBoolean, "false"},
        {"<V n=\"untyped\">1</V>", "untyped", AIVariable::kTypeNil, ""},
        {"<V t=\"5\" n=\"object\"></V>", "object", AIVariable::kTypeNil, ""},
        {"<V t=\"1\">3</V>", "", AIVariable::kTypeNumber, "3"},
        {"<X t=\"1\" n=\"a\">1</X>", "", AIVariable::kTypeNil, ""},
        {"<v t=\"1\" n=\"a\">1</v>", "", AIVariable::kTypeNil, ""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.pXML);
        // Must be new for each case: an element that is no variable leaves the value alone, so a
        // reused one would carry the previous type into the last two cases.
        AIVariable value;
        const String name = MessageParser::ReadVariableXML(value, Parse(c.pXML));
        EXPECT_STREQ(name.GetBuffer(), c.pName);
        EXPECT_EQ(value.GetType(), c.iType);
        EXPECT_EQ(Shown(value), c.sValue);
    }

    // What is not a variable leaves the value as it was.
    AIVariable kept = Number(9.0f);
    // The attributes would make a valid string variable; the element's name alone rules it out,
    // and the empty returned name is how a caller can tell.
    EXPECT_TRUE(MessageParser::ReadVariableXML(kept, Parse("<Other t=\"2\" n=\"x\">y</Other>")).IsEmpty());
    EXPECT_TRUE(MessageParser::ReadVariableXML(kept, nullptr).IsEmpty());
    EXPECT_EQ(kept.GetNumberValue(), 9.0f);
}

TEST_F(EnvironmentXMLTest, AnEnvironmentElementReachesItsUser)
{
    Game* game = NewGame();
    GamePlayer* user = NewUser(game, 3);
    user->SetEnvironmentVariable("Kept", Number(1.0f));
    // Mixes both spellings in one document. The Comment element and the untyped V leave no entry
    // in the user's table, and Kept changes from number 1 to boolean true.
    const XMLNode* root = Parse("<VE userId=\"3\" name=\"Saved\"><V t=\"1\" n=\"Score\">12</V><Comment/>"
                                "<V n=\"Untyped\">1</V><Var t=\"2\" name=\"Name\">Ann</Var><V t=\"3\" n=\"Kept\">true</V></VE>");
    EXPECT_TRUE(MessageParser::ReadEnvironmentXML(root, game));
    EXPECT_STREQ(user->GetEnvironment().sName.GetBuffer(), "Saved");
    // Each entry is printed as name=type:value, so a wrong type shows up even where the value
    // looks the same.
    EXPECT_EQ(Environment(user), (std::vector<std::string>{"Kept=3:true", "Name=2:Ann", "Score=1:12"}));
    for (uint32 i = 0; i < user->GetEnvironment().oVariables.GetCount(); ++i)
        EXPECT_EQ(user->GetEnvironment().oVariables.GetAt(i).GetStatus(), 0u);
}

// Tabs and line breaks in an environment's name and in its variables' names are written as references:
// as they are, the reader would trim them or make them blanks, and the save would come back as another.
TEST_F(EnvironmentXMLTest, BlanksInNamesComeBackAsTheyWere)
{
    Game* game = NewGame();
    GamePlayer* user = NewUser(game, 1);
    user->SetEnvironmentVariable("\tpad\r\n", Number(1.0f));
    user->SetEnvironmentVariable("a\tb", Text("x"));
    Buffer out;
    ASSERT_TRUE(MessageBuilder::WriteEnvironmentXML(user, "\t", &out));
    // The first 19 characters are the whole opening tag, with the tab in the name written as a
    // reference of four characters.
    EXPECT_EQ(Text(out).substr(0, 19), "<VE i=\"1\" n=\"&#9;\">");
    EXPECT_NE(Text(out).find("n=\"&#9;pad&#13;&#10;\""), std::string::npos) << Text(out);

    // A separate game with a user of the same id, since the written i attribute must find its user
    // there.
    Game* copy = NewGame("Copy");
    GamePlayer* again = NewUser(copy, 1);
    ASSERT_TRUE(MessageParser::ReadEnvironmentXML(Parse(Text(out)), copy));
    EXPECT_STREQ(again->GetEnvironment().sName.GetBuffer(), "\t");
    EXPECT_EQ(Environment(again), Environment(user));
    Buffer rewritten;
    // Writing the loaded copy again must give identical bytes, so repeated saving and loading does
    // not drift.
    ASSERT_TRUE(MessageBuilder::WriteEnvironmentXML(again, again->GetEnvironment().sName, &rewritten));
    EXPECT_EQ(Text(rewritten), Text(out));
}

TEST_F(EnvironmentXMLTest, AStoredVariableIsMarkedLoaded)
{
    Game* game = NewGame();
    GamePlayer* user = NewUser(game, 0);
    AIVariable pending = Number(1.0f);
    // A status other than 0 goes in with the old value, so the 0 expected after reading is not
    // just the starting state of this variable.
    pending.SetStatus(2);
    user->SetEnvironmentVariable("Score", pending);
    EXPECT_TRUE(MessageParser::ReadEnvironmentXML(Parse("<VE i=\"0\"><V t=\"1\" n=\"Score\">5</V></VE>"), game));
    EXPECT_EQ(user->GetEnvironmentVariable("Score")->GetStatus(), 0u);
    // An element without a name attribute sets the name to empty; it does not leave the Default
    // that an untouched user has.
    EXPECT_TRUE(user->GetEnvironment().sName.IsEmpty());
}

TEST_F(EnvironmentXMLTest, AnEmptyEnvironmentGivesTheDummyVariable)
{
    Game* game = NewGame();
    GamePlayer* user = NewUser(game, 0);
    EXPECT_TRUE(MessageParser::ReadEnvironmentXML(Parse("<VE i=\"0\" n=\"Startup\"/>"), game));
    EXPECT_EQ(Environment(user), (std::vector<std::string>{"__Dummy__=0:"}));
}

TEST_F(EnvironmentXMLTest, AnEnvironmentWithoutItsUserChangesNothing)
{
    Game* game = NewGame();
    GamePlayer* user = NewUser(game, 0);
    // Apart from 9, which no user has, these are ids that a lenient conversion could turn into 0,
    // and user 0 exists to catch that. For example, 4294967296 is 2 to the power of 32 and would
    // wrap to 0 in a uint32.
    const char* refused[] = {"<VE i=\"9\" n=\"Other\"><V t=\"1\" n=\"x\">1</V></VE>",
                             "<VE n=\"NoID\"><V t=\"1\" n=\"x\">1</V></VE>",
                             "<VE i=\"\" n=\"Empty\"><V t=\"1\" n=\"x\">1</V></VE>",
                             "<VE i=\"0x0\" n=\"Hex\"><V t=\"1\" n=\"x\">1</V></VE>",
                             "<VE i=\"4294967296\" n=\"Wide\"><V t=\"1\" n=\"x\">1</V></VE>"};
    for (const char* text : refused)
    {
        SCOPED_TRACE(text);
        // Created anew for each text, so the single line expected below belongs to this refusal
        // alone.
        LogRecorder log;
        EXPECT_FALSE(MessageParser::ReadEnvironmentXML(Parse(text), game));
        EXPECT_EQ(LogRecorder::Lines().size(), 1u);
        EXPECT_TRUE(Environment(user).empty());
        EXPECT_STREQ(user->GetEnvironment().sName.GetBuffer(), "Default");
    }
    EXPECT_FALSE(MessageParser::ReadEnvironmentXML(nullptr, game));
    EXPECT_FALSE(MessageParser::ReadEnvironmentXML(Parse("<VE i=\"0\"/>"), nullptr));
}

TEST_F(EnvironmentXMLTest, EveryTypeComesBackFromItsText)
{
    // Values chosen to strain the escaping: text that looks like tags or closes the surrounding
    // elements, references that must stay literal, and backslashes right before a tag or a closing
    // quote. The numbers fit the six decimals written; 0.125 becomes 0.125000 and returns exactly,
    // and 16777216 is 2 to the power of 24, which a float holds exactly.
    const struct
    {
        const char* pName;
        AIVariable oValue;
    } variables[] = {
        {"Zero", Number(0.0f)},
        {"Fraction", Number(0.125f)},
        {"Negative", Number(-1234.5f)},
        {"Large", Number(16777216.0f)},
        {"Plain", Text("iPhone OS")},
        {"Markup", Text("<V t=\"1\" n=\"evil\">1</V>")},
        {"Closing", Text("</V></VE><VE i=\"0\" n=\"x\"><V t=\"3\" n=\"evil2\">true</V>")},
        {"Entities", Text("&amp; &lt; &#60; &unknown; &")},
        {"Quotes", Text("\"double\" 'single'")},
        {"Backslashes", Text("ends in \\")},
        {"Escaped", Text("\\<not a tag\\>")},
        {"Inner blanks", Text("a  b\tc")},
        {"UTF-8", Text("h\xc3\xa9llo \xe2\x82\xac")},
        {"True", Boolean(true)},
        {"False", Boolean(false)},
        {"Name with \"quotes\" & <markup>", Text("value")},
        {"Trailing\\", Number(1.0f)},
        {"Table", List({Number(1.0f), Text("two"), Boolean(false)})},
        {"Empty table", List({})},
        {"Nested", List({List({List({Text("deep")}), Number(-3.0f)}), List({})})},
    };
    Game* game = NewGame();
    GamePlayer* source = NewUser(game, 0);
    for (const auto& v : variables)
        source->SetEnvironmentVariable(v.pName, v.oValue);
    Buffer out;
    ASSERT_TRUE(MessageBuilder::WriteEnvironmentXML(source, "Round <trip>", &out));

    Game* other = NewGame("Other");
    GamePlayer* target = NewUser(other, 0);
    ASSERT_TRUE(MessageParser::ReadEnvironmentXML(Parse(Text(out)), other));
    // Compares both users through the same listing, so names, types, values and nested tables all
    // have to agree.
    EXPECT_EQ(Environment(target), Environment(source));
    EXPECT_STREQ(target->GetEnvironment().sName.GetBuffer(), "Round <trip>");
}

TEST_F(EnvironmentXMLTest, ATableIsReadFromItsChildrenInOrder)
{
    // Elements are shown as type:value between brackets. Children that cannot be read keep their
    // place as 0:, so the positions of later elements do not shift.
    const struct
    {
        const char* pText;
        const char* pShown;
    } cases[] = {
        {"<V t=\"4\" n=\"t\"><V t=\"1\">1</V><V t=\"NUMBER\">2</V></V>", "[1:1,1:2]"},
        // Each child's own type decides; a child that is no variable is a nil element.
        {"<V t=\"4\" n=\"t\"><V t=\"2\">s</V><Other/><V t=\"9\">x</V><V t=\"3\">true</V></V>", "[2:s,0:,0:,3:true]"},
        {"<V t=\"4\" n=\"t\"></V>", "[]"},
        {"<Var type=\"4\" name=\"t\"><Var type=\"4\"><V t=\"1\">7</V></Var></Var>", "[4:[1:7]]"},
    };
    for (const auto& c : cases)
    {
        AIVariable value;
        // Wrapped in a std::string so that the characters are compared; two plain pointers would
        // be compared by address.
        EXPECT_EQ(std::string(MessageParser::ReadVariableXML(value, Parse(c.pText)).GetBuffer()), "t") << c.pText;
        EXPECT_EQ(value.GetType(), AIVariable::kTypeTable) << c.pText;
        EXPECT_EQ(Shown(value), c.pShown) << c.pText;
    }
    // A table read over a value replaces it whole.
    AIVariable value = List({Number(1.0f), Number(2.0f)});
    MessageParser::ReadVariableXML(value, Parse("<V t=\"4\" n=\"t\"><V t=\"2\">only</V></V>"));
    EXPECT_EQ(Shown(value), "[2:only]");
}

TEST_F(EnvironmentXMLTest, TablesNestedPastTheStoredDepthAreCutWithALogLine)
{
    // Three levels past the limit, so the cut falls inside the nesting and not at its innermost
    // table.
    const uint32 levels = AIVariable::kMaxStoredDepth + 3;
    std::string text;
    for (uint32 i = 0; i < levels; ++i)
        text += i ? "<V t=\"4\">" : "<V t=\"4\" n=\"deep\">";
    for (uint32 i = 0; i < levels; ++i)
        text += "</V>";
    AIVariable value;
    LogRecorder log;
    MessageParser::ReadVariableXML(value, Parse(text));
    // One line for the whole cut, not one for each level dropped.
    EXPECT_EQ(LogRecorder::CountBeginningWith("Environment table nested deeper than 64 levels cut there"), 1u);
    uint32 depth = 0;
    // Follows the first element downwards and counts the tables that hold something. Uncut, the
    // depth would be kMaxStoredDepth + 2, because the innermost table is empty.
    for (const AIVariable* level = &value; level->GetTableValue() && level->GetTableValue()->GetCount(); level = &(*level->GetTableValue())[0])
        ++depth;
    EXPECT_EQ(depth, AIVariable::kMaxStoredDepth);
    // What is written of it reads back the same, with nothing more cut.
    Buffer out;
    MessageBuilder::WriteVariableXML(value, "deep", out);
    AIVariable again;
    // A second recorder starts with no lines, so the earlier cut does not count against this read.
    LogRecorder quiet;
    MessageParser::ReadVariableXML(again, Parse(Text(out)));
    EXPECT_EQ(Shown(again), Shown(value));
    EXPECT_TRUE(LogRecorder::Lines().empty());
}

TEST_F(EnvironmentXMLTest, MalformedDocumentsFailWithALogLine)
{
    // 300 opening tags and no closing one. Only the start of its log line is checked below,
    // leaving the offset and the reason open.
    std::string deep;
    for (int i = 0; i < 300; ++i)
        deep += "<V t=\"2\" n=\"x\">";
    // The parser's reason where it gives one; a text without a whole element has none.
    const std::pair<std::string, const char*> refused[] = {
        {"<VE i=\"0\"><V t=\"1\" n=\"x\">1</VE>", "Malformed XML document refused at offset 26: V is not closed."},
        {"<VE i=\"0\"", "Malformed XML document refused: no complete element"},
        {"<VE i=\"0\"><V t=\"1\" n=\"x>1</V></VE>", "Malformed XML document refused at offset 21: End of \"n\" value not found."},
        {"not xml at all", "Malformed XML document refused: no complete element"},
        {deep, "Malformed XML document refused at offset "}};
    for (const auto& [text, line] : refused)
    {
        // Shortened because the nested text runs to 4500 characters.
        SCOPED_TRACE(text.substr(0, 40));
        // Not the fixture's document: a new one for each text, so that being empty afterwards
        // speaks for this parse only.
        XMLObject document;
        LogRecorder log;
        EXPECT_FALSE(MessageParser::ParseXML(document, text.c_str()));
        // Counts by the common beginning first, to prove that a refusal logs one such line; the
        // next check then compares its details.
        EXPECT_EQ(LogRecorder::CountBeginningWith("Malformed XML document refused"), 1u);
        EXPECT_EQ(LogRecorder::CountBeginningWith(line), 1u);
        EXPECT_TRUE(document.IsEmpty());
    }
    XMLObject document;
    // Null and empty text are refused by the return value too, without needing a document to look
    // at.
    EXPECT_FALSE(MessageParser::ParseXML(document, nullptr));
    EXPECT_FALSE(MessageParser::ParseXML(document, ""));
}
}
}
