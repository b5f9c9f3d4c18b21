#pragma once

#include "EngineCore/HighLevel/XML/XMLEntitySet.h"
#include "EngineCore/LowLevel/Foundation/String.h"

namespace Quorin::EngineCore
{
// Settings of one parse and the first error it met.
class XMLParseInfo
{
public:
    enum ErrorCode : uint32
    {
        kErrorNone = 0,
        kErrorNotClosed = 2,
        kErrorDelimiter = 3,
        kErrorAttribute = 4,
        kErrorTooDeep = 5,
        kErrorNoMemory = 6
    };

    XMLParseInfo();

    // The process-wide settings for callers that give none.
    [[nodiscard]] static XMLParseInfo& GetDefault();

    // Clears the error state; the settings stay.
    void Reset();
    void CopyErrorFrom(const XMLParseInfo& other);

    [[nodiscard]] bool HasError() const { return bError; }
    [[nodiscard]] uint32 GetErrorCode() const { return iErrorCode; }
    [[nodiscard]] uint32 GetErrorOffset() const { return iErrorOffset; }
    [[nodiscard]] const char* GetErrorPosition() const { return pErrorPosition; }
    [[nodiscard]] const String& GetErrorMessage() const { return sErrorMessage; }

    // Text and attribute values also lose leading and trailing blanks.
    bool bCondenseBlanks = false;
    bool bDecodeEntities = true;
    const XMLEntitySet* pEntities = nullptr;
    // Makes the next character literal inside character data and values (and stays in the text); 0 for none.
    char cEscapeCharacter = '\\';
    bool bAcceptMismatchedEndTags = false;

private:
    friend class XMLParser;

    bool bError = false;
    const char* pErrorPosition = nullptr;
    uint32 iErrorOffset = 0;
    uint32 iErrorCode = kErrorNone;
    String sErrorMessage;
};
}
