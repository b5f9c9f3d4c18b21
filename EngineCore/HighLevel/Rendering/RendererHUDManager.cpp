/*
 * Draws the HUD trees queued for a view as flat quads and texts in a space running from -1 to 1,
 * with y pointing up. A queued tree holds one reference, dropped by a releasing `Render` or by
 * `Clear`. `Render` opens the 2D layer and hands each visible top-level component to
 * `DrawComponent`, which resolves its box, crop and colours into a `Drawn`, paints background,
 * content and border, then recurses into a container's children through a new `Placement`.
 * `DrawContent` picks the drawing by component type, and lists come back to `DrawComponent` for
 * components held in their cells. The drawing helpers use the device unchecked, so they rely on
 * `Render` having found one.
 */
#include "EngineCore/HighLevel/Rendering/RendererHUDManager.h"

#include "EngineCore/HighLevel/HUD/HUDElement.h"
#include "EngineCore/HighLevel/HUD/HUDTree.h"
#include "EngineCore/HighLevel/Rendering/Renderer.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Foundation/Waveform.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFX2DLayer.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceInputDatas.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXShapeDrawer.h"
#include "EngineCore/LowLevel/Graphics/GFXPixelMap.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderMap.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderTarget.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"
#include "EngineCore/LowLevel/Graphics/ImageUtils.h"
#include "EngineCore/LowLevel/Movie/MOVMovie.h"
#include "EngineCore/LowLevel/Video/VIDDevice.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <string>

