#pragma once

#include "EngineCore/LowLevel/Foundation/Array.h"
#include "EngineCore/LowLevel/Foundation/CountedString.h"
#include "EngineCore/LowLevel/Foundation/Memory.h"
#include "EngineCore/LowLevel/Foundation/String.h"
#include "EngineCore/LowLevel/Foundation/Timer.h"
#include "EngineCore/LowLevel/Foundation/Vector2.h"

namespace Quorin::EngineCore
{
class GFXFont;
class GFXPixelMap;
class GFXRenderMap;
class GFXTexture;
class HUDAction;
class HUDTree;
class MOVMovie;
class Waveform;

// One component of a user's HUD. Every kind is this one record: the members of all kinds, a kind set
// once at creation, and operations on one kind's members or on all. Only the tree creates and
// destroys components. Positions and sizes are in the parent's -1..1 space (the viewport's at top
// level); colours are packed red << 24 | green << 16 | blue << 8 | alpha.
class HUDElement : public TaggedObject<kMemoryTagHUD>
{
public:
    enum Type : uint8
    {
        kTypeContainer = 1,
        kTypeButton = 2,
        kTypeList = 3,
        kTypeLabel = 4,
        kTypePicture = 5,
        kTypeEdit = 6,
        kTypeMovie = 7,
        kTypeProgress = 8,
        kTypeVideoCapture = 10,
        kTypeSlider = 11,
        kTypeRenderMap = 12,
        kTypePixelMap = 14,
        kTypeCheck = 15,
    };
    static constexpr uint32 kFlagVisible = 0x01;
    static constexpr uint32 kFlagActive = 0x02;
    static constexpr uint32 kFlagFocusable = 0x04;
    static constexpr uint32 kFlagAspectInvariant = 0x08;
    static constexpr uint32 kFlagTextAntialiasing = 0x10;
    static constexpr uint32 kFlagIgnoredByMouse = 0x20;
    static constexpr uint32 kFlagAdjustedToNearestPixels = 0x40;
    // The kind flag of containers (clip), edits (secure display) and checks (checked).
    static constexpr uint8 kKindFlagContainerClip = 0x02;
    static constexpr uint8 kKindFlagEditSecure = 0x02;
    static constexpr uint8 kKindFlagCheckChecked = 0x02;
    // A movie component's movie was seen ended, and its stop action ran for that end.
    static constexpr uint8 kKindFlagMovieEnded = 0x02;
    static constexpr uint8 kShapeEllipse = 2;
    static constexpr uint8 kEncodingUTF8 = 1;
    static constexpr uint16 kNoCursor = 0xFFFF;
    // Opaque white: text and a pixel map (which the foreground tints) show as they are.
    static constexpr uint32 kDefaultForegroundColor = 0xFFFFFFFF;

    // Scripts choose how many cells a row has and how long their texts are: both count against their
    // memory budget.
    static constexpr uint8 kCellTag = kMemoryTagScriptValues;
    // One row of a list: a text, an icon and a child component per cell.
    struct ListItem
    {
        uint32 iFlags = 0;
        Array<CountedString<kCellTag>, kCellTag> aTexts;
        Array<GFXTexture*, kCellTag> aIcons;
        Array<HUDElement*, kCellTag> aChildren;
    };
    struct ListColumn
    {
        float fWidth = 1.0f;
        uint8 iTextHorizontalAlignment = 0;
        uint8 iTextVerticalAlignment = 0;
    };

    HUDElement();
    // Only through the tree: detaches from the parent, releases what it holds and destroys the children.
    ~HUDElement();
    HUDElement(const HUDElement&) = delete;
    HUDElement& operator=(const HUDElement&) = delete;

    // Once, at creation.
    void SetType(uint8 type);
    [[nodiscard]] uint8 GetType() const { return iType; }
    [[nodiscard]] HUDTree* GetTree() const { return pTree; }
    void SetTree(HUDTree* tree) { pTree = tree; }
    [[nodiscard]] HUDElement* GetParent() const { return pParent; }
    [[nodiscard]] const Array<HUDElement*, kMemoryTagHUD>& GetChildren() const { return aChildren; }
    [[nodiscard]] bool TakesChildren() const { return iType == kTypeContainer || iType == kTypeList; }
    [[nodiscard]] bool HasFlags(uint32 flags) const { return (iFlags & flags) == flags; }

