#include "EngineCore/HighLevel/ScriptAPI/AIScriptAPI_HUD_Functions.h"
#include "EngineCore/HighLevel/ScriptAPI/AIScriptAPI_HUD_Resources.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"

#include <cmath>
#include <initializer_list>

namespace Quorin::EngineCore::HUDPackage
{
// Rows and cells ---------------------------------------------------------------------------------------------

uint32 GetListItemCount(Component list) { return list->GetListItems().GetCount(); }

ScriptOptional<uint32> AddListItem(Component list, ScriptText text)
{
    const int32 row = list->AddListItem(Borrowed(text), nullptr);
    return {uint32(row), row >= 0};
}

void RemoveListItemAt(Component list, uint32 row) { list->RemoveListItemAt(row); }

void RemoveListAllItems(Component list) { list->RemoveListAllItems(); }

// The cell's own text, copied once: into Lua or the string pool.
const char* GetListItemTextAt(Component list, uint32 row, uint32 column)
{
    const auto& items = list->GetListItems();
    return row < items.GetCount() && column < items[row].aTexts.GetCount() ? items[row].aTexts[column].GetBuffer() : "";
}

void SetListItemTextAt(Component list, uint32 row, uint32 column, ScriptText text) { list->SetListItemTextAt(row, column, Borrowed(text)); }

String GetListItemIconAt(Component list, uint32 row, uint32 column)
{
    const auto& items = list->GetListItems();
    const GFXTexture* icon = row < items.GetCount() && column < items[row].aIcons.GetCount() ? items[row].aIcons[column] : nullptr;
    return icon ? icon->GetName() : String();
}

// Clearing the icon is no success.
bool SetListItemIconAt(Component list, uint32 row, uint32 column, ScriptText name)
{
    if (row >= list->GetListItems().GetCount())
        return false;
    return SetNamedResource<GFXTexture>(name, [&](GFXTexture* icon) { list->SetListItemIconAt(row, column, icon); }) == NameLookup::kSet;
}

// A cell's child becomes the list's child, so only a list takes one, from its own HUD and never an
// enclosing component: a cell of another kind, or of another HUD, would keep a child its owner
// destroys, and an enclosing one would close a loop. Those count as no child.
bool SetListItemChildAt(Component list, uint32 row, uint32 column, OptionalComponent child)
{
    if (row >= list->GetListItems().GetCount())
        return false;
    HUDElement* cell = child.pTarget;
    if (cell && (list->GetType() != HUDElement::kTypeList || cell->GetTree() != list->GetTree() || Encloses(cell, list.pTarget)))
        cell = nullptr;
    list->SetListItemChildAt(row, column, cell);
    return true;
}

// Selection -------------------------------------------------------------------------------------------------

// A negative row does nothing, where the unsigned rule would take it for row 0.
void SelectListItemAt(Component list, float row, bool select)
{
    if (row + 0.000001f > 0.0f)
        list->SelectListItemAt(ScriptValues::ToUInt32(row), select);
}

void SelectListAllItems(Component list, bool select) { list->SelectListAllItems(select); }

void EnableListItemSelectionAt(Component list, uint32 row, bool enable) { list->EnableListItemSelectionAt(row, enable); }

void EnableListSelection(Component list, bool enable) { list->EnableListSelection(enable); }

void EnableListSingleSelectionToggling(Component list, bool enable) { list->EnableListFlag(HUDElement::kListSingleSelectionTogglingDisabled, !enable); }

uint32 GetListSelectedItemCount(Component list) { return list->GetListSelectedItemCount(); }

int32 GetListSelectedItemAt(Component list, uint32 index) { return list->GetListSelectedItemAt(index); }

// Look ------------------------------------------------------------------------------------------------------

// A texture that cannot be found leaves the image in place; nothing tells the script either way.
template <bool Selected>
void SetListItemsBackgroundImage(Component list, ScriptText name)
{
    SetNamedResource<GFXTexture>(name, [&](GFXTexture* image) { list->SetListItemsBackgroundImage(image, Selected); });
}
template void SetListItemsBackgroundImage<false>(Component, ScriptText);
template void SetListItemsBackgroundImage<true>(Component, ScriptText);

template <bool Selected>
String GetListItemsBackgroundImageName(Component list)
{
    const GFXTexture* image = Selected ? list->GetListItemsBackgroundImageSelected() : list->GetListItemsBackgroundImage();
    return image ? image->GetName() : String();
}
template String GetListItemsBackgroundImageName<false>(Component);
template String GetListItemsBackgroundImageName<true>(Component);

void SetListItemsBackgroundColor(Component list, int32 red, int32 green, int32 blue, int32 alpha)
{
    list->iListItemsBackgroundColorOdd = list->iListItemsBackgroundColorEven = PackColor(red, green, blue, alpha);
}

// Columns ---------------------------------------------------------------------------------------------------

// The index as unsigned: a column that cannot be added gives 2^32, not -1.
ScriptDefaulted<float, NoColumn> AddListColumn(Component list) { return {float(uint32(list->AddListColumn()))}; }

uint32 GetListColumnCount(Component list) { return list->GetListColumns().GetCount(); }

void SetListColumnTextAlignmentAt(Component list, uint32 column, uint32 horizontal, uint32 vertical)
{
    list->SetListColumnTextHorizontalAlignmentAt(column, uint8(horizontal));
    list->SetListColumnTextVerticalAlignmentAt(column, uint8(vertical));
}

void SetListColumnWidthAt(Component list, uint32 column, float percent) { list->SetListColumnWidthAt(column, percent * 0.01f); }

float GetListColumnWidthAt(Component list, uint32 column)
{
    return column < list->GetListColumns().GetCount() ? list->GetListColumns()[column].fWidth * 100.0f : 0.0f;
}

// Scrolling -------------------------------------------------------------------------------------------------

void SetListFingerScrollingInertia(Component list, float seconds) { list->SetListFingerScrollingInertia(seconds); }

float GetListFingerScrollingInertia(Component list) { return list->fListFingerScrollingInertia; }

// In percent of the scroll range.
void SetListVerticalScrollPos(Component list, float percent) { list->SetListVerticalScrollPos(percent * list->GetListVerticalScrollRange() * 0.01f); }

float GetListVerticalScrollPos(Component list)
{
    const float range = list->GetListVerticalScrollRange();
    return std::fabs(range) < 0.000001f ? 0.0f : list->GetListVerticalScrollPos() * (1.0f / range) * 100.0f;
}

// True when any image was cleared or replaced; later images are tried after one that was not found.
static bool SetScrollBarImages(HUDElement& list, uint32 first, std::initializer_list<ScriptText> names)
{
    bool changed = false;
    uint32 index = first;
    for (const ScriptText& name : names)
    {
        const uint32 slot = index++;
        changed |= SetNamedResource<GFXTexture>(name, [&](GFXTexture* image) { list.SetListScrollBarImage(slot, image); }) != NameLookup::kMissing;
    }
    return changed;
}

template <uint32 First>
bool SetListScrollBarImages(Component list, ScriptText top, ScriptText middle, ScriptText bottom)
{
    return SetScrollBarImages(*list.pTarget, First, {top, middle, bottom});
}
template bool SetListScrollBarImages<2>(Component, ScriptText, ScriptText, ScriptText);
template bool SetListScrollBarImages<5>(Component, ScriptText, ScriptText, ScriptText);

bool SetListScrollBarArrowImages(Component list, ScriptText top, ScriptText bottom) { return SetScrollBarImages(*list.pTarget, 0, {top, bottom}); }
}
