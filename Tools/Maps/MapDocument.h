#pragma once

#include "Tools/Common/DocumentResourceFactory.h"

#include <string>

namespace Quorin::Tools
{
// A texture clip (".txc"), a cube texture (".tcm") or a render map (".rmp") built from "--option value"
// pairs, in a factory of its own, and saved to a chosen path. The frames a clip shows are named only:
// the texture files they name need not exist.
//
// Clip options: --frame NAME (repeatable, in display order; at least one), --duration SECONDS (one pass
// over all frames, above 0; once). Render map options: --size WxH (the largest size it is drawn at, each side
// a power of two from 1 to kMostRenderSide; 256x256 by default; once). A cube texture takes none: this engine stores no faces, only the resource.
class MapDocument
{
public:
    enum Kind
    {
        kTextureClip,
        kTextureCube,
        kRenderMap
    };

    // The largest side a device draws a render map at.
    static constexpr uint16 kMostRenderSide = 16384;

    explicit MapDocument(Kind kind);
    ~MapDocument();
    MapDocument(const MapDocument&) = delete;
    MapDocument& operator=(const MapDocument&) = delete;

    // False for an unknown option or a value it cannot take (refused with the reason).
    bool Apply(const std::string& option, const std::string& value);
    // False, with a warning, for a clip without frames or a file that cannot be written.
    bool Save(const std::string& path);

private:
    Kind eKind;
    DocumentResourceFactory oFactory;
    EngineCore::Resource* pResource = nullptr;
    // A clip's duration and a render map's size are given once.
    bool bDurationGiven = false;
    bool bSizeGiven = false;
};
}
