#pragma once

namespace Quorin::ClientCore
{
// The public suffix list of the system: the names under which anyone may register a domain ("com",
// "co.uk", "github.io"), so that no cookie may be set for all of them.
class PublicSuffix
{
public:
    // True for a public suffix, and for any name when the list cannot be read (a cookie then stays
    // with the host that set it).
    [[nodiscard]] static bool IsPublicSuffix(const char* domain);
};
}
