/*
 * Writes the description's tag and version, then its template's content; the buffer and file
 * variants pass that same Write to WriterOutput, so both produce one layout.
 */
#include "Tools/HUD/HUDTemplateWriter.h"

#include "Tools/Common/WriterOutput.h"

namespace Quorin::Tools
{
void HUDTemplateWriter::Write(const HUDTemplateDescription& description, EngineCore::File& file)
{
    file << description.sTag << description.iVersion;
    // The content takes the version already written ahead of it, so the header and the layout
    // agree.
    description.GetTemplate()->WriteContent(file, description.iVersion, true);
}

bool HUDTemplateWriter::WriteToBuffer(const HUDTemplateDescription& description, EngineCore::Buffer& bytes)
{
    return WriterOutput::ToBuffer(&Write, description, bytes);
}

bool HUDTemplateWriter::WriteToFile(const HUDTemplateDescription& description, const char* path)
{
    return WriterOutput::ToFile(&Write, description, path, "HUD template");
}
}
