/*
 * Keeps a game's option words parallel to GameFileReader::kStoredOptions: slot i holds the value
 * of option i in that table, for the defaults and for later changes.
 */
#include "Tools/Game/GameDescription.h"

namespace Quorin::Tools
{
GameDescription::GameDescription()
{
    for (uint32 i = 0; i < EngineCore::GameFileReader::kStoredOptionCount; ++i)
        aOptions[i] = EngineCore::Game::GetDefaultOption(EngineCore::GameFileReader::kStoredOptions[i]);
}

bool GameDescription::SetOption(uint32 option, uint32 value)
{
    // An option missing from the table leaves every word as it was.
    for (uint32 i = 0; i < EngineCore::GameFileReader::kStoredOptionCount; ++i)
        if (EngineCore::GameFileReader::kStoredOptions[i] == option)
        {
            aOptions[i] = value;
            return true;
        }
    return false;
}
}
