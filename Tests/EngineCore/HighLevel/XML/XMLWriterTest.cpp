/*
 * Checks the exact XML and JSON text written for a node tree, and that written XML can be parsed
 * again without loss. Many tests parse a source into an XMLDoc, write it through Write or
 * WriteJSON with an XMLWriteFormat, and compare the result with the expected text. Round-trip
 * tests parse that output again and compare dumps, texts or values. Other tests build nodes by
 * hand to control names and values directly; a node from XMLNode::Create must be given to
 * XMLNode::Destroy, while parsed nodes belong to their document.
 */
#include "EngineCore/HighLevel/XML/XMLDoc.h"
#include "EngineCore/HighLevel/XML/XMLWriteFormat.h"

#include "Tests/Support/XMLTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace Quorin::EngineCore
{
namespace
{
using XMLTest::Dump;

// Sets three members and leaves the rest, such as iDepth, bInArray and pEntities, at their
// defaults for the tests to change afterwards.
XMLWriteFormat MakeFormat(bool pretty, bool escape, char quote)
{
    XMLWriteFormat format;
    format.bPretty = pretty;
    format.bEscapeEntities = escape;
    format.cQuoteCharacter = quote;
    return format;
}

std::string Write(const XMLNode* node, const XMLWriteFormat& format)
{
    // Filled beforehand, so a writer that appends instead of replacing fails the comparison.
    String out("not emptied");
    XMLNode::ToString(out, node, format);
    return out.GetBuffer();
}

std::string WriteJSON(const XMLNode* node, const XMLWriteFormat& format)
{
    String out("not emptied");
    XMLNode::ToJSONString(out, node, format);
    return out.GetBuffer();
}

// In the expected Dump a number and colon mark a node that is no element: 6 for the document, 5
// for a DOCTYPE, 3 for a comment and 2 for an instruction. Braces hold attributes, single quotes
// hold text and round brackets hold children.
struct ParseTreeCase
{
    const char* pSource;
    const char* pTree;
};

struct WriteCase
{
    const char* pSource;
    // Written from the document (true) or from its root element.
    bool bDocument;
    const char* pExpected;
};

TEST(XMLWriterTest, WritesXMLByteForByte)
{
    const XMLWriteFormat pretty = XMLWriteFormat::GetDefault();
    // In pretty output a node starts with a line break and one tab for each level, but an element
    // with just text stays on one line. A written attribute ends with a blank, which is why a tag
    // with attributes has a blank before its close and a bare one has none. In mixed content the
    // children come before the text, so "t" followed by b is written as b and then "t".
    const WriteCase cases[] = {
        {"<a x='1'/>", false, "\r\n<a x=\"1\" />"},
        {"<a/>", false, "\r\n<a/>"},
        {"<a><b>t</b></a>", true, "\r\n<a>\r\n\t<b>t</b>\r\n</a>"},
        {"<a><b><c/></b><d>u</d></a>", false, "\r\n<a>\r\n\t<b>\r\n\t\t<c/>\r\n\t</b>\r\n\t<d>u</d>\r\n</a>"},
        {"<?xml version='1.0'?><!DOCTYPE html><a><!-- c --><![CDATA[x<&y]]></a>", true,
         "\r\n<?xml version=\"1.0\" ?>\r\n<!DOCTYPE html>\r\n<a>\r\n\t<!-- c -->\r\n\t<![CDATA[x<&y]]>\r\n</a>"},
        {"<?pi?><a/>", true, "\r\n<?pi?>\r\n<a/>"},
        {"<a x='&lt;&quot;&apos;&amp;&gt;'>a&lt;b</a>", false, "\r\n<a x=\"&lt;&quot;&apos;&amp;&gt;\" >a&lt;b</a>"},
        {"<a e=''>t</a>", false, "\r\n<a e=\"\" >t</a>"},
        {"<a>t<b/></a>", false, "\r\n<a>\r\n\t<b/>t\r\n</a>"},
    };
    for (const WriteCase& c : cases)
    {
        XMLDoc document;
        ASSERT_NE(document.Parse(c.pSource), nullptr) << c.pSource;
        const XMLNode* node = c.bDocument ? &document : document.GetRootElement();
        EXPECT_EQ(Write(node, pretty), c.pExpected) << c.pSource;

        // What is written reads back into the same tree.
        XMLDoc again;
        // Writes the whole document even where the check above wrote just the root, so the tree
        // comparison also covers the nodes beside the root.
        ASSERT_NE(again.Parse(Write(&document, pretty).c_str()), nullptr) << c.pSource;
        EXPECT_EQ(Dump(&again), Dump(&document)) << c.pSource;
    }
}

TEST(XMLWriterTest, FormatSettings)
{
    XMLNode* node = XMLNode::Create("a");
    node->AddAttribute("q", "it's <\"x\">");
    // Has neither name nor value and must leave no trace in the output, whereas "e" below has a
    // name and is written with an empty value.
    node->AddAttribute(nullptr, nullptr);
    node->AddAttribute("e", nullptr);
    node->AddChild("b", "1 & 2");
    struct FormatCase
    {
        bool bPretty, bEscape;
        char cQuote;
        uint32 iDepth;
        const char* pExpected;
    };
    // The chosen quote applies to the value of "q", while the empty value of "e" gets double
    // quotes in each case. With escaping off, the text goes out unchanged. Depth 2 in the last
    // case gives two tabs before a and three before its child b.
    const FormatCase cases[] = {
        {false, true, '"', 0, "<a q=\"it&apos;s &lt;&quot;x&quot;&gt;\" e=\"\" ><b>1 &amp; 2</b></a>"},
        {false, false, '\'', 0, "<a q='it's <\"x\">' e=\"\" ><b>1 & 2</b></a>"},
        {true, true, '\'', 2, "\r\n\t\t<a q='it&apos;s &lt;&quot;x&quot;&gt;' e=\"\" >\r\n\t\t\t<b>1 &amp; 2</b>\r\n\t\t</a>"},
    };
    for (const FormatCase& c : cases)
    {
        XMLWriteFormat format = MakeFormat(c.bPretty, c.bEscape, c.cQuote);
        format.iDepth = c.iDepth;
        EXPECT_EQ(Write(node, format), c.pExpected);
        // Children are written one level deeper, but that must not show in the caller's format.
        EXPECT_EQ(format.iDepth, c.iDepth);
    }
    XMLWriteFormat noEntities = MakeFormat(false, true, '"');
    // Without a table there are no replacements to make, so the "&" stays raw although escaping is
    // on.
    noEntities.pEntities = nullptr;
    EXPECT_EQ(Write(node->GetChildAt(0), noEntities), "<b>1 & 2</b>");

    // The same string is reused to show that each call replaces its content: "x" gives way to the
    // first attribute, and the nameless attribute and the null node each leave it empty. The blank
    // at the end belongs to the attribute's own output.
    String out("x");
    XMLAttr::ToString(out, node->GetAttributeAt(0), XMLWriteFormat::GetDefault());
    EXPECT_STREQ(out.GetBuffer(), "q=\"it&apos;s &lt;&quot;x&quot;&gt;\" ");
    XMLAttr::ToString(out, node->GetAttributeAt(1), XMLWriteFormat::GetDefault());
    EXPECT_STREQ(out.GetBuffer(), "");
    XMLNode::ToString(out, nullptr, XMLWriteFormat::GetDefault());
    EXPECT_STREQ(out.GetBuffer(), "");
    XMLNode::Destroy(node);
}

TEST(XMLWriterTest, WritesJSONByteForByte)
{
    const XMLWriteFormat pretty = XMLWriteFormat::GetDefault();
    // An element with just text becomes a string, and one with no content becomes null. Otherwise
    // it is an object, with "@" before attribute names and "#text" for its text. Siblings of one
    // name are gathered into an array at the place of the first, so b, c, b, b gives a "b" array
    // of three entries and then "c". Comments and instructions are left out.
    const WriteCase cases[] = {
        {"<a/>", false, "\"a\": null"},
        {"<a>t</a>", false, "\"a\": \"t\""},
        {"<a><b>1</b><b>2</b></a>", false, "\"a\": {\n\t\t\"b\": [\n\t\t\t\"1\",\n\t\t\t\"2\"\n\t\t]\n}"},
        {"<a id='7'>t</a>", false, "\"a\": {\n\t\"@id\": \"7\",\n\t\"#text\": \"t\"\n}"},
        {"<a x='1' y='2'/>", false, "\"a\": {\n\t\"@x\": \"1\",\n\t\"@y\": \"2\"\n}"},
        {"<a x='1'><c/></a>", false, "\"a\": {\n\t\"@x\": \"1\",\n\t\t\"c\": null\n}"},
        {"<a>t<c>u</c></a>", false, "\"a\": {\n\t\"#text\": \"t\",\n\t\t\"c\": \"u\"\n}"},
        {"<a><b x='1'/><c/><b>2</b><b/></a>", false,
         "\"a\": {\n\t\t\"b\": [\n\t\t\t{\n\t\t\t\t\"@x\": \"1\"\n\t\t\t},\n\t\t\t\"2\",\n\t\t\tnull\n\t\t],\n\t\t\"c\": null\n}"},
        {"<a><!--c--><b>t</b><?pi?></a>", false, "\"a\": {\n\t\t\"b\": \"t\"\n}"},
        {"<a><!--c--></a>", false, "\"a\": null"},
        {"<?xml version='1.0'?><a x='1'/><!--c-->", true, "{\n\"a\": {\n\t\"@x\": \"1\"\n}}\n"},
        {"<a>x&quot;y\\z</a>", false, "\"a\": \"x\\\"y\\\\z\""},
    };
    for (const WriteCase& c : cases)
    {
        XMLDoc document;
        ASSERT_NE(document.Parse(c.pSource), nullptr) << c.pSource;
        // A root written alone is a bare key and value; writing the document adds the outer braces
        // and the final newline.
        EXPECT_EQ(WriteJSON(c.bDocument ? &document : document.GetRootElement(), pretty), c.pExpected) << c.pSource;
    }
}

TEST(XMLWriterTest, JSONEscapesEveryString)
{
    XMLNode* node = XMLNode::Create("n\"ame");
    node->AddAttribute("k\\", "line\nfeed\ttab\r\x01\x1f\b\f");
    // The last two bytes are one UTF-8 character and must pass through unescaped.
    node->SetText("\"quoted\" \xc3\xa9");
    XMLWriteFormat format = MakeFormat(false, true, '"');
    EXPECT_EQ(WriteJSON(node, format), "\"n\\\"ame\": {\n\"@k\\\\\": \"line\\nfeed\\ttab\\r\\u0001\\u001f\\b\\f\",\n\"#text\": \"\\\"quoted\\\" \xc3\xa9\"\n}");
    XMLNode::Destroy(node);
}

TEST(XMLWriterTest, JSONOfSeveralTopLevelElementsStaysValid)
{
    // Two elements named "a" stand around a "b". Writing them in turn would repeat a key in one
    // JSON object, so both values go into one array.
    XMLDoc document;
    document.AddChild("a", "1");
    document.AddChild("b", nullptr);
    document.AddChild("a", "2");
    EXPECT_EQ(WriteJSON(&document, MakeFormat(false, true, '"')), "{\n\"a\": [\n\"1\",\n\"2\"\n],\n\"b\": null}\n");
    XMLWriteFormat inArray = MakeFormat(false, true, '"');
    // Array entries have no keys, so this flag makes the writer give the value alone. It must
    // still be set in the caller's format afterwards.
    inArray.bInArray = true;
    EXPECT_EQ(WriteJSON(document.GetChildAt(0), inArray), "\"1\"");
    EXPECT_TRUE(inArray.bInArray);
}

TEST(XMLWriterTest, LargeDocumentsRoundTrip)
{
    std::string source = "<root>";
    // Spelled just as the flat writer spells it, with single quotes, an escaped "&" and a blank
    // after the last attribute, so the output can be compared with the source itself.
    for (int i = 0; i < 20000; ++i)
        source += "<item id='" + std::to_string(i) + "' name='n&amp;" + std::to_string(i % 7) + "' >text " + std::to_string(i) + "</item>";
    source += "</root>";
    XMLDoc document;
    ASSERT_NE(document.Parse(source.c_str()), nullptr);
    const std::string written = Write(&document, MakeFormat(false, true, '\''));
    EXPECT_EQ(written, source);
    String json;
    XMLNode::ToJSONString(json, &document, XMLWriteFormat::GetDefault());
    // The JSON is checked by length alone: its keys, quotes and indentation make it longer than
    // the XML.
    EXPECT_GT(json.GetCharCount(), source.size());
}
// An attribute read with neither a name nor a value is left out, and so is the blank before it: what
// is written reads back and is written again the same.
TEST(XMLWriterTest, AttributesWithNeitherNameNorValueLeaveNoBlank)
{
    // The blank attribute stands alone, before and after a real one, ahead of text, and in an
    // instruction, where the "=" has no quotes after it.
    const std::pair<const char*, const char*> cases[] = {
        {"<a =\"\"/>", "\r\n<a/>"},
        {"<a ='' b='1'/>", "\r\n<a b=\"1\" />"},
        {"<a b='1' =''/>", "\r\n<a b=\"1\" />"},
        {"<a =''>t</a>", "\r\n<a>t</a>"},
        {"<?p\t=?><a/>", "\r\n<?p?>\r\n<a/>"},
    };
    for (const auto& [source, expected] : cases)
    {
        XMLDoc document;
        ASSERT_NE(document.Parse(source), nullptr) << source;
        const std::string written = Write(&document, XMLWriteFormat::GetDefault());
        EXPECT_EQ(written, expected) << source;
        XMLDoc again;
        ASSERT_NE(again.Parse(written.c_str()), nullptr) << written;
        // Compares texts and not trees, because the second tree was read from text that no longer
        // has the blank attribute.
        EXPECT_EQ(Write(&again, XMLWriteFormat::GetDefault()), written);
    }
}

// Documents as they ship: a DOCTYPE with an internal subset, and character references. Each reads and
// is written back as it was, and that text reads into the same tree.
TEST(XMLWriterTest, DocumentsFromTheWildReadAndWriteBackIntact)
{
    // Each source is already in the flat writer's form and so serves as the expected output too.
    // In the DOCTYPE cases a ">" inside brackets, quotes, a comment or an instruction must not end
    // the declaration. Character references stay as text, keeping even the case of their hex
    // digits. Some literals are split because two question marks before ">" form a trigraph in
    // older C++ standards.
    const ParseTreeCase cases[] = {
        {"<!DOCTYPE a [<!ELEMENT a EMPTY><!ATTLIST a b CDATA #IMPLIED>]><a/>",
         "6:(5:#DOCTYPE' a [<!ELEMENT a EMPTY><!ATTLIST a b CDATA #IMPLIED>]',a)"},
        {"<!DOCTYPE a [<!ENTITY e \"x\">]><a/>", "6:(5:#DOCTYPE' a [<!ENTITY e \"x\">]',a)"},
        {"<!DOCTYPE a [<!-- > ] \" --><?p > ?><!ENTITY e 'y>]'>]><a/>", "6:(5:#DOCTYPE' a [<!-- > ] \" --><?p > ?><!ENTITY e 'y>]'>]',a)"},
        {"<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0//EN\" \"http://www.w3.org/x>.dtd\"><a/>",
         "6:(5:#DOCTYPE' html PUBLIC \"-//W3C//DTD XHTML 1.0//EN\" \"http://www.w3.org/x>.dtd\"',a)"},
        // The blank before ">" is the writer's own layout.
        {"<a b=\"x&#160;y&#x263A;\" >&#160;t&#65;&#x263a;</a>", "6:(a{b=x&#160;y&#x263A;}'&#160;t&#65;&#x263a;')"},
        // A "?" before an instruction's close belongs to its target, with attributes after it or not.
        {"<?%?" "?><a/>", "6:(2:%?,a)"},
        {"<?p?q a=\"1\" ?><?r?" "?" "?><a/>", "6:(2:p?q{a=1},2:r??,a)"},
    };
    // Pretty output would add line breaks and no longer equal the source.
    const XMLWriteFormat flat = MakeFormat(false, true, '"');
    for (const ParseTreeCase& c : cases)
    {
        XMLDoc document;
        ASSERT_NE(document.Parse(c.pSource), nullptr) << c.pSource;
        EXPECT_EQ(Dump(&document), c.pTree) << c.pSource;
        const std::string written = Write(&document, flat);
        EXPECT_EQ(written, c.pSource);
        XMLDoc again;
        ASSERT_NE(again.Parse(written.c_str()), nullptr) << written;
        EXPECT_EQ(Dump(&again), c.pTree) << written;
    }
}

// Old tolerance stays: a subset, string or comment left open ends the DOCTYPE at its first ">".
TEST(XMLWriterTest, ADocTypeLeftOpenEndsAtItsFirstCloser)
{
    // Ending at the first ">" keeps the root element from being swallowed by the open part. In the
    // first case that is the closer of the ENTITY declaration, so the DOCTYPE text stops right
    // after "x" in its quotes.
    const ParseTreeCase cases[] = {
        {"<!DOCTYPE a [<!ENTITY e \"x\"><a/>", "6:(5:#DOCTYPE' a [<!ENTITY e \"x\"',a)"},
        {"<!DOCTYPE a 'b><a/>", "6:(5:#DOCTYPE' a 'b',a)"},
        {"<!DOCTYPE a [<!-- c ><a/>", "6:(5:#DOCTYPE' a [<!-- c ',a)"},
    };
    for (const ParseTreeCase& c : cases)
    {
        XMLDoc document;
        ASSERT_NE(document.Parse(c.pSource), nullptr) << c.pSource;
        EXPECT_EQ(Dump(&document), c.pTree) << c.pSource;
    }
}

// Only a well-formed reference keeps its "&"; tabs and line breaks of attribute values become
// references, so that a reader that folds blanks gets the same value.
TEST(XMLWriterTest, EscapesAllButWellFormedReferences)
{
    // Refused are references with no digits, with wrong digits, with a capital X, with the value
    // 0, with a value above 0x10FFFF (1114111), or without a semicolon. Just the final &#65;
    // passes, so its "&" alone stays raw.
    XMLNode* node = XMLNode::Create("a", "&#; &#xZZ; &#X41; &#0; &#99999999; &#x110000; &#65 &#65;");
    // A real line break is written as &#10;, so the same characters standing as text must have
    // their "&" escaped. Otherwise both would read back as a line break.
    ASSERT_NE(node->AddAttribute("b", "line\nbreak\ttab\rreturn&#10;"), nullptr);
    EXPECT_EQ(Write(node, MakeFormat(false, true, '"')),
              "<a b=\"line&#10;break&#9;tab&#13;return&amp;#10;\" >&amp;#; &amp;#xZZ; &amp;#X41; &amp;#0; &amp;#99999999; &amp;#x110000; &amp;#65 &#65;</a>");
    EXPECT_EQ(Write(node, MakeFormat(false, false, '"')), "<a b=\"line\nbreak\ttab\rreturn&#10;\" >&#; &#xZZ; &#X41; &#0; &#99999999; &#x110000; &#65 &#65;</a>");
    XMLNode::Destroy(node);
}
}
}

