/*
 * Turns a key expression into index columns in two stages. Parser reads the text from left to
 * right and yields one Term for each operand of "+", each a field position and a prefix length.
 * MapKeyExpression then merges repeated fields, caps the number of columns and shortens text
 * columns until the key fits the byte limit. A parse failure travels up as an empty optional, with
 * its cause left in reason_, and ends as a mapping without parts. KeyNamesOnlyFields does not use
 * the parser: it scans the words of an expression, so it also accepts expressions that the parser
 * refuses.
 */
#include "converter/index_expressions.h"

#include <algorithm>
#include <optional>

#include "converter/field_types.h"
#include "platform/ascii.h"

namespace velmora {

namespace {

// What a column is to an index key.
enum class KeyKind { kText, kBytes, kNumber, kDate, kOther, kLong };

// The kind decides which functions may wrap a field and how many bytes it takes in the key. kText
// and kBytes can be cut to a prefix, kLong is refused by FieldTerm, and kOther is taken only as a
// bare field, since no function in ParseTerm accepts it.
KeyKind KindOf(const TFieldInfo& f) {
  switch (ValueKindOf(f)) {
    case ValueKind::kNumber:
    case ValueKind::kFloat:
    case ValueKind::kInt32:
    case ValueKind::kInt64:
    case ValueKind::kDouble:
    case ValueKind::kCurrency:
      return KeyKind::kNumber;
    case ValueKind::kDate:
    case ValueKind::kDateTime:
      return KeyKind::kDate;
    case ValueKind::kLogical:
      return KeyKind::kOther;
    case ValueKind::kVarBinary:
    case ValueKind::kBinary:
      return KeyKind::kBytes;
    case ValueKind::kMemo:
    case ValueKind::kBlob:
      return KeyKind::kLong;
    case ValueKind::kVarText:
      return KeyKind::kText;
    case ValueKind::kCharacter:
      break;
  }
  // A Char column, but for a picture or object field of a dBase table.
  return f.type == 'G' || f.type == 'P' || f.type == 'W' ? KeyKind::kLong : KeyKind::kText;
}

// The most bytes a column that is no text takes in a key (a Decimal of 65 digits).
constexpr size_t kFixedKeyBytes = 32;

std::string Upper(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = UpperAscii(c);
  return out;
}

// Whether `name` (upper case) is the field's stored name or its long one.
bool NamesField(const TFieldInfo& f, std::string_view name) {
  return Upper(f.name) == name || (!f.long_name.empty() && Upper(f.long_name) == name);
}

// A term's meaning so far: a field's column, whole or its first `prefix` characters.
struct Term {
  size_t field = 0;
  uint32_t prefix = 0;
};

// Reads one expression once: pos_ only moves forward and never passes the end of text_. The field
// list is held by reference and must outlive the parser.
class Parser {
 public:
  Parser(std::string_view text, const std::vector<TFieldInfo>& fields)
      : text_(text), fields_(fields) {}

  IndexKeyMapping Run() {
    IndexKeyMapping out;
    std::vector<Term> terms;
    do {
      std::optional<Term> term = ParseTerm();
      if (!term) return Fail();
      terms.push_back(*term);
    } while (Take('+'));
    SkipBlanks();
    // Text left behind the last term fails the whole key, since an index on only the first terms
    // would be another key. "A-B" stops at the "-" and gives the reason "unexpected '-'".
    if (pos_ != text_.size()) {
      if (reason_.empty()) {
        reason_ = "unexpected '";
        reason_.append(text_.substr(pos_, 1));
        reason_ += '\'';
      }
      return Fail();
    }
    for (const Term& t : terms) out.parts.push_back({t.field, t.prefix});
    return out;
  }

 private:
  // Builds a fresh mapping, so terms read before the failure are dropped. The general reason
  // serves the failures that set none, such as a missing ")".
  IndexKeyMapping Fail() {
    IndexKeyMapping out;
    out.reason = reason_.empty() ? "no server equivalent" : reason_;
    return out;
  }

  void SkipBlanks() {
    while (pos_ < text_.size() && (text_[pos_] == ' ' || text_[pos_] == '\t')) ++pos_;
  }

  bool Take(char c) {
    SkipBlanks();
    if (pos_ < text_.size() && text_[pos_] == c) {
      ++pos_;
      return true;
    }
    return false;
  }

  // A name begins with a letter or "_"; a digit begins a number.
  std::string Name() {
    SkipBlanks();
    const size_t start = pos_;
    // The empty name makes ParseTerm fail, so a constant is not taken as a term.
    if (pos_ < text_.size() && IsDigit(text_[pos_])) return {};
    while (pos_ < text_.size() &&
           ((IsLetter(text_[pos_]) || IsDigit(text_[pos_])) || text_[pos_] == '_'))
      ++pos_;
    return Upper(text_.substr(start, pos_ - start));
  }

