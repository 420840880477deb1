// ReadMemoText: the stored text of one memo, handed on piece by piece as ReadMemo gives it.
#include <string_view>

#include "engine/memo_file.h"

namespace velmora {

void TMemoFile::ReadMemoText(int32_t block, TMemoTextSink& sink) {
  if (Lines->Count > 0) Lines->FreeAll();
  struct AsText final : TMemoByteSink {
    explicit AsText(TMemoTextSink& s) : text(s) {}
    void Bytes(std::string_view piece) override { text.Text(piece); }
    TMemoTextSink& text;
  } text(sink);
  ReadMemo(block, &text, false);
}

}  // namespace velmora
