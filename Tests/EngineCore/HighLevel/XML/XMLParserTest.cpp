/*
 * Feeds texts to XMLDoc::Parse and checks three results: the returned pointer, the tree as Dump
 * writes it, and the error data in the parse info. On success the pointer leads to the unread rest
 * of the text; on failure it is null, with or without a recorded error. Most tests run tables of
 * cases, each on a new document, since a second parse appends to the first tree. Later tests
 * stress nesting depth, long pieces, block edges and entity declarations, and check that the tree
 * outlives the caller's text.
 */
#include "EngineCore/HighLevel/XML/XMLDoc.h"

#include "Tests/Support/XMLTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace Quorin::EngineCore
{
namespace
{
using XMLTest::Dump;

// A text that must parse, the tree it gives and the part left unread.
struct ParseCase
{
    const char* pText;
    // The document's tree; its position after the parse is checked against `pRest`.
    const char* pTree;
    // Reading goes on past the root over a comment that follows it, but stops before blanks and
    // plain text: after <a/><!--end--> two blanks are left.
    const char* pRest;
};

// A fatal assertion leaves only this helper, so the caller's loop goes on with the next case. The
// null check must come first because the rest is read through the returned pointer.
void ExpectParses(const ParseCase& c)
{
    XMLDoc document;
    const char* end = document.Parse(c.pText);
    ASSERT_NE(end, nullptr) << c.pText << ": " << document.GetParseInfo().GetErrorMessage().GetBuffer();
    EXPECT_EQ(Dump(&document), c.pTree) << c.pText;
    EXPECT_STREQ(end, c.pRest) << c.pText;
    EXPECT_FALSE(document.GetParseInfo().HasError());
    EXPECT_STREQ(document.GetParseInfo().GetErrorMessage().GetBuffer(), "no error occurs");
}

TEST(XMLParserTest, ParsesTrees)
{
    // A number before a node marks a kind other than element: 2 instruction, 3 comment, 4 CDATA, 5
    // DOCTYPE, 6 document. Some results are easy to miss. An instruction inside an element moves
    // to the document's top level, ahead of the root. An element keeps its first text only, so in
    // <a>t<b/>u</a> the u is lost. An element without a name is dropped with its content. The
    // escape character keeps the next character from ending a piece, and both stay in the result.
    const ParseCase cases[] = {
        {"<a/>", "6:(a)", ""},
        {"<a>  x  </a>", "6:(a'  x  ')", ""},
        {"<a>\n\tx\n</a>", "6:(a'x')", ""},
        {"<a>   </a>", "6:(a)", ""},
        {"<a x=1 y='2' z w = \"3\"/>", "6:(a{x=1,y=2,z=,w=3})", ""},
        {"<a\n  x=\"1\"\n\ty='2'\r\n>t</a\n>", "6:(a{x=1,y=2}'t')", ""},
        {"<a x>t</a>", "6:(a{x=}'t')", ""},
        {"<a x=\"&quot;&apos;&amp;&lt;&gt;\"/>", "6:(a{x=\"'&<>})", ""},
        {"<a>&lt;b&gt;</a>", "6:(a'<b>')", ""},
        {"<a>&foo; &amp &AMP; &</a>", "6:(a'&foo; &amp &AMP; &')", ""},
        {"<a><b/><!-- c --><d/></a>", "6:(a(b,3:#COMMENT' c ',d))", ""},
        {"<a><![CDATA[<x>&amp;]]></a>", "6:(a(4:#CDATA'<x>&amp;'))", ""},
        {"<?xml version=\"1.0\" encoding='UTF-8'?>\n<!DOCTYPE html>\n<a/>", "6:(2:xml{version=1.0,encoding=UTF-8},5:#DOCTYPE' html',a)", ""},
        {"<!doctype x><![cdata[y]]><a/>", "6:(5:#DOCTYPE' x',4:#CDATA'y',a)", ""},
        {"<?pi?><a/>", "6:(2:pi,a)", ""},
        {"<a><?pi x=\"1\"?><b/></a>", "6:(2:pi{x=1},a(b))", ""},
        {"<A><b>t</b>tail</A>", "6:(A'tail'(b't'))", ""},
        {"<a>t<b/>u</a>", "6:(a't'(b))", ""},
        {"<a x=\"q\\\"r\">p\\<q</a>", "6:(a{x=q\\\"r}'p\\<q')", ""},
        {"<a x=\\>y>t</a>", "6:(a{x=\\>y}'t')", ""},
        {"<a>x\\\\</a>", "6:(a'x\\\\')", ""},
        {"<a></a >", "6:(a)", ""},
        {"<a></ a>", "6:(a)", ""},
        {"<a/><!--end-->  ", "6:(a,3:#COMMENT'end')", "  "},
        {"  <a>x</a> trailing <b/>", "6:(a'x')", " trailing <b/>"},
        {"<a><b><c/></b></a>", "6:(a(b(c)))", ""},
        {"<a><b/><b/></a>", "6:(a(b,b))", ""},
        {"<a:b c:d=\"e\"/>", "6:(a:b{c:d=e})", ""},
        {"<a>< /><b/>< x='1'>t<c/></ ></a>", "6:(a(b))", ""},
        {"<a =\"1\"/>", "6:(a{=1})", ""},
    };
    for (const ParseCase& c : cases)
        ExpectParses(c);
}

// A text that must fail, with the exact error it records.
struct ErrorCase
{
    const char* pText;
    // Code and message are checked apart because they do not map one to one: the message for an
    // element that is not closed comes with code 2 when the text runs out and with code 3 when a
    // different end tag is met.
    uint32 iCode;
    const char* pMessage;
    // Counted in characters from the start of the text to where the failed construct begins. In <a
    // x="1 the opening quote of the unfinished value is at 5; in <a><b x></a> the wrong end tag
    // starts at 8.
    uint32 iOffset;
};

TEST(XMLParserTest, ReportsErrors)
{
    const ErrorCase cases[] = {
        {"<a", 3, "'>' not found.", 0},
        {"<a/ >", 2, "a is not closed.", 2},
        {"<a/", 2, "a is not closed.", 2},
        {"<a>text", 2, "a is not closed.", 3},
        // Left open after a child: what follows has no "<", read as the element's text when it has
        // none yet, else searched as the next child's start.
        {"<a><b/>\n", 2, "a is not closed.", 7},
        {"<a><b/>y", 2, "a is not closed.", 7},
        {"<a><!--c--> ", 2, "a is not closed.", 11},
        {"<a>x<b/>y", 3, "'<' not found.", 8},
        {"<a>x<b/>  ", 3, "'<' not found.", 8},
        // A nested element left open names itself.
        {"<a><b>", 2, "b is not closed.", 6},
        {"<a><b>t", 2, "b is not closed.", 6},
        {"<a><b><c/>x", 2, "b is not closed.", 10},
        {"<a><b/></c>", 3, "a is not closed.", 7},
        {"<a><b x></a>", 3, "b is not closed.", 8},
        {"<a></a", 2, "a is not closed.", 3},
        {"<a x", 4, "a has an attribute without value.", 3},
        {"<a x=\"1", 4, "End of \"x\" value not found.", 5},
        {"<a x='1\\'/>", 4, "End of \"x\" value not found.", 5},
        {"<a x=1", 4, "End of \"x\" value not found.", 5},
        {"<?xml version='1.0'", 3, "?> expected.", 0},
        {"<?xml a=\"1?><a/>", 4, "End of \"a\" value not found.", 8},
        {"<!-- c", 3, "--> expected.", 0},
        {"<a><![CDATA[ x</a>", 3, "]]> expected.", 3},
        {"<!DOCTYPE x", 3, "> expected.", 0},
        {"<a/><!--", 3, "--> expected.", 4},
        // The text ends inside character data, a value, a comment or a CDATA section, right at or
        // after an escape, an ampersand or a delimiter.
        {"<a>", 2, "a is not closed.", 3},
        {"<a>x\\", 2, "a is not closed.", 3},
        {"<a>x\\<", 2, "a is not closed.", 3},
        {"<a>x&", 2, "a is not closed.", 3},
        {"<a>x<", 3, "'>' not found.", 4},
        {"<a>0123456789abcdef\\", 2, "a is not closed.", 3},
        {"<a>0123456789abcde\\<", 2, "a is not closed.", 3},
        {"<a>x</a", 2, "a is not closed.", 4},
        {"<a x='\\", 4, "End of \"x\" value not found.", 5},
        {"<a x='0123456789abcdef\\'", 4, "End of \"x\" value not found.", 5},
        {"<a x='&", 4, "End of \"x\" value not found.", 5},
        {"<a><!-- x -", 3, "--> expected.", 3},
        {"<a><!-- x --", 3, "--> expected.", 3},
        {"<a><![CDATA[x]]", 3, "]]> expected.", 3},
        {"<?p x='1'?", 3, "?> expected.", 0},
    };
    for (const ErrorCase& c : cases)
    {
        XMLDoc document;
        EXPECT_EQ(document.Parse(c.pText), nullptr) << c.pText;
        const XMLParseInfo& info = document.GetParseInfo();
        EXPECT_TRUE(info.HasError()) << c.pText;
        EXPECT_EQ(info.GetErrorCode(), c.iCode) << c.pText;
        EXPECT_STREQ(info.GetErrorMessage().GetBuffer(), c.pMessage) << c.pText;
        EXPECT_EQ(info.GetErrorOffset(), c.iOffset) << c.pText;
        // The position points into the caller's text, not into the document's copy, so it can be
        // used only while the caller keeps that text.
        EXPECT_EQ(info.GetErrorPosition(), c.pText + c.iOffset) << c.pText;
        // The unfinished element is not left in the document, whatever was read of it.
        EXPECT_EQ(document.GetRootElement(), nullptr) << c.pText;
    }
}

// Texts that hold no element, or end inside one's start tag, end tag or content right after a
// construct, fail with no error recorded; the top-level instructions, comments and DOCTYPEs read
// before stay.
TEST(XMLParserTest, NoElementOrACutElementFailsWithoutAMessage)
{
    struct SilentCase
    {
        const char* pText;
        // Needed for <a><b></c>: when mismatched end tags are accepted, </c> closes b, and the
        // text then ends inside a right after a child. Without the setting the same text would
        // record a mismatch.
        bool bAcceptMismatched;
        const char* pTree;
    };
    const SilentCase cases[] = {
        {"", false, "6:"},
        {"   \n", false, "6:"},
        {"hello", false, "6:"},
        {"<?xml version='1.0'?>", false, "6:(2:xml{version=1.0})"},
        {"<?xml version='1.0'?>\n", false, "6:(2:xml{version=1.0})"},
        {"<!-- c -->", false, "6:(3:#COMMENT' c ')"},
        {"<!-- c --> text", false, "6:(3:#COMMENT' c ')"},
        {"<?xml version='1.0'?><!DOCTYPE x>", false, "6:(2:xml{version=1.0},5:#DOCTYPE' x')"},
        {"</a>", false, "6:"},
        {"< x='1'>t</ >", false, "6:"},
        // The content ends with a child or a comment.
        {"<a><b/>", false, "6:"},
        {"<a><b></b>", false, "6:"},
        {"<a><b>t</b>", false, "6:"},
        {"<a>x<b/>", false, "6:"},
        {"<a><b><c/></b>", false, "6:"},
        {"<a><!--c-->", false, "6:"},
        {"<a><b></c>", true, "6:"},
        // The text ends in an end tag before its name, or in a start tag between attributes.
        {"<a></", false, "6:"},
        {"<a></  ", false, "6:"},
        {"<a ", false, "6:"},
        {"<a x ", false, "6:"},
        {"<a x=\"1\"", false, "6:"},
        {"<a x=\"1\" ", false, "6:"},
        {"<?xml version='1.0'?><a><b x='1'", false, "6:(2:xml{version=1.0})"},
    };
    for (const SilentCase& c : cases)
    {
        XMLDoc document;
        XMLParseInfo& info = document.GetParseInfo();
        // Parse is called without an info of its own here, so it works with the document's.
        // Settings made through this reference apply to the next parse.
        info.bAcceptMismatchedEndTags = c.bAcceptMismatched;
        // The null result is the only sign of these failures. Code that asks HasError alone would
        // take them for a success.
        EXPECT_EQ(document.Parse(c.pText), nullptr) << c.pText;
        EXPECT_FALSE(info.HasError()) << c.pText;
        EXPECT_EQ(info.GetErrorCode(), 0u) << c.pText;
        EXPECT_STREQ(info.GetErrorMessage().GetBuffer(), "no error occurs") << c.pText;
        EXPECT_EQ(document.GetRootElement(), nullptr) << c.pText;
        EXPECT_EQ(Dump(&document), c.pTree) << c.pText;
    }
}

TEST(XMLParserTest, FailureKeepsTheTopLevelMiscAndFreesTheElement)
{
    // These are plain tests without the node fixture, so this one compares the allocation count
    // itself, after the inner scope has destroyed the document.
    const uint32 before = Memory::GetTagAllocationCount(kMemoryTagXML);
    {
        XMLDoc document;
        EXPECT_EQ(document.Parse("<?xml version='1.0'?><!--c--><a x='1'><b>t</b><c>"), nullptr);
        EXPECT_EQ(Dump(&document), "6:(2:xml{version=1.0},3:#COMMENT'c')");
        EXPECT_EQ(document.GetParseInfo().GetErrorCode(), 2u);
        // The innermost open element is the one reported: b is closed, c and a are not, and c is
        // named.
        EXPECT_STREQ(document.GetParseInfo().GetErrorMessage().GetBuffer(), "c is not closed.");
    }
    EXPECT_EQ(Memory::GetTagAllocationCount(kMemoryTagXML), before);
}

TEST(XMLParserTest, Settings)
{
    // A text parsed under one combination of settings. Several texts come back under a second
    // combination, so the difference in the tree shows what the setting does.
    struct SettingsCase
    {
        const char* pText;
        bool bCondense, bDecode, bAcceptMismatched;
        // Zero turns escaping off: in x='1\' the quote then ends the value, and the backslash is
        // an ordinary character. With # as the escape, x#<b/>y is one text, because the < behind
        // the # no longer opens a child.
        char cEscape;
        const char* pTree;
    };
    // Condensing trims values as well as texts. With mismatched end tags accepted, </c> closes a,
    // so the parse succeeds whether or not </a> follows.
    const SettingsCase cases[] = {
        {"<a x=\" v \"> t </a>", true, true, false, '\\', "6:(a{x=v}'t')"},
        {"<a x=\" v \"> t </a>", false, true, false, '\\', "6:(a{x= v }' t ')"},
        {"<a x='&lt;'>&amp;</a>", false, false, false, '\\', "6:(a{x=&lt;}'&amp;')"},
        {"<a><b/></c></a>", false, true, true, '\\', "6:(a(b))"},
        {"<a><b/></c>", false, true, true, '\\', "6:(a(b))"},
        {"<a x='1\\'>t\\</a>", false, true, false, 0, "6:(a{x=1\\}'t\\')"},
        {"<a>x#<b/>y</a>", false, true, false, '#', "6:(a'x#<b/>y')"},
    };
    for (const SettingsCase& c : cases)
    {
        XMLDoc document;
        XMLParseInfo& info = document.GetParseInfo();
        info.bCondenseBlanks = c.bCondense;
        info.bDecodeEntities = c.bDecode;
        info.bAcceptMismatchedEndTags = c.bAcceptMismatched;
        info.cEscapeCharacter = c.cEscape;
        EXPECT_NE(document.Parse(c.pText), nullptr) << c.pText << ": " << info.GetErrorMessage().GetBuffer();
        EXPECT_EQ(Dump(&document), c.pTree) << c.pText;
    }
}

TEST(XMLParserTest, GivenInfoIsResetAndTheDocumentKeepsTheErrorToo)
{
    XMLParseInfo info;
    XMLDoc document;
    EXPECT_EQ(document.Parse("<a>", &info), nullptr);
    EXPECT_STREQ(info.GetErrorMessage().GetBuffer(), "a is not closed.");
    // The same info goes through two failing parses. Each parse resets the error first, so code 4
    // replaces the 2 of the first text, and the document's own info records the same failure.
    EXPECT_EQ(document.Parse("<b x", &info), nullptr);
    EXPECT_EQ(info.GetErrorCode(), 4u);
    EXPECT_STREQ(info.GetErrorMessage().GetBuffer(), "b has an attribute without value.");
    EXPECT_TRUE(document.GetParseInfo().HasError());
    EXPECT_STREQ(document.GetParseInfo().GetErrorMessage().GetBuffer(), "b has an attribute without value.");

    // The reset clears the error but not the settings: condensing is still on and trims the text
    // to t. The good parse also clears the error in the document's info.
    info.bCondenseBlanks = true;
    EXPECT_NE(document.Parse("<c> t </c>", &info), nullptr);
    EXPECT_FALSE(info.HasError());
    EXPECT_FALSE(document.GetParseInfo().HasError());
    EXPECT_EQ(Dump(&document), "6:(c't')");
}

TEST(XMLParserTest, ParsingAgainAppendsAnotherRoot)
{
    XMLDoc document;
    ASSERT_NE(document.Parse("<a/>"), nullptr);
    ASSERT_NE(document.Parse("<b/>"), nullptr);
    EXPECT_EQ(Dump(&document), "6:(a,b)");
    // With two roots the first one counts as the root element; the second is reached through the
    // document's children.
    EXPECT_STREQ(document.GetRootElement()->GetName().GetBuffer(), "a");
    document.Clear();
    EXPECT_EQ(document.GetRootElement(), nullptr);
    // A null text fails like an empty one, with no error recorded.
    EXPECT_EQ(document.Parse(nullptr), nullptr);
    EXPECT_FALSE(document.GetParseInfo().HasError());
}

TEST(XMLParserTest, NestingIsBounded)
{
    // The limit is 255, one less than for edited trees. With the document at level 0, the elements
    // take 1 to 255 and the comment inside the last one takes 256.
    const uint32 limit = XMLNode::kMaxDepth - 1;
    // The depths are the last one accepted, the first one refused, and one so large that the
    // parser has to stop at the limit and not follow the text to its end.
    for (uint32 depth : {limit, limit + 1, 100000u})
    {
        std::string text;
        for (uint32 i = 0; i < depth; ++i)
            text += "<e>";
        text += "<!--deepest-->";
        for (uint32 i = 0; i < depth; ++i)
            text += "</e>";
        XMLDoc document;
        const char* end = document.Parse(text.c_str());
        if (depth <= limit)
        {
            ASSERT_NE(end, nullptr);
            const XMLNode* node = document.GetRootElement();
            uint32 levels = 1;
            // The comment in the innermost element ends the walk: it is the first child there and
            // not an element, so GetFirstChild does not return null inside this loop.
            while (node->GetFirstChild()->GetKind() == XMLNode::kKindElement)
            {
                node = node->GetFirstChild();
                ++levels;
            }
            EXPECT_EQ(levels, depth);
            continue;
        }
        EXPECT_EQ(end, nullptr);
        EXPECT_EQ(document.GetParseInfo().GetErrorCode(), 5u);
        EXPECT_STREQ(document.GetParseInfo().GetErrorMessage().GetBuffer(), "Elements nest deeper than 255 levels.");
        // Each <e> takes three characters, so the 256th start tag, the first one too many, begins
        // at 255 * 3 = 765.
        EXPECT_EQ(document.GetParseInfo().GetErrorOffset(), limit * 3);
    }
}

TEST(XMLParserTest, LongNamesAndTextsArriveWhole)
{
    const std::string name(5000, 'n');
    const std::string text(100000, 't');
    const std::string value(3000, 'v');
    // The entity at the very end makes the decoder work on a text of 100000 characters, where the
    // decoded form is four characters shorter than the source.
    const std::string source = "<" + name + " k='" + value + "'>" + text + "&amp;</" + name + ">";
    XMLDoc document;
    ASSERT_NE(document.Parse(source.c_str()), nullptr);
    const XMLNode* root = document.GetRootElement();
    EXPECT_EQ(root->GetName().GetBuffer(), name);
    EXPECT_EQ(root->GetText().GetBuffer(), text + "&");
    EXPECT_EQ(root->GetAttributeValue("k"), value);
}
// The tree refers to the document's own copy of the text, in which each piece is ended: pieces with
// no blank between them stay whole, and the caller's text may go right after the parse.
TEST(XMLParserTest, TreesOutliveTheCallersText)
{
    std::string source = "<a x=\"1\"y='2'>t<b z=w>u</b><!--c--><?p q=\"r\"?></a>";
    XMLDoc document;
    ASSERT_NE(document.Parse(source.c_str()), nullptr);
    // Same length, so the string overwrites its characters in place. A name or value that still
    // pointed into the caller's text would now read as # signs.
    source.assign(source.size(), '#');
    EXPECT_EQ(Dump(&document), "6:(2:p{q=r},a{x=1,y=2}'t'(b{z=w}'u',3:#COMMENT'c'))");
}

// Parsed names, values, texts and child lists live in the document's storage: edits move them out,
// and copies outlive the document.
TEST(XMLParserTest, ParsedTreesEditAndCopyLikeBuiltOnes)
{
    // Declared outside the scope because the copy has to be dumped once more after the document it
    // came from is gone.
    XMLNode* copy = nullptr;
    {
        XMLDoc document;
        ASSERT_NE(document.Parse("<a x='1' y='2'><b>t</b><c/><!--n--></a>"), nullptr);
        XMLNode* root = document.GetRootElement();
        root->GetChildAt(0)->SetName("renamed");
        root->GetChildAt(0)->SetText("new text");
        root->GetAttribute("x")->SetValue("changed");
        // The parsed list holds three children; five more make it grow well past its parsed size.
        // Then index 1, the c element, and attribute y are removed, which leaves seven children
        // and two attributes.
        for (int i = 0; i < 5; ++i)
            ASSERT_NE(root->AddChild("added", "u"), nullptr);
        ASSERT_NE(root->AddAttribute("z", "3"), nullptr);
        ASSERT_TRUE(root->RemoveChildAt(1));
        ASSERT_TRUE(root->RemoveAttributeAt(1));
        EXPECT_EQ(Dump(&document), "6:(a{x=changed,z=3}(renamed'new text',3:#COMMENT'n',added'u',added'u',added'u',added'u',added'u'))");
        copy = XMLNode::Create();
        ASSERT_TRUE(copy->CopyFrom(root));
        // The comment at index 1 turns into a copy of its sibling, kind included. The copy was
        // made one step earlier and so still shows the comment in its dump below.
        ASSERT_TRUE(root->GetChildAt(1)->CopyFrom(root->GetChildAt(0)));
        EXPECT_EQ(Dump(root->GetChildAt(1)), "renamed'new text'");
    }
    EXPECT_EQ(Dump(copy), "a{x=changed,z=3}(renamed'new text',3:#COMMENT'n',added'u',added'u',added'u',added'u',added'u')");
    XMLNode::Destroy(copy);
}
}
}

