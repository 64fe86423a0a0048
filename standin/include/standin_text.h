// Text conversions of the stand-in host: Mazovia (the host's code page) to
// Windows-1250 for message boxes and to UTF-8 for people.
#ifndef STANDIN_TEXT_H
#define STANDIN_TEXT_H

#include <stddef.h>

#include <string>
#include <string_view>

namespace standin {

// The Unicode character of one Mazovia byte: the Polish letters at their
// Mazovia places, everything else as code page 437 (bytes below 0x80 as
// ASCII, control bytes included).
wchar_t MazoviaToUnicode(unsigned char byte);

// In place, byte for byte: the text never grows.  Characters that 1250 lacks
// become their base letter, a box-drawing line ('-', '|', '+'), '#' for shading
// blocks, or '?'.
void MazoviaToWindows1250(char *text, size_t length);

enum class TextStyle {
  kInline,     // one line: \n, \t, \r, quote and backslash escaped
  kMultiLine,  // line breaks and tabs kept
};

// UTF-8 for a reader.  The host's mark-up bytes 0x01 and 0x02, and any other
// control byte but the kept ones, are shown as Unicode control pictures
// (U+2401, U+2402, ...), never raw.
std::string MazoviaToUtf8(std::string_view bytes, TextStyle style);
// The same for text in a Windows code page (what a message box was given).
std::string AnsiToUtf8(std::string_view bytes, unsigned codePage, TextStyle style);

}  // namespace standin

#endif
