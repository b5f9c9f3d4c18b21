#include "EngineCore/HighLevel/XML/XMLObject.h"

#include "EngineCore/LowLevel/Foundation/Buffer.h"
#include "Tests/Support/XMLTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Quorin::EngineCore
{
namespace
{
using XMLTest::Dump;

TEST(XMLObjectTest, StartsEmpty)
{
    XMLObject object;
    EXPECT_TRUE(object.IsEmpty());
    EXPECT_EQ(object.GetReceiveStatus(), 0);
    EXPECT_EQ(&object.GetDocument(), static_cast<XMLDoc*>(&object));
    object.SetReceiveStatus(XMLObject::kReceiveParseFailed);
    EXPECT_EQ(object.GetReceiveStatus(), -3);
    String out("kept");
    EXPECT_TRUE(object.WriteToString(out));
    EXPECT_STREQ(out.GetBuffer(), "");
}

TEST(XMLObjectTest, CreateFromString)
{
    XMLObject object;
    ASSERT_TRUE(object.CreateFromString("<a x='1'><b>t</b></a>"));
    EXPECT_FALSE(object.IsEmpty());

    // An absent or empty text leaves the document as it was.
    EXPECT_FALSE(object.CreateFromString(""));
    EXPECT_FALSE(object.CreateFromString(nullptr));
    EXPECT_EQ(Dump(&object), "6:(a{x=1}(b't'))");
    EXPECT_FALSE(object.GetParseInfo().HasError());

    // Each create replaces the previous content.
    ASSERT_TRUE(object.CreateFromString("<?xml version='1.0'?><c/>"));
    EXPECT_EQ(Dump(&object), "6:(2:xml{version=1.0},c)");

    // A failed parse leaves nothing, not even the instruction it read first.
    EXPECT_FALSE(object.CreateFromString("<?xml version='1.0'?><c>"));
    EXPECT_TRUE(object.IsEmpty());
    EXPECT_STREQ(object.GetParseInfo().GetErrorMessage().GetBuffer(), "c is not closed.");
}

TEST(XMLObjectTest, WriteToString)
{
    XMLObject object;
    ASSERT_TRUE(object.CreateFromString("<a x='1'/>"));
    String out;
    ASSERT_TRUE(object.WriteToString(out));
    EXPECT_STREQ(out.GetBuffer(), "<a x=\"1\" />");

    ASSERT_TRUE(object.CreateFromString(" <!--c--> <a><b> t </b></a> "));
    ASSERT_TRUE(object.WriteToString(out));
    EXPECT_STREQ(out.GetBuffer(), "<!--c-->\r\n<a>\r\n\t<b> t </b>\r\n</a>");
}

TEST(XMLObjectTest, AFailedParseBlocksWritingUntilTheNextGoodOne)
{
    XMLObject object;
    EXPECT_FALSE(object.CreateFromString("<a><b></a>"));
    object.AddChild("added", nullptr);
    String out("untouched");
    EXPECT_FALSE(object.WriteToString(out));
    EXPECT_STREQ(out.GetBuffer(), "untouched");

    ASSERT_TRUE(object.CreateFromString("<ok/>"));
    EXPECT_TRUE(object.WriteToString(out));
    EXPECT_STREQ(out.GetBuffer(), "<ok/>");
}

TEST(XMLObjectTest, WriteToBufferAppendsWithoutTerminator)
{
    XMLObject object;
    ASSERT_TRUE(object.CreateFromString("<a x='1'/>"));
    Buffer buffer;
    ASSERT_TRUE(buffer.AddData(1, "X"));
    EXPECT_TRUE(object.WriteToBuffer(buffer));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(buffer.GetData()), buffer.GetDataSize()), "X<a x=\"1\" />");

    EXPECT_FALSE(object.CreateFromString("<a>"));
    EXPECT_FALSE(object.WriteToBuffer(buffer));
    EXPECT_EQ(buffer.GetDataSize(), 12u);
}

// The document's progress: the text's length as the total, each element's offset as it starts, and
// completion with the callbacks on success.
TEST(XMLObjectTest, ProgressFollowsTheParse)
{
    static int completions;
    completions = 0;
    XMLObject object;
    object.SetOnDone([] { ++completions; });
    ASSERT_TRUE(object.CreateFromString("<a><b/><c/></a>"));
    EXPECT_EQ(object.GetTotal(), 15u);
    EXPECT_EQ(object.GetCurrent(), 15u);
    EXPECT_EQ(completions, 1);

    EXPECT_FALSE(object.CreateFromString("<a><b/><c>"));
    EXPECT_EQ(object.GetTotal(), 10u);
    EXPECT_EQ(object.GetCurrent(), 7u);
    EXPECT_EQ(completions, 1);
}

// What ended a transfer, and how often.
std::vector<const XMLObject*> gEndedTransfers;
void NoteEndedTransfer(XMLObject& document) { gEndedTransfers.push_back(&document); }

// A transfer a document holds ends once: when it is ended, else when the document goes; a copy of the
// document takes none, and one held no more ends with nothing.
TEST(XMLObjectTest, AHeldTransferEndsOnceAtTheLatestWithItsDocument)
{
    gEndedTransfers.clear();
    const void* gone = nullptr;
    {
        XMLObject ended, kept, released;
        ended.HoldTransfer(&NoteEndedTransfer);
        kept.HoldTransfer(&NoteEndedTransfer);
        released.HoldTransfer(&NoteEndedTransfer);
        released.HoldTransfer(nullptr);
        ended.EndTransfer();
        ended.EndTransfer();
        EXPECT_EQ(gEndedTransfers, std::vector<const XMLObject*>{&ended});
        XMLObject copy;
        EXPECT_TRUE(copy.CopyFrom(&kept.GetDocument()));
        gone = &kept;
    }
    ASSERT_EQ(gEndedTransfers.size(), 2u);
    EXPECT_EQ(gEndedTransfers[1], gone);
}

TEST(XMLObjectTest, AssignmentCopiesTheDocument)
{
    XMLObject source, target;
    ASSERT_TRUE(source.CreateFromString("<a><b x='1'/></a>"));
    ASSERT_TRUE(target.CreateFromString("<old/>"));
    EXPECT_TRUE(target.CopyFrom(&source.GetDocument()));
    source.Clear();
    EXPECT_EQ(Dump(&target), "6:(a(b{x=1}))");
    EXPECT_EQ(target.GetRootElement()->GetParent(), &target);
}
}
}
