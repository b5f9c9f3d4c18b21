#include "EngineCore/HighLevel/HUD/HUDElement.h"
#include "EngineCore/HighLevel/HUD/HUDTree.h"
#include "EngineCore/HighLevel/ScriptAPI/AIScriptAPI_HUD.h"
#include "EngineCore/HighLevel/Scripting/ScriptHandleTable.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Movie/MOVMovie.h"
#include "EngineCore/LowLevel/Movie/MOVMovieManager.h"
#include "EngineCore/LowLevel/Graphics/GFXFont.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"
#include "EngineCore/LowLevel/Graphics/ImageUtils.h"
#include "EngineCore/LowLevel/Video/VIDDevice.h"
#include "EngineCore/LowLevel/Video/VIDScriptedCapture.h"
#include "Tests/Support/DejaVuFont.h"
#include "Tests/Support/HUDTestSupport.h"
#include "Tests/Support/LeakCheckPause.h"
#include "Tests/Support/LiveDeviceTest.h"
#include "Tests/Support/LiveReferencePicture.h"
#include "Tests/Support/NativeValues.h"
#include "Tests/Support/RendererTestSupport.h"
#include "Tests/Support/TempFolder.h"
#include "Tests/Support/WaitUntil.h"
#include "Tools/Movie/OggTheoraWriter.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <fstream>
#include <iterator>

namespace Quorin::EngineCore
{
namespace
{
using Testing::LeakCheckPause;
using Testing::ReferenceVertex;

// HUD components drawn over an empty black view on both back ends, against the same rectangles
// drawn with plain GL. The device's 2D colours are half-scale: a channel of 0x40 draws 0x80.
class RendererHUDLiveTest : public Testing::RendererLiveTestBase<64>
{
protected:
    void SetUp() override
    {
        RendererLiveTestBase::SetUp();
        if (HasFatalFailure())
            return;
        pScene->SetBackgroundColor(0x000000FF);
    }
    void TearDown() override
    {
        pTree->Release();
        RendererTestBase::TearDown();
    }

    HUDElement* Make(uint8 type, float x, float y, float w, float h, uint32 background)
    {
        HUDElement* component = Testing::MakeComponent(*pTree, type, x, y, w, h);
        component->iBackgroundColor = background;
        component->iBorderColor = 0;
        return component;
    }

    // The HUD drawn over the frame, bottom row first as the reference reads it.
    std::vector<uint8> DrawHUD()
    {
        EXPECT_TRUE(pRenderer->GetHUDManager().AddHUDTree(pTree));
        EXPECT_TRUE(DrawFrame());
        EXPECT_EQ(pRenderer->GetHUDManager().GetHUDTreeCount(), 0u);
        return Testing::ReadReferencePicture(kSize);
    }

    // A rectangle of the reference in a colour already doubled, with its alpha.
    static std::vector<ReferenceVertex> Rectangle(float left, float bottom, float right, float top, uint8 r, uint8 g, uint8 b, uint8 a)
    {
        return {{{left, bottom, 0}, {r, g, b, a}}, {{right, bottom, 0}, {r, g, b, a}}, {{right, top, 0}, {r, g, b, a}},
                {{left, bottom, 0}, {r, g, b, a}}, {{right, top, 0}, {r, g, b, a}}, {{left, top, 0}, {r, g, b, a}}};
    }

    // A dynamic font of DejaVu Sans on one 256-pixel glyph page; null when it cannot be made.
    GFXFont* DejaVuFont()
    {
        GFXFont* font = Temporary<GFXFont>(GFXFont::kResourceType);
        return Testing::MakeDejaVuFont(*font) ? font : nullptr;
    }
    // The red drawn in the view, summed; `outside` counts the pixels painted below its top half.
    static uint64 TopHalfCoverage(const std::vector<uint8>& drawn, uint32& outside)
    {
        uint64 coverage = 0;
        for (uint32 i = 0; i < kSize * kSize; ++i)
        {
            coverage += drawn[i * 4];
            outside += drawn[i * 4] && i / kSize < kSize / 2 ? 1 : 0;
        }
        return coverage;
    }

