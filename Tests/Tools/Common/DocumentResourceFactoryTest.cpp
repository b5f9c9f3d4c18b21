#include "Tools/Common/DocumentResourceFactory.h"

#include "EngineCore/LowLevel/Foundation/CoreServices.h"
#include "Tests/Support/ResourceTestSupport.h"

#include <gtest/gtest.h>

namespace Quorin::Tools
{
namespace
{
using EngineCore::CoreServices;
using EngineCore::ResourceFactory;

class DocumentResourceFactoryTest : public ::testing::Test
{
protected:
    void TearDown() override { CoreServices::SetResourceFactory(nullptr); }
};

// Documents made inside one another hand the process's factory back in turn: to the one before each,
// or to none.
TEST_F(DocumentResourceFactoryTest, EachDocumentsFactoryServesWhileItLivesThenTheOneBeforeIt)
{
    for (const bool engineBefore : {false, true})
    {
        SCOPED_TRACE(engineBefore ? "an engine's factory before" : "no factory before");
        ResourceFactory engine;
        ResourceFactory* before = engineBefore ? &engine : nullptr;
        CoreServices::SetResourceFactory(before);
        {
            DocumentResourceFactory outer;
            EXPECT_EQ(CoreServices::GetResourceFactory(), &outer);
            {
                DocumentResourceFactory inner;
                EXPECT_EQ(CoreServices::GetResourceFactory(), &inner);
            }
            EXPECT_EQ(CoreServices::GetResourceFactory(), &outer);
        }
        EXPECT_EQ(CoreServices::GetResourceFactory(), before);
    }
}

// An engine started while a document lived keeps its factory when the document ends, so that its
// resources still leave its tables when they go (the engine reads those tables again at its shutdown).
TEST_F(DocumentResourceFactoryTest, AFactoryInstalledSinceStaysAndItsResourcesLeaveIt)
{
    constexpr uint32 kTexture = 1;
    ResourceFactory engine;
    engine.SetCreateFunction(kTexture, &EngineCore::Testing::TestResource::Create<kTexture>);
    {
        DocumentResourceFactory document;
        CoreServices::SetResourceFactory(&engine);
    }
    EXPECT_EQ(CoreServices::GetResourceFactory(), &engine);
    EngineCore::Resource* temporary = engine.CreateTemporaryResource(kTexture);
    ASSERT_NE(temporary, nullptr);
    EXPECT_EQ(engine.GetTemporaryResourceCount(), 1u);
    temporary->Release();
    EXPECT_EQ(engine.GetTemporaryResourceCount(), 0u);
}
}
}
