#pragma once

#include <string>

namespace Quorin::Tools
{
class MeshDocument;

// The options that add a disc, vertex colours, coordinate sets, tangents, a primitive kind or levels
// of detail, each to the subset added last.
class ExtraOptions
{
public:
    // False for any other option.
    static bool Handles(const std::string& option);
    // False, with a line on standard error, when the value does not read or the subset refuses it.
    static bool Apply(MeshDocument& document, const std::string& option, const std::string& value);
    static const char* Usage();
};
}
