#pragma once

#include "EngineCore/LowLevel/Foundation/String.h"

namespace Quorin::Platform
{
// The view's platform options. The bundle's settings give them: "QelInfo.cfg" in the packs' folder,
// "key=value" lines, read once at launch; a missing key (or file) keeps the default.
struct QelEngine_ViewOptions
{
    // "QelOptionForceGLES1" YES makes it false: never try an OpenGL ES 2.0 context.
    bool bAllowGLES2 = true;
    // "QelOptionMoviePlayerOrientations": the movie player's orientation set.
    int32 iMoviePlayerOrientations = 0;
    // "QelOptionContentScaleFactor": pixels per point, capped by the screen's scale.
    float fContentScale = 1.0f;
    // "QelOptionMSAASamples": above 1, a multisampled drawable with that many samples, capped by the
    // most the machine has.
    int32 iMSAASamples = 0;
    // "QelOptionRetainedBacking": the drawable keeps its contents after a presentation.
    bool bRetainedBacking = true;
    // "QelOptionNativeOrientations": the application's orientation set, 1 the two landscapes.
    int8 iNativeOrientations = 1;

    static constexpr const char* kFileName = "QelInfo.cfg";

    // The options of the bundle in `folder` (an empty folder gives the defaults). A content scale that
    // is not a positive number is refused with a log line and stays 1.
    void Read(const EngineCore::String& folder);
};
}
