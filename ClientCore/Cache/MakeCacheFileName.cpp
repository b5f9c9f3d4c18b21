/*
 * Hashes the two parts of a URI apart and prints both in hexadecimal; an empty URI gives sixteen
 * zeros and a 1.
 */
#include "ClientCore/Cache/MakeCacheFileName.h"

#include "EngineCore/LowLevel/Foundation/Crc32.h"

namespace Quorin::ClientCore
{
using namespace EngineCore;

String MakeCacheFileName(const String& uri)
{
    const uint32 count = uri.GetCharCount();
    const char* text = uri.GetBuffer();
    // Five characters split into 2 and 3; a single one goes to the first part, which halving would
    // leave empty.
    const uint32 half = count == 1 ? 1 : count / 2;
    const uint32 first = count ? Crc32::Compute(half, text, 0) : 0;
    const uint32 second = count > 1 ? Crc32::Compute(count - half, text + half, 0) : 0;
    String name;
    name.Format("%.8x%.8x1", unsigned(first), unsigned(second));
    return name;
}
}
