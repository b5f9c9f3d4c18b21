#pragma once

#include "EngineCore/LowLevel/Foundation/Array.h"
#include "EngineCore/LowLevel/Foundation/String.h"
#include "EngineCore/QelX/NotificationCenter.h"

namespace Quorin::Platform
{
// The dictionary a life-cycle notification carries: texts by key, where a missing value is kept as
// null (what plug-ins see as the null object).
class QelEngine_NotificationParams
{
public:
    struct Entry
    {
        EngineCore::String sKey;
        EngineCore::String sValue;
        bool bNull = true;
    };

    // A null `value` is stored as null.
    void Insert(const char* key, const char* value);
    // Null when the key is absent.
    [[nodiscard]] const Entry* Find(const char* key) const;
    [[nodiscard]] const EngineCore::Array<Entry>& GetEntries() const { return aEntries; }

private:
    EngineCore::Array<Entry> aEntries;
};

// One posted notification: its name and its object. A notification posted without an object while the
// queue holds it back is delivered with the null object, the way the queue keeps it; one posted later
// is delivered with none.
struct QelEngine_Notification
{
    EngineCore::String sName;
    QelX::Notification::Object eObject = QelX::Notification::kNoObject;
    QelEngine_NotificationParams oParams;
};
}
