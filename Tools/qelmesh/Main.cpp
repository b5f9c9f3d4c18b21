// qelmesh: writes a mesh file (".msh"), and the skeleton file (".ske") it names, from Wavefront OBJ
// files and generated shapes; and the instance block an object's shape holds, which gives each subset
// its material.

#include "EngineCore/LowLevel/Foundation/Log.h"
#include "EngineCore/LowLevel/Graphics/GFXSkeleton.h"
#include "Tools/Common/GivenOnce.h"
#include "Tools/Common/ToolArguments.h"
#include "Tools/Mesh/MeshDocument.h"
#include "Tools/Mesh/MeshObjReader.h"
#include "Tools/Mesh/MeshShapes.h"
#include "Tools/Mesh/MeshSkinning.h"
#include "Tools/qelmesh/ComponentsOption.h"
#include "Tools/qelmesh/ExtraOptions.h"
#include "Tools/qelmesh/MeshReport.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{
using namespace Quorin;
using namespace Quorin::EngineCore;
using Quorin::Tools::ExtraOptions;
using Quorin::Tools::MeshDocument;
using Quorin::Tools::MeshObjReader;
using Quorin::Tools::MeshShapes;
using Quorin::Tools::MeshSkinning;
using Quorin::Tools::ToolArguments;

// Exit statuses: 1 when a well-formed request fails (an input that does not read, skinning or
// saving that fails), 2 when the request itself is wrong and the usage is printed.
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;
// Shapes and joints add up, a subset takes levels of detail, and each subset its material; the options
// of the subset added last are its own, once each; the mesh holds one of the rest.
constexpr const char* kRepeating[] = {"--obj", "--box", "--sphere", "--plane", "--disc", "--joint", "--lod", "--uv-set", "--material"};
// The options that start a part in Apply: each one makes the options that may be given once a
// subset available again. An option that adds subsets belongs in this table as well as in
// kRepeating.
constexpr const char* kShapes[] = {"--obj", "--box", "--sphere", "--plane", "--disc"};
// Handed to oGiven beside kRepeating, as the options that concern the whole mesh and not the
// subset added last. --material stands in both tables: it repeats, but names its subset by number,
// so its place among the shapes does not matter.
constexpr const char* kOfMesh[] = {"--skeleton", "--skeleton-file", "--skin-nearest", "--skin-format", "--name", "--instance-file", "--material"};

// Returns the exit status, so that a caller can print the help and leave main in one statement.
int Usage()
{
    std::fprintf(stderr, "usage: qelmesh <mesh.msh> [option]... [@file]...\n"
                         "  A game finds a mesh as Resources/Meshes/NAME.msh (its skeleton as Resources/Skeletons/NAME.ske).\n"
                         "  --obj FILE                    the subsets of a Wavefront OBJ file (one per usemtl; positions\n"
                         "                                within 1e8 of 0)\n"
                         "  --box X,Y,Z                   a box of that size\n"
                         "  --sphere RADIUS,SEGMENTS      a sphere\n"
                         "  --plane WIDTH,DEPTH,DIVISIONS a plane facing +y\n"
                         "  --skeleton NAME               the skeleton the mesh names (relative to its folder)\n"
                         "  --skeleton-file PATH          where that skeleton's file is written (default: NAME.ske in the\n"
                         "                                Skeletons folder beside the Meshes folder the mesh is in)\n"
                         "  --joint NAME:PARENT:X,Y,Z     a joint of the skeleton (PARENT empty for a root, else a joint\n"
                         "                                of the skeleton, given before or after)\n"
                         "  --skin-nearest COUNT          weights for the subsets without: each vertex to its COUNT (1-4)\n"
                         "                                nearest joints, by the inverse square of the distance\n"
                         "  --skin-format FORMAT          the weighted vertex format, 2, 10, 12, 13 or 14 (default: the\n"
                         "                                one keeping each subset's components)\n"
                         "  --material SUBSET:NAME        the material subset SUBSET (from 0) is drawn with\n"
                         "  --name NAME                   the mesh's resource name in the instance (default: the file's)\n"
                         "  --instance-file PATH          where the instance block is written\n"
                         "%s%s"
                         "In an OBJ file, 'vw INDEX JOINT WEIGHT [JOINT WEIGHT]...' weights vertex INDEX to up to four joints.\n"
                         "An argument @file reads further options from the file, an option and its value a line; '#' starts a comment.\n",
                 Quorin::Tools::ExtraOptions::Usage(), Quorin::Tools::ComponentsOption::Usage());
    // Written from the same table that oGiven is built with, so the help and the check cannot
    // disagree about which options repeat.
    std::fputs(Quorin::Tools::GivenOnce::DescribeRepeating(kRepeating).c_str(), stderr);
    std::fputs("  --material once a subset; the options that change the subset added last, once for each subset.\n", stderr);
    return kExitUsage;
}


