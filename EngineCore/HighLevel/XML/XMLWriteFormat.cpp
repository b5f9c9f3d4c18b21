/*
 * Holds the one shared write format, built on first use.
 */
#include "EngineCore/HighLevel/XML/XMLWriteFormat.h"

namespace Quorin::EngineCore
{
XMLWriteFormat& XMLWriteFormat::GetDefault()
{
    static XMLWriteFormat format;
    return format;
}
}
