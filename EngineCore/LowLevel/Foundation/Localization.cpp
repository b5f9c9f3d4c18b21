/*
 * Finds localized texts by hashed name and picks the language column for the device. The system's
 * language index becomes a short name, which is compared with the descriptions in the base table;
 * the number of the matching one is the column. Lookups in a column go by section and then by
 * name, and a miss at either step gives back the name asked for.
 */
#include "EngineCore/LowLevel/Foundation/Localization.h"

#include "EngineCore/LowLevel/Foundation/Crc32.h"
#include "EngineCore/LowLevel/Foundation/System.h"

namespace Quorin::EngineCore
{
namespace
{
// By language index; indices 35 and 36 have no column of their own.
constexpr const char* kLanguageNames[] = {
    "Unknown", "ALB", "ARA", "BAH", "BUL", "CAT", "CHI", "CZE", "DAN", "DUT", "US",  "FIN",
    "FR",      "GER", "GRE", "HEB", "HUN", "ICE", "ITA", "JAP", "KOR", "NOR", "POL", "POR",
    "RHA",     "ROM", "RUS", "SER", "SLO", "SPA", "SWE", "THA", "TUR", "URD", "CHI",
};
constexpr uint32 kLanguageNameCount = sizeof kLanguageNames / sizeof kLanguageNames[0];
}

const char* Localization::GetLanguageName(uint32 languageIndex)
{
    return languageIndex < kLanguageNameCount ? kLanguageNames[languageIndex] : kLanguageNames[0];
}

uint32 Localization::GetKey(const String& name)
{
    return Crc32::Compute(name.GetCharCount(), name.GetBuffer(), 0);
}

uint32 Localization::SelectLanguage() const
{
    if (oBaseTable.GetCount() < 3)
        return 1;
    return FindLanguage(GetLanguageName(System::GetOSLanguage()));
}

uint32 Localization::FindLanguage(const String& name) const
{
    const uint32 fallback = aLanguageTables.GetCount() ? 1 : 0;
    const uint32 count = oBaseTable.GetCount();
    if (count == 0)
        return fallback;
    const String section("_Localization");
    // Half of the base entries are taken to be the short language descriptions.
    for (uint32 i = 1; i <= count / 2; ++i)
    {
        // With 5 entries in the base table, i takes the values 1 and 2.
        String description;
        description.Format("Short_Language_Description_%u", i);
        if (GetText(0, section, description) == name)
            return i;
    }
    return fallback;
}

const String& Localization::GetText(uint32 language, const String& section, const String& name) const
{
    const TextTable* table = &oBaseTable;
    if (language > 0)
    {
        // Also catches a column that has no table, such as the 1 from SelectLanguage when no
        // columns are loaded.
        if (language > aLanguageTables.GetCount())
            return name;
        table = aLanguageTables[language - 1].Get(GetKey(section));
        if (!table)
            return name;
    }
    const String* text = table->Get(GetKey(name));
    // The result may refer to the argument itself, so the caller must keep `name` alive while
    // using it.
    return text ? *text : name;
}
}
