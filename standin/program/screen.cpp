/*
 * Draws into an array of character cells, copies that array to the Windows console in one write,
 * and turns console input into keys. Open has to succeed first, as it fetches the handles and
 * sizes the array. Clear, Fill and Put change only the array, and nothing is visible until Show. A
 * resize empties the array through Measure, so the caller has to draw everything again when
 * ReadKey reports one.
 */
#include "screen.h"

#include <algorithm>

namespace tarvokhost {

bool Screen::Open() {
  in_ = GetStdHandle(STD_INPUT_HANDLE);
  out_ = GetStdHandle(STD_OUTPUT_HANDLE);
  DWORD mode = 0;
  // GetConsoleMode fails on a handle redirected to a file or pipe, so this refuses such a run
  // before any console setting is changed.
  if (!GetConsoleMode(in_, &savedInputMode_) || !GetConsoleMode(out_, &mode)) return false;
  // One event per key, unechoed, and the terminal's changes of size.
  SetConsoleMode(in_, ENABLE_WINDOW_INPUT);
  GetConsoleCursorInfo(out_, &savedCursor_);
  CONSOLE_CURSOR_INFO hidden = savedCursor_;
  hidden.bVisible = FALSE;
  SetConsoleCursorInfo(out_, &hidden);
  open_ = true;
  Measure();
  return true;
}

void Screen::Close() {
  if (!open_) return;
  // Cleared first, so a second Close does nothing.
  open_ = false;
  Clear(FOREGROUND_RED | FOREGROUND_GREEN | FOREGROUND_BLUE);
  Show();
  COORD home = {0, 0};
  SetConsoleCursorPosition(out_, home);
  SetConsoleCursorInfo(out_, &savedCursor_);
  SetConsoleMode(in_, savedInputMode_);
}

void Screen::Measure() {
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (GetConsoleScreenBufferInfo(out_, &info)) {
    // The window's edges are inclusive: Left 0 and Right 79 make 80 columns.
    width_ = std::max(1, info.srWindow.Right - info.srWindow.Left + 1);
    height_ = std::max(1, info.srWindow.Bottom - info.srWindow.Top + 1);
  }
  cells_.assign(static_cast<size_t>(width_) * static_cast<size_t>(height_), CHAR_INFO{});
}

void Screen::Clear(WORD colour) { Fill(0, 0, width_, height_, colour); }

// Writes on one row, clipped at both sides; a negative maxWidth means no limit. Characters left of
// column 0 count in the return value: "abcd" at x = -2 shows "cd" and returns 4.
int Screen::Put(int x, int y, std::wstring_view text, WORD colour, int maxWidth) {
  if (y < 0 || y >= height_) return 0;
  int written = 0;
  for (wchar_t c : text) {
    if (maxWidth >= 0 && written >= maxWidth) break;
    int at = x + written++;
    if (at < 0) continue;
    if (at >= width_) break;
    CHAR_INFO &cell = cells_[static_cast<size_t>(y) * static_cast<size_t>(width_) + static_cast<size_t>(at)];
    // A control character becomes a space, so it still takes up its one cell.
    cell.Char.UnicodeChar = c < 0x20 ? L' ' : c;
    cell.Attributes = colour;
  }
  return written;
}

void Screen::Fill(int x, int y, int w, int h, WORD colour) {
  for (int row = std::max(0, y); row < std::min(height_, y + h); ++row)
    for (int col = std::max(0, x); col < std::min(width_, x + w); ++col) {
      CHAR_INFO &cell = cells_[static_cast<size_t>(row) * static_cast<size_t>(width_) + static_cast<size_t>(col)];
      cell.Char.UnicodeChar = L' ';
      cell.Attributes = colour;
    }
}

void Screen::Show() {
  CONSOLE_SCREEN_BUFFER_INFO info;
  SHORT left = 0, top = 0;
  // The window may be scrolled within a larger buffer, so its corner is asked for at each Show.
  if (GetConsoleScreenBufferInfo(out_, &info)) {
    left = info.srWindow.Left;
    top = info.srWindow.Top;
  }
  COORD size = {static_cast<SHORT>(width_), static_cast<SHORT>(height_)};
  COORD from = {0, 0};
  SMALL_RECT area = {left, top, static_cast<SHORT>(left + width_ - 1), static_cast<SHORT>(top + height_ - 1)};
  WriteConsoleOutputW(out_, cells_.data(), size, from, &area);
}

bool Screen::Translate(const INPUT_RECORD &record, Key *key) {
  if (record.EventType == WINDOW_BUFFER_SIZE_EVENT) {
    Measure();
    *key = Key{};
    key->resized = true;
    return true;
  }
  if (record.EventType != KEY_EVENT || !record.Event.KeyEvent.bKeyDown) return false;
  const KEY_EVENT_RECORD &k = record.Event.KeyEvent;
  // A modifier pressed alone is no key; its effect shows in the character of the key that follows.
  if (k.wVirtualKeyCode == VK_SHIFT || k.wVirtualKeyCode == VK_CONTROL || k.wVirtualKeyCode == VK_MENU) return false;
  key->vk = k.wVirtualKeyCode;
  key->ch = k.uChar.UnicodeChar;
  key->resized = false;
  return true;
}

// Blocks until a record means something to the caller, dropping key releases and other events;
// false means the console could not be read.
bool Screen::ReadKey(Key *key) {
  for (;;) {
    INPUT_RECORD record;
    DWORD read = 0;
    if (!ReadConsoleInputW(in_, &record, 1, &read) || read == 0) return false;
    if (Translate(record, key)) return true;
  }
}

// Queues a key press with character 3, which ReadKey then returns like a typed Ctrl+C. No release
// is needed, since Translate drops those.
void Screen::InjectCtrlC() {
  INPUT_RECORD record{};
  record.EventType = KEY_EVENT;
  record.Event.KeyEvent.bKeyDown = TRUE;
  record.Event.KeyEvent.wRepeatCount = 1;
  record.Event.KeyEvent.wVirtualKeyCode = 'C';
  record.Event.KeyEvent.uChar.UnicodeChar = 3;
  record.Event.KeyEvent.dwControlKeyState = LEFT_CTRL_PRESSED;
  DWORD written = 0;
  WriteConsoleInputW(in_, &record, 1, &written);
}

}  // namespace tarvokhost
