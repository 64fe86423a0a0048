/*
 * Converts text between Mazovia, Windows code pages, UTF-8 and wide strings, and lays out host
 * messages as a person sees them. LayOutHostText works in two passes: it first sorts the bytes
 * into RawLines of cells with their tab stops, then LayOut places the cells and fills the gaps
 * with spaces. Widths throughout come from Columns. The Mazovia conversions pair up, with control
 * bytes shown as visible pictures one way and turned back the other.
 */
#include "host_text.h"

#include <windows.h>

#include <cwctype>
#include <map>

#include "standin_text.h"

namespace tarvokhost {
namespace {

constexpr char kGroup = 0x01;  // encloses a layout group; ends a name
constexpr char kName = 0x02;   // starts a name
constexpr size_t kDefaultTab = 8;

// Gives control bytes a visible sign in place of an effect: 0x09 becomes U+2409, the picture for a
// tab.
wchar_t Readable(unsigned char byte) {
  if (byte < 0x20) return static_cast<wchar_t>(0x2400 + byte);  // control picture
  if (byte == 0x7F) return L'\u2421';
  return standin::MazoviaToUnicode(byte);
}

struct TabStop {
  size_t column;
  bool right;
};

// "tl18l33", "tp25p40": a 't' and then stops, each a letter and a column.
std::vector<TabStop> ParseTabStops(std::string_view group) {
  std::vector<TabStop> stops;
  if (group.empty() || group[0] != 't') return stops;
  size_t i = 1;
  while (i < group.size()) {
    char kind = group[i++];
    size_t column = 0;
    bool digits = false;
    for (; i < group.size() && group[i] >= '0' && group[i] <= '9'; ++i) {
      column = column * 10 + static_cast<size_t>(group[i] - '0');
      digits = true;
      // Tested after each digit, so a long run of digits cannot overflow column either.
      if (column > 1000) return {};  // no screen is that wide: not a stop list
    }
    if (!digits) return {};
    stops.push_back({column, kind == 'p'});
  }
  return stops;
}

// A line as the text gives it: spans, with L'\t' spans between the
// tab-separated cells.
struct RawLine {
  // Starts with one empty cell, so cells.back() is valid before the first tab.
  std::vector<std::vector<Span>> cells{1};
  std::vector<TabStop> stops;
};

// A new span begins only where the name flag changes; otherwise the character joins the last span.
void Append(std::vector<Span> &cell, wchar_t c, bool name) {
  if (cell.empty() || cell.back().name != name) cell.push_back({std::wstring(), name});
  cell.back().text += c;
}

size_t CellColumns(const std::vector<Span> &cell) {
  size_t n = 0;
  for (const Span &s : cell) n += Columns(s.text);
  return n;
}

void AppendSpans(TextLine &line, const std::vector<Span> &cell) {
  for (const Span &s : cell) {
    if (s.text.empty()) continue;
    if (!line.empty() && line.back().name == s.name)
      line.back().text += s.text;
    else
      line.push_back(s);
  }
}

void Pad(TextLine &line, size_t count) {
  if (count == 0) return;
  AppendSpans(line, {{std::wstring(count, L' '), false}});
}

// Stop i - 1 places cell i, and the first cell begins at column 0. With a right stop at 25, a cell
// 8 wide starts at 17, so after a first cell of 3 columns it gets 14 spaces. Past the last stop,
// tabs go to the next multiple of 8: from column 3 to 8, from 8 to 16.
TextLine LayOut(const RawLine &raw) {
  TextLine line;
  size_t column = 0;
  for (size_t i = 0; i < raw.cells.size(); ++i) {
    const std::vector<Span> &cell = raw.cells[i];
    size_t width = CellColumns(cell);
    if (i > 0) {
      size_t start = (column / kDefaultTab + 1) * kDefaultTab;
      if (i - 1 < raw.stops.size()) {
        const TabStop &stop = raw.stops[i - 1];
        // A cell wider than its right stop's column would make the unsigned subtraction wrap; 0
        // leaves it to the one-space rule below.
        start = stop.right ? (stop.column > width ? stop.column - width : 0) : stop.column;
      }
      // A cell that would run into the one before it keeps one space.
      if (start <= column) start = column + 1;
      Pad(line, start - column);
      column = start;
    }
    AppendSpans(line, cell);
    column += width;
  }
  return line;
}

}  // namespace

std::string ToUtf8(std::wstring_view text) {
  if (text.empty()) return std::string();
  // The first call only measures. With the length passed explicitly no terminator is counted, and
  // a zero length would be an error, hence the early return above.
  int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<size_t>(n > 0 ? n : 0), '\0');
  if (n > 0) WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &out[0], n, nullptr, nullptr);
  return out;
}

