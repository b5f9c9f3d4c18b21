/*
 * Entries keep their insertion order and a repeated key is not replaced, so a lookup, which scans
 * from the front, returns the first one inserted.
 */
#include "Platform/Shell/QelEngine_Notification.h"

namespace Quorin::Platform
{
void QelEngine_NotificationParams::Insert(const char* key, const char* value)
{
    Entry entry;
    entry.sKey = key;
    entry.bNull = value == nullptr;
    if (value)
        entry.sValue = value;
    aEntries.Add(entry);
}

const QelEngine_NotificationParams::Entry* QelEngine_NotificationParams::Find(const char* key) const
{
    for (const Entry& entry : aEntries)
        if (entry.sKey == key)
            return &entry;
    return nullptr;
}
}
