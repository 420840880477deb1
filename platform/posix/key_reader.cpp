/*
 * Turns the bytes of a descriptor into keys through a buffer: Poll reads what is waiting, Take
 * appends it with escape sequences folded, and ReadKey consumes it from next_. Once ended_ is set
 * the descriptor is not touched again, but keys already buffered are still delivered.
 */
#include "platform/posix/key_reader.h"

#include <poll.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>

namespace velmora {

namespace {
constexpr int64_t kPollIntervalMs = 4;
}

int64_t CoarseMillis() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC_COARSE, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

void KeyReader::Take(const char* bytes, size_t n) {
  // The buffer is emptied only when all of it is consumed, so next_ stays valid.
  if (next_ == pending_.size()) {
    pending_.clear();
    next_ = 0;
  }
  for (size_t i = 0; i < n; ++i) {
    // ESC [ A becomes 0 and 'A'; ESC [ 3 ~ skips the parameter 3 and becomes 0 and '~'.
    if (terminal_ && bytes[i] == 27 && i + 1 < n && (bytes[i + 1] == '[' || bytes[i + 1] == 'O')) {
      size_t j = i + 2;
      if (bytes[i + 1] == '[') {
        while (j < n && static_cast<unsigned char>(bytes[j]) >= 0x20 &&
               static_cast<unsigned char>(bytes[j]) <= 0x3F) {
          ++j;
        }
      }
      // A sequence cut off by the end of the read fails this test, and its bytes are taken as
      // separate keys, 27 first.
      if (j < n && static_cast<unsigned char>(bytes[j]) >= 0x40 &&
          static_cast<unsigned char>(bytes[j]) <= 0x7E) {
        pending_ += '\0';
        pending_ += bytes[j];
        i = j;
        continue;
      }
    }
    pending_ += bytes[i];
  }
}

void KeyReader::Poll(int timeout_ms) {
  if (ended_) return;
  last_poll_ms_ = CoarseMillis();
  pollfd p{fd_, POLLIN, 0};
  int r = poll(&p, 1, timeout_ms);
  if (r < 0) {
    if (errno != EINTR) ended_ = true;
    return;
  }
  if (r == 0) return;
  // A hang-up still goes on to read, because a closed pipe may hold unread bytes; read returning 0
  // then marks the end.
  if (!(p.revents & (POLLIN | POLLHUP))) {
    ended_ = true;  // POLLNVAL or POLLERR: nothing can come from here
    return;
  }
  char buf[256];
  ssize_t n = read(fd_, buf, sizeof buf);
  if (n > 0) {
    Take(buf, static_cast<size_t>(n));
  } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
    ended_ = true;
  }
}

bool KeyReader::KeyPressed() {
  if (next_ < pending_.size()) return true;
  if (ended_ || CoarseMillis() - last_poll_ms_ < kPollIntervalMs) return false;
  Poll(0);
  return next_ < pending_.size();
}

int KeyReader::ReadKey() {
  while (next_ == pending_.size() && !ended_) Poll(-1);
  if (next_ == pending_.size()) return 0;
  return static_cast<unsigned char>(pending_[next_++]);
}

bool KeyReader::InputEnded() {
  if (next_ < pending_.size()) return false;
  Poll(0);
  return ended_ && next_ == pending_.size();
}

}  // namespace velmora
