// Prints the system's OEM and ANSI code pages and what OemToCharBuffA makes of each byte 0-255,
// one line: "OEM ANSI b0 b1 ... b255" in hexadecimal. Built for Windows; tools/gen_oem_to_ansi.py
// runs it under wine to measure the tables of platform/oem_to_ansi_tables.cpp.
#include <windows.h>

#include <cstdio>

int main() {
  char bytes[256];
  for (int b = 0; b < 256; ++b) bytes[b] = static_cast<char>(b);
  OemToCharBuffA(bytes, bytes, 256);
  std::printf("%u %u", GetOEMCP(), GetACP());
  for (int b = 0; b < 256; ++b) std::printf(" %02X", static_cast<unsigned char>(bytes[b]));
  std::printf("\n");
  return 0;
}
