/*
 * Asks fontconfig for the font closest to a family name, then checks that the answer really bears
 * that name and that its file is a regular one. `path` is written only when both hold.
 */
#include "Platform/Services/FontConfigFonts.h"

#include "EngineCore/LowLevel/Foundation/String.h"

#include <fontconfig/fontconfig.h>

#include <strings.h>
#include <sys/stat.h>

namespace Quorin::Platform
{
namespace
{
// A font can carry several family names, so the index runs on until fontconfig has no further
// value.
bool HasFamily(FcPattern* font, const char* family)
{
    FcChar8* name = nullptr;
    for (int i = 0; FcPatternGetString(font, FC_FAMILY, i, &name) == FcResultMatch; ++i)
        if (strcasecmp(reinterpret_cast<const char*>(name), family) == 0)
            return true;
    return false;
}
}

bool FontConfigFonts::FindFamily(const EngineCore::String& family, EngineCore::String& path)
{
    if (family.IsEmpty() || !FcInit())
        return false;
    // The name goes in as a family value, never parsed as a pattern: content cannot add properties.
    FcPattern* pattern = FcPatternCreate();
    if (!pattern)
        return false;
    bool found = false;
    if (FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.GetBuffer())) && FcConfigSubstitute(nullptr, pattern, FcMatchPattern))
    {
        // Both substitutions must come before the match, the configuration's rules first and the
        // defaults after them.
        FcDefaultSubstitute(pattern);
        FcResult result = FcResultNoMatch;
        FcPattern* font = FcFontMatch(nullptr, pattern, &result);
        FcChar8* file = nullptr;
        struct stat status = {};
        if (font && HasFamily(font, family.GetBuffer()) && FcPatternGetString(font, FC_FILE, 0, &file) == FcResultMatch &&
            stat(reinterpret_cast<const char*>(file), &status) == 0 && S_ISREG(status.st_mode))
        {
            // `file` points into `font`, so it is used before the pattern is destroyed.
            path = reinterpret_cast<const char*>(file);
            found = true;
        }
        if (font)
            FcPatternDestroy(font);
    }
    FcPatternDestroy(pattern);
    return found;
}

void FontConfigFonts::Shutdown() { FcFini(); }
}
