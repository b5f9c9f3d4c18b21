#pragma once

#include "EngineCore/LowLevel/Core/Resource.h"
#include "EngineCore/LowLevel/Foundation/Memory.h"
#include "EngineCore/LowLevel/Foundation/StringHashTable.h"
#include "EngineCore/LowLevel/Foundation/Vector2.h"

namespace Quorin::EngineCore
{
class File;

// A ready-made piece of HUD (kind 19, "hud" files): components with their properties and parents,
// actions as command texts and timers, under local tags, from which a tree builds instances. Files of
// versions 0 to 12 load; saves write version 12. Every count read from a file is bounded by the bytes
// of its section before anything is made of it.
class HUDTemplate : public Resource, public TaggedObject<kMemoryTagHUD>
{
public:
    static constexpr uint32 kResourceType = ResourceKind::kHUDTemplate;
    static constexpr uint8 kVersion = 12;
    // A tag taken by an earlier record gets "0"s appended; past this many the record is dropped.
    static constexpr uint32 kMaxTagSuffixes = 64;

    // A resource a description names: the name as read, and the reference when it could be had.
    struct HeldResource
    {
        Resource* pResource = nullptr;
        String sName;
    };
    enum ListColor : uint8
    {
        kListColorOddRows,
        kListColorEvenRows,
        kListColorSelectedRows,
        kListColorSelectedText,
        kListColorScrollBarBackground,
        kListColorScrollBarForeground,
        kListColorScrollBarArrow,
        kListColorCount
    };
    // Images of a list's scroll bar, in file order.
    static constexpr uint32 kListScrollBarImageCount = 8;
    // The handlers every kind has: gain focus, lose focus, mouse enter, mouse leave.
    static constexpr uint32 kEventActionCount = 4;

    // One component. Fields of other kinds stay zero.
    struct ElementDesc
    {
        uint8 iKind = 0;
        String sParentTag;
        uint32 iFlags = 0;
        uint8 iOrigin = 0;
        Vector2 oPosition;
        Vector2 oSize;
        float fRotation = 0.0f;
        uint8 iOpacity = 0;
        uint8 iFillMode = 0;
        uint8 iBlendMode = 0;
        uint8 iShapeType = 0;
        uint8 iZOrder = 0;
        float fCornerRadius = 0.0f;
        uint32 iBackgroundColor = 0;
        uint32 iForegroundColor = 0;
        uint32 iBorderColor = 0;
        HeldResource oBackgroundImage;
        Vector2 oUVOffset;
        Vector2 oUVScale;
        uint8 iAddressingModeU = 0;
        uint8 iAddressingModeV = 0;
        String aEventActions[kEventActionCount];
        // Texts of labels, buttons, edits and checks (and a list's text settings).
        uint8 iKindFlags = 0;
        String sText;
        float fTextHeight = 0.0f;
        float fTextLetterSpacing = 0.0f;
        float fTextLineSpacing = 0.0f;
        uint8 iTextCase = 0;
        uint8 iTextEncoding = 0;
        uint8 iTextDirection = 0;
        uint8 iTextHorizontalAlignment = 0;
        uint8 iTextVerticalAlignment = 0;
        HeldResource oFont;
        // Button: on-click, on-clicked; check: on-checked, on-unchecked; edit, slider: on-changed;
        // list: on-selection-changed.
        String aKindActions[2];
        // Check: checked and unchecked icons; slider: the thumb.
        HeldResource oIcon;
        HeldResource oUncheckedIcon;
        uint8 iProgressValue = 0;
        uint8 iProgressType = 0;
        uint8 iSliderType = 0;
        int16 iSliderRangeMin = 0;
        int16 iSliderRangeMax = 0;
        int16 iSliderValue = 0;
        // Movie, render map or pixel map.
        HeldResource oMedia;
        uint8 iListFlags = 0;
        float fListTextLeftMargin = 0.0f;
        float fListTextRightMargin = 0.0f;
        float fListItemsHeight = 0.0f;
        HeldResource oListItemsImage;
        HeldResource oListSelectedItemsImage;
        uint32 aListColors[kListColorCount] = {};
        HeldResource aListScrollBarImages[kListScrollBarImageCount];
        float fListScrollBarWidth = 0.0f;
        float fListScrollBarArrowHeight = 0.0f;
    };
    struct ActionDesc
    {
        Array<String, kMemoryTagHUD> aCommands;
        String sNote;
    };
    struct TimerDesc
    {
        uint32 iPeriod = 0;
        String sAction;
    };

    // The create function of kind 19: a saveable, empty template with one reference.
    static bool Create(Resource*& resource);
    void Release() override
    {
        if (DropReference())
            delete this;
    }

    // Null for an empty or taken tag.
    ElementDesc* AddElementDesc(const String& tag, uint8 kind);
    ActionDesc* AddActionDesc(const String& tag);
    TimerDesc* AddTimerDesc(const String& tag);
    // An element goes with every description below it in the parent chain.
    void RemoveElementDesc(const String& tag);
    void RemoveActionDesc(const String& tag);
    void RemoveTimerDesc(const String& tag);
    void RemoveAllElementDescs();
    void RemoveAllActionDescs();
    void RemoveAllTimerDescs();

    [[nodiscard]] const StringHashTable<ElementDesc*, kMemoryTagHUD>& GetElementDescs() const { return hElementDescs; }
    [[nodiscard]] const StringHashTable<ActionDesc*, kMemoryTagHUD>& GetActionDescs() const { return hActionDescs; }
    [[nodiscard]] const StringHashTable<TimerDesc*, kMemoryTagHUD>& GetTimerDescs() const { return hTimerDescs; }
    [[nodiscard]] const String& GetInitialAction() const { return sInitialAction; }
    void SetInitialAction(const String& tag) { sInitialAction = tag; }

    bool CollectReferencedResources(uint32 kind, Array<ResourceRef>& refs, bool onlyFlagged) const override;
    bool Load() override;
    bool Reload() override;
    bool Save(const String& path) override;

    // The content after the header, in the layout of `version`. The tools write names of resources
    // that nothing loaded (`unheldNames`); the engine writes only what it holds.
    void WriteContent(File& file, uint8 version, bool unheldNames) const;
    // The content after a header of `version`.
    void ReadContent(File& file, uint8 version);

private:
    friend class ResourceSupport;

    HUDTemplate() : Resource(kResourceType) {}
    ~HUDTemplate() override;

    void ReadElements(File& file, uint8 version);
    void ReadActions(File& file, uint8 version);
    void ReadTimers(File& file);

    StringHashTable<ElementDesc*, kMemoryTagHUD> hElementDescs;
    StringHashTable<ActionDesc*, kMemoryTagHUD> hActionDescs;
    StringHashTable<TimerDesc*, kMemoryTagHUD> hTimerDescs;
    String sInitialAction;
};
}
