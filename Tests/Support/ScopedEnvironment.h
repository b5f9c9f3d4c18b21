/*
 * Each change first pushes the variable's old state onto a list, which the destructor replays
 * backwards.
 */
#pragma once

#include <cstdlib>
#include <string>
#include <vector>

namespace Quorin::Testing
{
// Sets or unsets environment variables for one scope and puts the previous values back.
class ScopedEnvironment
{
public:
    ScopedEnvironment() = default;
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

    void Set(const char* name, const char* value)
    {
        const char* previous = std::getenv(name);
        // Copied before the change, since setenv may invalidate getenv's pointer; the flag keeps
        // an unset variable apart from an empty one.
        aSaved.push_back({name, previous != nullptr, previous ? previous : ""});
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~ScopedEnvironment()
    {
        // Newest first: if A was 1 and is set to 2, then 3, restoring 2 and then 1 ends at the
        // original.
        for (auto it = aSaved.rbegin(); it != aSaved.rend(); ++it)
        {
            if (it->bSet)
                setenv(it->sName.c_str(), it->sValue.c_str(), 1);
            else
                unsetenv(it->sName.c_str());
        }
    }

private:
    struct Saved
    {
        std::string sName;
        bool bSet;
        std::string sValue;
    };
    std::vector<Saved> aSaved;
};
}
