/*
 * Edits XML trees through the node interface and compares each result with the one-line form that
 * Dump gives: name, attributes in braces, text in quotes, children in parentheses. The cases go
 * from ownership, depth limit, copying, searching and attributes to trees that mix made nodes with
 * parsed ones. A node from Create belongs to the test until a parent takes it; from then on the
 * parent frees it, so a test destroys just the tops it still holds. The fixture compares
 * allocation counts around each test, which turns a leaked node into a failure.
 */
#include "EngineCore/HighLevel/XML/XMLDoc.h"

#include "Tests/Support/XMLTestSupport.h"
#include "Tests/Support/LogRecorder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Quorin::EngineCore
{
namespace
{
using XMLTest::Dump;
using Testing::LogRecorder;

// Every test leaves the XML memory tag where it found it.
class XMLNodeTest : public ::testing::Test
{
protected:
    // The count is taken before the body runs and compared after the body's locals are gone, so
    // documents on the stack have released their memory by then. Nodes from Create have no such
    // owner and need an explicit Destroy.
    void SetUp() override { iAllocations = Memory::GetTagAllocationCount(kMemoryTagXML); }
    void TearDown() override { EXPECT_EQ(Memory::GetTagAllocationCount(kMemoryTagXML), iAllocations); }

    uint32 iAllocations = 0;
};

TEST_F(XMLNodeTest, CreateAndClear)
{
    XMLNode* node = XMLNode::Create("a", "t");
    node->AddAttribute("x", "1");
    EXPECT_EQ(Dump(node), "a{x=1}'t'");
    // A node with text refuses children. Once SetText(nullptr) has emptied the text, the same call
    // succeeds and its result can be chained.
    EXPECT_EQ(node->AddChild("b", nullptr), nullptr);
    node->SetText(nullptr);
    node->AddChild("b", nullptr)->AddChild("c", "u");
    // The other way round is allowed: a node with children accepts a text. Clear then drops the
    // attribute and the subtree but keeps name and text, hence a't'.
    node->SetText("t");
    node->Clear();
    EXPECT_EQ(Dump(node), "a't'");
    XMLNode::Destroy(node);

    // With no arguments the node has no name, so its dump is empty, yet its kind is still element.
    XMLNode* empty = XMLNode::Create();
    EXPECT_EQ(Dump(empty), "");
    EXPECT_EQ(empty->GetKind(), XMLNode::kKindElement);
    XMLNode::Destroy(empty);
    XMLNode::Destroy(nullptr);
}

TEST_F(XMLNodeTest, AppendAndInsert)
{
    XMLNode* root = XMLNode::Create("r");
    XMLNode* b = root->AddChild("b", nullptr);
    XMLNode* d = root->AddChild("d", nullptr);
    EXPECT_EQ(b->GetParent(), root);
    // The inserts return the node they placed. From (b,d) the list grows to (a,b,d), then
    // (a,b,c,d), then (a,b,c,d,e), which puts a, c and e at 0, 2 and 4.
    XMLNode* a = root->InsertChildBefore(b, XMLNode::Create("a"));
    XMLNode* c = root->InsertChildAfter(b, XMLNode::Create("c"));
    XMLNode* e = root->InsertChildAfter(d, XMLNode::Create("e"));
    EXPECT_EQ(a, root->GetChildAt(0));
    EXPECT_EQ(c, root->GetChildAt(2));
    EXPECT_EQ(e, root->GetChildAt(4));
    EXPECT_EQ(Dump(root), "r(a,b,c,d,e)");

    // A reference that is not a child appends.
    XMLNode* stranger = XMLNode::Create("s");
    root->InsertChildBefore(stranger, XMLNode::Create("f"));
    root->InsertChildAfter(nullptr, XMLNode::Create("g"));
    EXPECT_EQ(Dump(root), "r(a,b,c,d,e,f,g)");
    // A null child is refused and leaves the list alone: a to g still fill indexes 0 to 6, so 7 is
    // the first index past the end.
    EXPECT_EQ(root->InsertChildBefore(b, nullptr), nullptr);
    EXPECT_EQ(root->AppendChild(nullptr), nullptr);
    EXPECT_EQ(root->GetChildCount(), 7u);
    EXPECT_EQ(root->GetChildAt(7), nullptr);

    XMLNode* withText = XMLNode::Create("t", "text");
    XMLNode* orphan = XMLNode::Create("o");
    // The ban on children under a text holds for all seven calls that add one, whether they take
    // the node itself, a copy or a name. A refused node stays with the caller, so the same orphan
    // can be offered three times and is destroyed by hand below.
    for (XMLNode* result : {withText->AppendChild(orphan), withText->InsertChildBefore(nullptr, orphan), withText->InsertChildAfter(nullptr, orphan),
                            withText->AddChild("x", nullptr), withText->AppendChildCopy(root), withText->InsertChildCopyBefore(nullptr, root),
                            withText->InsertChildCopyAfter(nullptr, root)})
        EXPECT_EQ(result, nullptr);
    EXPECT_EQ(orphan->GetParent(), nullptr);

    XMLNode::Destroy(orphan);
    XMLNode::Destroy(withText);
    XMLNode::Destroy(stranger);
    XMLNode::Destroy(root);
}

TEST_F(XMLNodeTest, RefusesNodesThatWouldBreakOwnership)
{
    LogRecorder warnings;
    XMLNode* root = XMLNode::Create("r");
    XMLNode* child = root->AddChild("c", nullptr);
    XMLNode* grandchild = child->AddChild("g", nullptr);
    XMLNode* other = XMLNode::Create("o");
    XMLDoc document;

    // The five refusals in order: child already has a parent, root is an ancestor of grandchild,
    // root is itself, and twice the document, which lives on the stack and did not come from
    // Create. Each logs one warning, so the expected list follows the order of the calls.
    EXPECT_EQ(other->AppendChild(child), nullptr);
    EXPECT_EQ(grandchild->AppendChild(root), nullptr);
    EXPECT_EQ(root->AppendChild(root), nullptr);
    EXPECT_EQ(other->AppendChild(&document), nullptr);
    EXPECT_EQ(other->InsertChildBefore(nullptr, &document), nullptr);
    EXPECT_EQ(Dump(root), "r(c(g))");
    const std::vector<std::string> expected = {
        "XML node refused: it was not made by XMLNode::Create or a parent holds it already",
        "XML node refused: a node cannot hold itself or one of its ancestors",
        "XML node refused: a node cannot hold itself or one of its ancestors",
        "XML node refused: it was not made by XMLNode::Create or a parent holds it already",
        "XML node refused: it was not made by XMLNode::Create or a parent holds it already",
    };
    EXPECT_EQ(LogRecorder::Warnings(), expected);

    // A child is freed by its parent only.
    XMLNode::Destroy(child);
    EXPECT_EQ(Dump(root), "r(c(g))");

    XMLNode::Destroy(other);
    XMLNode::Destroy(root);
}

TEST_F(XMLNodeTest, EditingCannotNestBeyondTheLimit)
{
    LogRecorder warnings;
    XMLNode* top = XMLNode::Create("top");
    XMLNode* deepest = top;
    // With top at level 0, the loop puts deepest at level kMaxDepth, which is 256. That level is
    // still allowed; a child of it is not.
    for (uint32 i = 0; i < XMLNode::kMaxDepth; ++i)
        deepest = deepest->AddChild("n", nullptr);
    ASSERT_NE(deepest, nullptr);
    EXPECT_EQ(deepest->AddChild("n", nullptr), nullptr);
    EXPECT_EQ(deepest->AppendChildCopy(top->GetChildAt(0)), nullptr);

    // A chain of two appended under a node one level short of the limit.
    XMLNode* pair = XMLNode::Create("p");
    pair->AddChild("q", nullptr);
    // The height of the appended subtree counts too. Under level 255 the pair would take 256 and
    // 257 and is refused; one level higher it takes 255 and 256 and fits. From then on top owns
    // it.
    EXPECT_EQ(deepest->GetParent()->AppendChild(pair), nullptr);
    EXPECT_EQ(deepest->GetParent()->GetParent()->AppendChild(pair), pair);

    XMLNode* copy = XMLNode::Create("copy");
    // At level 0 the copy has room for all 256 levels below top. The same source copied into a
    // node at level 1 would reach 257, so that call fails and logs the fourth warning, after the
    // two at deepest and the one for the pair.
    EXPECT_TRUE(copy->CopyFrom(top));
    EXPECT_FALSE(copy->GetChildAt(0)->CopyFrom(top));
    EXPECT_EQ(LogRecorder::Warnings(), std::vector<std::string>(4, "XML node refused: the tree would nest deeper than 256 levels"));

    XMLNode::Destroy(copy);
    XMLNode::Destroy(top);
}

TEST_F(XMLNodeTest, CopiesAreDeepAndDropBlankTexts)
{
    XMLDoc source;
    ASSERT_NE(source.Parse("<a x='1'><b> t </b><!--c--><d y='2'><e>u</e></d></a>"), nullptr);
    XMLNode* a = source.GetRootElement();
    // The blank text is set by hand and stays in the source. Only the copies of b come out without
    // a text.
    a->GetChildAt(0)->SetText(" \t\r\n");

    XMLNode* target = XMLNode::Create("t");
    XMLNode* first = target->AppendChildCopy(a);
    // The order builds up as (a), (d,a), (d,a,comment), and the null reference appends b last.
    // Each call makes its own copy, so d and the comment appear both alone and inside a.
    target->InsertChildCopyBefore(first, a->GetChildAt(2));
    target->InsertChildCopyAfter(first, a->GetChildAt(1));
    target->InsertChildCopyAfter(nullptr, a->GetChildAt(0));
    EXPECT_EQ(Dump(target), "t(d{y=2}(e'u'),a{x=1}(b,3:#COMMENT'c',d{y=2}(e'u')),3:#COMMENT'c',b)");
    // Nodes inside a copy must name their copied parent, not the one in the source.
    EXPECT_EQ(target->GetChildAt(0)->GetChildAt(0)->GetParent(), target->GetChildAt(0));

    // The copies share nothing with the source.
    a->Clear();
    source.Clear();
    EXPECT_EQ(Dump(target), "t(d{y=2}(e'u'),a{x=1}(b,3:#COMMENT'c',d{y=2}(e'u')),3:#COMMENT'c',b)");
    EXPECT_EQ(target->AppendChildCopy(nullptr), nullptr);
    XMLNode::Destroy(target);
}

TEST_F(XMLNodeTest, CopyFrom)
{
    XMLNode* node = XMLNode::Create("n", "old");
    node->AddAttribute("old", "1");
    XMLNode* source = XMLNode::Create("s");
    source->AddAttribute("k", "v");
    // AddChild returns c, which has a text, so the chained call is refused and yields null. The
    // same goes for d on the next line, and c stays a leaf.
    source->AddChild("c", "t")->AddChild("unused", nullptr);
    source->GetChildAt(0)->AddChild("d", nullptr);

    // CopyFrom replaces name, text, attributes and children together, so neither the text nor the
    // attribute called old survives.
    EXPECT_TRUE(node->CopyFrom(source));
    EXPECT_EQ(Dump(node), "s{k=v}(c't')");
    // A null source fails and changes nothing. Copying a node onto itself succeeds and changes
    // nothing either, so it must not clear the target first.
    EXPECT_FALSE(node->CopyFrom(nullptr));
    EXPECT_TRUE(node->CopyFrom(node));
    EXPECT_EQ(Dump(node), "s{k=v}(c't')");

    // From a node of its own subtree.
    EXPECT_TRUE(node->CopyFrom(node->GetChildAt(0)));
    EXPECT_EQ(Dump(node), "c't'");
    EXPECT_EQ(node->GetParent(), nullptr);

    XMLDoc document, other;
    ASSERT_NE(other.Parse("<?pi?><r><s/></r>"), nullptr);
    // A document copies its whole top level, here the instruction and the element, and becomes the
    // parent of the copies.
    EXPECT_TRUE(document.CopyFrom(&other));
    EXPECT_EQ(Dump(&document), "6:(2:pi,r(s))");
    EXPECT_EQ(document.GetRootElement()->GetParent(), &document);

    XMLNode::Destroy(node);
    XMLNode::Destroy(source);
}

TEST_F(XMLNodeTest, RemoveChildren)
{
    XMLNode* root = XMLNode::Create("r");
    XMLNode* a = root->AddChild("a", nullptr);
    a->AddChild("deep", nullptr);
    root->AddChild("b", nullptr);
    XMLNode* c = root->AddChild("c", nullptr);
    XMLNode* stranger = XMLNode::Create("s");

    // A node that is not a child is neither removed nor freed, which is why stranger is destroyed
    // at the end.
    EXPECT_FALSE(root->RemoveChild(stranger));
    EXPECT_FALSE(root->RemoveChild(nullptr));
    EXPECT_FALSE(root->RemoveChildAt(3));
    // Removal frees the whole subtree: a and deep must not be used or destroyed afterwards. Later
    // children move up, so index 0 is first b and then c.
    EXPECT_TRUE(root->RemoveChild(a));
    EXPECT_EQ(Dump(root), "r(b,c)");
    EXPECT_TRUE(root->RemoveChildAt(0));
    EXPECT_EQ(root->GetFirstChild(), c);
    EXPECT_TRUE(root->RemoveChildAt(0));
    EXPECT_EQ(root->GetChildCount(), 0u);

    XMLNode::Destroy(stranger);
    XMLNode::Destroy(root);
}

TEST_F(XMLNodeTest, FindsChildrenAndSiblings)
{
    XMLDoc document;
    ASSERT_NE(document.Parse("<r><a/><b/><a i='2'/><c/><a i='3'/></r>"), nullptr);
    XMLNode* r = document.GetRootElement();
    XMLNode* a1 = r->GetChildAt(0);
    // The unnamed child lands at index 5, behind the five parsed ones. FindChild treats null and
    // the empty name alike and finds it.
    XMLNode* unnamed = r->AddChild(nullptr, nullptr);

    EXPECT_EQ(r->FindChild("a"), a1);
    EXPECT_EQ(r->FindChild("c"), r->GetChildAt(3));
    EXPECT_EQ(r->FindChild("z"), nullptr);
    EXPECT_EQ(r->FindChild(nullptr), unnamed);
    EXPECT_EQ(r->FindChild(""), unnamed);
    // With no name given the first child of whatever name is returned, while an empty name looks
    // for an unnamed one.
    EXPECT_EQ(r->GetFirstChild(), a1);
    EXPECT_EQ(r->GetFirstChild("b"), r->GetChildAt(1));
    EXPECT_EQ(r->GetFirstChild(""), unnamed);

    struct SiblingCase
    {
        uint32 iFrom;
        const char* pName;
        uint32 iExpected;
    };
    // For siblings an empty name means the next one of whatever name, unlike in GetFirstChild:
    // from 0 it gives b at 1. The search starts behind the node and does not wrap, so from 3 the b
    // at 1 is not found.
    const SiblingCase cases[] = {
        {0, nullptr, 1}, {0, "", 1}, {0, "a", 2}, {2, "a", 4}, {4, "a", kNotFound}, {1, "c", 3}, {5, nullptr, kNotFound}, {3, "b", kNotFound},
    };
    for (const SiblingCase& c : cases)
        EXPECT_EQ(r->GetChildAt(c.iFrom)->GetNextSibling(c.pName), c.iExpected == kNotFound ? nullptr : r->GetChildAt(c.iExpected))
            << c.iFrom << " " << (c.pName ? c.pName : "(none)");
    EXPECT_EQ(document.GetNextSibling(), nullptr);

    XMLNode* loose = XMLNode::Create("loose");
    EXPECT_EQ(loose->GetNextSibling(), nullptr);
    EXPECT_EQ(loose->GetFirstChild(), nullptr);
    XMLNode::Destroy(loose);
}

TEST_F(XMLNodeTest, Attributes)
{
    XMLNode* node = XMLNode::Create("n", "text");
    XMLAttr* x = node->AddAttribute("x", "1");
    XMLAttr* empty = node->AddAttribute("e", nullptr);
    XMLAttr* unnamed = node->AddAttribute(nullptr, "u");
    // Names may repeat. Lookup by name gives the first match, so the second x shows up only after
    // the first is removed.
    XMLAttr* second = node->AddAttribute("x", "2");

    EXPECT_EQ(node->GetAttributeCount(), 4u);
    EXPECT_EQ(node->GetAttributeAt(1), empty);
    EXPECT_EQ(node->GetAttributeAt(4), nullptr);
    EXPECT_EQ(node->GetAttribute("x"), x);
    EXPECT_EQ(node->GetAttribute(nullptr), unnamed);
    EXPECT_EQ(node->GetAttribute(""), unnamed);
    EXPECT_EQ(node->GetAttribute("y"), nullptr);
    EXPECT_STREQ(node->GetAttributeValue("x"), "1");
    EXPECT_STREQ(node->GetAttributeValue("e"), "");
    EXPECT_STREQ(node->GetAttributeValue(""), "u");
    // Null means that no such attribute exists, while an attribute made with a null value reads as
    // an empty string. Without a name the call returns the node's text, empty if there is none.
    EXPECT_EQ(node->GetAttributeValue("y"), nullptr);
    EXPECT_STREQ(node->GetAttributeValue(), "text");
    node->SetText(nullptr);
    EXPECT_STREQ(node->GetAttributeValue(), "");

    // The list shrinks from (x=1, e, =u, x=2) to (e, =u, x=2), where index 3 is out of range, and
    // then to (=u, x=2).
    EXPECT_TRUE(node->RemoveAttribute(x));
    EXPECT_EQ(node->GetAttribute("x"), second);
    EXPECT_FALSE(node->RemoveAttribute(nullptr));
    EXPECT_FALSE(node->RemoveAttributeAt(3));
    EXPECT_TRUE(node->RemoveAttributeAt(0));
    EXPECT_EQ(Dump(node), "n{=u,x=2}");

    XMLAttr* loose = XMLAttr::Create("l", "v");
    EXPECT_FALSE(node->RemoveAttribute(loose));
    // A successful append hands the attribute over to the node, so loose has no Destroy of its own
    // that takes effect.
    EXPECT_EQ(node->AppendAttribute(loose), loose);
    EXPECT_EQ(node->AppendAttribute(nullptr), nullptr);
    {
        // An attribute that a node holds is neither taken by another node nor freed by its maker.
        LogRecorder warnings;
        XMLNode* other = XMLNode::Create("o");
        EXPECT_EQ(other->AppendAttribute(loose), nullptr);
        XMLAttr::Destroy(loose);
        // One warning comes from the refused append and one from the refused Destroy.
        EXPECT_EQ(LogRecorder::Warnings().size(), 2u);
        XMLNode::Destroy(other);
    }
    EXPECT_EQ(Dump(node), "n{=u,x=2,l=v}");
    XMLNode::Destroy(node);
}
}
}

