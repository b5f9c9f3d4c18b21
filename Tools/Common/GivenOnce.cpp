/*
 * Keeps each key taken with its first value, and refuses a key that comes again. TakeOption lets
 * repeating options through unrecorded, while StartPart forgets the keys that belong to one part
 * and keeps those of the whole file.
 */
#include "Tools/Common/GivenOnce.h"

#include "Tools/Common/ToolArguments.h"

#include <algorithm>

namespace Quorin::Tools
{
bool GivenOnce::Holds(Names names, const std::string& option)
{
    return std::any_of(names.begin(), names.end(), [&option](const char* name) { return option == name; });
}

bool GivenOnce::Take(const std::string& key, const std::string& value, const char* holder)
{
    for (const auto& [given, first] : aGiven)
        if (given == key)
        {
            // The key's option decides its holder ("--body-setting friction": the option's).
            const std::string option = key.substr(0, key.find(' '));
            // An explicit holder wins. Otherwise the part is named for options outside aWhole, and
            // the file for the rest.
            holder = holder ? holder : pPart && !Holds(aWhole, option) ? pPart : "the file";
            return ToolArguments::Refuse("%s is given already, as '%s': %s holds one, and the last would win", key.c_str(), first.c_str(), holder);
        }
    aGiven.emplace_back(key, value);
    return true;
}

bool GivenOnce::TakeOption(const std::string& option, const std::string& value)
{
    return Holds(aRepeating, option) || Take(option, value);
}

void GivenOnce::StartPart()
{
    // A key may carry a name after its option, so only the text before the first space is looked
    // up.
    std::erase_if(aGiven, [this](const auto& given) { return !Holds(aWhole, given.first.substr(0, given.first.find(' '))); });
}

std::string GivenOnce::DescribeRepeating(Names repeating, Names more)
{
    std::string text = "Each option is taken once (given again, it is refused)", names;
    size_t count = 0;
    for (Names list : {repeating, more})
        for (const char* name : list)
            names += (count++ ? ", " : "") + std::string(name);
    // Kept within the usage's width.
    for (size_t at = 0, line = text.size(); count && at < names.size(); ++at, ++line)
        if (names[at] == ' ' && line > 90)
            names[at] = '\n', names.insert(at + 1, "  "), line = 2;
    return text + (count ? ", but " + names + (count == 1 ? ", which repeats.\n" : ", which repeat.\n") : std::string(".\n"));
}
}