namespace Quorin::EngineCore
{
namespace
{
// Values with tabs and line breaks, and with the text of such references, read back as they were
// after a write; and so does a document whose entities the reader expanded.
TEST(XMLWriterTest, AttributeValuesReadBackAsWritten)
{
    // Mixes real tabs and breaks with text that looks like references to them. A real break goes
    // out as &#10; and the text &#10; as &amp;#10;, so the reader can tell them apart. The
    // reference &#160; stands for no tab or break and stays text.
    for (const char* value : {"a\nb", "\n", "a\r\n\tb\n", "&#10;", "x&#xA;&amp;\ny", "&#160;"})
    {
        XMLNode* node = XMLNode::Create("a");
        ASSERT_NE(node->AddAttribute("v", value), nullptr);
        const std::string written = Write(node, XMLWriteFormat::GetDefault());
        // The node can go before the parse, since the written text is a copy of its own.
        XMLNode::Destroy(node);
        XMLDoc document;
        ASSERT_NE(document.Parse(written.c_str()), nullptr) << written;
        EXPECT_STREQ(document.GetRootElement()->GetAttributeValue("v"), value) << written;
    }
    XMLDoc document;
    // The entity's value contains "<", but the tree keeps &e; as it stands in both the attribute
    // and the text, and the declaration stays inside the DOCTYPE node.
    ASSERT_NE(document.Parse("<!DOCTYPE a [<!ENTITY e 'x<y'>]>\n<!-- c -->\n<a v='&e;'>&e;</a>"), nullptr);
    const std::string written = Write(&document, XMLWriteFormat::GetDefault());
    XMLDoc again;
    ASSERT_NE(again.Parse(written.c_str()), nullptr) << written;
    EXPECT_EQ(Dump(&again), Dump(&document));
    // The line breaks between the top-level nodes leave nothing in the tree, so the writer's
    // pretty layout doesn't alter it.
    EXPECT_EQ(Dump(&again), "6:(5:#DOCTYPE' a [<!ENTITY e 'x<y'>]',3:#COMMENT' c ',a{v=&e;}'&e;')");
}
}
}
