#pragma once

#include "EngineCore/LowLevel/Core/Types.h"

namespace Quorin::EngineCore
{
// The input device: pointer, keyboard, joypads and touches; one, owned by the kernel.
class INPDevice
{
public:
    static constexpr uint8 kMaxJoypads = 8;

    // Once a frame: turns the queued input into this frame's state.
    void Update();

    // Degrees applied to pointer, touch and joypad input: 0, 90, -90 or 180.
    void SetScreenRotation(int16 degrees) { iScreenRotation = degrees; }
    int16 GetScreenRotation() const { return iScreenRotation; }
    // At most 8.
    void SetMaxJoypads(uint8 count) { iMaxJoypads = count < kMaxJoypads ? count : kMaxJoypads; }
    uint8 GetMaxJoypads() const { return iMaxJoypads; }
    void SetHomeButtonMenuAllowed(bool allowed) { bHomeButtonMenuAllowed = allowed; }
    bool IsHomeButtonMenuAllowed() const { return bHomeButtonMenuAllowed; }

private:
    int16 iScreenRotation = 0;
    uint8 iMaxJoypads = kMaxJoypads;
    bool bHomeButtonMenuAllowed = true;
};
}