namespace Quorin::EngineCore
{
namespace
{
using XMLTest::Dump;

// Parsed nodes live in their document's arena, made ones in the engine allocator: edits mix them freely.
TEST_F(XMLNodeTest, ParsedAndMadeNodesMix)
{
    XMLDoc document;
    ASSERT_NE(document.Parse("<r a='1'><x/><y>t</y></r>"), nullptr);
    XMLNode* r = document.GetRootElement();
    r->AddChild("made", nullptr)->AddAttribute("k", "v");
    XMLAttr* attribute = XMLAttr::Create("b", "2");
    r->AppendAttribute(attribute);
    r->GetChildAt(0)->AddChild("inner", "u");
    EXPECT_TRUE(r->RemoveChildAt(1));
    EXPECT_TRUE(r->RemoveAttribute(r->GetAttribute("a")));
    // By now y is gone, so r holds x and made. Copying made over x replaces its name, its
    // attribute and the inner child, which leaves two equal elements.
    EXPECT_TRUE(r->GetChildAt(0)->CopyFrom(r->GetChildAt(1)));
    EXPECT_EQ(Dump(&document), "6:(r{b=2}(made{k=v},made{k=v}))");

    // Parsing again reuses the freed blocks.
    ASSERT_NE(document.Parse("<s><z/></s>"), nullptr);
    // The second parse added s beside r and left r valid, so r can still be removed by its
    // pointer.
    EXPECT_TRUE(document.RemoveChild(r));
    EXPECT_EQ(Dump(&document), "6:(s(z))");

    XMLDoc copy;
    EXPECT_TRUE(copy.CopyFrom(&document));
    document.Clear();
    EXPECT_EQ(Dump(&copy), "6:(s(z))");
}

// Whatever an edit moved out of the parsed tree's storage, releasing the document gives back every
// allocation and byte of the tag, whether it is destroyed or cleared.
TEST_F(XMLNodeTest, EditedParsedTreesReleaseEverything)
{
    // One edit on a freshly parsed document with the tree expected after it. The lambdas capture
    // nothing, which lets them convert to the plain function pointer.
    struct EditCase
    {
        const char* pName;
        void (*pEdit)(XMLDoc& document, XMLNode* root);
        const char* pDump;
    };
    const EditCase cases[] = {
        {"untouched", [](XMLDoc&, XMLNode*) {}, "6:(r{a=1}(x{b=2},y'text'))"},
        {"renamed", [](XMLDoc&, XMLNode* r) { r->GetChildAt(0)->SetName("a name longer than any small buffer"); },
         "6:(r{a=1}(a name longer than any small buffer{b=2},y'text'))"},
        {"new text", [](XMLDoc&, XMLNode* r) { r->GetChildAt(1)->SetText("a text longer than any small buffer"); },
         "6:(r{a=1}(x{b=2},y'a text longer than any small buffer'))"},
        {"new value", [](XMLDoc&, XMLNode* r) { r->GetAttributeAt(0)->SetValue("a value longer than any small buffer"); },
         "6:(r{a=a value longer than any small buffer}(x{b=2},y'text'))"},
        {"renamed attribute", [](XMLDoc&, XMLNode* r) { r->GetChildAt(0)->GetAttributeAt(0)->SetName("c"); },
         "6:(r{a=1}(x{c=2},y'text'))"},
        {"grown children", [](XMLDoc&, XMLNode* r) { r->GetChildAt(0)->AddChild("m", nullptr)->AddChild("n", "t"); },
         "6:(r{a=1}(x{b=2}(m(n't')),y'text'))"},
        {"grown attributes", [](XMLDoc&, XMLNode* r) { r->AddAttribute("k", "v"); }, "6:(r{a=1,k=v}(x{b=2},y'text'))"},
        {"removed", [](XMLDoc&, XMLNode* r) { r->RemoveChildAt(0); }, "6:(r{a=1}(y'text'))"},
        {"copied in", [](XMLDoc&, XMLNode* r) { r->AppendChildCopy(r->GetChildAt(0)); },
         "6:(r{a=1}(x{b=2},y'text',x{b=2}))"},
        {"copied over", [](XMLDoc&, XMLNode* r) { r->GetChildAt(1)->CopyFrom(r->GetChildAt(0)); },
         "6:(r{a=1}(x{b=2},x{b=2}))"},
        {"cleared element", [](XMLDoc&, XMLNode* r) { r->Clear(); }, "6:(r)"},
        {"made node on top", [](XMLDoc& d, XMLNode*) { d.AppendChild(XMLNode::Create("top", nullptr))->AddAttribute("k", "v"); },
         "6:(r{a=1}(x{b=2},y'text'),top{k=v})"},
        {"made node edited inside", [](XMLDoc&, XMLNode* r) {
             // The made node sits in a parsed parent and then gets a made child of its own, so
             // releasing the document has to free nodes of both origins at two depths.
             XMLNode* made = r->InsertChildBefore(r->GetChildAt(0), XMLNode::Create("made", nullptr));
             made->AppendChild(XMLNode::Create("z", "u"));
         },
         "6:(r{a=1}(made(z'u'),x{b=2},y'text'))"},
        {"parsed twice", [](XMLDoc& d, XMLNode*) { d.Parse("<s><t/></s>"); }, "6:(r{a=1}(x{b=2},y'text'),s(t))"},
    };
    const uint32 bytes = Memory::GetTagMemoryUsed(kMemoryTagXML);
    for (const EditCase& c : cases)
        for (const bool clear : {false, true})
        {
            {
                // The inner scope destroys the document before the counts are compared, and each
                // case runs once without and once with Clear.
                XMLDoc document;
                ASSERT_NE(document.Parse("<r a='1'><x b='2'/><y>text</y></r>"), nullptr) << c.pName;
                c.pEdit(document, document.GetRootElement());
                EXPECT_EQ(Dump(&document), c.pDump) << c.pName;
                if (clear)
                {
                    document.Clear();
                    EXPECT_EQ(Dump(&document), "6:") << c.pName;
                    // A cleared document parses afresh.
                    ASSERT_NE(document.Parse("<q w='e'>r</q>"), nullptr) << c.pName;
                    EXPECT_EQ(Dump(&document), "6:(q{w=e}'r')") << c.pName;
                }
            }
            // Count and bytes are compared separately, so one allocation that is merely smaller or
            // larger than expected also shows.
            EXPECT_EQ(Memory::GetTagAllocationCount(kMemoryTagXML), iAllocations) << c.pName << (clear ? " cleared" : "");
            EXPECT_EQ(Memory::GetTagMemoryUsed(kMemoryTagXML), bytes) << c.pName << (clear ? " cleared" : "");
        }
}
}
}
