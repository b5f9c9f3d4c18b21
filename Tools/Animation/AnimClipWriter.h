#pragma once

#include "Tools/Animation/AnimClipDescription.h"

namespace Quorin::EngineCore
{
class Buffer;
class File;
}

namespace Quorin::Tools
{
// Writes clip files ("ani") that `EngineCore::AnimClip` reads, of any version from 0 to 6.
class AnimClipWriter
{
public:
    static void Write(const AnimClipDescription& clip, EngineCore::File& file);
    static bool WriteToBuffer(const AnimClipDescription& clip, EngineCore::Buffer& bytes);
    static bool WriteToFile(const AnimClipDescription& clip, const char* path);

private:
    static void WriteTrack(const AnimClipDescription::Track& track, uint8 version, EngineCore::File& file);
};
}
