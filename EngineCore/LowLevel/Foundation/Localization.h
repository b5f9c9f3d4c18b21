#pragma once

#include "EngineCore/LowLevel/Foundation/HashTable.h"
#include "EngineCore/LowLevel/Foundation/String.h"

namespace Quorin::EngineCore
{
// A game's localized texts, keyed by the CRC-32 of their names: a base table (language 0) and one
// table of sections per language column (1-based), and the choice of the column for this device.
class Localization
{
public:
    using TextTable = IntegerHashTable<String, 0>;
    using SectionTable = IntegerHashTable<TextTable, 0>;

    // The name that selects the column of a language index: "Unknown" for 0 and from 35 on.
    [[nodiscard]] static const char* GetLanguageName(uint32 languageIndex);
    // The key of a text or section name: CRC-32 of its bytes, without the terminator.
    [[nodiscard]] static uint32 GetKey(const String& name);

    // The column for the device language: 1 while the base table holds fewer than 3 entries.
    [[nodiscard]] uint32 SelectLanguage() const;
    // The column whose short description ("Short_Language_Description_%i" in the base table) is
    // `name`; without one, 1 when language tables exist, else 0.
    [[nodiscard]] uint32 FindLanguage(const String& name) const;
    // Language 0 reads the base table, c >= 1 the section in column c. `name` itself when absent.
    [[nodiscard]] const String& GetText(uint32 language, const String& section, const String& name) const;

    // For a loader: the base table and the columns, entry c - 1 for column c.
    [[nodiscard]] TextTable& GetBaseTable() { return oBaseTable; }
    [[nodiscard]] Array<SectionTable, 0>& GetLanguageTables() { return aLanguageTables; }

private:
    TextTable oBaseTable;
    Array<SectionTable, 0> aLanguageTables;
};
}
