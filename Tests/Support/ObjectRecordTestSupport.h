#pragma once

#include "Tests/Support/ObjectTestSupport.h"
#include "EngineCore/HighLevel/Object/ObjectRecord.h"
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
};
}
