#pragma once

// Checks a run's log: each part appears in the text after the one before it.

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace dawn::test {

inline void ExpectInOrder(const std::string& text, const std::vector<std::string>& parts) {
  std::size_t at = 0;
  for (const std::string& part : parts) {
    const std::size_t found = text.find(part, at);
    ASSERT_NE(found, std::string::npos) << "missing after earlier lines: " << part << "\n" << text;
    at = found + part.size();
  }
}

}  // namespace dawn::test
