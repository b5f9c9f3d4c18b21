/*
 * Keeps the rows, columns and cells of a list component, with its selection, scrolling and scroll
 * bar geometry. A row holds separate arrays of texts, icons and child elements; each may be
 * shorter than the column list, and the cell setters pad them as needed. Scroll positions are
 * fractions of the content's height, from 0 to GetListVerticalScrollRange. The scroll calls set a
 * target, UpdateListScrolling moves the position towards it, and the visible rows and the thumb
 * are worked out from the position.
 */
#include "EngineCore/HighLevel/HUD/HUDElement.h"
#include "EngineCore/HighLevel/HUD/HUDTree.h"
#include "EngineCore/HighLevel/Scripting/ScriptBudget.h"
#include "EngineCore/LowLevel/Foundation/RefCounter.h"
#include "EngineCore/LowLevel/Foundation/ScriptBlockCharge.h"
#include "EngineCore/LowLevel/Graphics/GFXFont.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"

#include <algorithm>
#include <cmath>

namespace Quorin::EngineCore
{
namespace
{
// Room for a row's cells up to `column` at once: a script's column may lie far past the last, and
// growing a cell at a time would copy the row over and over. Refused past the budget, with a warning.
template <typename Cells>
bool ReserveCells(Cells& cells, uint32 column)
{
    // The sum is taken in 64 bits, as column 0xFFFFFFFF plus one would wrap to 0 in 32 and reserve
    // nothing.
    if (cells.Reserve(uint64(column) + 1))
        return true;
    ScriptBlockCharge::LogRefused("a list row", (uint64(column) + 1) * sizeof(cells[0]));
    return false;
}
}

int32 HUDElement::AddListColumn()
{
    const uint32 index = aListColumns.Add(ListColumn());
    return index == kNotFound ? -1 : int32(index);
}

int32 HUDElement::AddListItem(const String& text, GFXTexture* icon)
{
    // A text past the budget adds no row, as a copy of it refused would leave the row's cell empty.
    if (!CountedString<kCellTag>::Fits(text.GetLength()))
    {
        ScriptBudget::LogRefused("a list row's text", text.GetLength());
        return -1;
    }
    const uint32 index = aListItems.AddEmpty();
    if (index == kNotFound)
        return -1;
    ListItem& item = aListItems[index];
    // The lengths are compared as well, so a row whose text was stored but came out shorter is
    // also given up.
    if (item.aTexts.Add(text) == kNotFound || item.aTexts[0].GetLength() != text.GetLength())
    {
        aListItems.RemoveAt(index);
        return -1;
    }
    // The icon's reference is taken only once the text is in, so the failure path above has no
    // reference to give back.
    item.aIcons.Add(icon);
    if (icon)
        icon->AddRef();
    item.aChildren.Add(nullptr);
    return int32(index);
}

void HUDElement::RemoveListItemAt(uint32 row)
{
    if (row >= aListItems.GetCount())
        return;
    ListItem& item = aListItems[row];
    for (GFXTexture* icon : item.aIcons)
        if (icon)
            icon->Release();
    item.aIcons.RemoveAll();
    // The count holds still during this loop, as DestroyListCellChild only nulls the cell. Icons
    // and children must go before the row does, since `item` refers into aListItems.
    for (uint32 column = 0; column < item.aChildren.GetCount(); ++column)
        DestroyListCellChild(item, column);
    aListItems.RemoveAt(row);
}

void HUDElement::DestroyListCellChild(ListItem& item, uint32 column)
{
    HUDElement* child = column < item.aChildren.GetCount() ? item.aChildren[column] : nullptr;
    if (!child)
        return;
    // The cell forgets it first: its destruction looks for it in the cells.
    item.aChildren[column] = nullptr;
    // The child is unlinked from both sides before the tree destroys it, so neither this component
    // nor the child still points at the other by then. Without a tree it is only unlinked.
    const uint32 index = aChildren.Find(child);
    if (index != kNotFound)
        aChildren.RemoveAt(index);
    child->pParent = nullptr;
    if (pTree)
        pTree->DestroyComponent(child);
}

void HUDElement::RemoveListColumnAt(uint32 column)
{
    if (column >= aListColumns.GetCount())
        return;
    for (ListItem& item : aListItems)
    {
        // Each array is checked on its own, as a row can have a text in this column and no icon or
        // child, or the reverse.
        if (column < item.aTexts.GetCount())
            item.aTexts.RemoveAt(column);
        if (column < item.aIcons.GetCount())
        {
            // Released before the cell is removed, as the cell holds the pointer needed for it.
            if (item.aIcons[column])
                item.aIcons[column]->Release();
            item.aIcons.RemoveAt(column);
        }
        if (column < item.aChildren.GetCount())
        {
            DestroyListCellChild(item, column);
            item.aChildren.RemoveAt(column);
        }
    }
    aListColumns.RemoveAt(column);
}

HUDElement* HUDElement::GetListItemChildAt(uint32 row, uint32 column) const
{
    // Null is returned both for a cell that doesn't exist and for one that holds no child, so
    // callers can't tell the two apart.
    if (row >= aListItems.GetCount() || column >= aListItems[row].aChildren.GetCount())
        return nullptr;
    return aListItems[row].aChildren[column];
}

void HUDElement::RemoveListAllItems()
{
    // Rows go from the last to the first, so no remaining row has to shift down.
    while (aListItems.GetCount())
        RemoveListItemAt(aListItems.GetCount() - 1);
    // Target, position and velocity are cleared together; a leftover velocity would push the next
    // content's scrolling along.
    fListVerticalScrollTarget = fListVerticalScrollPos = fListVerticalScrollVelocity = 0.0f;
}

void HUDElement::SetListItemChildAt(uint32 row, uint32 column, HUDElement* child)
{
    if (row >= aListItems.GetCount())
        return;
    Array<HUDElement*, kCellTag>& cells = aListItems[row].aChildren;
    // Room is secured before the padding starts, so a refused column leaves the row as it was.
    if (!ReserveCells(cells, column))
        return;
    while (cells.GetCount() <= column)
        cells.Add(nullptr);
    // Setting the same child again must stop here, or it would be removed below as the cell's old
    // child.
    if (cells[column] == child)
        return;
    if (cells[column])
        RemoveChild(cells[column]);
    if (child)
        AddChild(child);
    // Written after both calls, so the cell ends up with the new child whatever they did to the
    // cells.
    cells[column] = child;
}

void HUDElement::ClearListItemChildReferences(const HUDElement* child)
{
    if (iType != kTypeList)
        return;
    // The search doesn't stop at the first match, so no cell keeps a pointer to the child even if
    // several held it.
    for (ListItem& item : aListItems)
        for (HUDElement*& cell : item.aChildren)
            if (cell == child)
                cell = nullptr;
}

bool HUDElement::FindListCell(const HUDElement* child, uint32& row, uint32& column) const
{
    // Cells are searched row by row and the first match wins. The outputs mean something only when
    // true is returned: after a failed search `row` equals the row count.
    for (row = 0; row < aListItems.GetCount(); ++row)
    {
        column = aListItems[row].aChildren.Find(const_cast<HUDElement*>(child));
        if (column != kNotFound)
            return true;
    }
    return false;
}

Vector2 HUDElement::ComputeListCellPoint(const Vector2& point, uint32 row, uint32 column) const
{
    // Maps a point in a cell's own -1..1 space to the list's. Widths are shares of what the scroll
    // bar leaves, and a row is 2c high there. With a bar of 0.1, rows of 0.2, two columns of 0.5
    // and no scrolling, the centre of row 1, column 1 has before = 0.5 and g = 0.45, which gives x
    // = -1 + 0.9 + 0.45 = 0.35 and y = 1 - 0.2 - 0.4 = 0.4.
    const float c = fListItemsHeight, scrollBar = fListVerticalScrollBarWidth;
    const float content = float(aListItems.GetCount()) * c;
    float before = 0.0f;
    for (uint32 i = 0; i < column && i < aListColumns.GetCount(); ++i)
        before += aListColumns[i].fWidth;
    const float g = (1.0f - scrollBar) * (column < aListColumns.GetCount() ? aListColumns[column].fWidth : 0.0f);
    return Vector2(-1.0f + 2.0f * before * (1.0f - scrollBar) + g + point.x * g,
                   1.0f - c - 2.0f * c * float(row) + 2.0f * fListVerticalScrollPos * content + point.y * c);
}
namespace
{
// A row's selected bit set or cleared.
void MarkSelected(HUDElement::ListItem& item, bool select)
{
    item.iFlags = select ? item.iFlags | HUDElement::kListItemSelected : item.iFlags & ~HUDElement::kListItemSelected;
}
}

void HUDElement::SetListItemTextAt(uint32 row, uint32 column, const String& text)
{
    if (row >= aListItems.GetCount())
        return;
    Array<CountedString<kCellTag>, kCellTag>& texts = aListItems[row].aTexts;
    if (!ReserveCells(texts, column))
        return;
    while (texts.GetCount() <= column)
        texts.AddEmpty();
    // An unchanged text returns before the glyphs are preloaded again.
    if (texts[column].GetCharCount() == text.GetCharCount() && texts[column] == text)
        return;
    texts[column] = text;
    if (iType == kTypeList && pFont && pFont->GetType() == GFXFont::kTypeDynamic && text.GetCharCount())
        pFont->PreloadGlyphs(text.GetBuffer(), text.GetCharCount(), iTextEncoding == kEncodingUTF8);
}

void HUDElement::SetListItemIconAt(uint32 row, uint32 column, GFXTexture* icon)
{
    if (row >= aListItems.GetCount())
        return;
    Array<GFXTexture*, kCellTag>& icons = aListItems[row].aIcons;
    if (!ReserveCells(icons, column))
        return;
    while (icons.GetCount() <= column)
        icons.Add(nullptr);
    ReplaceTexture(icons[column], icon);
}

uint32 HUDElement::SelectListItemAt(uint32 row, bool select)
{
    if (row >= aListItems.GetCount())
        return 0;
    ListItem& item = aListItems[row];
    // Returns 1 only when the row's own state changes, so a row already in the asked state gives 0
    // and leaves the other rows alone.
    if (((item.iFlags & kListItemSelected) != 0) == select)
        return 0;
    if (iKindFlags & kListSingleSelection)
    {
        if (!select)
        {
            // With toggling disabled, this method clears a selected row only through a call that
            // asks to select another one.
            if (iKindFlags & kListSingleSelectionTogglingDisabled)
                return 0;
            MarkSelected(item, false);
            return 1;
        }
        // Clearing the rows first keeps at most one selected in this mode.
        for (ListItem& other : aListItems)
            MarkSelected(other, false);
    }
    if (select && (item.iFlags & kListItemSelectionDisabled))
        return 0;
    MarkSelected(item, select);
    return 1;
}

void HUDElement::SelectListAllItems(bool select)
{
    // With single selection each newly selected row clears the one before, so a list without
    // disabled rows ends with its last row selected.
    for (uint32 row = 0; row < aListItems.GetCount(); ++row)
        SelectListItemAt(row, select);
}

uint32 HUDElement::ToggleListItemSelectionAt(uint32 row) { return row < aListItems.GetCount() ? SelectListItemAt(row, !IsListItemSelected(row)) : 0; }

void HUDElement::EnableListItemSelectionAt(uint32 row, bool enable)
{
    if (row >= aListItems.GetCount())
        return;
    if (enable)
    {
        aListItems[row].iFlags &= ~kListItemSelectionDisabled;
        return;
    }
    // The flag blocks selecting but not deselecting, so the call below can still clear the row
    // after it is set.
    aListItems[row].iFlags |= kListItemSelectionDisabled;
    if (IsListItemSelected(row))
        SelectListItemAt(row, false);
}

void HUDElement::EnableListSelection(bool enable)
{
    SetKindFlag(kListSelectionDisabled, !enable);
    if (!enable)
        SelectListAllItems(false);
}

uint32 HUDElement::GetListSelectedItemCount() const
{
    uint32 count = 0;
    for (const ListItem& item : aListItems)
        count += (item.iFlags & kListItemSelected) ? 1 : 0;
    return count;
}

int32 HUDElement::GetListSelectedItemAt(uint32 n) const
{
    // `n` is counted down only on selected rows, as && skips the rest. With rows 1 and 4 selected
    // and n = 1, row 1 lowers it to 0 and row 4 is returned.
    for (uint32 row = 0; row < aListItems.GetCount(); ++row)
        if ((aListItems[row].iFlags & kListItemSelected) && n-- == 0)
            return int32(row);
    return -1;
}

float HUDElement::GetListVerticalScrollRange() const
{
    // The content is measured in box heights. Ten rows of 0.2 make 2.0, so the top can move down
    // by at most 1 - 1/2 = 0.5 of the content. The small margin keeps rows that just fill the box
    // from scrolling through rounding.
    const float content = float(aListItems.GetCount()) * fListItemsHeight;
    return content > 1.000001f ? 1.0f - 1.0f / content : 0.0f;
}

void HUDElement::SetListVerticalScrollPos(float position)
{
    // With smooth scrolling only the target jumps, and UpdateListScrolling brings the position
    // after it. Dropping the velocity ends a flick still under way.
    fListVerticalScrollTarget = std::clamp(position, 0.0f, GetListVerticalScrollRange());
    if (!(iKindFlags & kListSmoothScrolling))
        fListVerticalScrollPos = fListVerticalScrollTarget;
    fListVerticalScrollVelocity = 0.0f;
}

void HUDElement::ScrollListUp()
{
    const float content = float(aListItems.GetCount()) * fListItemsHeight;
    // One row as a fraction of the content: 0.2 / 2.0 = 0.1 for ten rows of 0.2. The step starts
    // from the target, so quick calls add up while the position still lags behind.
    if (content > 1.000001f)
        SetListVerticalScrollPos(fListVerticalScrollTarget - fListItemsHeight / content);
}

void HUDElement::ScrollListDown()
{
    const float content = float(aListItems.GetCount()) * fListItemsHeight;
    if (content > 1.000001f)
        SetListVerticalScrollPos(fListVerticalScrollTarget + fListItemsHeight / content);
}

void HUDElement::SetListFingerScrollingInertia(float seconds) { fListFingerScrollingInertia = std::clamp(seconds, 0.0f, 10000.0f); }

void HUDElement::UpdateListScrolling()
{
    const bool fading = iKindFlags & kListScrollBarFading;
    // Nothing is left to do once the position has settled, the flick has died down and a fading
    // bar is invisible.
    if (std::fabs(fListVerticalScrollTarget - fListVerticalScrollPos) < 1e-6f && std::fabs(fListVerticalScrollVelocity) < 1e-6f &&
        (!fading || std::fabs(fListScrollBarOpacity) < 1e-6f))
        return;
    oListScrollTimer.Update();
    // The cap bounds the step after a long pause. It also holds dt * 5 to 0.5, so the position
    // covers at most half of the remaining way and can't overshoot.
    const float dt = std::min(oListScrollTimer.GetElapsed(), 0.1f);
    const bool moving = std::fabs(fListVerticalScrollVelocity) >= 1e-6f;
    // A flick adds its velocity to the target each update, while the velocity decays by the inertia.
    if (moving)
        fListVerticalScrollTarget = std::clamp(fListVerticalScrollTarget + fListVerticalScrollVelocity, 0.0f, GetListVerticalScrollRange());
    fListVerticalScrollPos += (fListVerticalScrollTarget - fListVerticalScrollPos) * dt * 5.0f;
    // With an inertia of 0.5 and dt of 0.1, a fifth of the velocity is lost in this update. The
    // min stops it at zero instead of reversing it.
    if (moving)
        fListVerticalScrollVelocity = fListFingerScrollingInertia >= 0.001f
                                          ? fListVerticalScrollVelocity - fListVerticalScrollVelocity * std::min(dt / fListFingerScrollingInertia, 1.0f)
                                          : 0.0f;
    // The bar is fully opaque while the list moves, then fades out over half a second.
    if (fading)
        fListScrollBarOpacity = std::fabs(fListVerticalScrollTarget - fListVerticalScrollPos) >= 0.001f || std::fabs(fListVerticalScrollVelocity) >= 1e-6f
                                    ? 1.0f
                                    : std::max(0.0f, fListScrollBarOpacity - 2.0f * dt);
    oListScrollTimer.Reset();
}

int32 HUDElement::GetListFirstVisibleItem(float& hidden) const
{
    hidden = 0.0f;
    if (!aListItems.GetCount())
        return -1;
    const float range = GetListVerticalScrollRange(), c = fListItemsHeight;
    if (range == 0.0f || fListVerticalScrollPos == 0.0f)
        return 0;
    // `hidden` is the share of the row above the box's top. Ten rows of 0.2 at position 0.25 give
    // an offset of 0.5, so row 2 comes first with half of it hidden.
    const float offset = fListVerticalScrollPos * float(aListItems.GetCount()) * c;
    const int32 index = std::max(int32(offset / c), 0);
    hidden = std::fmod(offset, c) / c;
    return index;
}

int32 HUDElement::GetListLastVisibleItem(float& hidden) const
{
    hidden = 0.0f;
    const int32 last = int32(aListItems.GetCount()) - 1;
    if (last < 0)
        return -1;
    const float range = GetListVerticalScrollRange(), c = fListItemsHeight;
    // Leaving here for a zero range also guards the division by it below.
    if (range == 0.0f || fListVerticalScrollPos == range)
        return last;
    // The box's bottom edge, counted in rows. For the same ten rows at 0.25, the range is 0.5 and
    // v = (0.5 * 1 + 1) / 0.2 = 7.5, so row 7 is last and half hidden.
    const float v = ((fListVerticalScrollPos / range) * (float(aListItems.GetCount()) * c - 1.0f) + 1.0f) / c;
    const int32 index = int32(v);
    if (index > last)
        return last;
    hidden = 1.0f - (v - float(index));
    return index;
}

Vector2 HUDElement::GetListScrollBarThumbMin() const
{
    const float a = fListVerticalScrollBarArrowHeight, range = GetListVerticalScrollRange();
    // The thumb's height is the visible share of the track between the arrows. With arrows of 0.1
    // and a range of 0.5, it spans 0.5 to 0.9 at position 0 and 0.1 to 0.5 at the end.
    return Vector2(1.0f - fListVerticalScrollBarWidth, (1.0f - a) + (range - 1.0f - fListVerticalScrollPos) * (1.0f - 2.0f * a));
}

Vector2 HUDElement::GetListScrollBarThumbMax() const
{
    const float a = fListVerticalScrollBarArrowHeight;
    return Vector2(1.0f, (1.0f - a) - fListVerticalScrollPos * (1.0f - 2.0f * a));
}
}
