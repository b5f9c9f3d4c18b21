#pragma once

#include "EngineCore/HighLevel/HUD/HUDElement.h"
#include "EngineCore/LowLevel/Foundation/Array.h"
#include "EngineCore/LowLevel/Foundation/Timer.h"
#include "EngineCore/LowLevel/Foundation/Vector2.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFX2DItemSettings.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXTextDrawer.h"

namespace Quorin::EngineCore
{
class GFXDevice;
class GFXFont;
class GFXTexture;
class GFXRenderTarget;
class HUDOutput;
class HUDTree;
class Renderer;

// Draws the users' HUDs over their views: the trees queued for the frame, each held with one
// reference until drawn, their components one by one in screen space (-1..1 over the area drawn,
// y upwards) through the device's 2D section.
class RendererHUDManager
{
public:
    RendererHUDManager() = default;
    ~RendererHUDManager() { Clear(); }
    RendererHUDManager(const RendererHUDManager&) = delete;
    RendererHUDManager& operator=(const RendererHUDManager&) = delete;

    void SetRenderer(Renderer* renderer) { pRenderer = renderer; }
    // A tree listed already is not added again.
    bool AddHUDTree(HUDTree* tree);
    [[nodiscard]] uint32 GetHUDTreeCount() const { return aTrees.GetCount(); }
    [[nodiscard]] HUDTree* GetHUDTreeAt(uint32 index) const { return aTrees[index]; }
    // A queued tree has an opaque top-level rectangle over the whole area: the scene need not be drawn.
    [[nodiscard]] bool IsSceneHidden() const;
    // Draws the queued trees' enabled offscreen outputs into their render maps, before the scene.
    bool RenderToMaps();
    // Draws every queued tree; with `release` the trees are let go and the queue emptied.
    bool Render(bool release);
    void Clear();
    void SetViewportScale(float scale) { fViewportScale = scale; }

    // Where a component is drawn: its parent's centre and half size, the opacity it inherits, and the
    // clip rectangle (with its insets, fractions cut at each side) of a clipping ancestor.
    struct Placement
    {
        Vector2 oParentCenter{0.0f, 0.0f};
        Vector2 oParentHalfSize{1.0f, 1.0f};
        float fOpacity = 1.0f;
        bool bClipped = false;
        Vector2 oClipMin;
        Vector2 oClipMax;
        float aInsets[4] = {};
    };
    // Draws the component and its subtree.
    void DrawComponent(const HUDTree& tree, HUDElement& component, const Placement& placement);

private:
    // What the drawing of one component has worked out.
    struct Drawn
    {
        Vector2 oMin;
        Vector2 oMax;
        Vector2 oCenter;
        float fWidth;
        float fHeight;
        float fOpacity;
        // Cut from the left, right, top and bottom.
        float aCrop[4];
        uint32 iForeground;
        uint32 iBorder;
        uint32 iBackground;
        uint32 iShadow;
    };
    [[nodiscard]] GFXDevice* GetDevice() const;
    void RenderOutput(const HUDTree& tree, const HUDOutput& output, GFXDevice& device, GFXRenderTarget& target);
    // The component's content as a filled quad of its box, crops and foreground colour.
    [[nodiscard]] GFXQuadSettings ContentQuad(const HUDElement& component, const Drawn& drawn, const GFXTexture* texture, const Vector2& uvOffset,
                                const Vector2& uvScale) const;
    // The quad in the component's shape: a quad, a round rectangle or an ellipse.
    void DrawShape(const HUDElement& component, const GFXQuadSettings& quad);
    void DrawContent(const HUDTree& tree, HUDElement& component, Drawn& drawn);
    // A text and where and how it is drawn, with the colour of its shadow; the component gives its
    // font settings and rotation.
    struct TextBox
    {
        GFXTextSettings oText = {.pText = "", .iColor = 0, .iCaretColor = 0xFFFFFFFF};
        uint32 iShadow = 0;
    };
    // A component's own text in its box.
    [[nodiscard]] TextBox ComponentText(const HUDElement& component, const Drawn& drawn, const char* text, GFXFont* font) const;
    // The text's shadow pass, then its main pass with its caret.
    void DrawText(const HUDElement& component, const TextBox& box);
    void DrawList(const HUDTree& tree, HUDElement& list, const Drawn& drawn);
    void DrawListScrollBar(const HUDElement& list, const Drawn& drawn, float opacity);
    // An icon in a list cell, placed by its column's alignment; `pCrop` holds the cell's crops.
    struct ListIcon
    {
        const GFXTexture* pTexture = nullptr;
        Vector2 oCellMin = {};
        Vector2 oCellMax = {};
        const float* pCrop = nullptr;
        uint32 iColor = 0xFFFFFFFF;
    };
    void DrawListIcon(const HUDElement& list, const HUDElement::ListColumn& column, const ListIcon& icon);
    void DrawSliderThumb(const HUDElement& component, const Drawn& drawn);

    Renderer* pRenderer = nullptr;
    Array<HUDTree*, kMemoryTagHUD> aTrees;
    float fAspectRatio = 1.0f;
    float fInverseAspectRatio = 1.0f;
    float fViewportScale = 1.0f;
    Timer oCursorBlinkTimer;
    Vector2 oTextShadowOffset;
    // Kept from frame to frame with its glyph buffers.
    GFXTextDrawer oTextDrawer;
};
}
