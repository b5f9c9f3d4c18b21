#pragma once

#include "Tests/Support/GameTestSupport.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectFactory.h"
#include "EngineCore/HighLevel/Object/ObjectGroupAttributes.h"
#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Core/ResourceFactory.h"
#include "Tests/Support/MemoryFiles.h"

#include <cmath>
#include <string>
#include <vector>

namespace Quorin::EngineCore::Testing
{
// Objects made by the kernel's factory and held by the test until it ends; what a writer put in
// memory is served back by path to a reader.
class ObjectTest : public GameTest, protected MemoryFiles
{
protected:
    void TearDown() override
    {
        for (Resource* resource : aResources)
            resource->Release();
        aResources.clear();
        for (Object* object : aObjects)
            object->Release();
        aObjects.clear();
        GameTest::TearDown();
    }

    ObjectFactory* Factory() const { return pKernel->GetObjectFactory(); }

    // A resource registered by name in the kernel's factory, as a loaded one would be; held by the
    // test until it ends.
    Resource* NewResource(uint32 type, const char* name)
    {
        aResources.push_back(pKernel->GetResourceFactory()->CreateResource(type, name, "", true));
        EXPECT_NE(aResources.back(), nullptr);
        return aResources.back();
    }

    Object* New(uint32 typeFlags = 0, uint32 id = 0)
    {
        Object* object = Factory()->CreateObject(typeFlags, id);
        EXPECT_NE(object, nullptr);
        aObjects.push_back(object);
        return object;
    }

    // `child` joins `parent`'s group, which the parent gets when it has none.
    static void Attach(Object* parent, Object* child)
    {
        parent->CreateAttributes(Object::kTypeGroup, false);
        ASSERT_TRUE(parent->GetGroupAttributes()->AddChild(child, false, ObjectGroupAttributes::kAppend));
    }

    // Root, middle and leaf, each the parent of the next.
    struct Chain
    {
        Object* pRoot;
        Object* pMiddle;
        Object* pLeaf;
    };
    Chain NewChain()
    {
        const Chain chain{New(), New(), New()};
        Attach(chain.pRoot, chain.pMiddle);
        Attach(chain.pMiddle, chain.pLeaf);
        return chain;
    }

    static void Place(Object* object, const Vector3& position)
    {
        object->GetTransform().SetTranslation(position, kParentSpace);
        object->Update(false);
    }

    std::vector<Object*> aObjects;
    std::vector<Resource*> aResources;
};

inline void ExpectNear(const Vector3& actual, const Vector3& expected, float tolerance = 1e-5f)
{
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

inline void ExpectBox(const Box& actual, const Vector3& min, const Vector3& max, float tolerance = 1e-5f)
{
    ExpectNear(actual.oMin, min, tolerance);
    ExpectNear(actual.oMax, max, tolerance);
}
}
