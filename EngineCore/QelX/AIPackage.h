#pragma once

#include <cstdint>

namespace QelX
{
struct AIConstant;
struct AIFunction;

// One package that a plug-in offers to scripts, bound as a Lua table of its name. An empty or null
// name leaves the package out; null rows are skipped.
class AIPackage
{
public:
    virtual ~AIPackage() = default;

    [[nodiscard]] virtual const char* GetName() const = 0;
    [[nodiscard]] virtual std::uint32_t GetFunctionCount() const = 0;
    [[nodiscard]] virtual std::uint32_t GetConstantCount() const = 0;
    [[nodiscard]] virtual const AIFunction* GetFunctionAt(std::uint32_t index) const = 0;
    [[nodiscard]] virtual const AIConstant* GetConstantAt(std::uint32_t index) const = 0;
};
}
