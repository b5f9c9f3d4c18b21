/*
 * Carries an XML text between a resource file and one string, whole and unparsed. Loading fills
 * the string, saving writes it out, and a reload empties it before loading again.
 */
#include "EngineCore/HighLevel/XML/XMLTemplate.h"

#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Foundation/Log.h"

namespace Quorin::EngineCore
{
bool XMLTemplate::Create(Resource*& resource)
{
    XMLTemplate* created = new (QUORIN_HERE) XMLTemplate();
    if (!created)
    {
        Log::Error(LogCategory::kNone, "Not enough memory to allocate XMLTemplate");
        resource = nullptr;
        return false;
    }
    created->SetStateFlags(kStateSaveable);
    resource = created;
    return true;
}

bool XMLTemplate::Load()
{
    File file;
    if (!OpenForLoad(file, false, nullptr, false))
        return false;
    file.ReadString(sText);
    file.Close();
    return true;
}

bool XMLTemplate::Reload()
{
    // The old text goes first, so a reload that can't open the file leaves an empty template, not
    // a stale one.
    sText.Empty();
    return Load() && OnLoaded() != 0;
}

bool XMLTemplate::Save(const String& path)
{
    const bool named = !path.IsEmpty();
    OnSaveBegin(named);
    File file;
    if (!OpenForSave(file, false, path))
    {
        // A failed open still ends what `OnSaveBegin` started, with the same `named`.
        Log::WarningF(LogCategory::kLoadSave, "Could not save XMLTemplate '%s'", GetName().GetBuffer());
        OnSaveEnd(named, false);
        return false;
    }
    file << sText;
    return CloseSave(file, named);
}
}
