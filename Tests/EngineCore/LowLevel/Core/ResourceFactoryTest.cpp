#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Core/Resource.h"
#include "EngineCore/LowLevel/Core/ResourceFactory.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Quorin::EngineCore
{
namespace
{
// Its background work is done once `bDone` is set; counts its destruction.
class DecodingResource : public Resource
{
public:
    explicit DecodingResource(int& destroyed) : Resource(1), rDestroyed(destroyed) {}
    void Release() override
    {
        if (DropReference())
            delete this;
    }
    bool IsBackgroundWorkDone() const override { return bDone; }
    bool bDone = false;

private:
    ~DecodingResource() override { ++rDestroyed; }
    int& rDestroyed;
};

TEST(ResourceFactory, PendingResourcesAreReleasedOnePerUpdateOnceDone)
{
    ResourceFactory factory;
    int destroyed = 0;
    DecodingResource* slow = new DecodingResource(destroyed);
    DecodingResource* first = new DecodingResource(destroyed);
    DecodingResource* second = new DecodingResource(destroyed);
    for (DecodingResource* resource : {slow, first, second})
    {
        factory.AddPendingResource(resource);
        factory.AddPendingResource(resource);
        EXPECT_EQ(resource->GetReferenceCount(), 2u);
        resource->Release();
    }
    EXPECT_EQ(factory.UpdatePendingResources(), 3u);
    EXPECT_EQ(destroyed, 0);

    first->bDone = true;
    second->bDone = true;
    EXPECT_EQ(factory.UpdatePendingResources(), 2u);
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(factory.UpdatePendingResources(), 1u);
    EXPECT_EQ(destroyed, 2);
    EXPECT_EQ(factory.UpdatePendingResources(), 1u);

    slow->bDone = true;
    EXPECT_EQ(factory.UpdatePendingResources(), 0u);
    EXPECT_EQ(destroyed, 3);
    factory.AddPendingResource(nullptr);
    EXPECT_EQ(factory.UpdatePendingResources(), 0u);
}

TEST(ResourceFactory, DumpOfAnEmptyFactoryIsItsBanner)
{
    static std::vector<std::pair<uint32, std::string>> lines;
    lines.clear();
    Log::SetMessageCallback([](uint32 category, const char* text) { lines.emplace_back(category, text); });
    ResourceFactory().Dump();
    Log::SetMessageCallback(nullptr);

    const std::string rule(56, '=');
    const std::vector<std::pair<uint32, std::string>> expected = {
        {1, rule}, {1, "Dumping Resource Factory :"}, {1, rule}, {1, rule}, {1, rule}};
    EXPECT_EQ(lines, expected);
}
}
}