    HUDTree* pTree = new (QUORIN_HERE) HUDTree();
};

TEST_P(RendererHUDLiveTest, BackgroundsAreDrawnInTheirPlaceWithTheirOpacityAndTheirContainersClip)
{
    [[maybe_unused]] const LeakCheckPause pause;
    // A picture from (-1, -1) to (0, 0) by its bottom-left origin.
    HUDElement* corner = Make(HUDElement::kTypePicture, -1.0f, -1.0f, 1.0f, 1.0f, 0x402010FF);
    corner->iOrigin = 7;
    // Foreground alphas square: 0x80 at full opacity draws alpha 64.
    Make(HUDElement::kTypePicture, 0.5f, 0.5f, 0.5f, 0.5f, 0x40404080);
    // A clipping container on the right half of the bottom; its child sticks out on its left by half
    // its width and is cut there; the container's own background is invisible.
    HUDElement* container = Make(HUDElement::kTypeContainer, 0.5f, -0.5f, 1.0f, 1.0f, 0x00000000);
    container->SetContainerClipChildren(true);
    HUDElement* child = Make(HUDElement::kTypePicture, -1.0f, 0.0f, 1.0f, 1.0f, 0x00402000 | 0xFF);
    container->AddChild(child);
    // Hidden, transparent and outside components draw nothing.
    Make(HUDElement::kTypePicture, 0.0f, 0.0f, 2.0f, 2.0f, 0x404040FF)->SetVisible(false);
    Make(HUDElement::kTypePicture, 0.0f, 0.0f, 2.0f, 2.0f, 0x404040FF)->iOpacity = 0;
    Make(HUDElement::kTypePicture, 1.6f, 0.0f, 1.0f, 1.0f, 0x404040FF);
    const std::vector<uint8> drawn = DrawHUD();

    const std::vector<uint8> reference =
        Testing::DrawReference(kSize, GL_TRIANGLES,
                               {Rectangle(-1.0f, -1.0f, 0.0f, 0.0f, 0x80, 0x40, 0x20, 255), Rectangle(0.25f, 0.25f, 0.75f, 0.75f, 0x80, 0x80, 0x80, 64),
                                // The child spans x 0..0.5 of the screen, its left half cut by the container.
                                Rectangle(0.0f, -0.75f, 0.25f, -0.25f, 0x00, 0x80, 0x40, 255)},
                               false, Testing::ReferenceTexture(), GetParam());
    Testing::ExpectSameReferencePicture(kSize, drawn, reference, 64 * 16);
}

TEST_P(RendererHUDLiveTest, AProgressBarEndsAtItsValueAndASliderThumbSitsAtItsValue)
{
    [[maybe_unused]] const LeakCheckPause pause;
    HUDElement* progress = Make(HUDElement::kTypeProgress, 0.0f, 0.5f, 2.0f, 0.5f, 0x404040FF);
    progress->iProgressValue = 51;
    // The slider's thumb is a square of its height at its value; its track shows no background.
    HUDElement* slider = Make(HUDElement::kTypeSlider, 0.0f, -0.5f, 1.0f, 0.25f, 0x00000000);
    slider->iForegroundColor = 0x208040FF;
    slider->iSliderRangeMin = 0;
    slider->iSliderRangeMax = 100;
    slider->iSliderValue = 100;
    const std::vector<uint8> drawn = DrawHUD();

    // The bar keeps 51/255 of its width from the left: -1 to -0.6.
    const std::vector<uint8> reference =
        Testing::DrawReference(kSize, GL_TRIANGLES,
                               {Rectangle(-1.0f, 0.25f, -0.6f, 0.75f, 0x80, 0x80, 0x80, 255), Rectangle(0.25f, -0.625f, 0.5f, -0.375f, 0x40, 0xFF, 0x80, 255)},
                               false, Testing::ReferenceTexture(), GetParam());
    Testing::ExpectSameReferencePicture(kSize, drawn, reference, 250);
}

TEST_P(RendererHUDLiveTest, AnOpaqueFullScreenComponentHidesTheSceneAndAlmostFullOneDoesNot)
{
    HUDElement* cover = Make(HUDElement::kTypePicture, 0.0f, 0.0f, 2.0f, 2.0f, 0x000000FF);
    RendererHUDManager& hud = pRenderer->GetHUDManager();
    ASSERT_TRUE(hud.AddHUDTree(pTree));
    EXPECT_TRUE(hud.IsSceneHidden());
    for (void (*change)(HUDElement&) : {+[](HUDElement& c) { c.SetSize(Vector2(1.998f, 2.0f)); }, +[](HUDElement& c) { c.iShapeType = 1; },
                                        +[](HUDElement& c) { c.SetOpacityWaveModifier(0, 1, 0, 0, 0); },
                                        +[](HUDElement& c) { c.iFlags |= HUDElement::kFlagAspectInvariant; },
                                        +[](HUDElement& c) { c.iBackgroundColor = 0x000000FE; }})
    {
        HUDElement* almost = Make(HUDElement::kTypePicture, 0.0f, 0.0f, 2.0f, 2.0f, 0x000000FF);
        cover->SetVisible(false);
        change(*almost);
        EXPECT_FALSE(hud.IsSceneHidden());
        pTree->DestroyComponent(almost);
    }
    hud.Clear();
}

TEST_P(RendererHUDLiveTest, AListDrawsItsRowsInTheirColoursAndItsScrollBar)
{
    [[maybe_unused]] const LeakCheckPause pause;
    // Three rows of a quarter of the list: nothing to scroll, the thumb fills the track.
    HUDElement* list = Make(HUDElement::kTypeList, 0.0f, 0.0f, 2.0f, 2.0f, 0x00000000);
    list->fListItemsHeight = 0.25f;
    list->iListItemsBackgroundColorEven = 0x400000FF;
    list->iListItemsBackgroundColorOdd = 0x004000FF;
    list->iListItemsBackgroundColorSelected = 0x000040FF;
    for (int i = 0; i < 3; ++i)
        list->AddListItem("", nullptr);
    list->SelectListItemAt(2, true);
    const std::vector<uint8> drawn = DrawHUD();

    // The bar is the right twentieth; its arrows 0x555555 and thumb 0x666666 doubled.
    const std::vector<uint8> reference = Testing::DrawReference(
        kSize, GL_TRIANGLES,
        {Rectangle(-1.0f, 0.5f, 0.9f, 1.0f, 0x80, 0, 0, 255), Rectangle(-1.0f, 0.0f, 0.9f, 0.5f, 0, 0x80, 0, 255), Rectangle(-1.0f, -0.5f, 0.9f, 0.0f, 0, 0, 0x80, 255),
         Rectangle(0.9f, 0.9f, 1.0f, 1.0f, 0xAA, 0xAA, 0xAA, 255), Rectangle(0.9f, -1.0f, 1.0f, -0.9f, 0xAA, 0xAA, 0xAA, 255),
         Rectangle(0.9f, -0.9f, 1.0f, 0.9f, 0xCC, 0xCC, 0xCC, 255)},
        false, Testing::ReferenceTexture(), GetParam());
    Testing::ExpectSameReferencePicture(kSize, drawn, reference, 64 * 48);
}

TEST_P(RendererHUDLiveTest, AListsRowAndScrollBarImagesColourTheirParts)
{
    [[maybe_unused]] const LeakCheckPause pause;
    // A black image turns its part black whatever its colour: the parts that take one show where they lie.
    GFXTexture* black = static_cast<GFXTexture*>(pKernel->GetResourceFactory()->GetResource(GFXTexture::kResourceType, "Black", String(), true));
    ASSERT_NE(black, nullptr);
    const uint8 pixels[16] = {0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255};
    ASSERT_TRUE(black->CreateRGBA({.iFormat = ImageUtils::kFormatRGBA, .iWidth = 2, .iHeight = 2, .pPixels = pixels, .iPixelBytes = sizeof pixels}));
    // Eight rows of an eighth of the list, four shown: the thumb covers half of the track, from its top.
    HUDElement* list = Make(HUDElement::kTypeList, 0.0f, 0.0f, 2.0f, 2.0f, 0x00000000);
    list->fListItemsHeight = 0.25f;
    list->fListVerticalScrollBarWidth = 0.25f;
    list->fListVerticalScrollBarArrowHeight = 0.125f;
    list->iListItemsBackgroundColorEven = 0x400000FF;
    list->iListItemsBackgroundColorOdd = 0x004000FF;
    list->iListItemsBackgroundColorSelected = 0x000040FF;
    list->iListScrollBarBackgroundColor = 0x202020FF;
    for (int i = 0; i < 8; ++i)
        list->AddListItem("", nullptr);
    list->SelectListItemAt(1, true);
    list->SetListItemsBackgroundImage(black, true);
    list->SetListScrollBarImage(4, black); // the track's bottom
    list->SetListScrollBarImage(7, black); // the thumb's bottom
    black->Release();
    const std::vector<uint8> drawn = DrawHUD();

    const std::vector<uint8> reference = Testing::DrawReference(
        kSize, GL_TRIANGLES,
        {Rectangle(-1.0f, 0.5f, 0.5f, 1.0f, 0x80, 0, 0, 255), Rectangle(-1.0f, 0.0f, 0.5f, 0.5f, 0, 0, 0, 255),
         Rectangle(-1.0f, -0.5f, 0.5f, 0.0f, 0x80, 0, 0, 255), Rectangle(-1.0f, -1.0f, 0.5f, -0.5f, 0, 0x80, 0, 255),
         Rectangle(0.5f, 0.75f, 1.0f, 1.0f, 0xAA, 0xAA, 0xAA, 255), Rectangle(0.5f, -1.0f, 1.0f, -0.75f, 0xAA, 0xAA, 0xAA, 255),
         Rectangle(0.5f, -0.75f, 1.0f, -0.5f, 0, 0, 0, 255), Rectangle(0.5f, -0.5f, 1.0f, 0.0f, 0x40, 0x40, 0x40, 255),
         Rectangle(0.5f, 0.0f, 1.0f, 0.25f, 0, 0, 0, 255), Rectangle(0.5f, 0.25f, 1.0f, 0.75f, 0xCC, 0xCC, 0xCC, 255)},
        false, Testing::ReferenceTexture(), GetParam());
    Testing::ExpectSameReferencePicture(kSize, drawn, reference, 64 * 32);
}

// FreeType's own rendering of the text's glyphs at `pixels` to the em: their coverage, summed.
uint64 FreeTypeCoverage(const char* text, uint32 pixels)
{
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    uint64 coverage = 0;
    if (FT_Init_FreeType(&library) != 0)
        return 0;
    if (FT_New_Face(library, Testing::kDejaVuSans, 0, &face) == 0 && FT_Set_Char_Size(face, pixels * 64, pixels * 64, 72, 72) == 0)
        for (const char* c = text; *c; ++c)
            if (FT_Load_Char(face, FT_ULong(uint8(*c)), FT_LOAD_TARGET_LIGHT | FT_LOAD_RENDER) == 0)
            {
                const FT_Bitmap& bitmap = face->glyph->bitmap;
                for (uint32 row = 0; row < bitmap.rows; ++row)
                    for (uint32 column = 0; column < bitmap.width; ++column)
                    {
                        coverage += bitmap.buffer[row * uint32(bitmap.pitch) + column];
                    }
            }
    if (face)
        FT_Done_Face(face);
    FT_Done_FreeType(library);
    return coverage;
}

TEST_P(RendererHUDLiveTest, ALabelsTextCoversWhatFreeTypeDrawsOfItsGlyphsInsideTheLabel)
{
    [[maybe_unused]] const LeakCheckPause pause;
    GFXFont* font = DejaVuFont();
    ASSERT_NE(font, nullptr);
    // A label in the top half of the view, lines half its height: 16 pixels, one glyph cell of the page.
    HUDElement* label = Make(HUDElement::kTypeLabel, 0.0f, 0.5f, 2.0f, 1.0f, 0x00000000);
    label->iForegroundColor = 0xFFFFFFFF;
    EXPECT_EQ(label->GetTextTotalLineCount(), 0u);
    label->SetFont(font);
    label->SetText("HUD");
    EXPECT_EQ(label->GetTextTotalLineCount(), 1u);
    const std::vector<uint8> drawn = DrawHUD();
    uint32 outside = 0;
    const uint64 coverage = TopHalfCoverage(drawn, outside);
    const uint64 expected = FreeTypeCoverage("HUD", 16);
    ASSERT_GT(expected, 0u);
    // Alike on both back ends: the 1.1 back end's luminance-alpha glyphs are white, their coverage in
    // alpha alone, as the 2.0 back end's alpha glyphs.
    EXPECT_NEAR(double(coverage), double(expected), double(expected) * 0.1);
    EXPECT_EQ(outside, 0u);
    // Line feeds break lines; so does the label's width (four line heights), which a line of twelve
    // letters passes.
    label->SetText("A\nB\nC");
    EXPECT_EQ(label->GetTextTotalLineCount(), 3u);
    label->SetText("HHHH HHHH HHHH");
    EXPECT_GT(label->GetTextTotalLineCount(), 1u);
}

INSTANTIATE_TEST_SUITE_P(BackEnds, RendererHUDLiveTest, ::testing::Values(false, true), Testing::BackEndName);

// Video capture components over a scripted camera, installed before the kernel makes its device.
class RendererHUDVideoLiveTest : public RendererHUDLiveTest
{
protected:
    void SetUp() override
    {
        const char* names[] = {"Cam"};
        oCamera.SetDevices(names, 1);
        VIDDevice::SetPlatform(&oCamera);
        RendererHUDLiveTest::SetUp();
    }
    void TearDown() override
    {
        RendererHUDLiveTest::TearDown();
        VIDDevice::SetPlatform(nullptr);
    }
    // A frame of `width` x `height`, its top half `top` and its bottom half `bottom` (R, G, B).
    void Deliver(uint32 width, uint32 height, uint32 top, uint32 bottom)
    {
        std::vector<uint8> pixels;
        for (uint32 y = 0; y < height; ++y)
            for (uint32 x = 0; x < width; ++x)
            {
                const uint32 color = y < height / 2 ? top : bottom;
                pixels.insert(pixels.end(), {uint8(color >> 16), uint8(color >> 8), uint8(color), 0xFF});
            }
        ASSERT_TRUE(oCamera.DeliverFrame(width, height, pixels.data()));
    }

