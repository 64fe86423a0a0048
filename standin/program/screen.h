// A full-screen text display on the console: cells drawn into a buffer and
// written in one WriteConsoleOutputW, keys read one event at a time.  Under
// Wine in a Unix terminal the console hands the text to the terminal in the
// Unix locale's encoding, which must be UTF-8 for the Polish letters.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>
#include <vector>

namespace tarvokhost {

struct Key {
  WORD vk = 0;       // virtual-key code
  wchar_t ch = 0;    // the character typed, 0 for keys without one
  bool resized = false;
};

// Colours: the host's blue screen, its dialogs in grey.  None has the plain
// grey foreground (7) on another background: Wine's terminal output resets
// the background with it, and the cells turn black.
enum : WORD {
  kScreenColour = BACKGROUND_BLUE | FOREGROUND_RED | FOREGROUND_GREEN | FOREGROUND_BLUE | FOREGROUND_INTENSITY,
  kBrightColour = BACKGROUND_BLUE | FOREGROUND_GREEN | FOREGROUND_BLUE | FOREGROUND_INTENSITY,
  kHeadingColour = BACKGROUND_BLUE | FOREGROUND_RED | FOREGROUND_GREEN | FOREGROUND_INTENSITY,
  kBarColour = BACKGROUND_GREEN | BACKGROUND_BLUE,
  kCursorColour = BACKGROUND_RED | BACKGROUND_GREEN | BACKGROUND_BLUE,
  kDialogColour = BACKGROUND_RED | BACKGROUND_GREEN | BACKGROUND_BLUE,
  kNameColour = BACKGROUND_RED | BACKGROUND_GREEN | BACKGROUND_BLUE | FOREGROUND_RED,
  kTitleColour = BACKGROUND_RED | BACKGROUND_GREEN | BACKGROUND_BLUE | FOREGROUND_BLUE,
  kButtonColour = BACKGROUND_GREEN | BACKGROUND_BLUE | FOREGROUND_RED | FOREGROUND_GREEN | FOREGROUND_BLUE |
                  FOREGROUND_INTENSITY,
  kSelectedColour = BACKGROUND_BLUE | FOREGROUND_RED | FOREGROUND_GREEN | FOREGROUND_BLUE | FOREGROUND_INTENSITY,
  kAlertColour = BACKGROUND_RED | FOREGROUND_RED | FOREGROUND_GREEN | FOREGROUND_BLUE | FOREGROUND_INTENSITY,
};

class Screen {
 public:
  // False when standard input is not a console.
  bool Open();
  void Close();
  ~Screen() { Close(); }

  int width() const { return width_; }
  int height() const { return height_; }

  void Clear(WORD colour);
  // Clipped to the screen and to maxWidth columns; returns the columns written.
  int Put(int x, int y, std::wstring_view text, WORD colour, int maxWidth = -1);
  void Fill(int x, int y, int w, int h, WORD colour);
  void Show();

  // Blocks for the next key press (or a change of size).  False when the
  // input has ended.
  bool ReadKey(Key *key);
  // Puts a Ctrl-C key press into the input, from any thread: ReadKey then
  // returns it (ch 3).
  void InjectCtrlC();

 private:
  void Measure();
  bool Translate(const INPUT_RECORD &record, Key *key);

  HANDLE in_ = INVALID_HANDLE_VALUE;
  HANDLE out_ = INVALID_HANDLE_VALUE;
  DWORD savedInputMode_ = 0;
  CONSOLE_CURSOR_INFO savedCursor_{};
  bool open_ = false;
  int width_ = 80, height_ = 24;
  std::vector<CHAR_INFO> cells_;
};

}  // namespace tarvokhost
