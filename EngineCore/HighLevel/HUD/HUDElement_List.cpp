#include "EngineCore/HighLevel/HUD/HUDElement.h"
#include "EngineCore/HighLevel/HUD/HUDTree.h"
#include "EngineCore/LowLevel/Foundation/RefCounter.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"

namespace Quorin::EngineCore
{
int32 HUDElement::AddListColumn()
{
    const uint32 index = aListColumns.Add(ListColumn());
    return index == kNotFound ? -1 : int32(index);
}

int32 HUDElement::AddListItem(const String& text, GFXTexture* icon)
{
    const uint32 index = aListItems.AddEmpty();
    if (index == kNotFound)
        return -1;
    ListItem& item = aListItems[index];
    item.aTexts.Add(text);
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
    for (uint32 column = 0; column < item.aChildren.GetCount(); ++column)
        if (HUDElement* child = item.aChildren[column])
        {
            // The cell forgets it first: its destruction looks for it in the cells.
            item.aChildren[column] = nullptr;
            const uint32 index = aChildren.Find(child);
            if (index != kNotFound)
                aChildren.RemoveAt(index);
            child->pParent = nullptr;
            if (pTree)
                pTree->DestroyComponent(child);
        }
    aListItems.RemoveAt(row);
}

void HUDElement::RemoveListAllItems()
{
    while (aListItems.GetCount())
        RemoveListItemAt(aListItems.GetCount() - 1);
    fListVerticalScrollTarget = fListVerticalScrollPos = fListVerticalScrollVelocity = 0.0f;
}

void HUDElement::SetListItemChildAt(uint32 row, uint32 column, HUDElement* child)
{
    if (row >= aListItems.GetCount())
        return;
    Array<HUDElement*, kMemoryTagHUD>& cells = aListItems[row].aChildren;
    while (cells.GetCount() <= column)
        if (cells.Add(nullptr) == kNotFound)
            return;
    if (cells[column] == child)
        return;
    if (cells[column])
        RemoveChild(cells[column]);
    if (child)
        AddChild(child);
    cells[column] = child;
}

void HUDElement::ClearListItemChildReferences(const HUDElement* child)
{
    if (iType != kTypeList)
        return;
    for (ListItem& item : aListItems)
        for (HUDElement*& cell : item.aChildren)
            if (cell == child)
                cell = nullptr;
}

bool HUDElement::FindListCell(const HUDElement* child, uint32& row, uint32& column) const
{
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
    const float c = fListItemsHeight, scrollBar = fListVerticalScrollBarWidth;
    const float content = float(aListItems.GetCount()) * c;
    float before = 0.0f;
    for (uint32 i = 0; i < column && i < aListColumns.GetCount(); ++i)
        before += aListColumns[i].fWidth;
    const float g = (1.0f - scrollBar) * (column < aListColumns.GetCount() ? aListColumns[column].fWidth : 0.0f);
    return Vector2(-1.0f + 2.0f * before * (1.0f - scrollBar) + g + point.x * g,
                   1.0f - c - 2.0f * c * float(row) + 2.0f * fListVerticalScrollPos * content + point.y * c);
}
}
