/*
 * Reads the machine's name, system, processor and memory straight from Linux when constructed, so
 * a test can compare them with what the engine reports. A file that cannot be opened raises no
 * error: its fields keep their defaults or the value of an earlier source.
 */
#pragma once

#include <sys/utsname.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <string>

namespace Quorin::Testing
{
// The machine's facts read by the test itself, to hold the engine's against.
struct HostFacts
{
    std::string sOSName;
    std::string sOSRelease;
    std::string sMachine;
    std::string sNodeName;
    // The first "model name" of /proc/cpuinfo, else "Unknown"; the rated speed, else the first "cpu MHz".
    std::string sProcessor = "Unknown";
    unsigned iProcessorMHz = 0;
    unsigned iMemoryMegabytes = 0;
    // Counts the processors online, not all those configured.
    long iProcessors = sysconf(_SC_NPROCESSORS_ONLN);

    HostFacts()
    {
        utsname names{};
        uname(&names);
        sOSName = names.sysname;
        sOSRelease = names.release;
        sMachine = names.machine;
        sNodeName = names.nodename;
        bool named = false, timed = false;
        std::ifstream cpuinfo("/proc/cpuinfo");
        for (std::string line; std::getline(cpuinfo, line);)
        {
            const std::string::size_type colon = line.find(':');
            if (colon == std::string::npos)
                continue;
            // The key is padded with tabs before the colon. A line "cpu MHz\t\t: 2400.000" gives
            // the key "cpu MHz" and the value "2400.000".
            std::string key = line.substr(0, colon);
            key.erase(key.find_last_not_of(" \t") + 1);
            // With nothing but blanks after the colon, the value is empty.
            const std::string value = line.substr(line.find_first_not_of(" \t", colon + 1) == std::string::npos ? line.size() : line.find_first_not_of(" \t", colon + 1));
            // The file repeats these keys for each processor; the flags keep the first of each.
            if (key == "model name" && !named)
            {
                sProcessor = value;
                named = true;
            }
            else if (key == "cpu MHz" && !timed)
            {
                iProcessorMHz = unsigned(std::lround(std::strtod(value.c_str(), nullptr)));
                timed = true;
            }
        }
        std::ifstream rated("/sys/devices/system/cpu/cpu0/cpufreq/cpuinfo_max_freq");
        unsigned long kilohertz = 0;
        // The file holds kilohertz, and its figure replaces the one from cpuinfo: 3600000 becomes
        // 3600. Below 1000 the division would give 0, so such a figure is ignored.
        if (rated >> kilohertz && kilohertz >= 1000)
            iProcessorMHz = unsigned(kilohertz / 1000);
        std::ifstream meminfo("/proc/meminfo");
        for (std::string key; meminfo >> key;)
        {
            unsigned long kilobytes = 0;
            meminfo >> kilobytes;
            if (key == "MemTotal:")
            {
                // The value is in kilobytes: 16384000 becomes 16000.
                iMemoryMegabytes = unsigned(kilobytes / 1024);
                break;
            }
            // Skips the unit and the line's end, so the next read starts at a key.
            meminfo.ignore(256, '\n');
        }
    }
};
}