namespace Quorin::EngineCore
{
namespace
{
// What the internal subset of a DOCTYPE declares, and what stands around it, as documents from
// other programs carry them. Only the five entities decode: a declared one stays as written.
TEST(XMLParserTest, DocTypeSubsetsKeepTheirNeighboursAndDeclareNoEntities)
{
    // The > signs inside the brackets do not end the DOCTYPE; its node keeps the whole subset as
    // one text. Decoding runs once over a piece: &amp;e; becomes &e; and is not looked at again,
    // whether or not e is declared, and &amp;#10; becomes &#10; and not a line feed.
    const ParseCase cases[] = {
        {"<!DOCTYPE a [<!ENTITY e \"x\">]><!-- c --><a/>", "6:(5:#DOCTYPE' a [<!ENTITY e \"x\">]',3:#COMMENT' c ',a)", ""},
        {"<!DOCTYPE a [<!ELEMENT a ANY>]>\n<!-- c -->\n<?p?>\n<a/>", "6:(5:#DOCTYPE' a [<!ELEMENT a ANY>]',3:#COMMENT' c ',2:p,a)", ""},
        {"<!DOCTYPE a [<!ENTITY e \"x&amp;y\"><!ENTITY f 'F&e;F'><!ENTITY e 'z'>]><a v=\"&f;\">&e;-&f;&lt;</a>",
         "6:(5:#DOCTYPE' a [<!ENTITY e \"x&amp;y\"><!ENTITY f 'F&e;F'><!ENTITY e 'z'>]',a{v=&f;}'&e;-&f;<')", ""},
        {"<!DOCTYPE a [<!ENTITY e ''><!ENTITY f 'F'>]><a v='&e;' w='&e;&f;&e;'><b>&e;</b><c>&e;&e;</c>&f;&e;</a>",
         "6:(5:#DOCTYPE' a [<!ENTITY e ''><!ENTITY f 'F'>]',a{v=&e;,w=&e;&f;&e;}'&f;&e;'(b'&e;',c'&e;&e;'))", ""},
        {"<!DOCTYPE a [<!ENTITY % p 'q'><!ENTITY s SYSTEM 'file.txt'><!-- <!ENTITY c 'no'> -->]><a>&p;&s;&c;&u;&amp;e;</a>",
         "6:(5:#DOCTYPE' a [<!ENTITY % p 'q'><!ENTITY s SYSTEM 'file.txt'><!-- <!ENTITY c 'no'> -->]',a'&p;&s;&c;&u;&e;')", ""},
        // A value's blank references are its tab, line feed and carriage return; in texts they stay as written.
        {"<a v=\"1&#10;2&#xA;3&#9;4&#13;5&#x0d;&#160;&#11;\">&#10;t&#10;</a>", "6:(a{v=1\n2\n3\t4\r5\r&#160;&#11;}'&#10;t&#10;')", ""},
        {"<a v=\"&amp;#10;\"/>", "6:(a{v=&#10;})", ""},
    };
    for (const ParseCase& c : cases)
        ExpectParses(c);
}

// Texts and values are scanned in blocks of 16 bytes and the text's copy is made in blocks of 4 KB: an
// escape, an entity or an end on either side of a block's edge reads as anywhere else.
TEST(XMLParserTest, ScansAcrossBlockEdges)
{
    // A pattern and its expected tree, both written with the same placeholder, so a single
    // expansion rule serves input and result.
    struct BlockCase
    {
        // "~" stands for the run of `n` characters that moves the rest across the edges.
        const char* pText;
        const char* pTree;
    };
    const BlockCase cases[] = {
        {"<a k='~&amp;'>~&lt;</a>", "6:(a{k=~&}'~<')"},
        {"<a k=\"~\\\"\">~\\<~</a>", "6:(a{k=~\\\"}'~\\<~')"},
        {"<a>~\\\\<b/></a>", "6:(a'~\\\\'(b))"},
        {"<a>~&amp</a>", "6:(a'~&amp')"},
        {"<a><!--~--><![CDATA[~]]></a>", "6:(a(3:#COMMENT'~',4:#CDATA'~'))"},
        {"<a>~<b>~&gt;</b >~</a>", "6:(a'~'(b'~>'))"},
    };
    // Counted from the start of the run, 15, 16 and 17 put the next character last in a block of
    // 16, first in the following block and one further. 31 to 33 do the same at the second edge
    // and 4095 to 4097 at the first 4 KB edge; the largest two span several of those blocks.
    for (const uint32 n : {1u, 14u, 15u, 16u, 17u, 31u, 32u, 33u, 4095u, 4096u, 4097u, 16384u, 40000u})
    {
        const std::string run(n, 'x');
        // Replaces each ~ by the run of n characters and copies the rest unchanged. The reference
        // to run stays valid, since the lambda is used only inside this pass of the loop.
        const auto expand = [&run](const char* pattern) {
            std::string out;
            for (const char* c = pattern; *c; ++c)
                out += *c == '~' ? run : std::string(1, *c);
            return out;
        };
        for (const BlockCase& c : cases)
        {
            const std::string text = expand(c.pText);
            XMLDoc document;
            ASSERT_NE(document.Parse(text.c_str()), nullptr) << n << " " << c.pText << ": " << document.GetParseInfo().GetErrorMessage().GetBuffer();
            EXPECT_EQ(Dump(&document), expand(c.pTree)) << n << " " << c.pText;
        }
    }
}

// Many decoded texts and values in a row, across the copy's blocks, each in its own place.
TEST(XMLParserTest, DecodedTextsKeepTheirPlaces)
{
    // Four passes: decoding on and off, each with and without a DOCTYPE that declares the two
    // entities used below.
    for (const bool decode : {true, false})
    {
        for (const bool declared : {true, false})
        {
            std::string text = declared ? "<!DOCTYPE r [<!ENTITY s 'S'><!ENTITY l 'longer'>]><r>" : "<r>";
            // Each element carries its own number in its text and both values, so a piece stored
            // in the wrong place shows as the wrong number. Together they make more than 120000
            // characters, enough to cross many blocks of 4 KB.
            for (uint32 i = 0; i < 3000; ++i)
            {
                const std::string number = std::to_string(i);
                text += "<e k=\"" + number + "&amp;\" j='&s;" + number + "&l;'>" + number + "&lt;&s;&gt;</e>\n";
            }
            text += "</r>";
            XMLDoc document;
            document.GetParseInfo().bDecodeEntities = decode;
            ASSERT_NE(document.Parse(text.c_str()), nullptr) << document.GetParseInfo().GetErrorMessage().GetBuffer();
            // A declaration changes nothing: its entities stay as written.
            const std::string s = "&s;";
            const std::string l = "&l;";
            const XMLNode* root = document.GetRootElement();
            ASSERT_EQ(root->GetChildCount(), 3000u);
            for (uint32 i = 0; i < 3000; ++i)
            {
                const std::string number = std::to_string(i);
                const XMLNode* child = root->GetChildAt(i);
                // For i = 7 with decoding the text is 7<&s;>, k is 7& and j is &s;7&l;. Without
                // decoding the pieces equal their source. The value j is the same in all four
                // passes, because it holds only declared names.
                EXPECT_EQ(child->GetText().GetBuffer(), number + (decode ? "<" + s + ">" : "&lt;&s;&gt;")) << i;
                EXPECT_EQ(child->GetAttributeValue("k"), number + (decode ? "&" : "&amp;")) << i;
                EXPECT_EQ(child->GetAttributeValue("j"), s + number + l) << i;
            }
        }
    }
}

// Entities a DOCTYPE declares are not expanded, however they nest or refer to each other: a document
// that would grow without end reads as the text it is.
TEST(XMLParserTest, DeclaredEntitiesAreNotExpanded)
{
    std::string bomb = "<!DOCTYPE a [<!ENTITY l0 'lollollollollollollollollollol'>";
    // Each entity names the one below it ten times, so &l6; would expand to a million copies of l0
    // and &l7; to ten million.
    for (int i = 1; i < 8; ++i)
        bomb += "<!ENTITY l" + std::to_string(i) + " '" + [i] {
            std::string refs;
            for (int j = 0; j < 10; ++j)
                refs += "&l" + std::to_string(i - 1) + ";";
            return refs;
        }() + "'>";
    // The last two cases declare an entity that refers to itself and a pair that refer to each
    // other, where expansion would not end. Beside them &gt; is still decoded.
    const struct
    {
        std::string sText;
        const char* pText;
        // Null where the element has no attribute v. EXPECT_STREQ takes null as equal to null
        // only, so an empty value would not pass for a missing one.
        const char* pValue;
    } cases[] = {
        {bomb + "]><a>&l6;</a>", "&l6;", nullptr},
        {bomb + "]><a v='&l7;'/>", "", "&l7;"},
        {"<!DOCTYPE a [<!ENTITY s '&s;'>]><a>&s;</a>", "&s;", nullptr},
        {"<!DOCTYPE a [<!ENTITY s '&t;'><!ENTITY t '&s;'>]><a v='&t;&gt;'>x&s;</a>", "x&s;", "&t;>"},
    };
    for (const auto& c : cases)
    {
        XMLDoc document;
        ASSERT_NE(document.Parse(c.sText.c_str()), nullptr) << c.sText;
        const XMLNode* root = document.GetRootElement();
        // A null name asks for the element's text. An element without one gives an empty string,
        // as the second case expects.
        EXPECT_STREQ(root->GetAttributeValue(nullptr), c.pText) << c.sText;
        EXPECT_STREQ(root->GetAttributeValue("v"), c.pValue) << c.sText;
    }
}
}
}