// Comma-separated numbers, exactly `count` of them.
bool ParseFloats(const std::string& text, float* values, uint32 count) { return ToolArguments::ParseExactNumbers(text, ',', values, count); }

// What the options add up to. Apply fills it one option at a time; main skins and saves only once
// all of them have been taken.
struct Options
{
    // Changed as each option is applied, so an option that alters the last subset must follow the
    // shape that adds it.
    MeshDocument oDocument;
    std::string sSkeletonFile;
    std::string sInstanceFile;
    // 0 means --skin-nearest was not given; the option itself takes no number below 1, so the two
    // cases stay apart.
    uint32 iSkinNearest = 0;
    // 0 means --skin-format was not given, which is why that option refuses 0.
    uint8 iSkinFormat = 0;
    // An input that does not read, as opposed to a bad request.
    bool bInputFailed = false;
    Quorin::Tools::GivenOnce oGiven{kRepeating, "the subset", kOfMesh};
};

// False both for a file that cannot be read and for text that is no usable OBJ. Refuse keeps the
// message and yields false, so it can end a chain of conditions.
bool ReadObj(MeshDocument& document, const std::string& path)
{
    std::string text, error;
    if (!ToolArguments::ReadFileText(path, text))
        return false;
    return MeshObjReader::Read(text, document.GetMesh(), error) || ToolArguments::Refuse("%s", error.c_str());
}

// Takes one option with its value, and returns false for a repeated, unknown or malformed one. The
// branches share a pattern: parse && (act || Refuse(...)). A value that does not parse stops at
// the &&, so the message about building is given only when the values were good and the action
// failed.
bool Apply(Options& options, const std::string& option, const std::string& value)
{
    MeshDocument& document = options.oDocument;
    float numbers[3] = {};
    // Comes before any branch, so that an option given twice is refused before it has changed the
    // document.
    if (!options.oGiven.TakeOption(option, value))
        return false;
    // A new subset takes its own options.
    if (Quorin::Tools::GivenOnce::Holds(kShapes, option))
        options.oGiven.StartPart();
    if (Quorin::Tools::ComponentsOption::Handles(option))
        return Quorin::Tools::ComponentsOption::Apply(document, value);
    if (Quorin::Tools::ExtraOptions::Handles(option))
        return Quorin::Tools::ExtraOptions::Apply(document, option, value);
    // The comma expression sets the flag and still yields false. With the flag set main exits with
    // 1 and leaves out the usage, as the command line was right and the file was not.
    if (option == "--obj")
        return ReadObj(document, value) || (options.bInputFailed = true, false);
    if (option == "--box")
        return ExtraOptions::ParseSizes(value, numbers, 3) &&
               (MeshShapes::AddBox(document.GetMesh(), Vector3(numbers[0], numbers[1], numbers[2])) || ToolArguments::Refuse("cannot build the box"));
    // Two numbers, the last a count from 3 to 1024. For "2,16" the radius is 2 and numbers[1] is
    // 16; the cast back to uint32 loses nothing, as a float holds whole numbers of this size
    // exactly.
    if (option == "--sphere")
        return ExtraOptions::ParseSizeAndCount(value, numbers, 2, 3, 1024) &&
               (MeshShapes::AddSphere(document.GetMesh(), numbers[0], uint32(numbers[1])) || ToolArguments::Refuse("cannot build the sphere"));
    // Three numbers here, the last a count from 1 to 1024: "10,5,4" is 10 wide, 5 deep, with 4
    // divisions.
    if (option == "--plane")
        return ExtraOptions::ParseSizeAndCount(value, numbers, 3, 1, 1024) &&
               (MeshShapes::AddPlane(document.GetMesh(), numbers[0], numbers[1], uint32(numbers[2])) || ToolArguments::Refuse("cannot build the plane"));
    // The comma discards whatever the setter gives and makes the branch true once the name has
    // passed its check.
    if (option == "--skeleton")
        return ToolArguments::CheckResourceName(value) && (document.UseSkeleton(value), true);
    // Stores and tests in one step. An empty path is refused because an empty sSkeletonFile
    // already means that none was given.
    if (option == "--skeleton-file")
        return !(options.sSkeletonFile = value).empty() || ToolArguments::Refuse("a path cannot be empty");
    if (option == "--skin-nearest")
        return ToolArguments::ParseNumber(value, options.iSkinNearest, 1u, MeshSkinning::kMaxInfluences);
    // The format is accepted when GetWeightedFormat maps it to itself, so an unweighted format
    // that has a weighted counterpart is refused, not silently replaced. The value is stored
    // before it is checked, which does no harm as a refusal ends the run.
    if (option == "--skin-format")
        return (ToolArguments::ParseNumber(value, options.iSkinFormat) && options.iSkinFormat &&
                MeshSkinning::GetWeightedFormat(options.iSkinFormat) == options.iSkinFormat) ||
               ToolArguments::Refuse("'%s' is not a weighted vertex format (2, 10, 12, 13 or 14)", value.c_str());
    // "2:Rock" splits into subset 2 and the name Rock, and is taken under the key "--material 2":
    // a second material for subset 2 is refused, one for subset 3 is not. The key is made from the
    // parsed index, not the typed text. Subsets count from 0, hence the upper limit of kMaxSubsets
    // - 1.
    if (option == "--material")
    {
        std::string subset, name;
        uint32 index = 0;
        return ToolArguments::Split(value, ':', subset, name) &&
               ToolArguments::ParseNumber(subset, index, 0u, EngineCore::GFXMeshInstance::kMaxSubsets - 1) &&
               options.oGiven.Take("--material " + std::to_string(index), value) &&
               ToolArguments::CheckResourceName(name) && (document.SetSubsetMaterial(index, name) || ToolArguments::Refuse("cannot name the material"));
    }
    if (option == "--name")
        return ToolArguments::CheckResourceName(value) && (document.SetMeshName(value), true);
    if (option == "--instance-file")
        return !(options.sInstanceFile = value).empty() || ToolArguments::Refuse("a path cannot be empty");
    // Split twice: "arm:root:0,1,0" gives the name arm and the rest "root:0,1,0", then the parent
    // root and the offset 0,1,0. In "hip::0,1,0" the parent comes out empty, which makes hip a
    // root.
    if (option == "--joint")
    {
        std::string name, rest, parent, offset, error;
        if (!ToolArguments::Split(value, ':', name, rest) || !ToolArguments::Split(rest, ':', parent, offset) || !ParseFloats(offset, numbers, 3))
            return false;
        return document.AddJoint(name, parent, Vector3(numbers[0], numbers[1], numbers[2]), error) || ToolArguments::Refuse("%s", error.c_str());
    }
    // An unknown option ends here without a reason of its own.
    return false;
}
}