    // Common properties: hiding, deactivating, a zero opacity or a zero size drop the focus.
    void SetOpacity(uint32 value);
    void SetVisible(bool visible);
    void SetActive(bool active);
    void SetSize(const Vector2& size);
    void SetZOrder(uint8 z);
    void SetBackgroundImage(GFXTexture* texture);
    void SetLabelIcon(GFXTexture* texture) { ReplaceTexture(pIcon, texture); }
    void SetSliderThumbImage(GFXTexture* texture) { ReplaceTexture(pIcon, texture); }
    void SetCheckCheckedIcon(GFXTexture* texture) { ReplaceTexture(pIcon, texture); }
    void SetCheckUncheckedIcon(GFXTexture* texture) { ReplaceTexture(pUncheckedIcon, texture); }
    void SetMovie(MOVMovie* movie);
    void SetRenderMap(GFXRenderMap* map);
    void SetPixelMap(GFXPixelMap* map);
    void SetListItemsBackgroundImage(GFXTexture* texture, bool selected) { ReplaceTexture(selected ? pListItemsBackgroundImageSelected : pListItemsBackgroundImage, texture); }
    // 0 and 1 the top and bottom arrows, 2 to 4 the bar's background top, middle and bottom, 5 to 7 its thumb's.
    void SetListScrollBarImage(uint32 index, GFXTexture* texture)
    {
        if (index < 8)
            ReplaceTexture(apListScrollBarImages[index], texture);
    }
    void SetContainerClipChildren(bool clip) { SetKindFlag(kKindFlagContainerClip, clip); }
    void SetOpacityWaveModifier(uint32 type, float base, float amplitude, float phase, float frequency);
    [[nodiscard]] const Waveform* GetOpacityWave() const { return pOpacityWave; }

    // Parent and child links (containers and lists only).
    void AddChild(HUDElement* child);
    void RemoveChild(HUDElement* child);

    // Geometry. `aspect` is the tree's inverse aspect factor.
    [[nodiscard]] Vector2 GetOriginOffset() const;
    [[nodiscard]] float GetScreenSpaceAspectRatio(float aspect) const;
    // Width as the parent's space sees it, with `scale` the scale of that space.
    [[nodiscard]] float GetEffectiveWidth(float aspect, float scale) const;
    [[nodiscard]] Vector2 GetCenter(float aspect, float scale) const;
    // A point of the component's own -1..1 space to the screen, and back (`ratio` starts at 1).
    [[nodiscard]] Vector2 ComputeScreenSpacePoint(const Vector2& point, float aspect) const;
    [[nodiscard]] Vector2 ComputeLocalPoint(const Vector2& point, float aspect, float& ratio) const;
    // Moves this component onto a point of the other's -1..1 space, or sizes it to the other's
    // width or height, as this component's parent sees them; nothing unless the other is live in
    // this component's tree.
    void MatchScreenSpaceCenter(const HUDElement* other) { MatchScreenSpacePoint(other, Vector2(0.0f, 0.0f)); }
    void MatchScreenSpaceBottomLeftCorner(const HUDElement* other) { MatchScreenSpacePoint(other, Vector2(-1.0f, -1.0f)); }
    void MatchScreenSpaceTopLeftCorner(const HUDElement* other) { MatchScreenSpacePoint(other, Vector2(-1.0f, 1.0f)); }
    void MatchScreenSpaceBottomRightCorner(const HUDElement* other) { MatchScreenSpacePoint(other, Vector2(1.0f, -1.0f)); }
    void MatchScreenSpaceTopRightCorner(const HUDElement* other) { MatchScreenSpacePoint(other, Vector2(1.0f, 1.0f)); }
    void MatchScreenSpaceWidth(const HUDElement* other) { MatchScreenSpaceExtent(other, true); }
    void MatchScreenSpaceHeight(const HUDElement* other) { MatchScreenSpaceExtent(other, false); }
    // Corners of a slider's thumb in its 0..1 space, for the slider's screen height over its width.
    [[nodiscard]] Vector2 GetSliderThumbMin(float ratio) const;
    [[nodiscard]] Vector2 GetSliderThumbMax(float ratio) const;

    // Lists: rows and columns.
    int32 AddListColumn();
    int32 AddListItem(const String& text, GFXTexture* icon);
    void RemoveListItemAt(uint32 row);
    void RemoveListAllItems();
    void SetListItemChildAt(uint32 row, uint32 column, HUDElement* child);
    // Null where the cell holds none.
    [[nodiscard]] HUDElement* GetListItemChildAt(uint32 row, uint32 column) const;
    // The column and every row's cell in it (its text, icon and child component, which is destroyed).
    void RemoveListColumnAt(uint32 column);
    void ClearListItemChildReferences(const HUDElement* child);
    [[nodiscard]] const Array<ListItem, kMemoryTagHUD>& GetListItems() const { return aListItems; }
    void SetListItemTextAt(uint32 row, uint32 column, const String& text);
    void SetListItemIconAt(uint32 row, uint32 column, GFXTexture* icon);

