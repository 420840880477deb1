// ReadMemoText: the stored text of one memo, handed on piece by piece as ReadMemo gives it.
#include <cstring>
#include <string_view>

#include "engine/memo_file.h"
#include "engine/memo_format.h"

namespace velmora {

void TMemoFile::ReadMemoText(int32_t block, TMemoTextSink& sink) {
  if (Lines->Count > 0) Lines->FreeAll();
  // The text ends where LoadMemo ends it: at a byte 0x1A, or where the memo ends.
  struct UpToEndMark final : TMemoByteSink {
    explicit UpToEndMark(TMemoTextSink& s) : text(s) {}
    void Bytes(std::string_view piece) override {
      if (ended) return;
      const size_t mark = piece.find(static_cast<char>(kMemoEndMark));
      ended = mark != std::string_view::npos;
      if (ended) piece = piece.substr(0, mark);
      if (!piece.empty()) text.Text(piece);
    }
    TMemoTextSink& text;
    bool ended = false;
  } text(sink);
  ReadMemo(block, &text);
}

}  // namespace velmora
