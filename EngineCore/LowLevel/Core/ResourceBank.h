#pragma once

#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Core/ResourceFactory.h"
#include "EngineCore/LowLevel/Core/ResourceRef.h"
#include "EngineCore/LowLevel/Core/ResourceSupport.h"
#include "EngineCore/LowLevel/Foundation/Array.h"
#include "EngineCore/LowLevel/Foundation/CoreServices.h"
#include "EngineCore/LowLevel/Foundation/HashTable.h"
#include "EngineCore/LowLevel/Foundation/Log.h"

namespace Quorin::EngineCore
{
// The table of a bank resource (animation clips, sounds): resources of one kind by index, keys in
// ascending order, each holding one reference of the bank, whose changes are marked on the bank.
// Bank files store a count, then per entry its index (from `IndexedVersion` on; before, its
// position) and the resource's name.
template <typename T, uint32 Kind, uint8 Tag, uint8 IndexedVersion = 2>
class ResourceBank
{
public:
    using Table = IntegerHashTable<T*, Tag>;

    explicit ResourceBank(Resource& owner) : rOwner(owner) {}
    // The owner clears the table while it is still whole.
    ~ResourceBank() { Release(); }
    ResourceBank(const ResourceBank&) = delete;
    ResourceBank& operator=(const ResourceBank&) = delete;

    // A null entry removes the index. False only when the table cannot grow.
    bool Set(uint32 index, T* entry)
    {
        uint32 at;
        if (aEntries.SearchIndex(index, at))
        {
            T*& held = aEntries.GetAt(at);
            if (held == entry)
                return true;
            held->Release();
            if (entry)
                held = static_cast<T*>(entry->AddRef());
            else
                aEntries.RemoveAt(at);
        }
        else
        {
            if (!entry)
                return true;
            if (!aEntries.Add(index, entry))
                return false;
            entry->AddRef();
        }
        rOwner.SetModified(true, true);
        return true;
    }

    [[nodiscard]] T* Get(uint32 index) const
    {
        T* const* entry = aEntries.Get(index);
        return entry ? *entry : nullptr;
    }
    [[nodiscard]] const Table& GetTable() const { return aEntries; }
    // One past the largest index, 0 when empty.
    [[nodiscard]] uint32 GetIndexLimit() const { return aEntries.GetCount() ? aEntries.GetKeyAt(aEntries.GetCount() - 1) + 1 : 0; }

    void Clear()
    {
        Release();
        rOwner.SetModified(true, true);
    }

    // The entries' references, once each, in index order, as `Resource::CollectReferencedResources`.
    bool CollectReferencedResources(uint32 kind, Array<ResourceRef>& refs, bool onlyFlagged) const
    {
        bool added = false;
        for (const T* entry : aEntries.GetValues())
            added = ResourceSupport::AppendResource(*entry, Kind, kind, refs, onlyFlagged) || added;
        return added;
    }

    // Reads the entries after the header; names load under `prefix`. An entry that does not load
    // leaves its index empty. False, with a warning naming `what`, for a count the file cannot hold.
    bool Load(File& file, uint8 version, const String& prefix, const char* what)
    {
        Clear();
        uint32 count = 0;
        file >> count;
        // Each entry holds at least a name's length, and an index from the indexed version on.
        const uint64 size = uint64(count) * (version < IndexedVersion ? 4 : 8);
        const uint64 remaining = file.GetCursor() < file.GetDataSize() ? file.GetDataSize() - file.GetCursor() : 0;
        if (size > remaining)
        {
            Log::WarningF(LogCategory::kLoadSave, "%s of %llu bytes runs past the end of '%s' (%llu bytes left)", what, static_cast<unsigned long long>(size),
                          file.GetPath().GetBuffer(), static_cast<unsigned long long>(remaining));
            return false;
        }
        ResourceFactory* factory = CoreServices::GetResourceFactory();
        for (uint32 i = 0; i < count && !file.HasReadPastEnd(); ++i)
        {
            uint32 index = i;
            if (version >= IndexedVersion)
                file >> index;
            String name;
            file >> name;
            if (name.IsEmpty() || !factory)
                continue;
            String path(prefix);
            path += name;
            if (Resource* entry = factory->GetResource(Kind, path, String(), false))
            {
                Set(index, static_cast<T*>(entry));
                entry->Release();
            }
        }
        return true;
    }

    void Write(File& file) const
    {
        file << aEntries.GetCount();
        for (uint32 i = 0; i < aEntries.GetCount(); ++i)
            file << aEntries.GetKeyAt(i) << aEntries.GetAt(i)->GetName();
    }

private:
    void Release()
    {
        for (T* entry : aEntries.GetValues())
            entry->Release();
        aEntries.RemoveAll(true);
    }

    Resource& rOwner;
    Table aEntries;
};
}
