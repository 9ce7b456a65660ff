/*
 * Converts text between UTF-8 and UTF-16 and moves argument lists to and from a Windows command
 * line. Both converters call the API twice, first for the length and then to fill a string of that
 * size.
 */
#include "rex/windows_text.h"

#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

namespace rex::windows {
namespace {

// Quotes one argument so that the C runtime's parser gives it back unchanged:
// backslashes count only before a quote, where they are doubled.
void AppendQuoted(std::wstring& line, const std::wstring& argument) {
  // An empty argument needs quotes or it would vanish; without blanks or quotes, backslashes are
  // literal, so C:\dir passes as it is.
  if (!argument.empty() && argument.find_first_of(L" \t\"") == std::wstring::npos) {
    line += argument;
    return;
  }
  line += L'"';
  std::size_t backslashes = 0;
  for (const wchar_t c : argument) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    // One backslash before a quote becomes three: two give the backslash, the third escapes the
    // quote.
    line.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
    backslashes = 0;
    line += c;
  }
  line.append(2 * backslashes, L'\\');
  line += L'"';
}

}  // namespace

std::wstring WideFromUtf8(std::string_view utf8) {
  // The API treats a zero length as an error.
  if (utf8.empty()) {
    return {};
  }
  const int length =
      MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), length);
  return wide;
}

std::string Utf8FromWide(std::wstring_view wide) {
  if (wide.empty()) {
    return {};
  }
  const int length = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()),
                                         nullptr, 0, nullptr, nullptr);
  std::string utf8(static_cast<std::size_t>(length), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), utf8.data(), length,
                      nullptr, nullptr);
  return utf8;
}

std::wstring CommandLineFromArguments(const std::vector<std::string>& arguments) {
  std::wstring line;
  for (const std::string& argument : arguments) {
    // An empty first argument has already added "", so the separator still follows it.
    if (!line.empty()) {
      line += L' ';
    }
    AppendQuoted(line, WideFromUtf8(argument));
  }
  return line;
}

std::vector<std::string> ProcessArguments() {
  int count = 0;
  LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
  std::vector<std::string> arguments;
  for (int i = 0; wide != nullptr && i < count; ++i) {
    arguments.push_back(Utf8FromWide(wide[i]));
  }
  // One block holds the array and its strings; freeing null is harmless.
  LocalFree(wide);
  return arguments;
}

}  // namespace rex::windows
