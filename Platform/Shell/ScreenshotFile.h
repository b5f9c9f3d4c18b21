#pragma once

#include "EngineCore/LowLevel/Foundation/String.h"

namespace Quorin::Platform
{
// Where the player writes its last frame: a relative name lies in the packs' folder and may not
// leave it; an absolute path is the user's own choice and is taken as given. The file is written
// through the engine's save-then-rename writer, so a failed write leaves any old file in place.
class ScreenshotFile
{
public:
    // False for an empty name, a relative one that is not a plain path inside `packFolder` (no "..",
    // no "." part, no "\"), or an absolute one without a file name.
    bool Place(const char* given, const char* packFolder);
    [[nodiscard]] const EngineCore::String& GetFolder() const { return sFolder; }
    // Relative to the folder; its extension chooses the encoding.
    [[nodiscard]] const EngineCore::String& GetName() const { return sName; }
    [[nodiscard]] EngineCore::String GetPath() const;

    // The client's save callback; `userData` is the placed file.
    static int Save(const char* name, const void* bytes, unsigned size, void* userData);

private:
    EngineCore::String sFolder;
    EngineCore::String sName;
};
}
