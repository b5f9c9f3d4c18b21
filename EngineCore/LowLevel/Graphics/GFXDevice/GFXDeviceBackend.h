#pragma once

#include "EngineCore/LowLevel/Foundation/Types.h"

namespace Quorin::EngineCore
{
class GFXDevice;
class GFXDeviceContext;
struct GFXFramebufferFunctions;
struct uint128;

// What one back end does its own way. The device picks the table of the type the platform prefers
// for its context at initialisation; the device and its contexts call through it instead of asking which back end runs.
// A null program entry means the back end has no programs.
struct GFXDeviceBackend
{
    uint8 iType;
    // The fixed-function pipeline draws: lighting renormalises, texture planes and projectors are
    // worked out in object space, overlays are not drawn, and every clear value is set.
    bool bFixedFunction;
    // The usage hint of dynamic buffer objects.
    uint32 iDynamicBufferUsage;

    void (*pfnQueryCapabilities)(GFXDevice& device);
    void (*pfnShutdown)(GFXDevice& device);
    // The framebuffer and renderbuffer entry points.
    GFXFramebufferFunctions (*pfnFramebufferFunctions)();

    // A context's apply; its vertex streams let go after a reset; what a draw binds first, false
    // when it cannot draw; and the frame's opening, where the back end has one.
    void (*pfnApply)(GFXDeviceContext& context);
    void (*pfnReleaseStreams)(GFXDeviceContext& context);
    bool (*pfnPrepareDraw)(GFXDeviceContext& context);
    void (*pfnBeginFrame)();

    bool (*pfnCreateProgram)(GFXDevice& device, uint32 family, uint8 programType, uint64 key);
    bool (*pfnLinkProgramPair)(GFXDevice& device, uint32 family, const uint128& linkedKey, bool tryBinary);
    bool (*pfnSaveLinkedProgramBinary)(GFXDevice& device, const uint128& linkedKey, uint32 program, uint32 family);
    uint32 (*pfnLoadLinkedProgramBinary)(GFXDevice& device, const uint128& linkedKey, uint32 family);

    [[nodiscard]] bool HasPrograms() const { return pfnLinkProgramPair != nullptr; }
    // The table of a back-end type (`GFXDevice` constants); null for none this platform draws with.
    [[nodiscard]] static const GFXDeviceBackend* ForType(uint32 type);
};
}
