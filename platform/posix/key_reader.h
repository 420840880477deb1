// Keys from a file descriptor, without ever blocking unless asked to: the bytes of a pipe or a
// file are the keys, and end of input (or a descriptor that is closed or fails) is remembered,
// after which no key can come. On a terminal an escape sequence arriving in one piece (a cursor
// key) becomes the two keys 0 and its final byte, so that only a lone Esc reads as 27.
//
// KeyPressed is cheap enough to call once per record: it polls the descriptor at most once per
// few milliseconds of a coarse clock and otherwise answers from what it has read.
#pragma once

#include <cstdint>
#include <string>

namespace velmora {

class KeyReader {
 public:
  KeyReader(int fd, bool terminal) : fd_(fd), terminal_(terminal) {}

  bool KeyPressed();
  // The next key; waits for one unless input has ended, then returns 0.
  int ReadKey();
  bool InputEnded();

 private:
  // Takes what is waiting, waiting up to timeout_ms (-1: until something comes or input ends).
  void Poll(int timeout_ms);
  void Take(const char* bytes, size_t n);

  int fd_;
  bool terminal_;
  bool ended_ = false;
  std::string pending_;
  size_t next_ = 0;
  int64_t last_poll_ms_ = -1000;
};

// Milliseconds of a cheap monotonic clock (a few milliseconds of resolution).
int64_t CoarseMillis();

}  // namespace velmora
