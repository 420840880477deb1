// Prints what MultiByteToWideChar makes of each byte 0-255 in each code page named on the command
// line, one line a page and flag set: "PAGE FLAGS u0 u1 ... u255", the UTF-16 unit in hexadecimal,
// FFFF where the call gives none. FLAGS is 0, then MB_ERR_INVALID_CHARS (8). Built for Windows
// with mingw-w64 and run under wine, it measures the rule that tools/gen_codepages.py applies to
// the Windows pages:
//   i686-w64-mingw32-g++-posix -O2 -static tools/multibyte_probe.cpp -o probe.exe
//   wine probe.exe 874 1250 1251 1252 1253 1254 1257
#include <windows.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  const DWORD flag_sets[] = {0, MB_ERR_INVALID_CHARS};
  for (int i = 1; i < argc; ++i) {
    const UINT page = static_cast<UINT>(std::atoi(argv[i]));
    for (const DWORD flags : flag_sets) {
      std::printf("%u %lu", page, static_cast<unsigned long>(flags));
      for (int b = 0; b < 256; ++b) {
        const char c = static_cast<char>(b);
        WCHAR unit[4] = {};
        const int n = MultiByteToWideChar(page, flags, &c, 1, unit, 4);
        std::printf(" %04X", n == 1 ? unit[0] : 0xFFFF);
      }
      std::printf("\n");
    }
  }
  return 0;
}
