/*
 * Lays a model description out field by field in the order the engine reads it, with the version
 * deciding which fields appear, and hands the template to ObjectRecordWriter. The buffer and file
 * variants both run that one routine through WriterOutput.
 */
#include "Tools/Object/ObjectModelWriter.h"

#include "Tools/Object/ObjectRecordWriter.h"
#include "Tools/Common/WriterOutput.h"

namespace Quorin::Tools
{
namespace
{
using EngineCore::ObjectModel;
}

void ObjectModelWriter::Write(const ObjectModelDescription& model, EngineCore::File& file)
{
    file << model.sTag << uint32(0) << model.iVersion << uint8(0) << uint16(0);
    // A number or the resource list stands at this place, by version, never both.
    if (model.iVersion <= ObjectModel::kLastVersionWithReserved)
        file << model.iReserved;
    else
        EngineCore::ObjectRecord::WriteReferencedResources(file, model.aReferencedResources);
    file << model.iFlags;
    if (model.iVersion <= ObjectModel::kLastVersionWithName)
        file << model.sName;
    if (model.iVersion <= ObjectModel::kLastVersionWithBounds)
        for (float value : model.aBounds)
            file << value;
    if (model.bHasTemplate)
        ObjectRecordWriter::WriteSection(model.oTemplate, file);
    else
    {
        // The template's section is opened and closed at once, so its place in the file is kept
        // with no content.
        file.BeginWriteSection();
        file.EndWriteSection();
    }
}

bool ObjectModelWriter::WriteToBuffer(const ObjectModelDescription& model, EngineCore::Buffer& bytes)
{
    return WriterOutput::ToBuffer(&Write, model, bytes);
}

bool ObjectModelWriter::WriteToFile(const ObjectModelDescription& model, const char* path)
{
    return WriterOutput::ToFile(&Write, model, path, "object model");
}
}
