/*
 * Checks how the factory hands out objects: from a fixed pool first and from the heap once that is
 * full, with attributes chosen by type bits, as copies of a model's template, and numbered through
 * a group tree. Pool use is observed from outside, through the allocation count and byte total of
 * the objects' memory tag, so those are read before anything is created and compared afterwards.
 * Objects a test creates directly it also releases; those made through New or added to aObjects
 * are left to the fixture.
 */
#include "EngineCore/HighLevel/Object/ObjectAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectCameraAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectLightAttributes.h"
#include "EngineCore/LowLevel/Foundation/Memory.h"
#include "Tests/Support/ObjectTestSupport.h"

namespace Quorin::EngineCore
{
namespace
{
using Testing::LogLine;
using Testing::LogRecorder;
using Testing::ObjectTest;

class ObjectFactoryTest : public ObjectTest
{
};

TEST_F(ObjectFactoryTest, TheFirst1024LiveObjectsAllocateNothingAndThe1025thComesFromTheHeap)
{
    ObjectFactory* factory = Factory();
    ASSERT_EQ(factory->GetCapacity(), ObjectFactory::kPoolCapacity);
    // Counts what is left, since objects may already be alive when the test starts; filling
    // exactly this many slots makes the next object the first to miss the pool.
    const uint32 free = ObjectFactory::kPoolCapacity - factory->GetUsedCount();
    const uint32 allocations = Memory::GetTagAllocationCount(kMemoryTagObjects);
    const uint32 bytes = Memory::GetTagMemoryUsed(kMemoryTagObjects);

    std::vector<Object*> pooled;
    for (uint32 i = 0; i < free; ++i)
        pooled.push_back(factory->CreateObject(0, 0));
    EXPECT_EQ(Memory::GetTagAllocationCount(kMemoryTagObjects), allocations);
    EXPECT_EQ(Memory::GetTagMemoryUsed(kMemoryTagObjects), bytes);
    for (Object* object : pooled)
        EXPECT_TRUE(factory->IsPooled(object));

    // With every slot taken the factory still succeeds. The object costs one allocation of exactly
    // sizeof(Object), which Release returns to the heap.
    Object* extra = factory->CreateObject(0, 0);
    ASSERT_NE(extra, nullptr);
    EXPECT_FALSE(factory->IsPooled(extra));
    EXPECT_EQ(Memory::GetTagAllocationCount(kMemoryTagObjects), allocations + 1);
    EXPECT_EQ(Memory::GetTagMemoryUsed(kMemoryTagObjects), bytes + sizeof(Object));
    extra->Release();
    EXPECT_EQ(Memory::GetTagAllocationCount(kMemoryTagObjects), allocations);

    // A released slot is the next one given out, with nothing allocated for it.
    Object* freed = pooled[100];
    // Taken from the middle, so getting the same address back shows that the slot just freed is
    // preferred, whatever its position.
    freed->Release();
    Object* again = factory->CreateObject(0, 0);
    EXPECT_EQ(again, freed);
    pooled[100] = again;

    for (Object* object : pooled)
        object->Release();
    EXPECT_EQ(Memory::GetTagAllocationCount(kMemoryTagObjects), allocations);
    EXPECT_EQ(Memory::GetTagMemoryUsed(kMemoryTagObjects), bytes);
    EXPECT_EQ(factory->GetUsedCount(), ObjectFactory::kPoolCapacity - free);
}

TEST_F(ObjectFactoryTest, ASlotComesBackNewlyBuilt)
{
    // Type bits, ID, flags, placement and the reference count are all moved off their defaults, so
    // anything left over in the slot would show in the checks below.
    Object* object = Factory()->CreateObject(Object::kTypeCamera | Object::kTypeGroup, 77);
    object->SetFlags(Object::kFlagVisible, true);
    object->SetRuntimeFlags(Object::kRuntimeActive, false);
    object->GetTransform().SetTranslation(Vector3(1.0f, 2.0f, 3.0f), kParentSpace);
    // The first Release only undoes this AddRef; the second drops the last reference and frees the
    // slot.
    object->AddRef();
    object->Release();
    object->Release();

    Object* fresh = Factory()->CreateObject(0, 0);
    // The same address proves that the slot was reused, without which the checks that follow would
    // say nothing.
    EXPECT_EQ(fresh, object);
    EXPECT_EQ(fresh->GetReferenceCount(), 1u);
    EXPECT_EQ(fresh->GetID(), 0u);
    EXPECT_EQ(fresh->GetRuntimeFlags(), Object::kRuntimeActive);
    EXPECT_EQ(fresh->GetFlags(), 0u);
    EXPECT_EQ(fresh->GetTypeFlags(), 0u);
    EXPECT_TRUE(fresh->GetTransform().GetTranslation().IsZero());
    fresh->Release();
}

TEST_F(ObjectFactoryTest, AttributesAreMadeForTheTypeBitsAndToldTheyAreAttached)
{
    Object* object = New(Object::kTypeCamera | Object::kTypeLight);
    EXPECT_EQ(object->GetTypeFlags(), Object::kTypeCamera | Object::kTypeLight);
    EXPECT_EQ(object->GetID(), 0u);
    ASSERT_NE(object->GetCameraAttributes(), nullptr);
    ASSERT_NE(object->GetLightAttributes(), nullptr);
    // The attributes know their owner as soon as the object is returned, with no further call
    // needed.
    EXPECT_EQ(object->GetCameraAttributes()->GetOwner(), object);
    EXPECT_EQ(object->GetLightAttributes()->GetOwner(), object);
    EXPECT_EQ(object->GetGroupAttributes(), nullptr);
    EXPECT_EQ(New(Object::kTypeReflector | Object::kTypeCollider)->GetTypeFlags(), Object::kTypeReflector | Object::kTypeCollider);
}

TEST_F(ObjectFactoryTest, IDsNumberTheGroupTreeDepthFirst)
{
    Object* group = New(Object::kTypeGroup);
    Object* a = New(Object::kTypeGroup);
    Object* a1 = New();
    Object* b = New();
    Attach(group, a);
    Attach(a, a1);
    Attach(group, b);
    // A parent is numbered before its children, and a whole branch before its next sibling. The
    // return value is the next free ID: four objects from 10 on use 10 to 13 and give 14.
    EXPECT_EQ(Factory()->RecursivelyAssignID(group, 10), 14u);
    EXPECT_EQ(group->GetID(), 10u);
    EXPECT_EQ(a->GetID(), 11u);
    EXPECT_EQ(a1->GetID(), 12u);
    EXPECT_EQ(b->GetID(), 13u);
}

TEST_F(ObjectFactoryTest, CopiesAndModelInstancesNeedASource)
{
    EXPECT_EQ(Factory()->CreateObjectCopy(nullptr, 1), nullptr);
    EXPECT_EQ(Factory()->CreateObjectFromModel(nullptr, 1), nullptr);

    ObjectModel* model = NewModel("Lamp", Object::kTypeLight);
    // Changed on the template before the instance is made, so finding 4 on the instance shows that
    // the template's values are copied.
    model->GetTemplateObject()->GetLightAttributes()->SetRange(4.0f);
    Object* lamp = Factory()->CreateObjectFromModel(model, 9);
    // Listed with the fixture's objects because it did not come from New.
    aObjects.push_back(lamp);
    EXPECT_EQ(lamp->GetID(), 9u);
    EXPECT_EQ(lamp->GetModel(), model);
    EXPECT_FLOAT_EQ(lamp->GetLightAttributes()->GetRange(), 4.0f);
    // The template holds no reference on its model; the instance does.
    EXPECT_EQ(model->GetReferenceCount(), 2u);
    EXPECT_EQ(model->GetTemplateObject()->GetModel(), model);
}

TEST_F(ObjectFactoryTest, TheDumpListsTheLiveObjectsNewestFirst)
{
    // Live objects from before are counted too, so the expected total is relative to them.
    const uint32 before = Factory()->GetUsedCount();
    New();
    New()->AddRef();
    New();
    LogRecorder log;
    Factory()->Dump();
    const std::string count = std::to_string(before + 3) + " Objects :";
    const std::vector<LogLine> lines = LogRecorder::Lines();
    // Three lines come before the count and the three newest objects follow it, seven in all.
    // Older objects may be listed after those.
    ASSERT_GE(lines.size(), 7u);
    EXPECT_EQ(lines[3].sText, count);
    EXPECT_EQ(lines[4].sText, "    -> '' (1)");
    EXPECT_EQ(lines[5].sText, "    -> '' (2)");
    EXPECT_EQ(lines[6].sText, "    -> '' (1)");
    // Gives back the extra reference taken above, which made the second object show a count of 2.
    aObjects[1]->Release();
}
}
}
