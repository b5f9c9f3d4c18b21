/*
 * Turns a package and function name into the 32-bit number that finds a callback in a plug-in's
 * table. A lookup goes through the pinned rows first and falls back to the hash only when no row
 * matches both names. Everything is constexpr and works on plain character pointers, so literal
 * names can be resolved in a constant expression. The names must be non-null, NUL-terminated and
 * spelled exactly, since case counts in both the comparison and the hash.
 */
#pragma once

#include <cstdint>

namespace QelX
{
// The key under which the engine registers a native callback in a plug-in's table: a 32-bit hash of
// "package.function" taken at compile time, except for the keys plug-ins already know, which are
// pinned here. Nothing hashes a name at run time: a plug-in writes `AIFunctionKey::Of("hud",
// "setLabelText")` where it calls the engine.
class AIFunctionKey
{
public:
    struct Pin
    {
        const char* pPackage;
        const char* pFunction;
        // Returned as it stands and never compared with the hash, so changing a row's names
        // silently moves that function to a hashed key.
        std::uint32_t iKey;
    };

    // The keys that existing plug-ins were built against.
    static constexpr Pin kPins[] = {
        {"application", "getName", 0x31c05106u},         {"application", "getUniqueIdentifier", 0xafd80ae0u},
        {"application", "getUserCount", 0xd22cf14du},    {"application", "getDefaultUser", 0x93fd7202u},
        {"application", "flushAIEvents", 0xc23e914du},   {"application", "getRetainedBackingTextureHandle", 0xa919181du},
        {"log", "message", 0x7347f97eu},                 {"log", "warning", 0x85b455c7u},
        {"log", "error", 0x7069629bu},                   {"log", "enable", 0xb352778au},
        {"log", "isEnabled", 0xcd9d66ebu},
        {"object", "acquireObjectReference", 0x4fa495a4u}, {"object", "getObjectHandleFromReference", 0xfad55384u},
        {"object", "releaseObjectReference", 0x39914079u},
        {"user", "setUserNativeNumber", 0x08a03076u},     {"user", "getUserNativeNumber", 0x8866fdd0u},
        {"math", "clamp", 0xD2393966u}, {"math", "interpolate", 0xDA2969A9u}, {"math", "sin", 0x464F82CFu}, {"math", "cos", 0x6F35EAE0u},
        {"math", "tan", 0x8BD91E42u}, {"math", "asin", 0xD7751C04u}, {"math", "acos", 0xFE0F742Bu}, {"math", "atan", 0x1AE38089u},
        {"math", "atan2", 0x8EAB6609u}, {"math", "min", 0x50F70CB5u}, {"math", "max", 0x6CFA33ECu}, {"math", "sqrt", 0x7AB5659Eu},
        {"math", "resetRandomSeed", 0x3BEE1942u}, {"math", "random", 0xEFF03FF4u}, {"math", "gaussianRandom", 0xE08B4A79u},
        {"math", "pow", 0x763833D0u}, {"math", "floor", 0xCC7F98B2u}, {"math", "trunc", 0x04834BE9u},
        {"math", "roundToNearestInteger", 0xA75D6C82u}, {"math", "roundToNearestPowerOfTwo", 0x52FAD7EAu}, {"math", "ceil", 0x8BD96A61u},
        {"math", "abs", 0xD91F40C3u}, {"math", "mod", 0xE678422Du}, {"math", "log", 0x7EB379A0u}, {"math", "log10", 0x26832E23u},
        {"math", "evaluateBSpline", 0x3CDF24BEu}, {"math", "evaluateBezier", 0x2C09638Du}, {"math", "evaluateCatmullRom", 0xD7BFECAAu},
        {"math", "computeRayPlaneIntersection", 0x1FE83EDDu}, {"math", "computeRaySphereIntersection", 0x926BAD4Bu},
        {"math", "computeRayAABoxIntersection", 0x66F626F2u}, {"math", "vectorAdd", 0x21244DA0u}, {"math", "vectorSubtract", 0xD80753CBu},
        {"math", "vectorDotProduct", 0xDC92D2C0u}, {"math", "vectorCrossProduct", 0x7FC56AAEu}, {"math", "vectorNormalize", 0x5679BCBEu},
        {"math", "vectorLength", 0xF40C03FDu}, {"math", "vectorScale", 0x921F3DD3u}, {"math", "vectorInterpolate", 0x36DC1C3Cu},
        {"math", "vectorReflect", 0x6812E3D5u}, {"math", "vectorSetLength", 0x8033F48Bu},
        {"cache", "copyFileToMemory", 0x3A2B8193u}, {"cache", "storeMemoryAsFile", 0x8561FEF1u},
        {"hud", "newTemplateInstance", 0xf405a5d2u},     {"hud", "getActionCount", 0x5a662670u},
        {"hud", "getContainerChildAt", 0x1866eb74u},     {"hud", "checkValidity", 0xb225c06bu},
        {"animation", "setCurrentClip", 0x0C0B94C3u},    {"animation", "getCurrentClip", 0x731527B4u},
        {"system", "getInstallationStatus", 0x94BB1235u}, {"xml", "copy", 0xFE220246u},
        {"xml", "createFromResource", 0x01532FFFu},
        // Lua-only rows: no callback is registered under these, but a plug-in asking finds no other one.
        {"projector", "setClipMaskBit", 0x3b4f53aau},    {"projector", "getClipMaskBit", 0x4451e0ddu}};

    // Of("math", "sin") matches a row and gives 0x464F82CF, while Of("hud", "setLabelText")
    // matches none and is hashed.
    [[nodiscard]] static constexpr std::uint32_t Of(const char* package, const char* function)
    {
        // Both parts have to match, because a function name can occur under two packages:
        // "getUserCount" is found only with "application", and "log" is both a package and a
        // function of "math".
        for (const Pin& pin : kPins)
            if (Equal(pin.pPackage, package) && Equal(pin.pFunction, function))
                return pin.iKey;
        return Hash(package, function);
    }

    // FNV-1a over package, ".", function.
    [[nodiscard]] static constexpr std::uint32_t Hash(const char* package, const char* function)
    {
        // The three mix calls carry on this one value through the reference capture, which gives
        // the same result as hashing the joined name without building it.
        std::uint32_t hash = 2166136261u;
        const auto mix = [&hash](const char* text) {
            // The cast to an unsigned byte keeps the key the same whether char is signed or not,
            // and the unsigned multiplication wraps modulo 2^32. For "math" the first step turns
            // 0x811C9DC5 ^ 0x6D into 0x811C9DA8 before multiplying.
            for (; *text; ++text)
                hash = (hash ^ std::uint8_t(*text)) * 16777619u;
        };
        mix(package);
        // Without the separator, "ab" with "c" and "a" with "bc" would feed the same bytes and
        // share a key.
        mix(".");
        mix(function);
        return hash;
    }

private:
    [[nodiscard]] static constexpr bool Equal(const char* a, const char* b)
    {
        // Testing only a for its end is enough: b has to equal a non-NUL character to go on, so
        // neither pointer passes its terminator.
        while (*a && *a == *b)
            ++a, ++b;
        // True only when both texts ended together; "atan" against "atan2" stops at NUL and '2'
        // and differs.
        return *a == *b;
    }
};
}
