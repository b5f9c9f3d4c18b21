#pragma once

#include "Tests/Support/ObjectTestSupport.h"
#include "EngineCore/HighLevel/Object/ObjectRecord.h"
#include "EngineCore/LowLevel/Core/ResourceFactory.h"
#include "Tools/Object/ObjectRecordWriter.h"

#include <string>
#include <vector>

namespace Quorin::EngineCore::Testing
{
// Records as bytes: written by the engine or the tools' writer, read back through a file served from
// memory.
class ObjectRecordTest : public ObjectTest
{
protected:
    void TearDown() override
    {
        for (Resource* resource : aResources)
            resource->Release();
        aResources.clear();
        ObjectTest::TearDown();
    }

    // A resource registered by name in the kernel's factory, as a loaded one would be; held by the
    // test until it ends.
    Resource* NewResource(uint32 type, const char* name)
    {
        aResources.push_back(pKernel->GetResourceFactory()->CreateResource(type, name, "", true));
        EXPECT_NE(aResources.back(), nullptr);
        return aResources.back();
    }

    static std::string Bytes(const File& file) { return std::string(reinterpret_cast<const char*>(file.GetData()), file.GetDataSize()); }

    // The object's record inside its own section, as groups and scenes hold it.
    static std::string SaveRecord(Object* object)
    {
        File file;
        file.OpenInMemory(true);
        file.BeginWriteSection();
        EXPECT_TRUE(object->Save(file));
        file.EndWriteSection();
        return Bytes(file);
    }

    static std::string WriteRecord(const Tools::ObjectRecordDescription& record)
    {
        File file;
        file.OpenInMemory(true);
        Tools::ObjectRecordWriter::WriteSection(record, file);
        return Bytes(file);
    }

    // Reads one sectioned record into a new object, held by the test.
    bool LoadRecord(const std::string& bytes, Object*& object)
    {
        object = New();
        GameFiles::Files()["Records/record"] = bytes;
        File file;
        if (!file.OpenForLoad("Records/record"))
            return false;
        file.BeginReadSection();
        const bool loaded = file.GetCurrentSectionSize() && object->LoadSection(file);
        file.EndReadSection();
        return loaded;
    }

    Object* Reload(const std::string& bytes)
    {
        Object* object = nullptr;
        EXPECT_TRUE(LoadRecord(bytes, object));
        return object;
    }

    std::vector<Resource*> aResources;
};
}
