#pragma once

#include "EngineCore/HighLevel/HUD/HUDElement.h"
#include "EngineCore/HighLevel/HUD/HUDTemplate.h"

namespace Quorin::EngineCore::HUDTemplateFields
{
// The resource kinds a record names, with the word its load warning uses.
struct ResourceKind
{
    uint32 iType;
    const char* pWord;
};
constexpr ResourceKind kTexture{1, "texture"};
constexpr ResourceKind kFont{4, "font"};
constexpr ResourceKind kMovie{16, "movie"};
constexpr ResourceKind kRenderMap{22, "rendermap"};
constexpr ResourceKind kPixelMap{24, "pixelmap"};
constexpr float kDefaultSpacing = 0.05f;
// The colours of a new list, which files older than version 6 take.
constexpr uint32 kListColorsBeforeImages[HUDTemplate::kListColorCount] = {0x444444CC, 0x444444CC, 0x444444FF, 0xFFFF00FF, 0x000000FF, 0x666666FF, 0x555555FF};

// Every resource a description holds, in one walk.
template <typename Description, typename Visit>
void ForEachResource(Description& d, Visit visit)
{
    for (auto* held : {&d.oBackgroundImage, &d.oFont, &d.oIcon, &d.oUncheckedIcon, &d.oMedia, &d.oListItemsImage, &d.oListSelectedItemsImage})
        visit(*held);
    static_assert(HUDTemplate::kListScrollBarImageCount == 8);
    // The file keeps the scroll bar's images top first; they are listed bottom first: the arrows, then
    // the background's three, then the foreground's.
    for (const uint32 image : {1u, 0u, 4u, 3u, 2u, 7u, 6u, 5u})
        visit(d.aListScrollBarImages[image]);
}

inline void ReleaseResources(HUDTemplate::ElementDesc& d)
{
    ForEachResource(d, [](HUDTemplate::HeldResource& held) {
        if (held.pResource)
            held.pResource->Release();
        held.pResource = nullptr;
    });
}

// The text block that labels, buttons, edits and checks share.
// The text settings that lists share with it.
template <typename IO, typename Description>
void VisitTextSettings(IO& io, Description& d)
{
    io.Field(d.fTextHeight);
    io.Field(d.fTextLetterSpacing);
    io.Field(d.fTextLineSpacing, 8, kDefaultSpacing);
    io.Field(d.iTextCase);
    io.Field(d.iTextEncoding, 11, uint8(0));
    io.Field(d.iTextDirection, 12, uint8(0));
}

template <typename IO, typename Description>
void VisitText(IO& io, Description& d)
{
    io.Field(d.sText);
    VisitTextSettings(io, d);
    io.Field(d.iTextHorizontalAlignment);
    io.Field(d.iTextVerticalAlignment);
}

// An element record after its tag and kind, field by field in file order, each with the version it
// came in and its default before that. Readers and writers of every version share it.
template <typename IO, typename Description>
void VisitElement(IO& io, Description& d)
{
    io.Field(d.sParentTag);
    io.Field(d.iFlags);
    io.Field(d.iOrigin, 5, uint8(0));
    io.Field(d.oPosition);
    io.Field(d.oSize);
    io.Field(d.fRotation);
    io.Ignored();
    io.Field(d.iOpacity);
    io.Field(d.iFillMode);
    io.Field(d.iBlendMode, 7, uint8(0));
    io.Field(d.iShapeType);
    io.Field(d.iZOrder);
    io.Field(d.fCornerRadius, 4, kDefaultSpacing);
    io.Field(d.iBackgroundColor);
    io.Field(d.iForegroundColor);
    io.Field(d.iBorderColor);
    io.Resource(d.oBackgroundImage, kTexture);
    io.Field(d.oUVOffset, 11, Vector2(0.0f, 0.0f));
    io.Field(d.oUVScale, 11, Vector2(1.0f, 1.0f));
    io.Field(d.iAddressingModeU, 11, uint8(1));
    io.Field(d.iAddressingModeV, 11, uint8(1));
    for (auto& action : d.aEventActions)
        io.Field(action, 2, String());
    switch (d.iKind)
    {
    case HUDElement::kTypeLabel:
        VisitText(io, d);
        io.Resource(d.oFont, kFont, 1);
        break;
    case HUDElement::kTypeButton:
        VisitText(io, d);
        io.Resource(d.oFont, kFont, 1);
        io.Field(d.aKindActions[0], 3, String());
        io.Field(d.aKindActions[1], 1, String());
        break;
    case HUDElement::kTypeEdit:
        io.Field(d.iKindFlags, 12, uint8(0));
        VisitText(io, d);
        io.Resource(d.oFont, kFont, 1);
        io.Field(d.aKindActions[0], 1, String());
        break;
    case HUDElement::kTypeCheck:
        io.Field(d.iKindFlags, 12, uint8(0));
        VisitText(io, d);
        io.Resource(d.oFont, kFont);
        io.Field(d.aKindActions[0]);
        io.Field(d.aKindActions[1]);
        io.Resource(d.oIcon, kTexture);
        io.Resource(d.oUncheckedIcon, kTexture);
        break;
    case HUDElement::kTypeProgress:
        io.Field(d.iProgressValue);
        io.Field(d.iProgressType);
        break;
    case HUDElement::kTypeSlider:
        io.Field(d.iSliderType);
        io.Field(d.iSliderRangeMin);
        io.Field(d.iSliderRangeMax);
        io.Field(d.iSliderValue);
        io.Field(d.aKindActions[0]);
        io.Resource(d.oIcon, kTexture);
        break;
    case HUDElement::kTypeMovie:
        io.Resource(d.oMedia, kMovie);
        break;
    case HUDElement::kTypeRenderMap:
        io.Resource(d.oMedia, kRenderMap);
        break;
    case HUDElement::kTypePixelMap:
        io.Resource(d.oMedia, kPixelMap);
        break;
    case HUDElement::kTypeList:
        io.Field(d.iListFlags);
        VisitTextSettings(io, d);
        io.Field(d.fListTextLeftMargin);
        io.Field(d.fListTextRightMargin);
        io.Resource(d.oFont, kFont);
        io.Field(d.aKindActions[0]);
        io.Field(d.fListItemsHeight);
        io.Resource(d.oListItemsImage, kTexture, 6);
        io.Resource(d.oListSelectedItemsImage, kTexture, 6);
        for (uint32 i = 0; i < HUDTemplate::kListColorCount; ++i)
            io.Field(d.aListColors[i], 6, kListColorsBeforeImages[i]);
        for (auto& image : d.aListScrollBarImages)
            io.Resource(image, kTexture, 6);
        io.Field(d.fListScrollBarWidth, 10, kDefaultSpacing);
        io.Field(d.fListScrollBarArrowHeight, 10, kDefaultSpacing);
        break;
    default:
        break;
    }
}
}
