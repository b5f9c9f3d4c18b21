#pragma once

#include "Tools/Common/DocumentResourceFactory.h"

#include <set>
#include <string>

namespace Quorin::EngineCore
{
class GFXParticleSystem;
class GFXPolygonTrail;
}

namespace Quorin::Tools
{
// A particle system (".par") or a polygon trail (".tra") built from "--option value" pairs, in a factory
// of its own, and saved to a chosen path. The texture it shows is named only: the file it names need
// not exist.
//
// Particle system options: --flags BITS, --flag NAME and --no-flag NAME (see `kParticleFlags`); --shape
// point|cone|disc|ring|sphere|line; the numbers of `kParticleNumbers` (e.g. --limit, --burst, --rate,
// --life, --gravity); --keys K1,K2; --colors C0,C1,C2,C3 (RRGGBBAA); --sizes S0,S1,S2,S3;
// --draw-vector X,Y,Z; --texture NAME. A setting the system would not read (--sleep-delay without the
// sleep flag, --radius of a cone...) is refused when saved.
// Trail options: --flags BITS, --flag NAME and --no-flag NAME (additive, texture-over-ring,
// emit-at-once); --colors START,MIDDLE,END (RRGGBBAA); --middle 0..255; --end-width F; --interval
// SECONDS; --points N; --lifetime SECONDS; --texture NAME.
class SfxDocument
{
public:
    enum Kind
    {
        kParticleSystem,
        kPolygonTrail
    };

    explicit SfxDocument(Kind kind);
    ~SfxDocument();
    SfxDocument(const SfxDocument&) = delete;
    SfxDocument& operator=(const SfxDocument&) = delete;

    // False for an unknown option or a value it cannot take (the resource is left as it was).
    bool Apply(const std::string& option, const std::string& value);
    bool Save(const std::string& path);

    // The options of each kind, for the tool's usage text.
    static const char* GetUsage(Kind kind);

private:
    bool ApplyParticles(const std::string& option, const std::string& value);
    bool ApplyTrail(const std::string& option, const std::string& value);
    bool SetTexture(const std::string& name);
    // Why a particle system would not read a setting given, or empty.
    std::string FindUnreadSetting() const;

    Kind eKind;
    DocumentResourceFactory oFactory;
    EngineCore::Resource* pResource = nullptr;
    // The options applied, for what the settings chosen leave unread.
    std::set<std::string> aGiven;
};
}
