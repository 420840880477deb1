/*
 * Compares names byte by byte after folding ASCII case. The wildcard matcher runs greedily and
 * backtracks only to the latest star, so it needs no recursion and no extra memory.
 */
#include "platform/wildcard.h"

#include "platform/ascii.h"

namespace velmora {

namespace {

bool Match(std::string_view p, std::string_view n) {
  size_t pi = 0, ni = 0, star = std::string_view::npos, mark = 0;
  while (ni < n.size()) {
    if (pi < p.size() && p[pi] != '*' && (p[pi] == '?' || LowerAscii(p[pi]) == LowerAscii(n[ni]))) {
      ++pi;
      ++ni;
    } else if (pi < p.size() && p[pi] == '*') {
      star = pi++;
      mark = ni;
    } else if (star != std::string_view::npos) {
      // Mismatch after a star: the star takes one more character and the rest is retried. For
      // "*ab" on "aab", b fails against the second a, mark goes from 0 to 1, and "ab" matches
      // there.
      pi = star + 1;
      ni = ++mark;
    } else {
      return false;
    }
  }
  while (pi < p.size() && p[pi] == '*') ++pi;
  return pi == p.size();
}

}  // namespace

bool SameNameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
  }
  return true;
}

bool WildcardMatch(std::string_view pattern, std::string_view name) {
  if (Match(pattern, name)) return true;
  return pattern.size() >= 2 && pattern.substr(pattern.size() - 2) == ".*" &&
         name.find('.') == std::string_view::npos &&
         Match(pattern.substr(0, pattern.size() - 2), name);
}

}  // namespace velmora
