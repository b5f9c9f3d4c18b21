/*
 * Declares the stateless writer that puts a HUD template description into an open file, a memory
 * buffer or a file at a path.
 */
#pragma once

#include "EngineCore/LowLevel/Core/File.h"
#include "Tools/HUD/HUDTemplateDescription.h"

namespace Quorin::Tools
{
// Writes HUD template files ("hud") of the description's version.
class HUDTemplateWriter
{
public:
    static void Write(const HUDTemplateDescription& description, EngineCore::File& file);
    static bool WriteToBuffer(const HUDTemplateDescription& description, EngineCore::Buffer& bytes);
    static bool WriteToFile(const HUDTemplateDescription& description, const char* path);
};
}
