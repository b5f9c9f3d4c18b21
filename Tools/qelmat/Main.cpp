// qelmat: writes a material file (".mat") from a short description of its colours, maps and switches.

#include "EngineCore/LowLevel/Foundation/Log.h"
#include "Tools/Common/ToolArguments.h"
#include "Tools/Material/MaterialDocument.h"

#include <cstdio>
#include <string>
#include <vector>

namespace
{
using namespace Quorin;
using namespace Quorin::EngineCore;
using Quorin::Tools::MaterialDocument;
using Quorin::Tools::ToolArguments;

// The status Usage returns; a nonzero value tells a calling script that no help was asked for but
// something was refused.
constexpr int kExitUsage = 2;

// Handed to WriteOneFile as a callback without arguments, so it prints the full help whichever
// option led to it.
int Usage()
{
    // This is a format string without arguments, so a percent sign added to the text would have to
    // be doubled. The option names, ranges and words are written by hand; MaterialDocument::Apply
    // is what reads them, and a change there has to be repeated here. Colours put red first and
    // alpha last, so FF000080 is full red with an alpha of 0x80, or 128.
    std::fprintf(stderr, "usage: qelmat <material.mat> [option]... [@file]...\n"
                         "  --emissive|--ambient|--diffuse|--specular|--fresnel RRGGBBAA   a colour (hexadecimal, red first)\n"
                         "  --opacity|--shininess|--opacity-threshold 0..255\n"
                         "  --combine N, --blending N      the combine mode of effect map 1, the baked-lighting mode\n"
                         "  --surface-id 0..255            what rays report when they hit a collider drawn with it\n"
                         "  --addressing wrap|clamp|mirror\n"
                         "  --filtering nearest|bilinear|trilinear|nearest-flat|bilinear-flat\n"
                         "  --effect-intensity F\n"
                         "  --effect-map0|--effect-map1 KIND:NAME   KIND texture, clip, render-map, pixel-map or movie\n"
                         "  --normal-map|--specular-map KIND:NAME   KIND texture or clip\n"
                         "  --flag NAME, --no-flag NAME    dynamic-lighting (the scene's lights reach the material; the\n"
                         "                                 loader then keeps it from baked lighting), cel-shading (the\n"
                         "                                 program-lit terms are stepped), program-lighting (lit per pixel\n"
                         "                                 where the device allows), depth-write, additive, two-sided,\n"
                         "                                 bit10, baked-lighting, casts-shadows, receives-shadows\n"
                         "                                 (dynamic shadows), normal-map-base-uv,\n"
                         "                                 specular-map-base-uv, always-blended, bit31, vertex-alpha,\n"
                         "                                 alpha-threshold, depth-test\n"
                         "  --scroll0|--scroll1 U,V        the map's coordinates move at U and V a second\n"
                         "  --scale0|--scale1 U,V          the map's coordinates are scaled\n"
                         "Maps are named relative to the game's resources, as the material names them.\n"
                         "An argument @file reads further options from the file, one per line; '#' starts a comment.\n");
    return kExitUsage;
}

}

// The tool adds only its name, its help and two callbacks to WriteOneFile, whose result is the
// exit status.
int main(int argc, char** argv)
{
    // Holds the material between options. It has to outlive the call below, since both lambdas
    // keep a reference to it.
    MaterialDocument document;
    // Capturing by reference makes Save write the same document that Apply changed; a copy in the
    // second lambda would still hold the state from before any option. The result of Save is
    // returned as it is, so a failed write reaches WriteOneFile.
    return ToolArguments::WriteOneFile(
        argc, argv, "qelmat", Usage, [&document](const std::string& option, const std::string& value) { return document.Apply(option, value); },
        [&document](const char* path) { return document.Save(path); });
}
