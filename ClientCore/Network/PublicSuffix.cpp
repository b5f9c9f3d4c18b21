#include "ClientCore/Network/PublicSuffix.h"

#include <libpsl.h>

namespace Quorin::ClientCore
{
bool PublicSuffix::IsPublicSuffix(const char* domain)
{
    // The newest of the system's list and the library's own, read once for the process.
    static const psl_ctx_t* const list = psl_latest(nullptr);
    if (!list || !domain)
        return true;
    // Unlisted top-level names count as suffixes too.
    return psl_is_public_suffix2(list, domain, PSL_TYPE_ANY) != 0;
}
}
