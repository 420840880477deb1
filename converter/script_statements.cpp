/*
 * Cuts a script into statements in one pass from left to right. Quoted texts and comments are
 * stepped over whole, so a ";" inside one ends nothing. A piece between separators is kept,
 * trimmed, only when something in it counted as content.
 */
#include "converter/script_statements.h"

namespace velmora {

namespace {

bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
}

// The end of the quoted text or name that begins at Start (its quote), behind its closing quote,
// or the end of the script.
size_t QuotedEnd(std::string_view s, size_t start) {
  const char quote = s[start];
  size_t i = start + 1;
  while (i < s.size()) {
    // The byte behind a backslash is skipped with it, so the middle quote of 'a\'b' closes
    // nothing; a backslash at the very end takes i past the size, which just ends the loop.
    if (s[i] == '\\' && quote != '`') {
      i += 2;
    } else if (s[i] == quote) {
      if (i + 1 < s.size() && s[i + 1] == quote) {
        i += 2;  // a doubled quote stands for itself
      } else {
        return i + 1;
      }
    } else {
      ++i;
    }
  }
  return s.size();
}

}  // namespace

std::vector<std::string> ScriptStatements(std::string_view script) {
  std::vector<std::string> statements;
  size_t begin = 0;
  bool content = false;  // something the server runs since Begin
  const auto end_statement = [&](size_t end) {
    if (content) {
      std::string_view text = script.substr(begin, end - begin);
      while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
      while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
      statements.emplace_back(text);
    }
    // Moves on even when nothing was kept, so that the comments of a dropped piece do not join the
    // next statement.
    begin = end + 1;
    content = false;
  };
  size_t i = 0;
  while (i < script.size()) {
    const char c = script[i];
    const std::string_view rest = script.substr(i);
    if (c == '\'' || c == '"' || c == '`') {
      i = QuotedEnd(script, i);
      content = true;
    } else if (c == '#' || (rest.starts_with("--") && (rest.size() == 2 || IsBlank(rest[2])))) {
      const size_t line_end = script.find('\n', i);
      i = line_end == std::string_view::npos ? script.size() : line_end + 1;
    } else if (rest.starts_with("/*")) {
      if (rest.starts_with("/*!") || rest.starts_with("/*M!")) content = true;
      const size_t close = script.find("*/", i + 2);
      i = close == std::string_view::npos ? script.size() : close + 2;
    } else if (c == ';') {
      end_statement(i);
      ++i;
    } else {
      // A "--" without a blank behind it also lands here, as in 5--3.
      if (!IsBlank(c)) content = true;
      ++i;
    }
  }
  end_statement(script.size());
  return statements;
}

}  // namespace velmora
