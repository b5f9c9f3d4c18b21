/*
 * Hands the animation readers' size check on, arguments unchanged, to the general FileBounds test.
 */
#include "EngineCore/HighLevel/Animation/AnimFileBounds.h"

#include "EngineCore/LowLevel/Core/FileBounds.h"

namespace Quorin::EngineCore
{
bool AnimFileBounds::Holds(const File& file, uint64 size, const char* what) { return FileBounds::Holds(file, size, what); }
}
