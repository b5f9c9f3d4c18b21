#pragma once

#include "EngineCore/LowLevel/Foundation/Types.h"

namespace Quorin::EngineCore
{
class Buffer;

// The first bytes of a file, read without the rest: from the newest pack that holds it (a compressed
// entry unpacked no further than asked), else from disk, below the root folder when the path lies
// there, as a regular file reached without links; else from the open's other sources.
class FileHead
{
public:
    // At most `count` bytes into `head` (replacing its content). False when no source has the file,
    // or, with a warning, when what the path names on disk is no regular file or is reached through a link.
    static bool Read(const char* path, uint32 count, Buffer& head);
    // The file on disk as Read reaches it, for the caller to close: -1 with errno ENOENT when there is
    // none, -1 with the warning (errno not ENOENT) when it is no regular file or is reached through a link.
    static int OpenOnDisk(const char* path);
};
}
