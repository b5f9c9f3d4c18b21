/*
 * Builds the command program of a HUD action in tests through chained calls. Each call is
 * forwarded at once to the action given at construction, so the order of the calls is the order in
 * which the action receives them. The writer keeps only a reference, so the action must outlive
 * it.
 */
#pragma once

#include "EngineCore/HighLevel/HUD/HUDAction.h"

#include <bit>
#include <cstddef>

namespace Quorin::EngineCore::Testing
{
// Writes HUD programs through the action's own writers: one command per `Command` ... `End` chain.
class HUDProgramWriter
{
public:
    explicit HUDProgramWriter(HUDAction& action) : rAction(action) {}

    HUDProgramWriter& Command(uint8 code)
    {
        rAction.BeginCommand(code);
        return *this;
    }
    HUDProgramWriter& Number(float value)
    {
        // The float travels as its bit pattern, not converted to an integer: 1.0f is passed as
        // 0x3F800000.
        rAction.PushCommandArgument(HUDAction::kValueNumber, std::bit_cast<uint32>(value));
        return *this;
    }
    HUDProgramWriter& Boolean(bool value)
    {
        rAction.PushCommandArgument(HUDAction::kValueBoolean, value);
        return *this;
    }
    HUDProgramWriter& Text(const char* text)
    {
        rAction.PushCommandArgument(HUDAction::kValueString, reinterpret_cast<uintptr_t>(text));
        return *this;
    }
    // A component, action or timer, or nothing.
    template <typename T>
    HUDProgramWriter& Object(const T* object)
    {
        rAction.PushCommandArgument(HUDAction::ObjectName::Of(object));
        return *this;
    }
    // The template above cannot deduce its type from a bare `nullptr`, so this overload takes it
    // and passes a default object name.
    HUDProgramWriter& Object(std::nullptr_t)
    {
        rAction.PushCommandArgument(HUDAction::ObjectName{});
        return *this;
    }
    HUDProgramWriter& Runtime(uint8 code)
    {
        rAction.PushCommandRuntimeArgument(code);
        return *this;
    }
    // Numbers in a row.
    template <typename... T>
    HUDProgramWriter& Numbers(T... values)
    {
        (Number(float(values)), ...);
        return *this;
    }
    HUDProgramWriter& End()
    {
        rAction.EndCommand();
        return *this;
    }

private:
    HUDAction& rAction;
};
}