int main(int argc, char** argv)
{
    ToolArguments::PrintLogUnder("qelmesh");
    // Needs the mesh path and at least one argument after it, as a mesh without options would hold
    // nothing.
    if (argc < 3)
        return Usage();
    std::vector<std::string> arguments;
    if (!ToolArguments::Collect(argc, argv, 2, "qelmesh", arguments))
        return kExitFailure;
    Options options;
    // The default resource name is the file name without folder and extension:
    // "Resources/Meshes/rock.msh" gives "rock.msh" after the last slash, then "rock".
    const std::string meshPath = argv[1];
    const size_t slash = meshPath.find_last_of('/');
    std::string stem = meshPath.substr(slash == std::string::npos ? 0 : slash + 1);
    // The size is tested first: on a shorter name size() - 4 would wrap round. A file called just
    // ".msh" keeps its whole name, so the stem does not become empty.
    if (stem.size() > 4 && stem.compare(stem.size() - 4, 4, ".msh") == 0)
        stem.resize(stem.size() - 4);
    // Set before the options are applied, so that --name replaces it.
    options.oDocument.SetMeshName(stem);
    if (!ToolArguments::ApplyPairs(arguments, "qelmesh", [&options](const std::string& option, const std::string& value) { return Apply(options, option, value); }))
        return options.bInputFailed ? kExitFailure : Usage();
    std::string error;
    // Skinning waits for the last option because joints may be given after the shapes they move,
    // and the nearest ones can be found only when all are known.
    if (!options.oDocument.Skin(options.iSkinNearest, options.iSkinFormat, error))
    {
        std::fprintf(stderr, "qelmesh: %s\n", error.c_str());
        return kExitFailure;
    }
    if (!options.oDocument.Save(meshPath, options.sSkeletonFile))
        return kExitFailure;
    std::printf("qelmesh: wrote %s: %s", meshPath.c_str(), Quorin::Tools::MeshReport::Describe(options.oDocument.GetMesh()).c_str());
    // The instance block is written last and only when a path was given; without one the run has
    // already succeeded. If it fails, the mesh file stays written and the status is 1.
    return options.sInstanceFile.empty() || options.oDocument.SaveInstance(options.sInstanceFile) ? 0 : kExitFailure;
}
