#pragma once

#include <map>
#include <string>

namespace Quorin::Tools
{
// What a file holds once (a setting by its name, a chunk's texture slot): given again, the last would
// win without a word, so the second is refused instead.
class GivenOnce
{
public:
    // True the first time `key` comes; false after, refused with the value it was given first.
    bool Take(const std::string& key, const std::string& value);

private:
    std::map<std::string, std::string> aGiven;
};
}
