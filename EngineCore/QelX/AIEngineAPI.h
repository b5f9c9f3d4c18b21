#pragma once

#include <cstdint>

namespace QelX
{
struct AIVariable;

// A native callback: the argument count, the inputs and room for the results; answers how many
// results it wrote.
using AICallback = int (*)(int argumentCount, const AIVariable* arguments, AIVariable* results);

// The table of engine callbacks that a plug-in owns and the engine fills, one callback per key of
// "package.function". How the table stores them is the plug-in's own affair.
class AIEngineAPI
{
public:
    virtual ~AIEngineAPI() = default;

    virtual void RegisterCallback(std::uint32_t key, AICallback callback) = 0;
};
}