    VIDScriptedCapture oCamera;
};

TEST_P(RendererHUDVideoLiveTest, AVideoComponentShowsTheNewestFrameUprightInItsTexture)
{
    [[maybe_unused]] const LeakCheckPause pause;
    VIDDevice& device = *pKernel->GetVIDDevice();
    HUDElement* component = Make(HUDElement::kTypeVideoCapture, 0.0f, 0.0f, 2.0f, 1.0f, 0x00000000);
    component->iForegroundColor = 0x808080FF;
    ASSERT_TRUE(device.IsOpen());
    EXPECT_EQ(device.GetUserCount(), 1u);
    Deliver(48, 16, 0xE01010, 0x1010E0);
    const std::vector<uint8> drawn = DrawHUD();
    const GFXTexture* texture = device.GetCaptureTexture();
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->GetWidth(), 64);
    EXPECT_EQ(texture->GetHeight(), 32);
    // The reference is read bottom row first: the component spans rows 16 to 47.
    const auto pixel = [&](uint32 x, uint32 y) { return &drawn[(size_t(y) * kSize + x) * 4]; };
    for (uint32 x : {1u, 32u, 62u})
    {
        const uint8* upper = pixel(x, 42);
        const uint8* lower = pixel(x, 21);
        EXPECT_NEAR(upper[0], 0xE0, 3) << x;
        EXPECT_NEAR(upper[2], 0x10, 3) << x;
        EXPECT_NEAR(lower[0], 0x10, 3) << x;
        EXPECT_NEAR(lower[2], 0xE0, 3) << x;
        EXPECT_LE(pixel(x, 4)[0] + pixel(x, 4)[2], 3) << x;
    }
    // A newer frame replaces it at the next draw.
    Deliver(48, 16, 0x10E010, 0x10E010);
    EXPECT_NEAR(DrawHUD()[(size_t(42) * kSize + 32) * 4 + 1], 0xE0, 3);
}

TEST_P(RendererHUDVideoLiveTest, TheCaptureTextureGrowsPastTheFrameAndTheCameraClosesWithTheLastComponent)
{
    [[maybe_unused]] const LeakCheckPause pause;
    VIDDevice& device = *pKernel->GetVIDDevice();
    HUDElement* first = Make(HUDElement::kTypeVideoCapture, 0.0f, 0.0f, 1.0f, 1.0f, 0x00000000);
    HUDElement* second = Make(HUDElement::kTypeVideoCapture, 0.0f, 0.0f, 1.0f, 1.0f, 0x00000000);
    EXPECT_EQ(device.GetUserCount(), 2u);
    // Sides that are powers of two still double; a frame the texture holds keeps it, a wider one
    // makes a new one of its own size.
    struct Case
    {
        uint32 iWidth, iHeight, iTextureWidth, iTextureHeight;
    };
    for (const Case c : {Case{192, 256, 256, 512}, Case{100, 20, 256, 512}, Case{256, 512, 256, 512}, Case{300, 20, 512, 32}, Case{1, 1, 512, 32}})
    {
        Deliver(c.iWidth, c.iHeight, 0xFFFFFF, 0xFFFFFF);
        const GFXTexture* texture = device.GetCaptureTexture();
        ASSERT_NE(texture, nullptr);
        EXPECT_EQ(texture->GetWidth(), c.iTextureWidth) << c.iWidth << "x" << c.iHeight;
        EXPECT_EQ(texture->GetHeight(), c.iTextureHeight) << c.iWidth << "x" << c.iHeight;
    }
    pTree->DestroyComponent(first);
    EXPECT_TRUE(device.IsOpen());
    second->SetType(HUDElement::kTypeLabel);
    EXPECT_FALSE(device.IsOpen());
    EXPECT_EQ(device.GetCaptureTexture(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(BackEnds, RendererHUDVideoLiveTest, ::testing::Values(false, true), Testing::BackEndName);

// The same pictures with the components set up by the hud package, through the face plug-ins call.
class RendererHUDScriptLiveTest : public RendererHUDLiveTest
{
protected:
    void SetUp() override
    {
        RendererHUDLiveTest::SetUp();
        ScriptHandleTable::SetCurrent(&oHandles);
    }
    void TearDown() override
    {
        oHandles.Clear();
        ScriptHandleTable::SetCurrent(nullptr);
        RendererHUDLiveTest::TearDown();
    }

    QelX::AIVariable Handle(HUDElement* component) { return Testing::Handle(oHandles.AddHandle(ScriptHandleTable::kKindHUDComponent, component)); }
    // The native function `name` of the package on `arguments`; its results are not looked at.
    void Call(const char* name, std::vector<QelX::AIVariable> arguments)
    {
        const ScriptAPIPackage& package = AIScriptAPI_HUD::GetInstance();
        for (uint32 i = 0; i < package.GetFunctionCount(); ++i)
            if (std::string(package.GetFunctionAt(i)->pName) == name)
            {
                QelX::AIVariable outputs[4];
                package.GetFunctionAt(i)->pNativeCallback(int(arguments.size()), arguments.data(), outputs);
                return;
            }
        ADD_FAILURE() << name;
    }
    // A white edit over the upper half holding `text` with its cursor at 2, focused: the columns its
    // caret lights. The caret blinks, so the pictures are taken until one catches it lit.
    std::vector<uint32> CaretColumns(GFXFont* font, float x, float width, uint8 alignment, const char* text)
    {
        HUDElement* component = Make(HUDElement::kTypeEdit, x, 0.5f, width, 1.0f, 0x00000000);
        component->SetFont(font);
        component->iTextHorizontalAlignment = alignment;
        const QelX::AIVariable edit = Handle(component);
        Call("setComponentForegroundColor", Color(edit, 255, 255, 255, 255));
        Call("setEditTextHeight", {edit, Testing::Number(50)});
        Call("setEditText", {edit, Testing::Text(text)});
        component->SetEditCursorPosition(2, true);
        const std::vector<uint8> plain = DrawHUD();
        EXPECT_TRUE(pTree->SetFocus(component));
        std::vector<uint32> columns;
        EXPECT_TRUE(Quorin::Testing::WaitUntil([&] {
            const std::vector<uint8> drawn = DrawHUD();
            columns.clear();
            uint32 rows = 0;
            for (uint32 y = 0; y < kSize; ++y)
            {
                bool lit = false;
                for (uint32 x = 0; x < kSize; ++x)
                    if (drawn[(y * kSize + x) * 4] > plain[(y * kSize + x) * 4] + 64)
                    {
                        lit = true;
                        if (std::find(columns.begin(), columns.end(), x) == columns.end())
                            columns.push_back(x);
                    }
                rows += lit ? 1 : 0;
            }
            return rows > 4;
        }));
        pTree->DestroyComponent(component);
        return columns;
    }
    static std::vector<QelX::AIVariable> Color(QelX::AIVariable component, float r, float g, float b, float a)
    {
        return {component, Testing::Number(r), Testing::Number(g), Testing::Number(b), Testing::Number(a)};
    }

    ScriptHandleTable oHandles;
};

TEST_P(RendererHUDScriptLiveTest, ProgressBarsAndSlidersSetByTheirFunctions)
{
    [[maybe_unused]] const LeakCheckPause pause;
    using Testing::Number;
    const QelX::AIVariable progress = Handle(Make(HUDElement::kTypeProgress, 0.0f, 0.5f, 2.0f, 0.5f, 0x404040FF));
    const QelX::AIVariable slider = Handle(Make(HUDElement::kTypeSlider, 0.0f, -0.5f, 1.0f, 0.25f, 0x00000000));
    // Right to left, 51 of 255: the bar keeps the right fifth. The value 306 keeps its low byte, 50.
    Call("setProgressType", {progress, Number(1)});
    Call("setProgressValue", {progress, Number(306)});
    Call("setProgressValue", {progress, Number(51)});
    Call("setSliderRange", {slider, Number(0), Number(100)});
    Call("setSliderValue", {slider, Number(50)});
    // A progress function on a slider changes nothing.
    Call("setProgressValue", {slider, Number(100)});
    Call("setComponentForegroundColor", Color(slider, 0x20, 0x80, 0x40, 0xFF));
    const std::vector<uint8> drawn = DrawHUD();

    // The thumb, a square of the slider's height, is centred at the value halfway.
    const std::vector<uint8> reference =
        Testing::DrawReference(kSize, GL_TRIANGLES,
                               {Rectangle(0.6f, 0.25f, 1.0f, 0.75f, 0x80, 0x80, 0x80, 255), Rectangle(-0.125f, -0.625f, 0.125f, -0.375f, 0x40, 0xFF, 0x80, 255)},
                               false, Testing::ReferenceTexture(), GetParam());
    Testing::ExpectSameReferencePicture(kSize, drawn, reference, 250);
}

TEST_P(RendererHUDScriptLiveTest, AListFilledAndStyledByItsFunctions)
{
    [[maybe_unused]] const LeakCheckPause pause;
    using Testing::Number;
    using Testing::Text;
    const QelX::AIVariable list = Handle(Make(HUDElement::kTypeList, 0.0f, 0.0f, 2.0f, 2.0f, 0x00000000));
    Call("setListItemsHeight", {list, Number(25)});
    for (const char* row : {"", "", ""})
        Call("addListItem", {list, Text(row)});
    Call("setListItemsBackgroundColor", Color(list, 0x00, 0x40, 0x00, 0xFF));
    Call("setListItemsBackgroundColorEven", Color(list, 0x40, 0x00, 0x00, 0xFF));
    Call("setListItemsBackgroundColorSelected", Color(list, 0x00, 0x00, 0x40, 0xFF));
    Call("selectListItemAt", {list, Number(2), Testing::Boolean(true)});
    Call("setListVerticalScrollBarWidth", {list, Number(10)});
    Call("setListVerticalScrollBarArrowHeight", {list, Number(10)});
    Call("setListScrollBarArrowColor", Color(list, 0x20, 0x20, 0x20, 0xFF));
    Call("setListScrollBarForegroundColor", Color(list, 0x30, 0x10, 0x10, 0xFF));
    const std::vector<uint8> drawn = DrawHUD();

    // Rows left of the bar, the bar the right tenth; nothing to scroll, so the thumb fills the track.
    const std::vector<uint8> reference = Testing::DrawReference(
        kSize, GL_TRIANGLES,
        {Rectangle(-1.0f, 0.5f, 0.8f, 1.0f, 0x80, 0, 0, 255), Rectangle(-1.0f, 0.0f, 0.8f, 0.5f, 0, 0x80, 0, 255), Rectangle(-1.0f, -0.5f, 0.8f, 0.0f, 0, 0, 0x80, 255),
         Rectangle(0.8f, 0.8f, 1.0f, 1.0f, 0x40, 0x40, 0x40, 255), Rectangle(0.8f, -1.0f, 1.0f, -0.8f, 0x40, 0x40, 0x40, 255),
         Rectangle(0.8f, -0.8f, 1.0f, 0.8f, 0x60, 0x20, 0x20, 255)},
        false, Testing::ReferenceTexture(), GetParam());
    Testing::ExpectSameReferencePicture(kSize, drawn, reference, 64 * 48);
}

TEST_P(RendererHUDScriptLiveTest, MovieAndRenderMapComponentsWithoutAFrameShowTheirForegroundColour)
{
    [[maybe_unused]] const LeakCheckPause pause;
    using Testing::Text;
    const QelX::AIVariable movie = Handle(Make(HUDElement::kTypeMovie, -0.5f, 0.0f, 1.0f, 1.0f, 0x00000000));
    const QelX::AIVariable map = Handle(Make(HUDElement::kTypeRenderMap, 0.5f, 0.0f, 1.0f, 1.0f, 0x00000000));
    Call("setMovieClip", {movie, Text("")});
    Call("playMovie", {movie});
    Call("setRenderMap", {map, Text("")});
    Call("setComponentForegroundColor", Color(movie, 0x40, 0x20, 0x10, 0xFF));
    Call("setComponentForegroundColor", Color(map, 0x10, 0x20, 0x40, 0xFF));
    const std::vector<uint8> drawn = DrawHUD();

    const std::vector<uint8> reference =
        Testing::DrawReference(kSize, GL_TRIANGLES,
                               {Rectangle(-1.0f, -0.5f, 0.0f, 0.5f, 0x80, 0x40, 0x20, 255), Rectangle(0.0f, -0.5f, 1.0f, 0.5f, 0x20, 0x40, 0x80, 255)},
                               false, Testing::ReferenceTexture(), GetParam());
    Testing::ExpectSameReferencePicture(kSize, drawn, reference, 64 * 16);
}

// A secure edit set up by its functions shows a star for each letter of its text, cut to its length.
TEST_P(RendererHUDScriptLiveTest, ASecureEditShowsAStarForEachLetterItKeeps)
{
    [[maybe_unused]] const LeakCheckPause pause;
    using Testing::Number;
    GFXFont* font = DejaVuFont();
    ASSERT_NE(font, nullptr);
    HUDElement* component = Make(HUDElement::kTypeEdit, 0.0f, 0.5f, 2.0f, 1.0f, 0x00000000);
    component->SetFont(font);
    const QelX::AIVariable edit = Handle(component);
    Call("setComponentForegroundColor", Color(edit, 255, 255, 255, 255));
    Call("setEditTextHeight", {edit, Number(50)});
    Call("setEditTextMaxLength", {edit, Number(3)});
    Call("setEditText", {edit, Testing::Text("HUDHUD")});
    Call("setEditSecure", {edit, Testing::Boolean(true)});
    const std::vector<uint8> drawn = DrawHUD();
    uint32 outside = 0;
    const uint64 coverage = TopHalfCoverage(drawn, outside);
    const uint64 expected = FreeTypeCoverage("***", 16);
    ASSERT_GT(expected, 0u);
    EXPECT_NEAR(double(coverage), double(expected), double(expected) * 0.1);
    EXPECT_EQ(outside, 0u);
}

// A focused edit shows its caret, a line a pixel or two wide, empty or before its third letter; the
// caret blinks, so the pictures are taken until one catches it lit.
TEST_P(RendererHUDScriptLiveTest, AFocusedEditShowsItsCaretAsAThinLine)
{
    [[maybe_unused]] const LeakCheckPause pause;
    GFXFont* font = DejaVuFont();
    ASSERT_NE(font, nullptr);
    for (const char* text : {"", "abcd"})
    {
        SCOPED_TRACE(text);
        const std::vector<uint32> columns = CaretColumns(font, 0.0f, 2.0f, 0, text);
        EXPECT_GE(columns.size(), 1u);
        EXPECT_LE(columns.size(), 2u);
    }
}

// A 48 x 16 movie sits in a 64 x 16 texture: the component shows the frame alone, across its width.
TEST_P(RendererHUDScriptLiveTest, AMovieComponentShowsItsWholeFrame)
{
    [[maybe_unused]] const LeakCheckPause pause;
    Tools::MovieSpec spec;
    spec.iWidth = 48;
    spec.iHeight = 16;
    // Five seconds of one colour: a player thread held back on a busy machine still finds a frame due.
    spec.iFrameCount = 50;
    // The movie in the game's folder, named by its path there.
    Quorin::Testing::TempFolder files;
    files.Write("clip.ogg", Tools::EncodeOggTheora(spec, Tools::PaintSolidColours({0xE01010, 0xE01010})));
    pKernel->SetRootPath(String((files.Path() + "/").c_str()));
    pKernel->GetHost().SetGameFolder(String(files.Path().c_str()));
    HUDElement* component = Make(HUDElement::kTypeMovie, 0.0f, 0.0f, 2.0f, 1.0f, 0x00000000);
    // Half-scale colours: this grey leaves the frame's own.
    component->iForegroundColor = 0x808080FF;
    const QelX::AIVariable movie = Handle(component);
    Call("setMovieExternalClip", {movie, Testing::Text("clip.ogg")});
    pKernel->GetHost().SetGameFolder(String());
    ASSERT_NE(component->GetMovie(), nullptr);
    Call("playMovie", {movie});
    // The first draw starts the movie; the player converts its first frame for the next.
    DrawHUD();
    ASSERT_TRUE(Quorin::Testing::WaitUntil([&] { return component->GetMovie()->IsFrameReady(); }));
    const std::vector<uint8> drawn = DrawHUD();
    ASSERT_GT(component->GetMovie()->GetTextureWidth(), spec.iWidth);
    // The codec may move a flat colour by a few steps; the rasteriser by 3 more.
    const auto pixel = [&](uint32 x, uint32 y) { return &drawn[(size_t(y) * kSize + x) * 4]; };
    for (uint32 x : {1u, 32u, 62u})
    {
        const uint8* inside = pixel(x, 32);
        EXPECT_NEAR(inside[0], 0xE0, 9) << x;
        EXPECT_NEAR(inside[1], 0x10, 9) << x;
        EXPECT_NEAR(inside[2], 0x10, 9) << x;
        EXPECT_LE(pixel(x, 4)[0], 3) << x;
        EXPECT_LE(pixel(x, 60)[0], 3) << x;
    }
}

// A caret on the view's edge, or on any pixel edge, is still one lit column inside the view.
TEST_P(RendererHUDScriptLiveTest, ACaretOnAPixelEdgeIsOneColumnInsideTheView)
{
    [[maybe_unused]] const LeakCheckPause pause;
    GFXFont* font = DejaVuFont();
    ASSERT_NE(font, nullptr);
    constexpr uint8 kCentre = 0, kLeft = 1, kRight = 2;
    // Edits a half view wide by their left side; the first caret sits on the view's left edge.
    const struct
    {
        float fLeft;
        uint8 iAlignment;
        const char* pText;
    } kCases[] = {
        {-1.0f, kLeft, ""}, {-1.0f, kLeft, "abcd"}, {0.0f, kRight, ""}, {0.0f, kLeft, ""}, {-0.5f, kCentre, ""}, {-1.0f, kCentre, "abcd"},
    };
    for (const auto& test : kCases)
    {
        SCOPED_TRACE(std::to_string(test.fLeft) + " " + std::to_string(test.iAlignment) + " '" + test.pText + "'");
        EXPECT_EQ(CaretColumns(font, test.fLeft + 0.5f, 1.0f, test.iAlignment, test.pText).size(), 1u);
    }
}

INSTANTIATE_TEST_SUITE_P(BackEnds, RendererHUDScriptLiveTest, ::testing::Values(false, true), Testing::BackEndName);
}
}
