/*
 * Keeps the highest version that an option has asked for, with that option's name. An equal
 * version changes nothing, so the error names the first option that needed it.
 */
#include "Tools/Common/NeededVersion.h"

#include "EngineCore/LowLevel/Foundation/Log.h"

namespace Quorin::Tools
{
bool NeededVersion::Need(uint8 version, const std::string& option)
{
    if (version > iVersion)
    {
        iVersion = version;
        sOption = option;
    }
    return true;
}

bool NeededVersion::Check(uint8 version, const char* file) const
{
    if (version >= iVersion)
        return true;
    EngineCore::Log::ErrorF(EngineCore::LogCategory::kExport, "Option %s needs %s version %u or later, not %u", sOption.c_str(), file, iVersion, version);
    return false;
}
}
