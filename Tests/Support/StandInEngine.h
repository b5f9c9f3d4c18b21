#pragma once

namespace Quorin::ClientCore
{
class ClientEngine;
}

namespace Quorin::Testing
{
// The options only keep the engine's address; nothing is called through it.
inline ClientCore::ClientEngine* StandInEngine()
{
    alignas(16) static char engine[16];
    return reinterpret_cast<ClientCore::ClientEngine*>(engine);
}
}
