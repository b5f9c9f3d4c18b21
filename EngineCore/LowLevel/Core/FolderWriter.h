#pragma once

#include "EngineCore/LowLevel/Foundation/FileSaver.h"
#include "EngineCore/LowLevel/Foundation/Types.h"

namespace Quorin::EngineCore
{
class String;

// Writes files named from outside (pack entries) under a folder the engine chose, so that no name
// and nothing already on disk can send the bytes elsewhere: each folder on the way is opened without
// following links (and made when missing), and the file is written under a fresh name, flushed and
// renamed over its place (the folder flushed after), so that a link found there is replaced rather
// than written through and a crash leaves the old file or the new one, never part of one.
class FolderWriter
{
public:
    // Relative, with non-empty parts separated by "/", none of them "." or "..", and no NUL or "\".
    [[nodiscard]] static bool IsWritablePath(const String& relativePath);
    // `folder` (made when missing) is trusted; `relativePath` must pass `IsWritablePath`. False, with a
    // warning of category 0 naming the reason, when anything is refused or fails; a failed write
    // leaves no partial file.
    static bool WriteFile(const String& folder, const String& relativePath, const uint8* data, uint64 size);
    // The same as a stream whose bytes arrive over time: the file is `stream`'s work file until its
    // `Commit`. False, with the warning, when refused.
    static bool BeginFile(const String& folder, const String& relativePath, FileSaver::Stream& stream);
};
}