    // List selection: 1 when the row changed, else 0.
    static constexpr uint32 kListItemSelected = 0x02;
    static constexpr uint32 kListItemSelectionDisabled = 0x04;
    static constexpr uint8 kListSingleSelection = 0x02;
    static constexpr uint8 kListSmoothScrolling = 0x04;
    static constexpr uint8 kListSelectionDisabled = 0x08;
    static constexpr uint8 kListMouseWheelHandling = 0x10;
    static constexpr uint8 kListSingleSelectionTogglingDisabled = 0x20;
    static constexpr uint8 kListFingerScrolling = 0x40;
    static constexpr uint8 kListScrollBarFading = 0x80;
    uint32 SelectListItemAt(uint32 row, bool select);
    void SelectListAllItems(bool select);
    uint32 ToggleListItemSelectionAt(uint32 row);
    void EnableListItemSelectionAt(uint32 row, bool enable);
    void EnableListSelection(bool enable);
    [[nodiscard]] uint32 GetListSelectedItemCount() const;
    [[nodiscard]] int32 GetListSelectedItemAt(uint32 n) const;
    [[nodiscard]] bool IsListItemSelected(uint32 row) const { return row < aListItems.GetCount() && (aListItems[row].iFlags & kListItemSelected); }
    // The list flags that say a way of scrolling or selecting (one of the kList constants).
    void EnableListFlag(uint8 flag, bool enable) { SetKindFlag(flag, enable); }

    // List scrolling, in list heights below the top of the content: 0 to the scroll range.
    [[nodiscard]] float GetListVerticalScrollRange() const;
    void SetListVerticalScrollPos(float position);
    [[nodiscard]] float GetListVerticalScrollPos() const { return fListVerticalScrollPos; }
    [[nodiscard]] float GetListVerticalScrollTarget() const { return fListVerticalScrollTarget; }
    [[nodiscard]] float GetListVerticalScrollVelocity() const { return fListVerticalScrollVelocity; }
    void SetListVerticalScrollVelocity(float velocity) { fListVerticalScrollVelocity = velocity; }
    void ScrollListUp();
    void ScrollListDown();
    void SetListFingerScrollingInertia(float seconds);
    // One step of the scrolling model, as the drawing takes it.
    void UpdateListScrolling();
    // The first and last rows in view, -1 for an empty list, with the part of each hidden.
    [[nodiscard]] int32 GetListFirstVisibleItem(float& hidden) const;
    [[nodiscard]] int32 GetListLastVisibleItem(float& hidden) const;
    // Corners (lower left, upper right) in the list's 0..1 space.
    [[nodiscard]] Vector2 GetListScrollBarThumbMin() const;
    [[nodiscard]] Vector2 GetListScrollBarThumbMax() const;
    [[nodiscard]] const Array<ListColumn, kMemoryTagHUD>& GetListColumns() const { return aListColumns; }
    // A column that does not exist is left alone.
    void SetListColumnWidthAt(uint32 column, float width)
    {
        if (column < aListColumns.GetCount())
            aListColumns[column].fWidth = width;
    }
    void SetListColumnTextHorizontalAlignmentAt(uint32 column, uint8 alignment)
    {
        if (column < aListColumns.GetCount())
            aListColumns[column].iTextHorizontalAlignment = alignment;
    }
    void SetListColumnTextVerticalAlignmentAt(uint32 column, uint8 alignment)
    {
        if (column < aListColumns.GetCount())
            aListColumns[column].iTextVerticalAlignment = alignment;
    }

    // Text: every writer but the edit's stores the text whole.
    void SetText(const String& text);
    [[nodiscard]] const String& GetText() const { return sText; }
    void SetFont(GFXFont* font);
    [[nodiscard]] GFXFont* GetFont() const { return pFont; }
    // Prepares the dynamic font's glyphs of the text.
    void UpdateTextGlyphs();
    void SetEditTextEncoding(uint8 encoding);
    // The lines the text takes in the component, wrapped at its width; 0 without a font or a text.
    [[nodiscard]] uint32 GetTextTotalLineCount();
    // The character index nearest to a point of the HUD's space, as the text is drawn; the cursor
    // unchanged without a font or a text.
    [[nodiscard]] uint16 GetEditCursorPositionAtPoint(const Vector2& point);

