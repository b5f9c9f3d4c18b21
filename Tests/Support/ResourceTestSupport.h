/*
 * Provides a small resource kind with a real file format, and a fixture that connects a factory, a
 * temporary root folder and the path prefix callbacks to CoreServices. WriteResource puts files on
 * disk through TestResource::Save; when such a file is loaded, Load reads the text and references
 * back and asks the factory for the resources referred to. The count of destroyed resources and
 * the stack of prefixes are static, so the fixture's constructor resets them for each test.
 */
#pragma once

#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Core/Resource.h"
#include "EngineCore/LowLevel/Core/ResourceFactory.h"
#include "EngineCore/LowLevel/Foundation/CoreServices.h"
#include "Tests/Support/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace Quorin::EngineCore::Testing
{
// A resource kind of the tests, written and read through the resource header: one section with a
// text and the (kind, name) pairs of the resources it refers to, which it holds while it lives and
// loads, relative to its own folder, while it loads.
class TestResource : public Resource, public TaggedObject<kMemoryTagDebug0>
{
public:
    static constexpr uint8 kNewestVersion = 5;

    // The factory's creation callback receives no kind, so the kind is built into the function:
    // each kind registers its own instantiation.
    template <uint32 Type>
    static bool Create(Resource*& resource)
    {
        resource = new (QUORIN_HERE) TestResource(Type);
        resource->SetStateFlags(kStateSaveable);
        return true;
    }

    // Any kind, outside the factory.
    static TestResource* New(uint32 type, const char* name)
    {
        TestResource* resource = new (QUORIN_HERE) TestResource(type);
        resource->SetName(name);
        resource->SetStateFlags(kStateSaveable);
        return resource;
    }

    // Counts destructor runs over all test resources; the fixture sets it back to 0.
    static int& Destroyed()
    {
        static int destroyed = 0;
        return destroyed;
    }
    // The folders pushed by the factory while resources load, innermost last.
    static std::vector<std::string>& Prefixes()
    {
        static std::vector<std::string> prefixes;
        return prefixes;
    }

    // Deletes the object with its last reference. The destructor is private, so tests have to go
    // through here.
    void Release() override
    {
        if (DropReference())
            delete this;
    }

    bool Load() override
    {
        File file;
        uint8 version = 0;
        if (!OpenForLoadAndReadHeader(file, version, kNewestVersion))
            return false;
        iVersionRead = version;
        // Copied, since the callbacks push and pop entries as other resources load.
        sPrefixAtLoad = Prefixes().empty() ? "" : Prefixes().back();
        file.BeginReadSection();
        file >> sText;
        uint32 count = 0;
        file >> count;
        // The check for the end of the file stops a count larger than the file can hold from
        // running on.
        for (uint32 i = 0; i < count && !file.HasReadPastEnd(); ++i)
        {
            uint32 type = 0;
            String name;
            file >> type >> name;
            ResourceRef reference{uint8(type), name};
            aReferences.push_back(reference);
            // The prefix is joined as it is, without a separator: "Props/" and "Wood" ask for
            // "Props/Wood". The reference keeps the bare name.
            String path(sPrefixAtLoad.c_str());
            path += name;
            Resource* held = GetFactory()->GetResource(type, path, String(), false);
            // Resources already gained stay in aHeld after a failure, until Reload or the
            // destructor releases them.
            if (!held)
                return false;
            aHeld.push_back(held);
        }
        file.EndReadSection();
        return !file.HasReadPastEnd();
    }

    bool Reload() override
    {
        // Load appends to both lists, so without this a reload would double the references and
        // keep the old resources held.
        ReleaseHeld();
        aReferences.clear();
        sText.Empty();
        return Load() && OnLoaded() != 0;
    }

    bool Save(const String& path) override
    {
        File file;
        // The version comes from the field, so a test can write a file of another version than
        // kNewestVersion.
        if (!OpenForSaveAndWriteHeader(file, iVersionToWrite, path))
            return false;
        file.BeginWriteSection();
        // The order and widths must match what Load reads: text, 32-bit count, then a 32-bit kind
        // and a name per reference.
        file << sText << uint32(aReferences.size());
        for (const ResourceRef& reference : aReferences)
            file << uint32(reference.iType) << reference.sName;
        file.EndWriteSection();
        file.Close();
        return true;
    }

    bool IsBackgroundWorkDone() override { return bWorkDone; }

    // Adds to the list without emptying it, gives the names without prefix, and ignores the other
    // two arguments. False means that there are no references.
    bool CollectReferencedResources(uint32, Array<ResourceRef>& references, bool) const override
    {
        for (const ResourceRef& reference : aReferences)
            references.Add(reference);
        return !aReferences.empty();
    }

    String sText;
    std::vector<ResourceRef> aReferences;
    std::vector<Resource*> aHeld;
    uint8 iVersionRead = 0;
    uint8 iVersionToWrite = kNewestVersion;
    std::string sPrefixAtLoad;
    bool bWorkDone = true;

private:
    explicit TestResource(uint32 type) : Resource(type) {}
    ~TestResource() override
    {
        ReleaseHeld();
        ++Destroyed();
    }
    void ReleaseHeld()
    {
        for (Resource* held : aHeld)
            held->Release();
        aHeld.clear();
    }
};

// A factory reached by resources the way the kernel sets it up, over a fresh root folder. The test
// kinds (meshes, materials, fonts, sounds) are `TestResource`s.
class ResourceTest : public ::testing::Test
{
protected:
    static constexpr uint32 kMesh = 2;
    static constexpr uint32 kMaterial = 3;
    static constexpr uint32 kFont = 4;
    static constexpr uint32 kSound = 12;

    // The root path ends in a slash. CoreServices is given the addresses of sRoot and oFactory,
    // which is why the destructor has to take them back.
    ResourceTest() : sRoot((oFolder.Path() + "/").c_str())
    {
        CoreServices::SetRootPath(&sRoot);
        CoreServices::SetResourceFactory(&oFactory);
        // These callbacks capture nothing, so the prefixes they change have to be static.
        CoreServices::SetResourcePathPrefixCallbacks([](const String& prefix) { TestResource::Prefixes().emplace_back(prefix.GetBuffer()); },
                                                     [] { TestResource::Prefixes().pop_back(); });
        oFactory.SetCreateFunction(kMesh, &TestResource::Create<kMesh>);
        oFactory.SetCreateFunction(kMaterial, &TestResource::Create<kMaterial>);
        oFactory.SetCreateFunction(kFont, &TestResource::Create<kFont>);
        oFactory.SetCreateFunction(kSound, &TestResource::Create<kSound>);
        TestResource::Destroyed() = 0;
        TestResource::Prefixes().clear();
    }
    // Also clears the override root, the shutdown flag and the open-file callback, which the
    // constructor does not set, so that a test which sets them does not affect the next one.
    ~ResourceTest() override
    {
        CoreServices::SetRootPath(nullptr);
        CoreServices::SetOverrideRootPath(nullptr);
        CoreServices::SetResourcePathPrefixCallbacks(nullptr, nullptr);
        CoreServices::SetShutdownRequestedFlag(nullptr);
        CoreServices::SetResourceFactory(nullptr);
        File::SetOpenFileCallback(nullptr, nullptr);
    }

    // A new, unregistered resource of a test kind (the factory's own writer side).
    TestResource* Make(uint32 type, const char* name)
    {
        Resource* resource = oFactory.CreateResource(type, name, String(), false);
        EXPECT_NE(resource, nullptr);
        return static_cast<TestResource*>(resource);
    }

    // Writes the file of a test resource with `TestResource::Save`, where the name is loaded from
    // (or to `path`).
    void WriteResource(uint32 type, const char* name, const char* text, std::vector<ResourceRef> references = {}, uint8 saveFormat = 3,
                       uint8 version = TestResource::kNewestVersion, const std::string& path = "")
    {
        // The writer's resource is not one the test counts.
        const int destroyed = TestResource::Destroyed();
        TestResource* resource = Make(type, name);
        ASSERT_NE(resource, nullptr);
        resource->sText = text;
        // The references are only written, not loaded, so a file can name resources that do not
        // exist.
        resource->aReferences = std::move(references);
        resource->SetSaveFormat(saveFormat);
        resource->iVersionToWrite = version;
        String target;
        resource->BuildFileNames(target, nullptr, true);
        if (!path.empty())
            target = path.c_str();
        // The name may contain folders that the fresh root does not have yet.
        std::filesystem::create_directories(std::filesystem::path(target.GetBuffer()).parent_path());
        EXPECT_TRUE(resource->Save(target));
        resource->Release();
        // Takes back the count that the writer's destructor added: 2 before the call, 3 after the
        // release, 2 again here.
        TestResource::Destroyed() = destroyed;
    }

    // An unchecked cast, valid for resources made by the creation functions registered above.
    static TestResource* AsTest(Resource* resource) { return static_cast<TestResource*>(resource); }

    // sRoot is built from oFolder's path, so oFolder must be declared before it.
    Quorin::Testing::TempFolder oFolder;
    String sRoot;
    ResourceFactory oFactory;
};
}
