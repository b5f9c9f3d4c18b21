/*
 * Shows one picture over the whole render target: a black quad first, then the image, scaled to
 * keep its shape. The movie and texture methods only work out the size and UV scale, then hand
 * over to RenderFullScreenImage. That method widens the viewport, opens a scene and a 2D layer,
 * and restores the viewport at the end. A null movie or texture still gives a black screen.
 */
#include "EngineCore/HighLevel/Rendering/Renderer.h"
#include "EngineCore/LowLevel/Foundation/Vector2.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFX2DLayer.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXShapeDrawer.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderTarget.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"
#include "EngineCore/LowLevel/Movie/MOVMovie.h"

namespace Quorin::EngineCore
{
namespace
{
constexpr uint32 kFullScreenBlack = 0x000000FF;
// Half-scale colour: the texture as it is.
constexpr uint32 kFullScreenImageColor = 0x7F7F7FFF;
constexpr int32 kFullScreenFilter = 4;

// Zero, tiny and negative values give 0 instead of a division by zero, so a missing size turns
// into a ratio of 0.
float Reciprocal(float value) { return value < 1e-6f ? 0.0f : 1.0f / value; }
}

void Renderer::RenderFullScreenImage(const GFXTexture* texture, float imageWidth, float imageHeight, const Vector2& uvScale, bool clamp, bool fill)
{
    GFXRenderTarget* target = pDevice ? pDevice->GetCurrentRenderTarget() : nullptr;
    if (!target)
        return;
    float viewport[4];
    // The four values are copied before the viewport changes, so that the last line can put them
    // back.
    for (uint32 i = 0; i < 4; ++i)
        viewport[i] = target->GetViewport()[i];
    const float whole[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    target->SetViewport(whole);
    // Each end call sits inside the test of its own begin call, while the viewport is restored
    // whether or not the scene opened.
    if (pDevice->BeginScene(true, true, 1))
    {
        pDevice->SetColorWriteEnabled(true);
        pDevice->SetDepthState(false, false);
        if (pDevice->Get2DLayer().Begin2D(false, 1.0f))
        {
            // Covers the whole target, so the bars left around the image are black.
            GFXShapeDrawer(*pDevice).DrawQuad({.oMin = Vector2(-1.0f, -1.0f),
                                               .oMax = Vector2(1.0f, 1.0f),
                                               .iColor = kFullScreenBlack,
                                               .bClampU = true,
                                               .bClampV = true,
                                               .iFilter = kFullScreenFilter});
            if (texture)
            {
                // The image keeps its aspect ratio: bars above and below, or beside it; filling, it
                // spans the whole target along its shorter side and the rest falls outside it.
                const float image = imageWidth * Reciprocal(imageHeight);
                const float screen = float(target->GetSurfaceWidth()) * Reciprocal(float(target->GetSurfaceHeight()));
                const float pixelAspect = pDevice->GetPixelAspectRatio();
                // For a 4:3 image on a 16:9 target with square pixels, image is 1.333 and screen
                // 1.778. Without fill, extent.x becomes 0.75 and bars stand at the sides; with
                // fill, extent.y becomes 1.333 and the top and bottom fall outside. An image ratio
                // of 0 collapses the quad to no width without fill, and leaves it at full size
                // with fill.
                Vector2 extent(1.0f, 1.0f);
                if (image > screen && !fill)
                    extent.y = screen * Reciprocal(image) * pixelAspect;
                else if (image < screen && !fill)
                    extent.x = image * Reciprocal(screen) * Reciprocal(pixelAspect);
                else if (image > screen)
                    extent.x = image * Reciprocal(screen) * Reciprocal(pixelAspect);
                else if (image < screen && image > 0.0f)
                    extent.y = screen * Reciprocal(image) * pixelAspect;
                GFXShapeDrawer(*pDevice).DrawQuad({.oMin = Vector2(-extent.x, -extent.y),
                                                   .oMax = extent,
                                                   .iColor = kFullScreenImageColor,
                                                   .pTexture = &texture->GetDeviceObject(),
                                                   .fScaleU = uvScale.x,
                                                   .fScaleV = uvScale.y,
                                                   .bClampU = clamp,
                                                   .bClampV = clamp,
                                                   .iFilter = kFullScreenFilter});
            }
            pDevice->Get2DLayer().End2D();
        }
        pDevice->EndScene();
    }
    target->SetViewport(viewport);
}

void Renderer::RenderFullScreenMovie(MOVMovie* movie, bool fill)
{
    GFXTexture* texture = movie ? movie->GetTexture() : nullptr;
    // The frame fills the texture's first video width × height texels.
    const float width = movie ? movie->GetVideoWidth() : 0.0f, height = movie ? movie->GetVideoHeight() : 0.0f;
    // A 640 by 360 video in a 1024 by 512 texture gives a scale of 0.625 by 0.703, which leaves
    // out the unused texels.
    const Vector2 uvScale(texture ? width * Reciprocal(texture->GetWidth()) : 0.0f, texture ? height * Reciprocal(texture->GetHeight()) : 0.0f);
    RenderFullScreenImage(texture, width, height, uvScale, true, fill);
}

// Fill is off, so a texture of another shape than the target gets bars.
void Renderer::RenderFullScreenTexture(GFXTexture* texture)
{
    // Textures are stored top row first: the image is turned upright.
    RenderFullScreenImage(texture, texture ? texture->GetWidth() : 0.0f, texture ? texture->GetHeight() : 0.0f, Vector2(1.0f, -1.0f), false, false);
}
}