  std::optional<uint32_t> Number() {
    SkipBlanks();
    uint32_t n = 0;
    const size_t start = pos_;
    // The bound on n keeps the value within six digits and so within 32 bits. Of "1234567" it
    // reads 123456 and leaves the "7", on which the caller's search for "," or ")" then fails.
    while (pos_ < text_.size() && text_[pos_] >= '0' && text_[pos_] <= '9' && n < 100000) {
      n = n * 10 + static_cast<uint32_t>(text_[pos_++] - '0');
    }
    if (pos_ == start) return std::nullopt;
    return n;
  }

  // Whether `name` is the function `full`, or `full` cut to four letters or more.
  static bool Is(const std::string& name, std::string_view full) {
    // "SUBS" passes for SUBSTR and "SUB" does not. A name shorter than four letters, such as STR,
    // has to match in full.
    return name.size() >= std::min<size_t>(4, full.size()) && name.size() <= full.size() &&
           full.substr(0, name.size()) == name;
  }

  // Works from the inside out: the argument is parsed first, and its field's kind then decides
  // whether the function applies. The prefix travels outward with the term, so LEFT(UPPER(NAME),
  // 5) ends as the field NAME with prefix 5.
  std::optional<Term> ParseTerm() {
    std::string name = Name();
    if (name.empty()) return std::nullopt;
    SkipBlanks();
    // An alias in front of the field: "alias->field" or "alias.field".
    if (text_.substr(pos_, 2) == "->" || (pos_ < text_.size() && text_[pos_] == '.')) {
      // The alias itself is dropped without a check; only the name behind it is looked up.
      pos_ += text_[pos_] == '.' ? 1 : 2;
      name = Name();
      if (name.empty()) return std::nullopt;
    }
    if (!Take('(')) return FieldTerm(name);
    std::optional<Term> inner = ParseTerm();
    if (!inner) return std::nullopt;
    const KeyKind kind = KindOf(fields_[inner->field]);
    const bool text = kind == KeyKind::kText || kind == KeyKind::kBytes;
    if (Is(name, "UPPER") && text) {
      // The column as it is: the server's collation ignores letter case.
    } else if (Is(name, "DTOS") && kind == KeyKind::kDate) {
    } else if (Is(name, "STR") && kind == KeyKind::kNumber) {
      // STR(f, length[, decimals]) orders as the number does.
      for (int i = 0; i < 2 && Take(','); ++i) {
        if (!Number()) return std::nullopt;
      }
    } else if (Is(name, "SUBSTR") && text) {
      std::optional<uint32_t> start, count;
      if (!Take(',') || !(start = Number()) || *start != 1) {
        reason_ = "SUBSTR() from another place than the first character has no server equivalent";
        return std::nullopt;
      }
      if (Take(',')) {
        // A count of 0 is refused because a prefix of 0 stands for the whole column.
        if (!(count = Number()) || *count == 0) return std::nullopt;
        // Nested cuts keep the shorter one: LEFT(SUBSTR(NAME, 1, 10), 5) first gets 10, then
        // min(10, 5) = 5.
        inner->prefix = inner->prefix == 0 ? *count : std::min(inner->prefix, *count);
      }
    } else if (Is(name, "LEFT") && text) {
      std::optional<uint32_t> count;
      if (!Take(',') || !(count = Number()) || *count == 0) return std::nullopt;
      inner->prefix = inner->prefix == 0 ? *count : std::min(inner->prefix, *count);
    } else {
      // Known functions also end here when the field's kind does not suit them, such as DTOS() of
      // a number.
      reason_ = name + "() has no server equivalent";
      return std::nullopt;
    }
    if (!Take(')')) return std::nullopt;
    return inner;
  }

  // The first field in list order that bears the name wins. If that one is a memo, the search ends
  // with a reason and does not try later fields.
  std::optional<Term> FieldTerm(const std::string& name) {
    for (size_t i = 0; i < fields_.size(); ++i) {
      if (!NamesField(fields_[i], name)) continue;
      if (KindOf(fields_[i]) == KeyKind::kLong) {
        reason_ = "the memo field " + name + " has no server equivalent";
        return std::nullopt;
      }
      return Term{i, 0};
    }
    reason_ = "no field " + name;
    return std::nullopt;
  }

