// What takes a memo from the engine piece by piece, for a caller that reads every memo
// (work_areas.h: MemoReadText, MemoReadBytes): a piece's view is valid during the call, and the
// 16 bytes behind it can be read.
#pragma once

#include <string_view>

namespace velmora {

// Takes the stored text of a memo.
class TMemoTextSink {
 public:
  virtual void Text(std::string_view bytes) = 0;

 protected:
  ~TMemoTextSink() = default;
};

// Takes the bytes of a memo, unchanged.
class TMemoByteSink {
 public:
  virtual void Bytes(std::string_view piece) = 0;

 protected:
  ~TMemoByteSink() = default;
};

}  // namespace velmora
