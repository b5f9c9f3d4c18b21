#include "Tools/Object/ObjectRecordBuilder.h"

#include "Tools/Object/ObjectBodyOptions.h"
#include "Tools/Object/ObjectPlacementOptions.h"
#include "Tools/Object/ObjectRecordOptions.h"
#include "Tools/Common/ToolArguments.h"

namespace Quorin::Tools
{
void ObjectRecordBuilder::Start(ObjectRecordDescription& root)
{
    root.iVersion = iRecordVersion;
    aPath.assign(1, &root);
}

bool ObjectRecordBuilder::Apply(const std::string& option, const std::string& value)
{
    if (option == "--record-version")
        return ToolArguments::ParseNumber(value, iRecordVersion) && (aPath.empty() || (Current().iVersion = iRecordVersion, true));
    if (aPath.empty())
        return false;
    if (option == "--child")
    {
        ObjectRecordDescription& child = Current().AddChild();
        child.iVersion = iRecordVersion;
        aPath.push_back(&child);
        return ToolArguments::ParseNumber(value, child.iID);
    }
    if (option == "--up")
    {
        uint32 levels = 0;
        if (!ToolArguments::ParseNumber(value, levels) || levels >= aPath.size())
            return false;
        aPath.resize(aPath.size() - levels);
        return true;
    }
    if (ObjectBodyOptions::Handles(option))
        return ObjectBodyOptions::Apply(option, value, Current());
    if (ObjectPlacementOptions::Handles(option))
        return ObjectPlacementOptions::Apply(option, value, Current());
    return ObjectRecordOptions::Apply(option, value, Current());
}

const char* ObjectRecordBuilder::GetUsage()
{
    return "  --record-version N       record version of the current object and those after it (default 52)\n"
           "  --child ID               starts a child of the current object's group; it becomes current\n"
           "  --up N                   back N levels\n";
}
}