std::wstring FromCodePage(std::string_view bytes, unsigned codePage) {
  if (bytes.empty()) return std::wstring();
  int n = MultiByteToWideChar(codePage, 0, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
  std::wstring out(static_cast<size_t>(n > 0 ? n : 0), L'\0');
  if (n > 0) MultiByteToWideChar(codePage, 0, bytes.data(), static_cast<int>(bytes.size()), &out[0], n);
  return out;
}

std::wstring FromUtf8(std::string_view text) { return FromCodePage(text, CP_UTF8); }

std::wstring FromMazovia(std::string_view bytes) {
  std::wstring out;
  out.reserve(bytes.size());
  for (char b : bytes) out += Readable(static_cast<unsigned char>(b));
  return out;
}

bool ToMazovia(std::wstring_view text, std::string *bytes, wchar_t *missing) {
  static const std::map<wchar_t, char> table = [] {
    std::map<wchar_t, char> t;
    // emplace keeps the first entry, so where two bytes show the same character the lower byte
    // wins. Bytes below 0x20 and 0x7F stay out because the picture branch below handles them.
    for (int b = 0x20; b < 0x100; ++b)
      if (b != 0x7F) t.emplace(standin::MazoviaToUnicode(static_cast<unsigned char>(b)), static_cast<char>(b));
    return t;
  }();
  bytes->clear();
  for (wchar_t c : text) {
    // The control pictures that FromMazovia shows go back to their bytes
    // (all but the terminator), so a text read and written again is the same.
    if ((c > 0x2400 && c < 0x2420) || c == 0x2421) {
      *bytes += static_cast<char>(c == 0x2421 ? 0x7F : c - 0x2400);
      continue;
    }
    auto it = table.find(c);
    // On failure *bytes holds what was converted before the character that has no Mazovia byte;
    // missing may be null.
    if (it == table.end()) {
      if (missing) *missing = c;
      return false;
    }
    *bytes += it->second;
  }
  return true;
}

std::vector<TextLine> LayOutHostText(std::string_view mazovia) {
  std::vector<RawLine> raw(1);
  std::vector<TabStop> stops;
  bool name = false;
  for (size_t i = 0; i < mazovia.size(); ++i) {
    char b = mazovia[i];
    // The order of these tests matters: byte 0x01 closes a name while one is open and otherwise
    // opens a layout group.
    if (b == kName) {
      name = true;
    } else if (b == kGroup && name) {
      name = false;
    } else if (b == kGroup) {
      size_t end = mazovia.find(kGroup, i + 1);
      // A group without its closing byte takes the rest of the text, and the loop then ends.
      if (end == std::string_view::npos) end = mazovia.size();
      stops = ParseTabStops(mazovia.substr(i + 1, end - i - 1));
      // The stops hold for the whole current line, cells before the group included, and for the
      // lines after it. A group that is no stop list brings back the default tabs.
      raw.back().stops = stops;
      i = end;
    } else if (b == '\n') {
      raw.emplace_back();
      raw.back().stops = stops;
    } else if (b == '\t') {
      raw.back().cells.emplace_back();
    } else if (b != '\r') {
      Append(raw.back().cells.back(), Readable(static_cast<unsigned char>(b)), name);
    }
  }
  std::vector<TextLine> lines;
  // Done only after parsing, since a right-aligned cell needs its full width and a line's stops
  // may come late in it.
  for (const RawLine &r : raw) lines.push_back(LayOut(r));
  return lines;
}

std::wstring PlainText(const TextLine &line) {
  std::wstring text;
  for (const Span &s : line) text += s.text;
  return text;
}

// One column per wchar_t. Cut relies on this when it uses a width as a substr length, so the two
// must change together.
size_t Columns(std::wstring_view text) { return text.size(); }

// Replaces each occurrence of prefix, ignoring case: with "C:\Data" and "<dir>", "c:\data\x"
// becomes "<dir>\x".
std::wstring MaskPrefix(std::wstring text, const std::wstring &prefix, const std::wstring &placeholder) {
  if (prefix.empty()) return text;
  auto lower = [](std::wstring s) {
    for (wchar_t &c : s) c = static_cast<wchar_t>(std::towlower(c));
    return s;
  };
  std::wstring folded = lower(text);
  const std::wstring key = lower(prefix);
  // Both strings get the same replacement, so a position found in folded also fits text. The
  // search resumes after the placeholder; one that contained the prefix would otherwise be
  // replaced without end.
  for (size_t at = folded.find(key); at != std::wstring::npos; at = folded.find(key, at + placeholder.size())) {
    text.replace(at, key.size(), placeholder);
    folded.replace(at, key.size(), placeholder);
  }
  return text;
}

}  // namespace tarvokhost