namespace Quorin::EngineCore
{
namespace
{
// Opacities and heights below this count as zero.
constexpr float kTiny = 1e-6f;
constexpr uint8 kFilterBilinear = 4;
constexpr uint32 kIconColor = 0x808080FF;
// Caret position meaning that the text shows no caret.
constexpr uint16 kNoCaret = 0xFFFF;
// Compared for equality, not tested as bits: a column alignment matching none of them falls back
// to centring in `DrawListIcon`.
constexpr uint8 kAlignLeft = 1, kAlignRight = 2, kAlignTop = 4;
// Texture formats with an alpha channel: a background image of one may show the scene through.
enum Side : uint8
{
    // Index of each side in the four-float crop and inset arrays. `DrawList` fills its row crop by
    // position, so the order here must match its braces.
    kLeft,
    kRight,
    kTop,
    kBottom
};

// The clamp comes before the cast because converting an out-of-range float to uint8 is undefined.
// The fraction is dropped: 127.9 becomes 127.
uint8 ClampedAlpha(float alpha) { return uint8(std::clamp(alpha, 0.0f, 255.0f)); }

// The colour with its alpha `alpha`.
uint32 WithAlpha(uint32 color, uint8 alpha) { return (color & 0xFFFFFF00u) | alpha; }

// Alpha is the lowest byte of a colour, returned as 0 to 1.
float Alpha(uint32 color) { return float(color & 0xFF) / 255.0f; }

// An edge moved to the middle of the pixel it falls in, over `pixels` across -1..1.
float SnapToPixel(float edge, float pixels)
{
    // The edge in pixels from the centre of the span. `pixels` must not be zero, which the caller
    // checks.
    const float p = edge * pixels * 0.5f;
    float n = std::floor(p);
    // Rounds to the nearest whole pixel, an exact half going down, before half a pixel is added.
    // Across 100 pixels, an edge at 0.115 gives p = 5.75, n = 6 and 6.5 * 2 / 100 = 0.13, while
    // 0.101 gives p = 5.05, n = 5 and 0.11.
    n += p - n > 0.5f ? 1.0f : 0.0f;
    return (n + 0.5f) * 2.0f / pixels;
}

// A null texture stays null, so a component without an image can still be drawn with its colour.
const GFXTextureObject* DeviceObject(const GFXTexture* texture) { return texture ? &texture->GetDeviceObject() : nullptr; }

// A filled quad from `min` to `max`, turned and blended as `element`, its texture clamped and bilinear.
GFXQuadSettings ElementQuad(const HUDElement& element, const Vector2& min, const Vector2& max, uint32 color, const GFXTexture* texture)
{
    // Fields not named here keep their defaults, so callers add crops, texture span or outline
    // mode afterwards.
    return {.oMin = min,
            .oMax = max,
            .fRotation = element.fRotation,
            .iColor = color,
            .iBlendMode = element.iBlendMode,
            .pTexture = DeviceObject(texture),
            .bClampU = true,
            .bClampV = true,
            .iFilter = kFilterBilinear};
}

// Quads and texts take their crops alike.
template <typename Settings>
void SetCrop(Settings& settings, const float* crop)
{
    // Each crop is a fraction of the quad's own width or height, not a distance on the screen.
    settings.fCropLeft = crop[kLeft];
    settings.fCropRight = crop[kRight];
    settings.fCropTop = crop[kTop];
    settings.fCropBottom = crop[kBottom];
}

void SetTextureSpan(GFXQuadSettings& quad, const Vector2& offset, const Vector2& scale)
{
    quad.fOffsetU = offset.x;
    quad.fOffsetV = offset.y;
    quad.fScaleU = scale.x;
    quad.fScaleV = scale.y;
}
}

// Null until the manager has a renderer, even when the kernel already has a device.
GFXDevice* RendererHUDManager::GetDevice() const { return pRenderer ? Kernel::GetInstance()->GetGFXDevice() : nullptr; }

// Queues a tree for drawing. Null and already queued trees are refused, so a tree is drawn once
// and holds one reference from this list.
bool RendererHUDManager::AddHUDTree(HUDTree* tree)
{
    if (!tree || aTrees.Find(tree) != kNotFound)
        return false;
    if (aTrees.Add(tree) == kNotFound)
        return false;
    // The reference is taken after the add succeeded, so a refused tree keeps its count unchanged
    // and each entry matches one `Release`.
    tree->AddRef();
    return true;
}

// Drops the reference of each queued tree and empties the list, so that no entry outlives the
// reference it stood for.
void RendererHUDManager::Clear()
{
    for (HUDTree* tree : aTrees)
        tree->Release();
    aTrees.RemoveAll(false);
}

// True when one top-level component alone covers the whole view with opaque pixels. Components
// that cover it only together do not count, nor do children of a container.
bool RendererHUDManager::IsSceneHidden() const
{
    for (const HUDTree* tree : aTrees)
        for (const HUDElement* component : tree->GetTopLevelComponents())
        {
            const GFXTexture* image = component->GetBackgroundImage();
            const Vector2 center = component->GetCenter(1.0f, 1.0f);
            const float hw = component->oSize.x * 0.5f, hh = component->oSize.y * 0.5f;
            // Full cover is a size of 2 from -1 to 1, taken with a tolerance of 0.001. Anything
            // that could let the scene through rules a component out: another shape than the plain
            // quad, partial opacity, an opacity wave or an image format with alpha. An
            // aspect-invariant component is ruled out because `DrawComponent` derives its width
            // from its height, so `oSize.x` does not tell what it covers.
            if ((component->iFlags & HUDElement::kFlagVisible) && component->iShapeType == 0 && component->iOpacity == 255 &&
                (component->iBackgroundColor & 0xFF) == 0xFF && !component->GetOpacityWave() && !(component->iFlags & HUDElement::kFlagAspectInvariant) &&
                (!image || !ImageUtils::HasAlphaChannel(image->GetPixelFormat())) &&
                component->oSize.x >= 1.999f && component->oSize.y >= 1.999f && center.x - hw <= -0.999f && center.x + hw >= 0.999f &&
                center.y - hh <= -0.999f && center.y + hh >= 0.999f)
                return true;
        }
    return false;
}

// Draws the queued trees in list order, so later ones land over earlier ones. With `release`, each
// tree loses its reference and the list ends up empty. Without a device it returns early and
// leaves the list as it is. The result is true on every path.
bool RendererHUDManager::Render(bool release)
{
    GFXDevice* device = GetDevice();
    if (!device)
        return true;
    const GFXRenderTarget* current = device->GetCurrentRenderTarget();
    const float width = current ? float(current->GetSurfaceWidth()) : 0.0f, height = current ? float(current->GetSurfaceHeight()) : 0.0f;
    // The -1..1 space is two units wide, so 3 / width is one and a half pixels when the viewport
    // spans the surface: at 1920, 3 / 1920 * 960 = 1.5. The y part is negative to drop the shadow
    // below its text. Without a target the offset is zero.
    oTextShadowOffset = Vector2(width > 0.0f ? 3.0f / width : 0.0f, height > 0.0f ? -3.0f / height : 0.0f);
    const GFXDevice::InputDatas& inputs = device->EditInputDatas();
    // Copies, not references: the 2D layer may change the device's matrices, and these values are
    // put back at the end.
    const Matrix44 model = inputs.mModel, view = inputs.mView, inverseView = inputs.mInverseView, projection = inputs.mProjection;
    const GFXRenderTarget* main = Kernel::GetInstance()->GetMainRenderTarget();
    // Measured on the main render target, not the current one. When no ratio can be computed, the
    // inverse of the last one stays in use.
    if (main && HUDTree::ComputeAspectRatio(main->GetViewport(), fAspectRatio))
        fInverseAspectRatio = HUDTree::InverseOrZero(fAspectRatio);
    const float pixelAspect = device->GetPixelAspectRatio();
    uint32 released = 0;
    // A pixel aspect that is zero or negative counts as 1, which avoids dividing by it.
    if (device->Get2DLayer().Begin2D(false, fViewportScale / (pixelAspect > 0.0f ? pixelAspect : 1.0f)))
    {
        device->SetColorWriteEnabled(true);
        device->SetDepthState(false, false);
        for (HUDTree* tree : aTrees)
        {
            for (HUDElement* component : tree->GetTopLevelComponents())
                if ((component->iFlags & HUDElement::kFlagVisible) && component->iOpacity)
                    DrawComponent(*tree, *component, Placement());
            // Released as soon as it is drawn, while its pointer is still in `aTrees`; `released`
            // records how many leading entries must not be released again or used.
            if (release)
            {
                tree->Release();
                ++released;
            }
        }
        device->Get2DLayer().End2D();
    }
    if (release)
    {
        // Starts after the trees released while drawing. If the 2D layer could not begin,
        // `released` is 0 and every tree is let go here, undrawn.
        for (uint32 i = released; i < aTrees.GetCount(); ++i)
            aTrees[i]->Release();
        aTrees.RemoveAll(false);
    }
    // Gives the device back the matrices it had before, so draws that follow the HUD are not left
    // in its 2D space.
    device->SetViewMatrix(view, &inverseView);
    device->EditInputDatas().mProjection = projection;
    device->SetModelMatrix(model, nullptr);
    return true;
}

// The quad of a component's main image: its resolved box and crop, tinted with the foreground
// colour. The background is built separately with its own colour, addressing and filter.
GFXQuadSettings RendererHUDManager::ContentQuad(const HUDElement& component, const Drawn& drawn, const GFXTexture* texture, const Vector2& uvOffset,
                                                const Vector2& uvScale) const
{
    GFXQuadSettings quad = ElementQuad(component, drawn.oMin, drawn.oMax, drawn.iForeground, texture);
    SetCrop(quad, drawn.aCrop);
    SetTextureSpan(quad, uvOffset, uvScale);
    return quad;
}

// Draws the quad as the component's shape, filled or as an outline as the quad says. Background,
// border and image content all pass through here, so they share one silhouette. An unknown shape
// type draws nothing.
void RendererHUDManager::DrawShape(const HUDElement& component, const GFXQuadSettings& quad)
{
    GFXDevice& device = *GetDevice();
    switch (component.iShapeType)
    {
    case 0:
        GFXShapeDrawer(device).DrawQuad(quad);
        break;
    case 1:
        GFXShapeDrawer(device).DrawRoundRectangle(quad, component.fShapeRoundRectangleCornerRadius);
        break;
    case HUDElement::kShapeEllipse:
        GFXShapeDrawer(device).DrawEllipse(quad, component.fShapeEllipseMinAngle, component.fShapeEllipseMaxAngle);
        break;
    default:
        break;
    }
}

// Resolves a component against its parent's placement, paints it and, for a container, its
// children. The order is opacity, box, crop, pixel snapping, colours, then painting from back to
// front. An early return drops the children as well.
void RendererHUDManager::DrawComponent(const HUDTree& tree, HUDElement& component, const Placement& placement)
{
    Drawn drawn;
    // Opacity multiplies down the tree: a component at 128 in a parent at 0.5 gets 128 / 255 *
    // 0.5, about 0.25. A wave scales that further at the tree's own time, and the product is held
    // to 0..1.
    float a = float(component.iOpacity) / 255.0f * placement.fOpacity;
    if (const Waveform* wave = component.GetOpacityWave())
        a = std::clamp(wave->Evaluate(tree.GetHUDTime()) * a, 0.0f, 1.0f);
    if (a < kTiny)
        return;
    drawn.fOpacity = a;
    // Positions count in half sizes of the parent, and so do sizes, where 2 fills the parent. In a
    // parent centred at 0 with half width 0.5, position 0.5 and size 1 give a centre of 0.25 and a
    // width of 0.5, which spans 0 to 0.5.
    Vector2 center(placement.oParentCenter.x + component.oPosition.x * placement.oParentHalfSize.x,
                   placement.oParentCenter.y + component.oPosition.y * placement.oParentHalfSize.y);
    float w = component.oSize.x * placement.oParentHalfSize.x;
    const float h = component.oSize.y * placement.oParentHalfSize.y;
    // The width follows the drawn height and the component's own proportions, not the parent's
    // width. With an inverse aspect ratio of 0.5625, equal sizes and h = 1 give w = 0.5625, a
    // square on the screen. A height near zero gives no width instead of a division by zero.
    if (component.iFlags & HUDElement::kFlagAspectInvariant)
        w = h * (std::fabs(component.oSize.y) < kTiny ? 0.0f : component.oSize.x / component.oSize.y) * fInverseAspectRatio;
    // Moves the box so that its origin, not its centre, sits at the position. An origin x of 1
    // shifts it right by half its width, which puts its left edge there.
    const Vector2 origin = component.GetOriginOffset();
    center = Vector2(center.x + origin.x * w * 0.5f, center.y + origin.y * h * 0.5f);
    drawn.oMin = Vector2(center.x - w * 0.5f, center.y - h * 0.5f);
    drawn.oMax = Vector2(center.x + w * 0.5f, center.y + h * 0.5f);
    drawn.oCenter = center;
    drawn.fWidth = w;
    drawn.fHeight = h;
    // Wholly outside the view on one side. The test uses the unrotated box, and a container
    // dropped here takes its children along, wherever they lie.
    if (drawn.oMax.x < -1.0f || drawn.oMin.x > 1.0f || drawn.oMax.y < -1.0f || drawn.oMin.y > 1.0f)
        return;

    // Without a clip box the placement's insets are used directly as this component's crop.
    float* crop = drawn.aCrop;
    std::copy(placement.aInsets, placement.aInsets + 4, crop);
    if (placement.bClipped)
    {
        // The insets are fractions of the clip box. They are first turned into the four edges that
        // remain visible, then into fractions of this component. With a visible right edge at 1
        // and a component from 0.5 to 1.5, the right crop is (1.5 - 1) / 1 = 0.5. Top is the
        // larger y, hence `oClipMax.y` there.
        const float qw = placement.oClipMax.x - placement.oClipMin.x, qh = placement.oClipMax.y - placement.oClipMin.y;
        const float left = placement.oClipMin.x + placement.aInsets[kLeft] * qw, right = placement.oClipMax.x - placement.aInsets[kRight] * qw;
        const float top = placement.oClipMax.y - placement.aInsets[kTop] * qh, bottom = placement.oClipMin.y + placement.aInsets[kBottom] * qh;
        crop[kLeft] = std::clamp((left - drawn.oMin.x) / w, 0.0f, 1.0f);
        crop[kRight] = std::clamp((drawn.oMax.x - right) / w, 0.0f, 1.0f);
        crop[kTop] = std::clamp((drawn.oMax.y - top) / h, 0.0f, 1.0f);
        crop[kBottom] = std::clamp((bottom - drawn.oMin.y) / h, 0.0f, 1.0f);
    }
    // Opposite crops that meet leave nothing to draw, neither here nor among the children.
    if (crop[kTop] + crop[kBottom] > 0.999f || crop[kLeft] + crop[kRight] > 0.999f)
        return;

    // Snapping comes after the crops and leaves `oCenter`, `fWidth` and `fHeight` alone, so
    // children are still laid out from the exact box. The pixel count is the part of the surface
    // that the viewport covers.
    if (component.iFlags & HUDElement::kFlagAdjustedToNearestPixels)
    {
        const GFXRenderTarget* target = GetDevice()->GetCurrentRenderTarget();
        const float pixelsX = target ? float(target->GetSurfaceWidth()) * target->GetViewport()[2] : 0.0f;
        const float pixelsY = target ? float(target->GetSurfaceHeight()) * target->GetViewport()[3] : 0.0f;
        if (pixelsX > 0.0f && pixelsY > 0.0f)
        {
            drawn.oMin = Vector2(SnapToPixel(drawn.oMin.x, pixelsX), SnapToPixel(drawn.oMin.y, pixelsY));
            drawn.oMax = Vector2(SnapToPixel(drawn.oMax.x, pixelsX), SnapToPixel(drawn.oMax.y, pixelsY));
        }
    }

    // The colour's own alpha counts twice, the opacity once. At full opacity an alpha of 128 gives
    // 255 * 0.502 * 0.502, so 64. List colours use a linear fade of their own.
    const auto adjusted = [a](uint32 color) { return WithAlpha(color, ClampedAlpha(255.0f * a * Alpha(color) * Alpha(color))); };
    drawn.iForeground = adjusted(component.iForegroundColor);
    drawn.iBorder = adjusted(component.iBorderColor);
    drawn.iBackground = adjusted(component.iBackgroundColor);
    const uint32 shadow = tree.GetDefaultTextShadowColor();
    // The foreground's alpha is a factor too, so that a shadow fades out together with its text.
    drawn.iShadow = WithAlpha(shadow, ClampedAlpha(255.0f * a * Alpha(component.iForegroundColor) * Alpha(shadow) * Alpha(shadow)));

    const uint8 type = component.GetType();
    if (a * Alpha(component.iBackgroundColor) > kTiny)
    {
        float backgroundCrop[4];
        std::copy(crop, crop + 4, backgroundCrop);
        // The bound on the progress type guards the four-entry table below.
        if (type == HUDElement::kTypeProgress && component.iProgressType < 4)
        {
            // The bar ends where its value does.
            constexpr Side kEnds[4] = {kRight, kLeft, kTop, kBottom};
            // Type 0 grows from left to right, 1 from right to left, 2 upwards and 3 downwards,
            // since the side cropped is the one the bar grows towards. A value of 64 crops 1 - 64
            // / 255, about 0.75. The larger crop wins, so the bar stays inside its clip, and a
            // value of 0 crops everything and skips the draw.
            float& end = backgroundCrop[kEnds[component.iProgressType]];
            end = std::max(end, 1.0f - float(component.iProgressValue) / 255.0f);
        }
        // Checked again because the progress value may have closed a crop that was still open
        // above.
        if (backgroundCrop[kTop] + backgroundCrop[kBottom] <= 0.999f && backgroundCrop[kLeft] + backgroundCrop[kRight] <= 0.999f)
        {
            GFXQuadSettings background = ElementQuad(component, drawn.oMin, drawn.oMax, drawn.iBackground, component.GetBackgroundImage());
            SetCrop(background, backgroundCrop);
            SetTextureSpan(background, component.oBackgroundImageUVOffset, component.oBackgroundImageUVScale);
            // Addressing mode 1 clamps; other modes turn off the clamping that `ElementQuad` sets.
            background.bClampU = component.iBackgroundImageAddressingModeU == 1;
            background.bClampV = component.iBackgroundImageAddressingModeV == 1;
            background.iFilter = component.iBackgroundImageFilteringMode;
            DrawShape(component, background);
        }
    }
    const bool border = a * Alpha(component.iBorderColor) > kTiny;
    GFXQuadSettings outline = ElementQuad(component, drawn.oMin, drawn.oMax, drawn.iBorder, nullptr);
    outline.iFilled = 0;
    SetCrop(outline, crop);
    // A slider's border goes under its content so that the thumb covers it. Other types get theirs
    // on top, after the content.
    if (type == HUDElement::kTypeSlider && border)
        DrawShape(component, outline);
    DrawContent(tree, component, drawn);
    if (type != HUDElement::kTypeSlider && border)
        DrawShape(component, outline);

    if (type != HUDElement::kTypeContainer)
        return;
    Placement inner;
    // Children measure from the unsnapped centre and half size, and inherit the combined opacity,
    // wave included.
    inner.oParentCenter = drawn.oCenter;
    inner.oParentHalfSize = Vector2(w * 0.5f, h * 0.5f);
    inner.fOpacity = a;
    // A clipping container replaces the clip box with its own. Its crop already holds what the
    // outer clip cut away, so nested clips intersect. Without the flag the outer clip passes
    // through unchanged, and children may reach beyond this box.
    if (component.iKindFlags & HUDElement::kKindFlagContainerClip)
    {
        inner.bClipped = true;
        inner.oClipMin = drawn.oMin;
        inner.oClipMax = drawn.oMax;
        std::copy(crop, crop + 4, inner.aInsets);
    }
    else
    {
        inner.bClipped = placement.bClipped;
        inner.oClipMin = placement.oClipMin;
        inner.oClipMax = placement.oClipMax;
        std::copy(placement.aInsets, placement.aInsets + 4, inner.aInsets);
    }
    // Children are painted after their container, in list order, so they lie over it and later
    // siblings lie over earlier ones.
    for (HUDElement* child : component.GetChildren())
        if ((child->iFlags & HUDElement::kFlagVisible) && child->iOpacity)
            DrawComponent(tree, *child, inner);
}

// Fills the part of a text's settings that comes from the resolved box; `DrawText` adds the
// component's styles. The text pointer is stored as given, so its buffer must last until the draw.
RendererHUDManager::TextBox RendererHUDManager::ComponentText(const HUDElement& component, const Drawn& drawn, const char* text, GFXFont* font) const
{
    TextBox box;
    GFXTextSettings& settings = box.oText;
    settings.oMin = drawn.oMin;
    settings.oMax = drawn.oMax;
    settings.pText = text;
    settings.pFont = font;
    settings.iColor = drawn.iForeground;
    settings.iHorizontalAlignment = component.iTextHorizontalAlignment;
    settings.iVerticalAlignment = component.iTextVerticalAlignment;
    SetCrop(settings, drawn.aCrop);
    box.iShadow = drawn.iShadow;
    return box;
}

// Paints what is specific to the component's type, between its background and its border (a
// slider's border is already drawn). A type with no case here, such as a container or a progress
// bar, adds nothing.
void RendererHUDManager::DrawContent(const HUDTree& tree, HUDElement& component, Drawn& drawn)
{
    // The component's own font wins over the tree's default. Both may be null, and a label is then
    // not drawn.
    GFXFont* font = component.GetFont() ? component.GetFont() : tree.GetDefaultFont();
    const char* text = component.GetText().GetBuffer();
    const bool hasText = component.GetText().GetCharCount() != 0;
    const Vector2 uv(1.0f, 1.0f);
    TextBox box = ComponentText(component, drawn, text, font);
    switch (component.GetType())
    {
    case HUDElement::kTypeLabel:
        box.oText.iRangeFirst = component.iTextDisplayRangeMin;
        box.oText.iRangeEnd = component.iTextDisplayRangeMax;
        if (font && hasText)
            DrawText(component, box);
        break;
    case HUDElement::kTypeButton:
        if (hasText)
            DrawText(component, box);
        break;
    case HUDElement::kTypeCheck:
    {
        if (const GFXTexture* icon = component.IsChecked() ? component.GetIcon() : component.GetUncheckedIcon())
        {
            // The icon is a square on screen, as high as the component: the inverse aspect ratio
            // turns its height into a width. The text box then starts at its right edge. Without
            // an icon the text keeps the whole box.
            const float side = drawn.fHeight * fInverseAspectRatio;
            const uint32 color = drawn.fOpacity < 1.0f ? WithAlpha(kIconColor, ClampedAlpha(drawn.fOpacity * 255.0f)) : kIconColor;
            GFXQuadSettings quad = ElementQuad(component, drawn.oMin, Vector2(drawn.oMin.x + side, drawn.oMax.y), color, icon);
            quad.fRotation = 0.0f;
            SetCrop(quad, drawn.aCrop);
            GFXShapeDrawer(*GetDevice()).DrawQuad(quad);
            box.oText.oMin.x += side;
        }
        if (hasText)
            DrawText(component, box);
        break;
    }
    case HUDElement::kTypeEdit:
    {
        // A secure edit shows a star for each byte.
        const bool secure = component.iKindFlags & HUDElement::kKindFlagEditSecure;
        // Must live until the draw below, because the settings hold a pointer into it.
        const std::string stars(secure ? component.GetText().GetCharCount() : 0, '*');
        oCursorBlinkTimer.Update();
        // One blink per unit of elapsed time: the caret fades in and out over the first half,
        // peaking at 0.25, and the negative half of the sine is clamped to 0, which hides it. The
        // foreground's alpha limits the peak.
        const float blink = std::clamp(std::sin(2.0f * 3.14159265f * oCursorBlinkTimer.GetElapsed()) * Alpha(drawn.iForeground), 0.0f, 1.0f);
        box.oText.pText = secure ? stars.c_str() : text;
        box.oText.iRangeFirst = component.iTextDisplayRangeMin;
        box.oText.iRangeEnd = component.iTextDisplayRangeMax;
        // A caret is shown just in the component that has the tree's focus.
        box.oText.iCaret = tree.GetFocusedComponent() == &component ? component.GetEditCursorPosition(false) : kNoCaret;
        box.oText.iCaretColor = WithAlpha(drawn.iForeground, ClampedAlpha(blink * 255.0f));
        box.oText.iSelectionStart = component.iEditSelectionStart;
        box.oText.iSelectionEnd = component.iEditSelectionEnd;
        // Drawn even when the text is empty, unlike a label or a button, so that the caret of an
        // empty edit still shows.
        DrawText(component, box);
        break;
    }
    case HUDElement::kTypeList:
        DrawList(tree, component, drawn);
        break;
    case HUDElement::kTypeSlider:
        DrawSliderThumb(component, drawn);
        break;
    case HUDElement::kTypeMovie:
    {
        MOVMovie* movie = component.GetMovie();
        const GFXTexture* frame = movie ? movie->GetTexture() : nullptr;
        // The frame fills the top left of a texture whose sides are rounded up.
        const Vector2 scale = frame ? Vector2(float(movie->GetVideoWidth()) / float(movie->GetTextureWidth()),
                                              float(movie->GetVideoHeight()) / float(movie->GetTextureHeight()))
                                    : uv;
        DrawShape(component, ContentQuad(component, drawn, frame, Vector2(), scale));
        break;
    }
    case HUDElement::kTypeVideoCapture:
    {
        VIDDevice* video = VIDDevice::GetInstance();
        const GFXTexture* frame = video ? video->GetCaptureTexture() : nullptr;
        uint16 width = 0, height = 0;
        // The camera's rows come top first: the frame is read from its last row up.
        const bool sized = frame && video->GetCaptureSize(width, height);
        // For 480 rows in a texture 512 high, v starts at 0.9375 and the scale of -0.9375 brings
        // it back to 0.
        const Vector2 offset = sized ? Vector2(0.0f, float(height) / float(frame->GetHeight())) : Vector2();
        const Vector2 scale = sized ? Vector2(float(width) / float(frame->GetWidth()), -float(height) / float(frame->GetHeight())) : uv;
        DrawShape(component, ContentQuad(component, drawn, frame, offset, scale));
        break;
    }
    case HUDElement::kTypeRenderMap:
    {
        const GFXRenderMap* map = component.GetRenderMap();
        DrawShape(component, ContentQuad(component, drawn, map ? map->GetColorTexture() : nullptr, Vector2(), uv));
        break;
    }
    case HUDElement::kTypePixelMap:
    {
        const GFXPixelMap* map = component.GetPixelMap();
        DrawShape(component,
                  ContentQuad(component, drawn, map ? map->GetTexture() : nullptr, component.oPixelMapUVOffset, component.oPixelMapUVScale));
        break;
    }
    default:
        break;
    }
}

// Adds the component's text styles to a prepared box and draws it twice. For a list's cells the
// component is the list itself, so all its cells share one style, while box, colour and column
// alignment come from `box`.
void RendererHUDManager::DrawText(const HUDElement& component, const TextBox& box)
{
    GFXDevice& device = *GetDevice();
    GFXTextSettings text = box.oText;
    text.fRotation = component.fRotation;
    text.bUTF8 = component.iTextEncoding == HUDElement::kEncodingUTF8;
    text.bRightToLeft = component.iTextDirection != 0;
    text.iBlendMode = component.iBlendMode;
    text.fTextHeight = component.fTextHeight;
    text.bFixedCase = component.iTextCase != 0;
    text.fLetterSpacing = component.fTextLetterSpacing;
    text.fLineSpacing = component.fTextLineSpacing;
    text.bAntialiasing = (component.iFlags & HUDElement::kFlagTextAntialiasing) != 0;
    // The shadow first, offset, without caret or selection.
    GFXTextSettings shadow = text;
    shadow.oMin = text.oMin + oTextShadowOffset;
    shadow.oMax = text.oMax + oTextShadowOffset;
    shadow.iColor = box.iShadow;
    shadow.iCaret = kNoCaret;
    // Both ends at 0xFFFF leave the shadow without a selection.
    shadow.iSelectionStart = shadow.iSelectionEnd = 0xFFFF;
    // This order matters: the text has to land over its own shadow.
    oTextDrawer.DrawText(device, shadow);
    oTextDrawer.DrawText(device, text);
}

// Draws the bar along the right edge of the list, in heights from 0 at the bottom to 1 at the top.
// Each arrow takes `ah` at an end and the track lies between them, so with `ah` = 0.1 the track
// covers 0.1 to 0.9.
void RendererHUDManager::DrawListScrollBar(const HUDElement& list, const Drawn& drawn, float opacity)
{
    const float sw = list.fListVerticalScrollBarWidth, ah = list.fListVerticalScrollBarArrowHeight, track = 1.0f - 2.0f * ah;
    const float range = list.GetListVerticalScrollRange(), position = list.GetListVerticalScrollPos();
    // At full opacity the colour passes unchanged, which spares its alpha the rounding.
    const auto faded = [opacity](uint32 color) { return opacity < 1.0f ? WithAlpha(color, ClampedAlpha(Alpha(color) * opacity * 255.0f)) : color; };
    // A part from v `low` to `high` of the bar, in the list's 0..1 space.
    const auto part = [&](float low, float high, uint32 color, const GFXTexture* image) {
        const Vector2 min(drawn.oMin.x + (1.0f - sw) * drawn.fWidth, drawn.oMin.y + low * drawn.fHeight);
        const Vector2 max(drawn.oMax.x, drawn.oMin.y + high * drawn.fHeight);
        GFXShapeDrawer(*GetDevice()).DrawQuad(ElementQuad(list, min, max, color, image));
    };
    // Images 0 and 1 are the arrows', 2 to 4 the track's and 5 to 7 the thumb's (top, middle, bottom).
    const auto image = [&list](uint32 index) { return list.GetListScrollBarImage(index); };
    const uint32 background = faded(list.iListScrollBarBackgroundColor);
    // The middle of the track gives up one arrow height at each end that has a cap image. Where
    // there is none, it stretches to the arrow instead.
    const float trackLow = image(4) ? 2.0f * ah : ah, trackHigh = image(2) ? 1.0f - 2.0f * ah : 1.0f - ah;
    part(trackLow, trackHigh, background, image(3));
    if (image(2))
        part(1.0f - 2.0f * ah, 1.0f - ah, background, image(2));
    if (image(4))
        part(ah, 2.0f * ah, background, image(4));
    part(1.0f - ah, 1.0f, faded(list.iListScrollBarArrowColor), image(0));
    part(0.0f, ah, faded(list.iListScrollBarArrowColor), image(1));
    // The thumb's caps keep their height (the arrows') while the thumb is long enough, half of it when not.
    const uint32 foreground = faded(list.iListScrollBarForegroundColor);
    // `range` is the share of the track the thumb leaves free. With `ah` = 0.1 and a range of
    // 0.75, position 0 puts the thumb from 0.9 down to 0.7, and position 0.75 from 0.3 to 0.1,
    // resting on the lower arrow.
    const float thumbTop = 1.0f - ah - position * track, thumbBottom = thumbTop - (1.0f - range) * track;
    const float cap = std::min((thumbTop - thumbBottom) * 0.5f, ah);
    const float middleTop = image(5) ? thumbTop - cap : thumbTop, middleBottom = image(7) ? thumbBottom + cap : thumbBottom;
    if (image(5))
        part(thumbTop - cap, thumbTop, foreground, image(5));
    if (image(7))
        part(thumbBottom, thumbBottom + cap, foreground, image(7));
    // Two full caps can use up the whole thumb: a thumb of 0.2 with caps of 0.1 has no middle
    // left.
    if ((middleTop - middleBottom) * drawn.fHeight > 1e-6f)
        part(middleBottom, middleTop, foreground, image(6));
}

// Fits a square icon into a list cell, aligned as its column, and translates the row's crop into
// the icon's own. Rows are not cropped sideways, so the top and bottom crops are enough.
void RendererHUDManager::DrawListIcon(const HUDElement& list, const HUDElement::ListColumn& column, const ListIcon& icon)
{
    const Vector2& cellMin = icon.oCellMin;
    const Vector2& cellMax = icon.oCellMax;
    const float* crop = icon.pCrop;
    const float cellWidth = cellMax.x - cellMin.x, cellHeight = cellMax.y - cellMin.y;
    // A square of the cell's height, shrunk whole to the cell's width when wider.
    float width = cellHeight * fInverseAspectRatio, height = cellHeight;
    if (width > cellWidth && width > 0.0f)
    {
        // Both sides shrink by the same ratio to stay square on screen. With an inverse aspect
        // ratio of 0.5625, a cell 0.2 high asks for a width of 0.1125. If the cell is 0.09 wide,
        // the height becomes 0.2 * 0.09 / 0.1125 = 0.16.
        height *= cellWidth / width;
        width = cellWidth;
    }
    const float left = column.iTextHorizontalAlignment == kAlignRight ? cellMax.x - width
                       : column.iTextHorizontalAlignment == kAlignLeft ? cellMin.x
                                                                       : cellMin.x + (cellWidth - width) * 0.5f;
    // Vertically there are two cases: top, or centred for any other alignment.
    const float top = column.iTextVerticalAlignment == kAlignTop ? cellMax.y : cellMax.y - (cellHeight - height) * 0.5f;
    // The hidden strip of the cell, less the gap between cell and icon, as a share of the icon.
    // For a cell 0.2 high, an icon of 0.16 centred in it and a top crop of 0.25, that is (0.05 -
    // 0.02) / 0.16 = 0.1875. The clamp covers a strip that ends within the gap.
    const float cropTop = std::clamp((crop[kTop] * cellHeight - (cellMax.y - top)) / height, 0.0f, 1.0f);
    const float cropBottom = std::clamp((crop[kBottom] * cellHeight - (top - height - cellMin.y)) / height, 0.0f, 1.0f);
    GFXQuadSettings quad = ElementQuad(list, Vector2(left, top - height), Vector2(left + width, top), icon.iColor, icon.pTexture);
    quad.fCropTop = cropTop;
    quad.fCropBottom = cropBottom;
    GFXShapeDrawer(*GetDevice()).DrawQuad(quad);
}

// Draws the scroll bar, then the visible rows from top to bottom: the row's background first, then
// one component, icon or text per column.
void RendererHUDManager::DrawList(const HUDTree& tree, HUDElement& list, const Drawn& drawn)
{
    // Scrolling is updated before the visible rows and the bar are read, so that both show the
    // same position.
    list.UpdateListScrolling();
    float firstHidden = 0.0f, lastHidden = 0.0f;
    const int32 first = list.GetListFirstVisibleItem(firstHidden), last = list.GetListLastVisibleItem(lastHidden);
    const float a = drawn.fOpacity;
    // List colours fade linearly with the opacity.
    const auto faded = [a](uint32 color) { return a < 1.0f ? WithAlpha(color, ClampedAlpha(Alpha(color) * a * 255.0f)) : color; };
    DrawListScrollBar(list, drawn, a * list.fListScrollBarOpacity);
    // The rows share the width that the scroll bar leaves, and column widths are fractions of
    // that.
    const float h = list.fListItemsHeight * drawn.fHeight, rowsWidth = (1.0f - list.fListVerticalScrollBarWidth) * drawn.fWidth;
    GFXFont* font = list.GetFont() ? list.GetFont() : tree.GetDefaultFont();
    const uint32 shadow = drawn.iShadow;
    // A negative first row ends the loop at once, so nothing is indexed when no row is visible.
    for (int32 row = first; row >= 0 && row <= last; ++row)
    {
        const HUDElement::ListItem& item = list.GetListItems()[uint32(row)];
        // The first row is raised by its hidden part, which its crop then cuts off. With a list
        // top of 0.5, rows of 0.2 and 0.25 hidden, it starts at 0.55, shows from 0.5 down, and the
        // next row starts at 0.35.
        const float top = drawn.oMax.y - float(row - first) * h + firstHidden * h;
        // A single visible row is both first and last, and can be cropped at both ends.
        float crop[4] = {0.0f, 0.0f, row == first ? firstHidden : 0.0f, row == last ? lastHidden : 0.0f};
        if (crop[kTop] >= 1.0f || crop[kBottom] >= 1.0f)
            continue;
        const bool selected = item.iFlags & HUDElement::kListItemSelected;
        // Selection comes before the stripes. These follow the row's index, not its place on the
        // screen, so they move with the rows while scrolling.
        const uint32 background = faded(selected ? list.iListItemsBackgroundColorSelected
                                                 : row % 2 ? list.iListItemsBackgroundColorOdd : list.iListItemsBackgroundColorEven);
        const GFXTexture* rowImage = selected ? list.GetListItemsBackgroundImageSelected() : list.GetListItemsBackgroundImage();
        GFXQuadSettings rowQuad = ElementQuad(list, Vector2(drawn.oMin.x, top - h), Vector2(drawn.oMin.x + rowsWidth, top), background, rowImage);
        SetCrop(rowQuad, crop);
        GFXShapeDrawer(*GetDevice()).DrawQuad(rowQuad);
        float left = drawn.oMin.x;
        for (uint32 column = 0; column < list.GetListColumns().GetCount(); ++column)
        {
            const HUDElement::ListColumn& settings = list.GetListColumns()[column];
            const float width = settings.fWidth * rowsWidth;
            const Vector2 cellMin(left, top - h), cellMax(left + width, top);
            // Advanced before any `continue`, so that skipped or empty cells still take up their
            // column. From here on `left` is the cell's right edge.
            left += width;
            // An item may have fewer entries than the list has columns; a missing one counts as
            // empty.
            HUDElement* child = column < item.aChildren.GetCount() ? item.aChildren[column] : nullptr;
            if (child)
            {
                if ((child->iFlags & HUDElement::kFlagVisible) && child->iOpacity)
                {
                    // The cell acts as a clipping container for its component: the cell's box is
                    // the parent and the clip, and the row's crop becomes the insets, so the
                    // component is cut where its row scrolls out.
                    Placement cell;
                    cell.oParentCenter = Vector2(left - width * 0.5f, top - h * 0.5f);
                    cell.oParentHalfSize = Vector2(width * 0.5f, h * 0.5f);
                    cell.fOpacity = a;
                    cell.bClipped = true;
                    cell.oClipMin = cellMin;
                    cell.oClipMax = cellMax;
                    cell.aInsets[kTop] = crop[kTop];
                    cell.aInsets[kBottom] = crop[kBottom];
                    DrawComponent(tree, *child, cell);
                }
                // Reached for a hidden component too: a cell that holds one shows neither icon nor
                // text.
                continue;
            }
            if (const GFXTexture* icon = column < item.aIcons.GetCount() ? item.aIcons[column] : nullptr)
            {
                DrawListIcon(list, settings,
                             {.pTexture = icon, .oCellMin = cellMin, .oCellMax = cellMax, .pCrop = crop, .iColor = faded(kIconColor)});
                continue;
            }
            const String* text = column < item.aTexts.GetCount() ? &item.aTexts[column] : nullptr;
            if (!text || text->IsEmpty())
                continue;
            TextBox box;
            // The margins are fractions of the cell's width, not of the list's.
            box.oText.oMin = Vector2(cellMin.x + list.fListTextLeftMargin * width, cellMin.y);
            box.oText.oMax = Vector2(cellMax.x - list.fListTextRightMargin * width, cellMax.y);
            box.oText.pText = text->GetBuffer();
            box.oText.pFont = font;
            box.oText.iColor = faded(selected ? list.iListItemsForegroundColorSelected : list.iForegroundColor);
            box.oText.iHorizontalAlignment = settings.iTextHorizontalAlignment;
            box.oText.iVerticalAlignment = settings.iTextVerticalAlignment;
            SetCrop(box.oText, crop);
            box.iShadow = shadow;
            DrawText(list, box);
        }
    }
}

// Draws the thumb as a square on screen that slides within the component's box and touches its
// edges at both ends of the range.
void RendererHUDManager::DrawSliderThumb(const HUDElement& component, const Drawn& drawn)
{
    const float range = float(component.iSliderRangeMax) - float(component.iSliderRangeMin);
    // An empty range keeps the thumb at its start.
    const float t = range != 0.0f ? (float(component.iSliderValue) - float(component.iSliderRangeMin)) / range : 0.0f;
    // The side of the square as a fraction of the box's width. For a box 1 wide and 0.1 high with
    // an inverse aspect ratio of 0.5625, k is 0.05625.
    const float k = drawn.fHeight * HUDTree::InverseOrZero(drawn.fWidth) * fInverseAspectRatio;
    Vector2 position, half(0.5f, 0.5f);
    switch (component.iProgressType)
    {
    case 0:
    case 1:
        // Offset from the box's centre in box widths. At t = 0 it is k / 2 - 0.5 and at t = 1 it
        // is 0.5 - k / 2, so the thumb stays half its size away from each edge. Type 1 runs the
        // other way.
        position.x = k * 0.5f + (1.0f - k) * (component.iProgressType == 0 ? t : 1.0f - t) - 0.5f;
        half.x = k * 0.5f;
        break;
    case 2:
    case 3:
    {
        // In a vertical slider the thumb spans the box's width, so its height is 1 / k of the
        // box's height. Type 2 rises with the value and type 3 falls.
        const float inverse = HUDTree::InverseOrZero(k);
        position.y = 0.5f * inverse + (1.0f - inverse) * (component.iProgressType == 2 ? t : 1.0f - t) - 0.5f;
        half.y = 0.5f * inverse;
        break;
    }
    default:
        break;
    }
    const Vector2 center(drawn.oCenter.x + position.x * drawn.fWidth, drawn.oCenter.y + position.y * drawn.fHeight);
    const Vector2 extent(half.x * drawn.fWidth, half.y * drawn.fHeight);
    GFXQuadSettings thumb = ElementQuad(component, center - extent, center + extent, drawn.iForeground, component.GetIcon());
    // Overrides the component's rotation set by `ElementQuad`, so the thumb is drawn upright.
    thumb.fRotation = 0.0f;
    GFXShapeDrawer(*GetDevice()).DrawQuad(thumb);
}
}
