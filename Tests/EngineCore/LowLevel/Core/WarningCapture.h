/*
 * Routes the log's warnings into one static list for the lifetime of a guard object, so a test can
 * read them back.
 */
#pragma once

#include "EngineCore/LowLevel/Core/Log.h"

#include <string>
#include <vector>

namespace Quorin::EngineCore::Testing
{
// Collects the log's warnings while it lives. One at a time.
class WarningCapture
{
public:
    WarningCapture()
    {
        Warnings().clear();
        Log::SetWarningCallback([](uint32, const char* text) { Warnings().emplace_back(text); });
    }
    ~WarningCapture() { Log::SetWarningCallback(nullptr); }
    WarningCapture(const WarningCapture&) = delete;
    WarningCapture& operator=(const WarningCapture&) = delete;

    // Static because the callback lambda captures nothing; the list outlives the guard until
    // another one clears it.
    static std::vector<std::string>& Warnings()
    {
        static std::vector<std::string> warnings;
        return warnings;
    }
};
}
