// own_process_child MODE ...: the restart's process calls from a program of
// their own.
//   again FILE   starts itself again with "echo FILE" and awkward arguments
//   echo FILE    writes the arguments it was started with to FILE, one a line
//   sleep MS     sleeps, then ends
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "portal_rex/settings/own_process.h"
#include "rex/windows_text.h"

int wmain(int argc, wchar_t** argv) {
  if (argc < 3) {
    return 2;
  }
  const std::wstring mode = argv[1];
  const std::string value = rex::windows::Utf8FromWide(argv[2]);
  if (mode == L"again") {
    return brightkins::StartProgramAgain({"own_process_child", "echo", value, "two words", "",
                                          "quote\"inside", "trailing\\", "back\\\\\"slash",
                                          "gr\xc3\xbc\xc3\x9f"})
               ? 0
               : 1;
  }
  if (mode == L"echo") {
    // Written aside and renamed in: the file appears closed and whole.
    const std::filesystem::path target(rex::windows::WideFromUtf8(value));
    std::filesystem::path part = target;
    part += ".part";
    {
      std::ofstream out(part, std::ios::binary);
      for (const std::string& argument : brightkins::OwnArguments()) {
        out << argument << '\n';
      }
      if (!out) {
        return 1;
      }
    }
    std::filesystem::rename(part, target);
    return 0;
  }
  if (mode == L"sleep") {
    std::this_thread::sleep_for(std::chrono::milliseconds(std::stoi(value)));
    return 0;
  }
  return 2;
}
