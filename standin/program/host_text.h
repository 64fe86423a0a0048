// Host texts for people: Mazovia bytes to Unicode and back, and the host's
// in-band mark-up laid out the way the host shows it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tarvokhost {

std::string ToUtf8(std::wstring_view text);
std::wstring FromUtf8(std::string_view text);
// Bytes of a Windows code page (what a message box was given).
std::wstring FromCodePage(std::string_view bytes, unsigned codePage);
// One Mazovia text without layout: control bytes as Unicode control pictures.
std::wstring FromMazovia(std::string_view bytes);
// The reverse of FromMazovia.  False when a character has no Mazovia byte;
// *missing then holds it.
bool ToMazovia(std::wstring_view text, std::string *bytes, wchar_t *missing);

// A piece of a laid-out line: plain text, or a name the host emphasises
// (a run from 0x02 to the next 0x01).
struct Span {
  std::wstring text;
  bool name = false;
};
using TextLine = std::vector<Span>;

// Lays a host text out in lines: a group between two 0x01 bytes is a layout
// directive, never shown ("tl18l33": tab stops, l left-aligned at column 18
// and 33, p right-aligned); tabs go to the line's next stop (every 8
// columns where none is set); 0x02 starts a name.
std::vector<TextLine> LayOutHostText(std::string_view mazovia);
std::wstring PlainText(const TextLine &line);
// Columns a text takes on a terminal: one per character.
size_t Columns(std::wstring_view text);

// Every place where a prefix (a folder) stands in a text, as a placeholder:
// paths differ between machines and runs, transcripts must not.
std::wstring MaskPrefix(std::wstring text, const std::wstring &prefix, const std::wstring &placeholder);

}  // namespace tarvokhost