    // Edits: the cursor is a byte offset, counted in characters on request in UTF-8.
    void SetEditText(const String& text);
    [[nodiscard]] uint16 GetEditCursorPosition(bool inCharacters) const;
    void SetEditCursorPosition(uint16 position, bool inCharacters);
    void MoveEditCursorRight();
    void MoveEditCursorLeft();
    void InsertEditCharacter(uint8 byte);
    void InsertEditText(const uint8* bytes, uint32 count);
    void DeleteEditCharacterAtCursor();
    void DeleteEditCharacterBeforeCursor();
    [[nodiscard]] String GetEditTextBeforeCursor() const;
    [[nodiscard]] String GetEditTextAfterCursor() const;
    void SetEditSecure(bool secure);
    void SetCheckState(bool checked) { SetKindFlag(kKindFlagCheckChecked, checked); }
    [[nodiscard]] bool IsChecked() const { return (iKindFlags & kKindFlagCheckChecked) != 0; }

    // Members written directly by their writers (scripts, templates, actions, input).
    uint32 iFlags = kFlagVisible;
    Vector2 oPosition;
    Vector2 oSize;
    float fRotation = 0.0f;
    uint8 iOrigin = 0;
    uint8 iOpacity = 255;
    uint8 iFillMode = 0;
    uint8 iBlendMode = 0;
    uint8 iShapeType = 0;
    uint16 iEditCursorPosition = 0;
    float fShapeRoundRectangleCornerRadius = 0.05f;
    float fShapeEllipseMinAngle = 0.0f;
    float fShapeEllipseMaxAngle = 6.2831855f;
    uint32 iBackgroundColor = 0x444444CC;
    uint32 iForegroundColor = kDefaultForegroundColor;
    uint32 iBorderColor = 0x000000FF;
    Vector2 oBackgroundImageUVOffset;
    Vector2 oBackgroundImageUVScale{1.0f, 1.0f};
    uint8 iBackgroundImageAddressingModeU = 1;
    uint8 iBackgroundImageAddressingModeV = 1;
    uint8 iProgressValue = 0;
    // The progress's type, or the slider's: 0 left to right, 1 right to left, 2 bottom to top, 3 top to bottom.
    uint8 iProgressType = 0;
    uint8 iTextHorizontalAlignment = 0;
    uint8 iTextVerticalAlignment = 0;
    int16 iSliderRangeMin = 0;
    int16 iSliderRangeMax = 255;
    int16 iSliderValue = 0;
    float fListIconsHeight = 1.0f;
    float fTextHeight = 0.5f;
    float fTextLetterSpacing = 0.05f;
    float fTextLineSpacing = 0.05f;
    float fListTextLeftMargin = 0.0f;
    float fListTextRightMargin = 0.0f;
    uint16 iTextDisplayRangeMin = 0;
    uint16 iTextDisplayRangeMax = 0xFFFF;
    uint16 iEditTextMaxLength = 1024;
    uint8 iTextCase = 0;
    uint8 iZOrder = 127;
    uint16 iEditSelectionStart = 0xFFFF;
    uint16 iEditSelectionEnd = 0xFFFF;
    uint32 iListItemsBackgroundColorOdd = 0x444444CC;
    uint32 iListItemsBackgroundColorEven = 0x444444CC;
    uint32 iListItemsBackgroundColorSelected = 0x444444FF;
    uint32 iListItemsForegroundColorSelected = 0xFFFF00FF;
    float fListItemsHeight = 0.125f;
    float fListVerticalScrollTarget = 0.0f;
    float fListVerticalScrollPos = 0.0f;
    float fListVerticalScrollVelocity = 0.0f;
    float fListScrollBarOpacity = 1.0f;
    float fListVerticalScrollBarWidth = 0.05f;
    float fListVerticalScrollBarArrowHeight = 0.05f;
    float fListFingerScrollingInertia = 0.0f;
    uint8 iKindFlags = 0;
    uint8 iTextEncoding = 0;
    uint8 iTextDirection = 0;
    uint8 iBackgroundImageFilteringMode = 4;
    uint32 iListScrollBarBackgroundColor = 0x000000FF;
    uint32 iListScrollBarForegroundColor = 0x666666FF;
    uint32 iListScrollBarArrowColor = 0x555555FF;
    Timer oListScrollTimer;
    Vector2 oPixelMapUVOffset;
    Vector2 oPixelMapUVScale{1.0f, 1.0f};
    // Not held: the tree checks them.
    HUDAction* pPrimaryAction = nullptr;
    HUDAction* pSecondaryAction = nullptr;
    HUDAction* pOnKeyUpAction = nullptr;
    HUDAction* pOnKeyDownAction = nullptr;
    HUDAction* pOnKeyRightAction = nullptr;
    HUDAction* pOnKeyLeftAction = nullptr;
    HUDAction* pOnGainFocusAction = nullptr;
    HUDAction* pOnLooseFocusAction = nullptr;
    HUDAction* pOnMouseEnterAction = nullptr;
    HUDAction* pOnMouseLeaveAction = nullptr;

