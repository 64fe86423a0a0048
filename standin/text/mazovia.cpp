/*
 * Turns Mazovia bytes into Unicode, and from there into Windows-1250 in place or into UTF-8 text.
 * MazoviaToUnicode is the base of both routes: it tries the Polish letters first and takes other
 * high bytes from code page 437. The 1250 route reads a table built once from it, while the UTF-8
 * route hands each character to AppendReadable, as AnsiToUtf8 does for a caller's code page.
 */
#include "standin_text.h"

#include <windows.h>

namespace standin {
namespace {

struct PolishLetter {
  unsigned char mazovia;
  wchar_t unicode;
};

// Where Mazovia differs from code page 437.
constexpr PolishLetter kPolishLetters[] = {
    {0x86, L'\u0105'}, {0x8D, L'\u0107'}, {0x91, L'\u0119'}, {0x92, L'\u0142'}, {0xA4, L'\u0144'},
    {0xA2, L'\u00F3'}, {0x9E, L'\u015B'}, {0xA6, L'\u017A'}, {0xA7, L'\u017C'}, {0x8F, L'\u0104'},
    {0x95, L'\u0106'}, {0x90, L'\u0118'}, {0x9C, L'\u0141'}, {0xA5, L'\u0143'}, {0xA3, L'\u00D3'},
    {0x98, L'\u015A'}, {0xA0, L'\u0179'}, {0xA1, L'\u017B'},
};

wchar_t CodePage437(unsigned char byte) {
  char in = static_cast<char>(byte);
  wchar_t out = L'?';
  if (MultiByteToWideChar(437, 0, &in, 1, &out, 1) != 1) return L'?';
  return out;
}

// True only for an exact match: lookalikes are ruled out and a default character counts as
// failure. On failure out may already be overwritten, so callers choose their own substitute.
bool ToCodePage(wchar_t c, unsigned codePage, char *out) {
  BOOL usedDefault = FALSE;
  int n = WideCharToMultiByte(codePage, WC_NO_BEST_FIT_CHARS, &c, 1, out, 1, nullptr, &usedDefault);
  return n == 1 && !usedDefault;
}

char Fallback1250(wchar_t c) {
  wchar_t parts[4] = {};
  char out = '?';
  // A letter with a mark 1250 lacks: its base letter (ÿ -> y).
  if (FoldStringW(MAP_COMPOSITE, &c, 1, parts, 4) > 1 && ToCodePage(parts[0], 1250, &out)) return out;
  // Corners and junctions all become a plus: byte 0xC9 is U+2554 and ends as '+', while 0xCD is
  // U+2550 and ends as '-'.
  if (c >= 0x2500 && c <= 0x257F) {  // box drawing
    if (c == 0x2500 || c == 0x2550) return '-';
    if (c == 0x2502 || c == 0x2551) return '|';
    return '+';
  }
  if (c >= 0x2580 && c <= 0x259F) return '#';  // blocks and shades
  return '?';
}

struct Table1250 {
  unsigned char bytes[256];
  Table1250() {
    for (int b = 0; b < 256; ++b) {
      char out = static_cast<char>(b);
      // Bytes below 0x80 map to themselves. Above that, 0x86 goes to U+0105 and then to 0xB9.
      if (b >= 0x80 && !ToCodePage(MazoviaToUnicode(static_cast<unsigned char>(b)), 1250, &out))
        out = Fallback1250(MazoviaToUnicode(static_cast<unsigned char>(b)));
      bytes[b] = static_cast<unsigned char>(out);
    }
  }
};

void AppendUtf8(std::string &out, wchar_t c) {
  // One UTF-16 unit needs at most three UTF-8 bytes. A failed conversion appends nothing.
  char bytes[4];
  int n = WideCharToMultiByte(CP_UTF8, 0, &c, 1, bytes, sizeof bytes, nullptr, nullptr);
  out.append(bytes, n > 0 ? n : 0);
}

// One character for a reader: escaped, pictured or as it is.
void AppendReadable(std::string &out, wchar_t c, TextStyle style) {
  bool inlineStyle = style == TextStyle::kInline;
  if (c == L'\n') {
    out += inlineStyle ? "\\n" : "\n";
  } else if (c == L'\t') {
    out += inlineStyle ? "\\t" : "\t";
  } else if (c == L'\r' && inlineStyle) {
    out += "\\r";
  } else if ((c == L'"' || c == L'\\') && inlineStyle) {
    out += '\\';
    out += static_cast<char>(c);
  } else if (c < 0x20 && c != L'\r') {
    // Byte 0x01 shows as U+2401. A carriage return outside inline style is left to the last
    // branch, which keeps it.
    AppendUtf8(out, static_cast<wchar_t>(0x2400 + c));  // control picture
  } else if (c == 0x7F) {
    AppendUtf8(out, L'\u2421');
  } else {
    AppendUtf8(out, c);
  }
}

}  // namespace

wchar_t MazoviaToUnicode(unsigned char byte) {
  if (byte < 0x80) return byte;
  for (const PolishLetter &letter : kPolishLetters)
    if (letter.mazovia == byte) return letter.unicode;
  return CodePage437(byte);
}

void MazoviaToWindows1250(char *text, size_t length) {
  // Built on the first call and shared afterwards. One byte replaces one byte, so the text keeps
  // its length.
  static const Table1250 table;
  for (size_t i = 0; i < length; ++i) text[i] = static_cast<char>(table.bytes[static_cast<unsigned char>(text[i])]);
}

std::string MazoviaToUtf8(std::string_view bytes, TextStyle style) {
  std::string out;
  out.reserve(bytes.size());
  for (char b : bytes) AppendReadable(out, MazoviaToUnicode(static_cast<unsigned char>(b)), style);
  return out;
}

std::string AnsiToUtf8(std::string_view bytes, unsigned codePage, TextStyle style) {
  std::string out;
  for (char b : bytes) {
    wchar_t c = static_cast<unsigned char>(b);
    // Each byte is converted alone, which suits single-byte code pages; those below 0x80 are taken
    // as ASCII.
    if (c >= 0x80 && MultiByteToWideChar(codePage, 0, &b, 1, &c, 1) != 1) c = L'?';
    AppendReadable(out, c, style);
  }
  return out;
}

}  // namespace standin
