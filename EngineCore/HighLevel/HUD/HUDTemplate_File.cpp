/*
 * Reads and writes the content of a HUD template as four sections in fixed order: initial action,
 * elements, actions, timers. Both directions run element records through the same VisitElement
 * walk, with a FieldReader or a FieldWriter, so they agree on field order and on the version each
 * field came in. The last three sections open with a count that is checked against the bytes left
 * before any record is read. Records enter the tables through the Add calls, so the earlier of two
 * equal tags keeps it.
 */
#include "EngineCore/HighLevel/HUD/HUDTemplate.h"
#include "EngineCore/HighLevel/HUD/HUDTemplateFields.h"
#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Core/ResourceSupport.h"
#include "EngineCore/LowLevel/Foundation/Log.h"

namespace Quorin::EngineCore
{
namespace
{
// The fewest bytes a record can take, which bound the counts a section may claim.
constexpr uint32 kSmallestElement = 57;
// An empty string counts as 4 bytes, so an action needs 4 for its tag and 2 for its command count.
// The note is left out because files before version 9 lack it. A timer is two strings and a 32-bit
// period, 12 bytes.
constexpr uint32 kSmallestAction = 6;
constexpr uint32 kSmallestCommand = 4;
constexpr uint32 kSmallestTimer = 12;

// Fills a description from a file of a given version. A field newer than the file takes its
// fallback and consumes no bytes: at version 5, iOrigin (since 5) is read while iBlendMode (since
// 7) becomes 0.
class FieldReader
{
public:
    FieldReader(File& file, uint8 version) : rFile(file), iVersion(version) {}

    template <typename T>
    void Field(T& value, uint8 since = 0, const T& fallback = T())
    {
        if (iVersion >= since)
            rFile >> value;
        else
            value = fallback;
    }
    // This float is present in every version, so it must be read to keep the cursor in step;
    // FieldWriter puts 0.0f in its place.
    void Ignored()
    {
        float ignored = 0.0f;
        rFile >> ignored;
    }
    // A name is fetched at once under the current prefix; what cannot be had is warned about.
    void Resource(HUDTemplate::HeldResource& held, const HUDTemplateFields::ResourceKind& kind, uint8 since = 0)
    {
        if (iVersion < since)
            return;
        String name;
        rFile >> name;
        if (name.IsEmpty())
            return;
        held.pResource = ResourceSupport::GetNamedResource(Resource::GetFactory(), kind.iType, name);
        // The name is kept only together with the reference, so a resource that could not be had
        // leaves sName as it was, empty in a new description.
        if (held.pResource)
            held.sName = name;
        else
            Log::WarningF(LogCategory::kLoadSave, "Could not load %s : '%s'", kind.pWord, name.GetBuffer());
    }

private:
    File& rFile;
    uint8 iVersion;
};

// Counterpart of FieldReader that takes the same calls. Fallbacks are ignored, and fields newer
// than the target version are left out.
class FieldWriter
{
public:
    FieldWriter(File& file, uint8 version, bool unheldNames) : rFile(file), iVersion(version), bUnheldNames(unheldNames) {}

