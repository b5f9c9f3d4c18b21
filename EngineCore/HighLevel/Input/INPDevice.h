#pragma once

namespace Quorin::EngineCore
{
// The input device: pointer, keyboard, joypads and touches; one, owned by the kernel.
class INPDevice
{
public:
    // Once a frame: turns the queued input into this frame's state.
    void Update();
};
}
