/*
 * Carries out the mesh options that add a disc or change the subset added last. Handles tells
 * whether an option belongs here, and Apply then either builds the disc or passes the last subset
 * to ApplyToSubset, which reads the value and calls the matching mesh function. Reasons for
 * failure come back in one error string that Apply reports, while the size checks report their
 * own.
 */
#include "Tools/qelmesh/ExtraOptions.h"

#include "EngineCore/LowLevel/Graphics/GFXMesh.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshSubset.h"
#include "Tools/Common/ToolArguments.h"
#include "Tools/Mesh/MeshDocument.h"
#include "Tools/Mesh/MeshExtras.h"
#include "Tools/Mesh/MeshShapes.h"

#include <vector>

namespace Quorin::Tools
{
namespace
{
using namespace EngineCore;

// A name added here also needs its own branch: ApplyToSubset treats whatever it doesn't recognise
// as --lod.
constexpr const char* kOptions[] = {"--disc", "--colors", "--uv-set", "--tangents", "--primitive", "--lod"};
// Caps each parsed list at 1,048,576 items, colours as well as indices.
constexpr uint32 kMostIndices = 1u << 20;

// Items between separators, each read by `read`; false for an empty list or an item that does not read.
template <typename Item, typename Read>
bool ParseList(const std::string& text, char separator, std::vector<Item>& items, Read read)
{
    std::string rest = text;
    while (!rest.empty())
    {
        std::string item, after;
        // The last item has no separator after it, so it is the whole rest; after then stays empty
        // and ends the loop.
        if (!ToolArguments::Split(rest, separator, item, after))
            item = rest;
        Item value{};
        if (!read(item, value) || items.size() >= kMostIndices)
            return false;
        items.push_back(value);
        rest = after;
    }
    return !items.empty();
}

bool CheckSizes(const float* values, uint32 count)
{
    // Written as a negated comparison so that NaN, which compares false with everything, is
    // refused too.
    for (uint32 i = 0; i < count; ++i)
        if (!(values[i] > 0.0f))
            return ToolArguments::Refuse("%g is no size: sizes are above 0", double(values[i]));
    return true;
}

bool ApplyToSubset(GFXMeshSubset& subset, const std::string& option, const std::string& value, std::string& error)
{
    if (option == "--colors")
    {
        // The comma expression stores the message and yields false, so a parse failure sets the
        // error and skips SetColors. The branches below use the same form.
        std::vector<uint32> colors;
        return (ParseList(value, '/', colors, ToolArguments::ParseColor) || (error = "colours are RRGGBBAA", false)) &&
               MeshExtras::SetColors(subset, colors, error);
    }
    if (option == "--uv-set")
    {
        std::string set, transform;
        uint32 number = 0;
        // Scale 1 and offset 0, so a value without a transform gives the new set the coordinates
        // of set 0 unchanged.
        float values[4] = {1.0f, 1.0f, 0.0f, 0.0f};
        if (!ToolArguments::Split(value, ':', set, transform))
            set = value;
        // The transform is all four numbers or none. "1:2,2,0.5,0" makes set 1 with scale (2,2)
        // and offset (0.5,0), taking (0.25,0.5) to (1,1).
        if (!ToolArguments::ParseNumber(set, number) || (!transform.empty() && ToolArguments::ParseNumbers(transform, ',', values, 4) != 4))
            return (error = "expected SET[:SCALE_U,SCALE_V,OFFSET_U,OFFSET_V]", false);
        return MeshExtras::SetTexCoordSet(subset, number, Vector2(values[0], values[1]), Vector2(values[2], values[3]), error);
    }
    // ComputeTangents runs only when the value is "on", as the first && stops otherwise.
    if (option == "--tangents")
        return (value == "on" || (error = "expected 'on'", false)) && (subset.ComputeTangents() || (error = "only a triangle list has tangents", false));
    if (option == "--primitive")
    {
        uint32 kind = 0;
        return (ToolArguments::FindNamed(kPrimitiveNames, value, kind) || (error = "expected list, strip, fan, lines or line-strip", false)) &&
               MeshExtras::SetPrimitive(subset, kind, error);
    }
    // What remains is --lod. "0.5:0,1,2" reads as level 0.5 with the indices 0, 1 and 2.
    std::string threshold, list;
    float level = 0.0f;
    std::vector<uint32> indices;
    // The lambda picks the uint32 form of ParseNumber, which is also used for floats and so can't
    // be passed by name alone.
    if (!ToolArguments::Split(value, ':', threshold, list) || !ToolArguments::ParseNumber(threshold, level) ||
        !ParseList(list, ',', indices, [](const std::string& text, uint32& index) { return ToolArguments::ParseNumber(text, index); }))
        return (error = "expected THRESHOLD:INDEX,INDEX...", false);
    return MeshExtras::AddLOD(subset, level, indices, error);
}
}

bool ExtraOptions::Handles(const std::string& option)
{
    for (const char* name : kOptions)
        if (option == name)
            return true;
    return false;
}

bool ExtraOptions::Apply(MeshDocument& document, const std::string& option, const std::string& value)
{
    GFXMesh& mesh = document.GetMesh();
    // Handled before the subset check, since a disc can be added to a mesh that has no subset yet.
    if (option == "--disc")
    {
        float numbers[2] = {};
        return ParseSizeAndCount(value, numbers, 2, 3, 65535) &&
               (MeshShapes::AddDisc(mesh, numbers[0], uint32(numbers[1])) || ToolArguments::Refuse("cannot build the disc"));
    }
    // Preset for the empty mesh, where the && below skips ApplyToSubset and nothing else would set
    // a reason.
    std::string error = "no subset to apply it to";
    if (mesh.GetSubsetCount() && ApplyToSubset(*mesh.GetSubset(mesh.GetSubsetCount() - 1), option, value, error))
        return true;
    // Passed through "%s" so that a percent sign in the message isn't taken as a conversion.
    return ToolArguments::Refuse("%s", error.c_str());
}

bool ExtraOptions::ParseSizes(const std::string& text, float* values, uint32 count)
{
    return ToolArguments::ParseExactNumbers(text, ',', values, count) && CheckSizes(values, count);
}

bool ExtraOptions::ParseSizeAndCount(const std::string& text, float* values, uint32 count, uint32 least, uint32 most)
{
    if (!ToolArguments::ParseExactNumbers(text, ',', values, count))
        return false;
    // The count arrives as a float like the sizes; whole numbers up to 65535 are held exactly.
    // Needs count to be at least 1.
    const float segments = values[count - 1];
    // The range test comes first because converting a NaN or an out-of-range float to uint32 is
    // undefined. A fraction is then found by the round trip: 12.5 becomes 12, which differs.
    if (!(segments >= float(least) && segments <= float(most)) || segments != float(uint32(segments)))
        return ToolArguments::Refuse("%g is not a whole count from %u to %u", double(segments), least, most);
    // Leaves out the last value, which has passed its own test.
    return CheckSizes(values, count - 1);
}

const char* ExtraOptions::Usage()
{
    return "  --disc RADIUS,SEGMENTS        a disc facing +y, its triangles in fan order (see --primitive)\n"
           "The options below change the subset added last:\n"
           "  --colors RRGGBBAA[/RRGGBBAA]... vertex colours, taken in turn over the vertices\n"
           "  --uv-set SET[:SU,SV,OU,OV]    texture-coordinate set 1 or 2 (2 needs 1) made from set 0 x (SU,SV)\n"
           "                                + (OU,OV), e.g. for light maps; set 2 also adds white colours\n"
           "  --tangents on                 vertex tangents (triangle lists)\n"
           "  --primitive KIND              list, strip, fan, lines or line-strip, from its triangle list;\n"
           "                                fan and line-strip need triangles in fan order (as --disc makes)\n"
           "  --lod THRESHOLD:I,J,K...      a level of detail drawn below THRESHOLD (above 0, below the level\n"
           "                                before): these indices, whole primitives of the subset's kind (give\n"
           "                                it after --primitive)\n";
}
}
