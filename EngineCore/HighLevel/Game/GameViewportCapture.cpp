#include "EngineCore/HighLevel/Game/GameViewportCapture.h"

#include "EngineCore/HighLevel/Game/Game.h"
#include "EngineCore/HighLevel/Scripting/ScriptBudget.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Foundation/Buffer.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXPixelBlock.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderTarget.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"
#include "EngineCore/LowLevel/Graphics/GFXViewportCapture.h"

namespace Quorin::EngineCore
{
bool GameViewportCapture::Save(Game& game, const String& name, bool toCache, uint32 width, uint32 height, bool opaque)
{
    GamePlayer* user = game.GetPlayer(game.GetMainUserID());
    const HostCallback<Game::SaveViewportCallback>& callback = game.GetSaveViewportCallback();
    Kernel* kernel = Kernel::GetInstance();
    GFXRenderTarget* target = kernel->GetMainRenderTarget();
    if (!user || !callback.pfnFunction || !target)
        return false;
    // The read-back, resampling and encoding happen in C, where the count hook never looks: a script
    // pays one instruction per byte of the view and of the image asked for, before any of it, and a
    // capture its budget does not cover is not made.
    const uint64 work = (uint64(target->GetSurfaceWidth()) * target->GetSurfaceHeight() + uint64(width) * height) * 4;
    if (!ScriptBudget::SpendForCurrent(work))
        return false;

    GFXPixelBlock block;
    char format[4];
    if (!target->CopyToPixelBuffer(game.GetViewportPixels(), block) || !GFXViewportCapture::GetFileFormat(name.GetBuffer(), toCache, format))
        return false;
    // Both back ends here are OpenGL ES, whose read-back keeps the opacity.
    const GFXDevice* device = kernel->GetGFXDevice();
    const uint8 pixelFormat = opaque ? GFXViewportCapture::kPixelFormatRGB : GFXViewportCapture::kPixelFormatRGBA;
    Buffer file;
    if (!GFXViewportCapture::Capture(block, pixelFormat, width, height, device ? device->GetScreenRotation() : 0, format, file))
        return false;
    if (!toCache)
        return callback.pfnFunction(user, name, file, callback.pUserData);
    return GFXTexture::StoreInCache(name, file);
}
}
