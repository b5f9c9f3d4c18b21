#pragma once

#include "EngineCore/LowLevel/Foundation/Types.h"

namespace Quorin::EngineCore
{
class String;
}

namespace Quorin::ClientCore
{
// The data callback of an environment document transfer (`user2`: the network manager). Only the
// final chunk, which carries the whole document, is read: it is URL-decoded, checked to be whole
// XML and handed to the game manager, which applies it on the main thread. Answers -2 after a
// failed transfer or without network or game manager, -16 for an empty or unfinished chunk, the
// size for incomplete XML, else 0.
int32 NetworkConfigCallback(const uint8* data, int32 size, uint32 total, bool finished, const EngineCore::String& responseHeader,
                            void* user1, void* user2);
}
