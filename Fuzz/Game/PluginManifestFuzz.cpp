// Reads arbitrary bytes as a plug-in manifest from a pack: its certificate and its block of signed
// files, whose every length comes from the bytes.

#include "EngineCore/HighLevel/Game/NativePluginExtractor.h"
#include "EngineCore/LowLevel/Foundation/Log.h"

#include <cstdlib>

using namespace Quorin;
using namespace Quorin::EngineCore;

extern "C" int LLVMFuzzerTestOneInput(const uint8* data, size_t size)
{
    static const bool quiet = (Log::SetEnabled(false), true);
    (void)quiet;
    NativePluginExtractor::SignatureBlock block;
    if (!NativePluginExtractor::ReadSignatureBlock(data, size, block))
        return 0;
    // What was read lies inside the bytes.
    if (block.iSignedTextLength > size || uint64(block.aKeys.GetCount()) * 4 + block.oSignature.GetDataSize() > size || block.sCertificate.IsEmpty())
        std::abort();
    return 0;
}
