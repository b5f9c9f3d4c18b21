/*
 * Reads view options from a configuration file in the given folder. Each key is looked up on its
 * own, and one that is absent leaves its member as it was. Switches and the scale go through the
 * two local parsers, whole numbers through the configuration file's own conversion.
 */
#include "Platform/Shell/QelEngine_ViewOptions.h"

#include "ClientCore/Engine/ConfigFile.h"
#include "EngineCore/LowLevel/Foundation/Log.h"
#include "EngineCore/LowLevel/Foundation/StringConversion.h"

#include <cmath>

namespace Quorin::Platform
{
namespace
{
using EngineCore::Log;
using EngineCore::String;
namespace LogCategory = EngineCore::LogCategory;

// YES, true, or a number that does not start with 0 (after blanks, a sign and leading zeros).
bool ReadBool(const String& text)
{
    const char* c = text.GetBuffer();
    while (*c == ' ' || *c == '\t')
        ++c;
    if (*c == '+' || *c == '-')
        ++c;
    while (*c == '0')
        ++c;
    // "-007" gets here at the 7 and is true; "0" gets here at the terminator and is false, as are
    // "no" and an empty text.
    return *c == 'Y' || *c == 'y' || *c == 'T' || *c == 't' || (*c >= '1' && *c <= '9');
}

// The leading number; 0 without one.
float ReadFloat(const String& text)
{
    float value = 0.0f;
    return EngineCore::StringConversion::ParseFloat(text.GetBuffer(), text.GetCharCount(), false, &value) ? value : 0.0f;
}
}

void QelEngine_ViewOptions::Read(const String& folder)
{
    if (folder.IsEmpty())
        return;
    String path = folder;
    path += "/";
    path += kFileName;
    const ClientCore::ConfigFile file(1, path);
    String value;
    // Works one way: a true value turns GLES2 off, while a false one changes nothing.
    if (file.GetString("QelOptionForceGLES1", value) && ReadBool(value))
        bAllowGLES2 = false;
    if (file.GetString("QelOptionMoviePlayerOrientations", value))
        iMoviePlayerOrientations = ClientCore::ConfigFile::ToInt(value);
    if (file.GetString("QelOptionContentScaleFactor", value))
    {
        // A text without a number gives 0 here, which the check below rejects along with negative
        // and non-finite values.
        const float scale = ReadFloat(value);
        // A scale of nothing, or of less, would make a drawable of no pixels.
        if (std::isfinite(scale) && scale > 0.0f)
            fContentScale = scale;
        else
            Log::WarningF(LogCategory::kNone, "QelOptionContentScaleFactor '%s' is not a positive number: the content scale stays 1",
                          value.GetBuffer());
    }
    if (file.GetString("QelOptionMSAASamples", value))
        iMSAASamples = ClientCore::ConfigFile::ToInt(value);
    if (file.GetString("QelOptionRetainedBacking", value))
        bRetainedBacking = ReadBool(value);
    // Stored in 8 bits, so only values from -128 to 127 are kept as written.
    if (file.GetString("QelOptionNativeOrientations", value))
        iNativeOrientations = int8(ClientCore::ConfigFile::ToInt(value));
}
}
