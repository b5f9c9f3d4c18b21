// Reads arbitrary bytes as the front of a cache file: a stored buffer's prefix lies in the bytes; a
// download header that parses lies whole in them, and what it holds is written as a header that reads
// back the same.
#include "ClientCore/Cache/CacheFileHeader.h"
#include "EngineCore/LowLevel/Foundation/Buffer.h"
#include "EngineCore/LowLevel/Foundation/Log.h"

#include <cstdlib>
#include <cstring>

using namespace Quorin;
using namespace Quorin::EngineCore;

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    Log::MuteMessages();
    Log::MuteWarnings();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ClientCore::CacheFileHeader header;
    const uint32 count = uint32(size < ClientCore::CacheFileHeader::kReadSize ? size : ClientCore::CacheFileHeader::kReadSize);
    // A stored buffer's prefix is one of the two sizes, and never more than the bytes read.
    uint16 securedSize = 0;
    if (ClientCore::CacheFileHeader::IsSecured(data, count, size, securedSize) && (!ClientCore::CacheFileHeader::IsSecuredSize(securedSize) || securedSize > count))
        std::abort();
    if (!header.Parse(data, count))
        return 0;
    if (header.iHeaderSize > count)
        std::abort();
    header.MatchesContentSize(uint64(size) - header.iHeaderSize);
    Buffer again;
    if (!header.Build(again) || again.GetDataSize() != header.iHeaderSize)
        std::abort();
    // Texts stop at a zero byte, so the rebuilt header may be shorter; it reads back as it was built.
    ClientCore::CacheFileHeader reread;
    if (!reread.Parse(again.GetData(), again.GetDataSize()) || !(reread.sKey == header.sKey) || !(reread.sLastModified == header.sLastModified) ||
        !(reread.sETag == header.sETag) || !(reread.sContentLength == header.sContentLength) || reread.iDay != header.iDay)
        std::abort();
    return 0;
}
