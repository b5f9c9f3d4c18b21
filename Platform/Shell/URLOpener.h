#pragma once

#include "EngineCore/LowLevel/Foundation/String.h"

namespace Quorin::Platform
{
// Opens a URL that a game asks for in the desktop's browser. The URL is only ever an argument of the
// opener program, started directly: no shell sees it, so no character of it can become a command.
// Only web and mail URLs are opened.
class URLOpener
{
public:
    // The URL with every byte outside printable ASCII (spaces and control bytes included) written as
    // %XX; false, with `escaped` empty, for a scheme other than "http://", "https://" and "mailto:".
    static bool Escape(const char* url, EngineCore::String& escaped);
    // Runs the opener with the escaped URL as its only argument and waits for it; true when it ran
    // and exited with 0.
    static bool Open(const char* url);
    // The program, looked up in PATH: "xdg-open" unless set; null puts the default back.
    static void SetProgram(const char* program);
};
}
