#include "tests/support/test_console.h"

#include <utility>

namespace velmora::testing {

TestConsole::TestConsole(std::string keys)
    : screen_([this](std::string_view line) { output_ += line; }), keys_(std::move(keys)) {}

std::string TestConsole::Text() {
  screen_.Flush();
  return output_;
}

void TestConsole::Write(std::string_view text) {
  if (!writes_.empty() && writes_.back().color == color_) {
    writes_.back().text += text;
  } else {
    writes_.push_back({color_, std::string(text)});
  }
  screen_.Write(text);
}

void TestConsole::SetKeys(std::string keys) {
  keys_ = std::move(keys);
  next_key_ = 0;
}

int TestConsole::ReadKey() {
  if (next_key_ >= keys_.size()) return 0;
  return static_cast<unsigned char>(keys_[next_key_++]);
}

}  // namespace velmora::testing
