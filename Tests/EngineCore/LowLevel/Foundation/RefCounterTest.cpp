/*
 * Checks that an object counted by RefCounter deletes itself at its last Release and that its
 * memory then leaves its tag. SharedThing reports its destructor through the test's flag, and the
 * tag's byte and allocation totals are compared before and after.
 */
#include "EngineCore/LowLevel/Foundation/Memory.h"
#include "EngineCore/LowLevel/Foundation/RefCounter.h"

#include <gtest/gtest.h>

namespace Quorin::EngineCore
{
namespace
{
class SharedThing : public RefCounter, public TaggedObject<kMemoryTagDebug0>
{
public:
    explicit SharedThing(bool& destroyed) : rDestroyed(destroyed) {}
    ~SharedThing() override { rDestroyed = true; }
    void Release() override
    {
        if (DropReference())
            delete this;
    }

private:
    // Written by the destructor, so the bool must outlive the object.
    bool& rDestroyed;
    // Bulk only: the allocation's byte count is checked.
    [[maybe_unused]] char aPayload[40] = {};
};

TEST(RefCounterTest, TheLastReleaseDestroysAndFrees)
{
    const uint32 bytesBefore = Memory::GetTagMemoryUsed(kMemoryTagDebug0);
    const uint32 countBefore = Memory::GetTagAllocationCount(kMemoryTagDebug0);
    bool destroyed = false;
    SharedThing* thing = new (QUORIN_HERE) SharedThing(destroyed);
    EXPECT_EQ(thing->GetReferenceCount(), 1u);
    EXPECT_EQ(Memory::GetTagMemoryUsed(kMemoryTagDebug0), bytesBefore + sizeof(SharedThing));

    EXPECT_EQ(thing->AddRef(), thing);
    EXPECT_EQ(thing->GetReferenceCount(), 2u);
    thing->Release();
    EXPECT_FALSE(destroyed);
    EXPECT_EQ(thing->GetReferenceCount(), 1u);

    // Through the base pointer, Release must dispatch to SharedThing, whose `delete this` sets the
    // flag and returns the bytes.
    RefCounter* shared = thing;
    shared->Release();
    EXPECT_TRUE(destroyed);
    EXPECT_EQ(Memory::GetTagMemoryUsed(kMemoryTagDebug0), bytesBefore);
    EXPECT_EQ(Memory::GetTagAllocationCount(kMemoryTagDebug0), countBefore);
}
}
}
