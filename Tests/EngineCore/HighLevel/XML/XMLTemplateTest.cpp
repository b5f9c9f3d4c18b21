#include "EngineCore/HighLevel/XML/XMLObject.h"
#include "EngineCore/HighLevel/XML/XMLTemplate.h"

#include "EngineCore/HighLevel/XML/XMLTestSupport.h"

#include <gtest/gtest.h>

namespace Quorin::EngineCore
{
namespace
{
using XMLTest::Dump;

class OtherResource : public Resource
{
public:
    OtherResource() : Resource(3) {}
    void Release() override
    {
        if (DropReference())
            delete this;
    }
};

TEST(XMLTemplateTest, IsAResourceOfKindSixWithOneReference)
{
    const uint32 before = Memory::GetTagAllocationCount(kMemoryTagAI);
    XMLTemplate* resource = XMLTemplate::Create();
    ASSERT_NE(resource, nullptr);
    EXPECT_EQ(resource->GetType(), 6u);
    EXPECT_EQ(resource->GetReferenceCount(), 1u);
    EXPECT_TRUE(resource->GetText().IsEmpty());
    EXPECT_EQ(Memory::GetTagAllocationCount(kMemoryTagAI), before + 1);
    resource->Release();
    EXPECT_EQ(Memory::GetTagAllocationCount(kMemoryTagAI), before);
}

TEST(XMLTemplateTest, ObjectsHoldTheirTemplate)
{
    XMLTemplate* first = XMLTemplate::Create();
    first->SetText("<a x='1'><b/></a>");
    XMLTemplate* second = XMLTemplate::Create();
    second->SetText("<c/>");
    {
        XMLObject object;
        EXPECT_TRUE(object.CreateFromTemplate(first));
        EXPECT_EQ(object.GetTemplate(), first);
        EXPECT_EQ(first->GetReferenceCount(), 2u);
        EXPECT_EQ(Dump(&object), "6:(a{x=1}(b))");

        // The same template again: still held once.
        EXPECT_TRUE(object.CreateFromTemplate(first));
        EXPECT_EQ(first->GetReferenceCount(), 2u);

        EXPECT_TRUE(object.CreateFromTemplate(second));
        EXPECT_EQ(first->GetReferenceCount(), 1u);
        EXPECT_EQ(second->GetReferenceCount(), 2u);
        EXPECT_EQ(Dump(&object), "6:(c)");
    }
    EXPECT_EQ(second->GetReferenceCount(), 1u);
    first->Release();
    second->Release();
}

TEST(XMLTemplateTest, RefusedTemplatesEmptyTheDocumentAndKeepTheHeldOne)
{
    XMLTemplate* resource = XMLTemplate::Create();
    resource->SetText("<a/>");
    OtherResource* other = new OtherResource;
    XMLObject object;
    ASSERT_TRUE(object.CreateFromTemplate(resource));

    EXPECT_FALSE(object.CreateFromTemplate(other));
    EXPECT_FALSE(object.CreateFromTemplate(nullptr));
    EXPECT_TRUE(object.IsEmpty());
    EXPECT_EQ(object.GetTemplate(), resource);
    EXPECT_EQ(resource->GetReferenceCount(), 2u);
    EXPECT_EQ(other->GetReferenceCount(), 1u);

    // A template without text (a missing file) is held but gives no document.
    XMLTemplate* empty = XMLTemplate::Create();
    EXPECT_FALSE(object.CreateFromTemplate(empty));
    EXPECT_EQ(object.GetTemplate(), empty);
    EXPECT_EQ(resource->GetReferenceCount(), 1u);
    EXPECT_TRUE(object.IsEmpty());

    XMLObject parsedFailed;
    XMLTemplate* broken = XMLTemplate::Create();
    broken->SetText("<a>");
    EXPECT_FALSE(parsedFailed.CreateFromTemplate(broken));
    EXPECT_STREQ(parsedFailed.GetParseInfo().GetErrorMessage().GetBuffer(), "a is not closed.");

    broken->Release();
    empty->Release();
    other->Release();
    resource->Release();
}
}
}
