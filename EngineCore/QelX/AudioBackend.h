#pragma once

#include <cstdint>

namespace QelX
{
// An audio back end a native plug-in offers to the sound device. The device initialises the one a game
// selects by name and shuts it down again; playback stays on the engine's own back end.
class AudioBackend
{
public:
    virtual ~AudioBackend() = default;

    [[nodiscard]] virtual const char* GetName() const = 0;
    // 1 on success.
    virtual std::uint32_t Init() = 0;
    virtual void Shutdown() = 0;
};
}
