#pragma once

#include "EngineCore/LowLevel/Foundation/Array.h"
#include "EngineCore/LowLevel/Foundation/String.h"

namespace Quorin::EngineCore
{
// What a factory shares by name (T has `GetName`, `AddRef`), in the order it was made. The list holds
// no references: an item leaves it when it is destroyed.
template <typename T, uint8 Tag = 0>
class NamedList
{
public:
    [[nodiscard]] uint32 GetCount() const { return aItems.GetCount(); }
    [[nodiscard]] T* const* begin() const { return aItems.begin(); }
    [[nodiscard]] T* const* end() const { return aItems.end(); }

    // Same length and bytes.
    [[nodiscard]] T* Find(const String& name) const
    {
        for (T* item : aItems)
            if (item->GetName() == name)
                return item;
        return nullptr;
    }
    // The item of that name with a new reference, null when none.
    [[nodiscard]] T* Share(const String& name) const
    {
        T* item = Find(name);
        if (item)
            item->AddRef();
        return item;
    }

    bool Add(T* item) { return aItems.Add(item) != kNotFound; }
    void Remove(const T* item)
    {
        for (uint32 i = 0; i < aItems.GetCount(); ++i)
            if (aItems[i] == item)
            {
                aItems.RemoveAt(i);
                return;
            }
    }

private:
    Array<T*, Tag> aItems;
};
}
