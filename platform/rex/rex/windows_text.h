#pragma once

// Text at the Windows calls (Windows build only): UTF-8 to and from the wide
// characters the W calls take, and a command line that the C runtime's parser
// splits back into the same arguments.

#include <string>
#include <string_view>
#include <vector>

namespace rex::windows {

std::wstring WideFromUtf8(std::string_view utf8);
std::string Utf8FromWide(std::wstring_view wide);
std::wstring CommandLineFromArguments(const std::vector<std::string>& arguments);

// The process's own command line, split into UTF-8 arguments.
std::vector<std::string> ProcessArguments();

}  // namespace rex::windows
