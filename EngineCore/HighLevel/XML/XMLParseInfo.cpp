/*
 * Starts, clears and copies the error state of a parse, which Reset puts back to its initial
 * values.
 */
#include "EngineCore/HighLevel/XML/XMLParseInfo.h"

namespace Quorin::EngineCore
{
XMLParseInfo::XMLParseInfo() : pEntities(XMLEntitySet::GetDefault()), sErrorMessage("no error occurs") {}

XMLParseInfo& XMLParseInfo::GetDefault()
{
    static XMLParseInfo info;
    return info;
}

void XMLParseInfo::Reset()
{
    bError = false;
    pErrorPosition = nullptr;
    iErrorOffset = 0;
    iErrorCode = kErrorNone;
    sErrorMessage = "no error occurs";
}

void XMLParseInfo::CopyErrorFrom(const XMLParseInfo& other)
{
    bError = other.bError;
    // Points into the text that was parsed, so it is valid only while that text lives.
    pErrorPosition = other.pErrorPosition;
    iErrorOffset = other.iErrorOffset;
    iErrorCode = other.iErrorCode;
    sErrorMessage = other.sErrorMessage;
}
}
