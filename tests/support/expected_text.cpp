/*
 * Cuts the expected text at its placeholder, matches the parts before and after it literally, and
 * judges what lies between by the rules for system words.
 */
#include "expected_text.h"

#include <algorithm>
#include <array>

namespace tablora::test {

namespace {

bool AreSystemWords(std::string_view words) {
  static constexpr std::array<std::string_view, 5> kNotTheSystems = {
      "unknown error", "No such file or directory", "Permission denied", "Cannot allocate memory",
      "Is a directory"};
  return !words.empty() && !words.ends_with('.') &&
         words.find_first_of("\r\n") == std::string_view::npos &&
         std::find(kNotTheSystems.begin(), kNotTheSystems.end(), words) == kNotTheSystems.end();
}

}  // namespace

bool MatchesExpectedText(std::string_view actual, std::string_view expected) {
  const std::size_t at = expected.find(kSystemWords);
  if (at == std::string_view::npos) return actual == expected;
  const std::string_view before = expected.substr(0, at);
  const std::string_view after = expected.substr(at + kSystemWords.size());
  // The length check keeps the two parts from overlapping: with "ab" before and "bc" after, "abc"
  // would pass both other tests, and the length computed below, 3 - 2 - 2, would wrap around.
  if (actual.size() < before.size() + after.size() || !actual.starts_with(before) ||
      !actual.ends_with(after))
    return false;
  return AreSystemWords(actual.substr(before.size(), actual.size() - before.size() - after.size()));
}

}  // namespace tablora::test
