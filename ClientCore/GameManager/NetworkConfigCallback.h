#pragma once

#include "EngineCore/LowLevel/Foundation/Types.h"

namespace Quorin::EngineCore
{
class String;
}

namespace Quorin::ClientCore
{
// A network configuration names a few servers and users (and their environments): a document
// past this many bytes is refused as it arrives, before it is kept whole or parsed.
constexpr uint32 kMaxNetworkConfigurationSize = 64u << 10;

// The data callback of an environment document transfer (`user2`: the network manager). Only the
// final chunk, which carries the whole document, is read: it is URL-decoded, checked to be whole
// XML and handed to the game manager, which applies it on the main thread. Answers -2 after a
// failed transfer, for a document past the size limit, or without network or game manager, -16 for
// an empty or unfinished chunk, the size for incomplete XML, else 0. Every answer that is not applied
// ends the login as failed.
int32 NetworkConfigCallback(const uint8* data, int32 size, uint32 total, bool finished, const EngineCore::String& responseHeader,
                            void* user1, void* user2);
}
