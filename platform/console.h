// The text console: a screen of rows and columns counted from 1, text attribute colours, and the
// keyboard. On a terminal the screen is drawn with the terminal's own sequences; when the output
// is not a terminal nothing but plain lines is written: each row is written once, as a line
// ended by CR LF, when the cursor leaves it with changed text, or when the program ends.
//
// Keys: KeyPressed says whether a key is waiting; ReadKey takes one (Esc is 27). When the input
// is not a terminal its bytes are the keys, and InputEnded says that no key can ever come, so
// that no wait blocks a batch job.
#pragma once

#include <cstdint>
#include <string_view>

namespace velmora {

class Console {
 public:
  virtual ~Console() = default;
  virtual void ClearScreen() = 0;           // in the colours of the start, cursor to 1,1
  virtual void SetColor(uint8_t attr) = 0;  // background high nibble, foreground low
  virtual void GotoXY(int column, int row) = 0;
  virtual int WhereY() = 0;  // the cursor's row
  virtual int WhereX() = 0;  // the cursor's column
  virtual void ClearToEndOfRow() = 0;
  // Writes text at the cursor. CR returns to column 1, LF goes to the next row.
  virtual void Write(std::string_view text) = 0;
  virtual bool KeyPressed() = 0;
  virtual int ReadKey() = 0;
  virtual bool InputEnded() = 0;
  virtual void Delay(uint32_t ms) = 0;
  virtual void Beep() = 0;
  // Whether text written now would soon be seen: a caller that pays for up-to-date text (a count
  // that costs a system call) may keep the old text while this says false. Consoles that draw
  // every change answer true always.
  virtual bool WantsRedraw() { return true; }
  // Brings the terminal up to date and writes out what the plain-line output still holds.
  virtual void Flush() = 0;
  // Puts the terminal back as it was at start; called on every way of ending.
  virtual void Restore() = 0;
};

Console* DefaultConsole();
Console* CurrentConsole();

// Puts the target's console on the standard error stream instead of standard output, which then
// carries the program's data (WriteStandardOutput). Takes effect when called before the console
// is first used.
void PutConsoleOnStandardError();
// Writes bytes to standard output as they are (no line-end translation), all of them or until a
// failure. Returns 0 or the platform's error code: a reader that has gone (a closed pipe) is a
// failure, which ends neither the process nor the run.
int WriteStandardOutput(std::string_view bytes);
// Puts `console` in force (nullptr: the default again) and returns what was set before; the
// caller keeps ownership.
Console* SetConsole(Console* console);

// The console's held text: text that its writer keeps back while nobody can see it (such as a
// count written only when the console may draw it), and that must be on the console before
// anything else uses the console. Bring writes it out; Con() calls Bring first.
class HeldText {
 public:
  virtual void Bring() = 0;

 protected:
  ~HeldText() = default;
};
// Puts `held` in force (nullptr: none) and returns what was set before; the caller keeps
// ownership.
HeldText* SetHeldText(HeldText* held);
HeldText* CurrentHeldText();

// The console in force, after any held text has been written to it.
inline Console& Con() {
  if (HeldText* held = CurrentHeldText()) held->Bring();
  return *CurrentConsole();
}

}  // namespace velmora