    // Held references, read by the drawing.
    [[nodiscard]] GFXTexture* GetBackgroundImage() const { return pBackgroundImage; }
    [[nodiscard]] GFXTexture* GetIcon() const { return pIcon; }
    [[nodiscard]] GFXTexture* GetUncheckedIcon() const { return pUncheckedIcon; }
    [[nodiscard]] MOVMovie* GetMovie() const { return pMovie; }
    [[nodiscard]] GFXTexture* GetListItemsBackgroundImage() const { return pListItemsBackgroundImage; }
    [[nodiscard]] GFXTexture* GetListItemsBackgroundImageSelected() const { return pListItemsBackgroundImageSelected; }
    [[nodiscard]] GFXTexture* GetListScrollBarImage(uint32 index) const { return index < 8 ? apListScrollBarImages[index] : nullptr; }
    [[nodiscard]] GFXRenderMap* GetRenderMap() const { return pRenderMap; }
    [[nodiscard]] GFXPixelMap* GetPixelMap() const { return pPixelMap; }

private:
    // The tree orders siblings in place.
    friend class HUDTree;

    static void ReplaceTexture(GFXTexture*& held, GFXTexture* texture);
    // Cuts the links to its parent, children and tree, for a tree that lets all its components go at
    // once: none of them then looks for itself in the others as it goes.
    void ForgetRelatives();
    void DestroyListCellChild(ListItem& item, uint32 column);
    // The other's point in this component's parent space; false when the other is not live here.
    [[nodiscard]] bool GetMatchPoint(const HUDElement* other, const Vector2& corner, Vector2& point) const;
    void MatchScreenSpacePoint(const HUDElement* other, const Vector2& corner);
    void MatchScreenSpaceExtent(const HUDElement* other, bool width);
    void SetKindFlag(uint8 flag, bool set) { iKindFlags = uint8(set ? iKindFlags | flag : iKindFlags & ~flag); }
    // The tree's focus leaves this component when it holds it.
    void DropFocus();
    // A video capture component is one of the capture device's users while the device took it.
    void SetVideoCaptureUser(bool user);
    // A point of a list cell's -1..1 space in the list's space.
    [[nodiscard]] Vector2 ComputeListCellPoint(const Vector2& point, uint32 row, uint32 column) const;
    // The cell of this list that holds `child`: false when none.
    [[nodiscard]] bool FindListCell(const HUDElement* child, uint32& row, uint32& column) const;
    // The byte length of the text, its terminator left out.
    [[nodiscard]] uint32 GetTextLength() const { return sText.GetCharCount(); }
    void ReplaceEditText(const char* bytes, uint32 length);
    struct TextLayout;
    // False without a font, a text or a tree.
    bool LayOutText(TextLayout& layout, bool withPositions);

    uint8 iType = 0;
    bool bVideoCaptureUser = false;
    // Scripts choose its length: counted against their memory budget, which may refuse it (the
    // component then shows no text).
    CountedString<kCellTag> sText;
    GFXTexture* pBackgroundImage = nullptr;
    GFXTexture* pIcon = nullptr;
    GFXTexture* pUncheckedIcon = nullptr;
    HUDElement* pParent = nullptr;
    HUDTree* pTree = nullptr;
    Array<HUDElement*, kMemoryTagHUD> aChildren;
    GFXFont* pFont = nullptr;
    GFXTexture* pListItemsBackgroundImage = nullptr;
    GFXTexture* pListItemsBackgroundImageSelected = nullptr;
    Array<ListItem, kMemoryTagHUD> aListItems;
    Array<ListColumn, kMemoryTagHUD> aListColumns;
    GFXTexture* apListScrollBarImages[8] = {};
    MOVMovie* pMovie = nullptr;
    GFXRenderMap* pRenderMap = nullptr;
    GFXPixelMap* pPixelMap = nullptr;
    Waveform* pOpacityWave = nullptr;
};
}
