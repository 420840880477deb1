#include "converter/insert_batches.h"

#include "converter/field_types.h"
#include "platform/runtime.h"

namespace velmora {

namespace {

constexpr std::string_view kNextRow = ",\r\n";
constexpr std::string_view kEnd = ";\r\n";
constexpr std::string_view kCommit = "commit;\r\n";

// A row's place in a write-set beyond its columns: its key and the headers it shares.
constexpr size_t kRowRecord = 32;

// Bytes of a binary Decimal of Digits digits: 4 for each 9, fewer for the rest.
size_t DecimalDigitBytes(int digits) {
  static constexpr size_t kRest[9] = {0, 1, 1, 2, 2, 3, 3, 4, 4};
  return static_cast<size_t>(digits / 9) * 4 + kRest[digits % 9];
}

// The bytes a column's value takes in a write-set beyond its text, at most: the whole binary
// form of a number or a date, the length in front of a text.
size_t ColumnOverhead(const TFieldInfo& f) {
  switch (ValueKindOf(f)) {
    case ValueKind::kInt32:
      return 4;
    case ValueKind::kInt64:
    case ValueKind::kDouble:
    case ValueKind::kFloat:
      return 8;
    case ValueKind::kCurrency:
      return 9;
    case ValueKind::kDateTime:
      return 7;
    case ValueKind::kMemo:
    case ValueKind::kBlob:
      return 4;
    case ValueKind::kNumber:
      // The column types of NumberColumnType: Int, BigInt, Decimal(len + dec, dec) or Double.
      if (f.decimals == 0 && f.length < 19) return f.length < 10 ? 4 : 8;
      return DecimalDigitBytes(f.length) + DecimalDigitBytes(f.decimals);
    case ValueKind::kDate:
      return 3;
    case ValueKind::kLogical:
      return 1;
    case ValueKind::kCharacter:
    case ValueKind::kVarText:
    case ValueKind::kVarBinary:
    case ValueKind::kBinary:
      break;
  }
  return 2;
}

}  // namespace

void CheckStatementSize(uint64_t size) {
  if (size <= kMaxServerStatement) return;
  std::string text = "a record needs an insert statement of ";
  text += std::to_string(size);
  text += " bytes, more than the ";
  text += std::to_string(kMaxServerStatement);
  text += " a server takes (max_allowed_packet); /dump carries it";
  Raise(reRangeCheck, text);
}

size_t RowOverhead(const std::vector<TFieldInfo>& fields) {
  size_t bytes = kRowRecord + 4 + (fields.size() + 8) / 8;  // the key column, the NULL flags
  for (const TFieldInfo& f : fields) bytes += ColumnOverhead(f);
  return bytes;
}

TInsertBatches::TInsertBatches(TTextOutput& out, std::string_view head, TTransactionBound bound,
                               size_t max_statement)
    : out_(out), head_(std::string(head) + "\r\n"), bound_(bound), max_(max_statement) {}

void TInsertBatches::Add(std::string_view row) {
  const uint64_t weight = 2 * uint64_t{row.size()} + bound_.row_overhead;
  if (bound_.Full(transaction_, weight)) {
    Finish();
    out_.Write(kCommit);
    transaction_ = 0;
  }
  transaction_ += weight;
  if (size_ > 0 && size_ + kNextRow.size() + row.size() + kEnd.size() <= max_) {
    out_.Write(kNextRow);
    size_ += kNextRow.size();
  } else {
    CheckStatementSize(head_.size() + row.size() + 1);
    Finish();
    out_.Write(head_);
    size_ = head_.size();
  }
  out_.Write(row);
  size_ += row.size();
}

void TInsertBatches::Finish() {
  if (size_ == 0) return;
  out_.Write(kEnd);
  size_ = 0;
}

std::string DumpPartName(std::string_view table, size_t part) {
  return std::string(table) + ".Dmp" + (part > 1 ? std::to_string(part) : std::string());
}

TDumpParts::TDumpParts(TTableOutputs& outputs, TTextOutput& out, std::string_view table,
                       TTransactionBound bound)
    : outputs_(outputs), out_(out), table_(table), bound_(bound) {
  Open();
}

void TDumpParts::Add(std::string_view line) {
  const uint64_t weight = line.size() + bound_.row_overhead;
  if (bound_.Full(used_, weight)) {
    out_.Close();
    Open();
  }
  used_ += weight;
  out_.Write(line);
}

void TDumpParts::Open() {
  const std::string name = DumpPartName(table_, ++count_);
  if (const int rc = outputs_.Create(out_, name); rc != 0) {
    Raise(rc, "cannot create " + name + ": " + ErrorReason(rc));
  }
  used_ = 0;
}

}  // namespace velmora