  std::string_view text_;
  const std::vector<TFieldInfo>& fields_;
  size_t pos_ = 0;
  std::string reason_;
};

}  // namespace

// Needs a bytes_per_char above 0, since the room left is divided by it.
IndexKeyMapping MapKeyExpression(std::string_view expression, const std::vector<TFieldInfo>& fields,
                                 size_t bytes_per_char) {
  IndexKeyMapping mapping = Parser(expression, fields).Run();
  if (mapping.parts.empty()) return mapping;

  // A column the key names twice is one column of the index, as long as its longer use.
  std::vector<IndexKeyPart> parts;
  for (const IndexKeyPart& p : mapping.parts) {
    auto same = std::find_if(parts.begin(), parts.end(),
                             [&p](const IndexKeyPart& q) { return q.field == p.field; });
    if (same == parts.end()) {
      parts.push_back(p);
    } else if (same->prefix != 0) {
      // A prefix of 0 is the longest use, so it must not go through max: LEFT(NAME, 5)+NAME
      // becomes the whole column, LEFT(NAME, 5)+LEFT(NAME, 8) the prefix 8.
      same->prefix = p.prefix == 0 ? 0 : std::max(same->prefix, p.prefix);
    }
  }
  // Cut before the room is shared out, so that columns beyond the limit take no bytes from the
  // others.
  if (parts.size() > kMaxIndexColumns) parts.resize(kMaxIndexColumns);

  size_t room = kMaxIndexKeyBytes;
  // The fixed columns get their bytes first, wherever they stand, and the text columns share the
  // rest. At most 16 * 32 = 512 bytes go this way, so room cannot fall below 0.
  for (const IndexKeyPart& p : parts) {
    const KeyKind kind = KindOf(fields[p.field]);
    if (kind != KeyKind::kText && kind != KeyKind::kBytes) room -= kFixedKeyBytes;
  }
  std::vector<IndexKeyPart> fitted;
  for (IndexKeyPart p : parts) {
    const TFieldInfo& f = fields[p.field];
    const KeyKind kind = KindOf(f);
    if (kind == KeyKind::kText || kind == KeyKind::kBytes) {
      const size_t per_char = kind == KeyKind::kText ? bytes_per_char : 1;
      uint32_t chars = p.prefix == 0 ? f.length : std::min<uint32_t>(p.prefix, f.length);
      // With 4 bytes a character and one date in the key, 3072 - 32 = 3040 bytes leave 760
      // characters for the first text column.
      chars = std::min<uint32_t>(chars, static_cast<uint32_t>(room / per_char));
      // Ends the list here instead of skipping the column: a later column moved up into its place
      // would give an index of another order.
      if (chars == 0) break;
      room -= chars * per_char;
      // A prefix that covers the field is stored as 0, the mark for the whole column.
      p.prefix = chars >= f.length ? 0 : chars;
    }
    fitted.push_back(p);
  }
  mapping.parts = std::move(fitted);
  return mapping;
}

// An unclosed quote, bracket or dotted word gives false, and so does an expression without any
// field name, such as a lone constant.
bool KeyNamesOnlyFields(std::string_view expression, const std::vector<TFieldInfo>& fields) {
  bool named = false;
  for (size_t i = 0; i < expression.size();) {
    const char c = expression[i];
    if (c == '\'' || c == '"' || c == '[') {
      const size_t end = expression.find(c == '[' ? ']' : c, i + 1);
      if (end == std::string_view::npos) return false;
      i = end + 1;
    } else if (c == '.' && i + 1 < expression.size() && IsLetter(expression[i + 1])) {
      // .T., .AND. and the like; an alias's "." stands behind a name
      const size_t end = expression.find('.', i + 1);
      if (end == std::string_view::npos) return false;
      i = end + 1;
    } else if (IsLetter(c) || c == '_' || IsDigit(c)) {
      const size_t start = i;
      while (i < expression.size() &&
             (IsLetter(expression[i]) || IsDigit(expression[i]) || expression[i] == '_')) {
        ++i;
      }
      if (IsDigit(c)) continue;  // a number
      size_t next = i;
      while (next < expression.size() && (expression[next] == ' ' || expression[next] == '\t')) {
        ++next;
      }
      const std::string_view rest = expression.substr(next);
      // Only the function's name is passed over. The scan goes on at its "(", so the NAME in
      // UPPER(NAME) is still checked.
      if (rest.starts_with("(")) continue;  // a function
      if (rest.starts_with("->") || rest.starts_with(".")) {
        // Steps over the "." as well; otherwise ".CUST_ID" in "ORDERS.CUST_ID" would be read as
        // the start of a dotted word like .AND.
        i = next + (rest[0] == '.' ? 1 : 2);  // an alias
        continue;
      }
      const std::string name = Upper(expression.substr(start, i - start));
      if (std::none_of(fields.begin(), fields.end(),
                       [&name](const TFieldInfo& f) { return NamesField(f, name); })) {
        return false;
      }
      named = true;
    } else {
      ++i;
    }
  }
  return named;
}

}  // namespace velmora