    template <typename T>
    void Field(const T& value, uint8 since = 0, const T& = T())
    {
        if (iVersion >= since)
            rFile << value;
    }
    void Ignored() { rFile << 0.0f; }
    void Resource(const HUDTemplate::HeldResource& held, const HUDTemplateFields::ResourceKind&, uint8 since = 0)
    {
        // A string is written even when nothing is held, since the reader expects one at this
        // place.
        if (iVersion >= since)
            rFile << (held.pResource || bUnheldNames ? held.sName : String());
    }

private:
    File& rFile;
    uint8 iVersion;
    bool bUnheldNames;
};

// The bytes a section may still hold: its stated size, cut to the data.
uint32 SectionBytes(const File& file)
{
    // A cursor beyond the data would make the unsigned subtraction wrap, so that case counts as 0
    // bytes left. With 100 bytes of data, the cursor at 90 and a stated size of 40, the result is
    // 10.
    const uint32 left = file.GetDataSize() > file.GetCursor() ? file.GetDataSize() - file.GetCursor() : 0;
    return file.GetCurrentSectionSize() < left ? file.GetCurrentSectionSize() : left;
}

uint32 SectionEnd(const File& file) { return file.GetCursor() + SectionBytes(file); }

bool CountFits(uint64 count, uint32 smallest, uint32 bytes, const char* what)
{
    // The count is 64 bits wide so that the product cannot wrap: 80,000,000 elements of 57 bytes
    // make 4,560,000,000, which in 32 bits would shrink to 265,032,704.
    if (count * smallest <= bytes)
        return true;
    Log::WarningF(LogCategory::kLoadSave, "HUD template : %llu %s cannot fit in %u bytes, section skipped", static_cast<unsigned long long>(count), what, bytes);
    return false;
}
}

void HUDTemplate::ReadContent(File& file, uint8 version)
{
    if (file.BeginReadSection())
    {
        file >> sInitialAction;
        file.EndReadSection();
    }
    if (file.BeginReadSection())
    {
        ReadElements(file, version);
        file.EndReadSection();
    }
    if (file.BeginReadSection())
    {
        ReadActions(file, version);
        file.EndReadSection();
    }
    if (file.BeginReadSection())
    {
        ReadTimers(file);
        file.EndReadSection();
    }
}

void HUDTemplate::ReadElements(File& file, uint8 version)
{
    uint32 count = 0;
    file >> count;
    if (!CountFits(count, kSmallestElement, SectionBytes(file), "elements"))
        return;
    FieldReader reader(file, version);
    for (uint32 i = 0; i < count && !file.HasReadPastEnd(); ++i)
    {
        String tag;
        uint8 kind = 0;
        file >> tag >> kind;
        ElementDesc* description = AddElementDesc(tag, kind);
        // A taken "Box" is tried as "Box0", then "Box00", and so on. An empty tag is refused as
        // well and becomes "0" if that is free. Parent tags are not rewritten, so children naming
        // "Box" belong to the earlier element.
        for (uint32 suffix = 0; !description && suffix < kMaxTagSuffixes; ++suffix)
        {
            tag += '0';
            description = AddElementDesc(tag, kind);
        }
        if (description)
        {
            HUDTemplateFields::VisitElement(reader, *description);
            continue;
        }
        // Read to stay in step, then let go.
        Log::WarningF(LogCategory::kLoadSave, "HUD template : element '%s' dropped, its tag is taken", tag.GetBuffer());
        // The kind selects which fields VisitElement reads, so even a discarded record needs it.
        // The walk may also fetch resources, which ElementDesc does not release by itself.
        ElementDesc dropped;
        dropped.iKind = kind;
        HUDTemplateFields::VisitElement(reader, dropped);
        HUDTemplateFields::ReleaseResources(dropped);
    }
}

void HUDTemplate::ReadActions(File& file, uint8 version)
{
    uint16 count = 0;
    file >> count;
    // The end is fixed before the loop moves the cursor, so each command count can be held against
    // what remains of the section.
    const uint32 end = SectionEnd(file);
    if (!CountFits(count, kSmallestAction, SectionBytes(file), "actions"))
        return;
    for (uint32 i = 0; i < count && !file.HasReadPastEnd(); ++i)
    {
        String tag, text;
        uint16 commands = 0;
        file >> tag >> commands;
        // A count that cannot fit leaves the start of the next record unknown, so reading stops
        // here; the actions added before it stay.
        if (!CountFits(commands, kSmallestCommand, end > file.GetCursor() ? end - file.GetCursor() : 0, "commands"))
            return;
        // An empty or taken tag has no description: its texts are read and dropped.
        ActionDesc* description = tag.IsEmpty() ? nullptr : AddActionDesc(tag);
        for (uint32 c = 0; c < commands && !file.HasReadPastEnd(); ++c)
        {
            file >> text;
            // Empty commands are skipped, so a description can hold fewer texts than the file
            // stated.
            if (description && !text.IsEmpty())
                description->aCommands.Add(text);
        }
        // Without a description the note goes into text, only to move past it.
        if (version >= 9)
            file >> (description ? description->sNote : text);
    }
}

void HUDTemplate::ReadTimers(File& file)
{
    uint16 count = 0;
    file >> count;
    if (!CountFits(count, kSmallestTimer, SectionBytes(file), "timers"))
        return;
    // Takes the values of each timer whose tag is empty or taken; unlike elements, timers get no
    // suffix.
    TimerDesc dropped;
    for (uint32 i = 0; i < count && !file.HasReadPastEnd(); ++i)
    {
        String tag;
        file >> tag;
        TimerDesc* description = AddTimerDesc(tag);
        TimerDesc& target = description ? *description : dropped;
        file >> target.iPeriod >> target.sAction;
    }
}

// Section order and count widths must match the readers: 32 bits for elements, 16 for actions,
// commands and timers.
void HUDTemplate::WriteContent(File& file, uint8 version, bool unheldNames) const
{
    file.BeginWriteSection();
    file << sInitialAction;
    file.EndWriteSection();

    file.BeginWriteSection();
    file << hElementDescs.GetCount();
    FieldWriter writer(file, version, unheldNames);
    for (uint32 i = 0; i < hElementDescs.GetCount(); ++i)
    {
        const ElementDesc& description = *hElementDescs.GetAt(i);
        // Tag and kind come before the walk, as the reader needs both to create the description
        // that it then fills.
        file << hElementDescs.GetKeyAt(i) << description.iKind;
        HUDTemplateFields::VisitElement(writer, description);
    }
    file.EndWriteSection();

    file.BeginWriteSection();
    file << uint16(hActionDescs.GetCount());
    for (uint32 i = 0; i < hActionDescs.GetCount(); ++i)
    {
        const ActionDesc& description = *hActionDescs.GetAt(i);
        file << hActionDescs.GetKeyAt(i) << uint16(description.aCommands.GetCount());
        for (const String& text : description.aCommands)
            file << text;
        if (version >= 9)
            file << description.sNote;
    }
    file.EndWriteSection();

    file.BeginWriteSection();
    file << uint16(hTimerDescs.GetCount());
    for (uint32 i = 0; i < hTimerDescs.GetCount(); ++i)
        file << hTimerDescs.GetKeyAt(i) << hTimerDescs.GetAt(i)->iPeriod << hTimerDescs.GetAt(i)->sAction;
    file.EndWriteSection();
}
}
