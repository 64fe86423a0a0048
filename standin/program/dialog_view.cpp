/*
 * Builds what a person sees of a host question or a real message box: both ViewOf overloads fill a
 * fresh DialogView with title, heading, body lines and button labels. Text in a TarvokQuestion is
 * Mazovia bytes and is decoded here, host messages going through LayOutHostText for their tabs and
 * names, while a HostEvent already carries wide text. The functions that name buttons and notes
 * give the same wording to other callers, and no state is kept between calls.
 */
#include "dialog_view.h"

#include <windows.h>

namespace tarvokhost {
namespace {

// A null pointer becomes an empty string, so ViewOf can pass captions and fields without testing
// them.
std::wstring Mazovia(const char *text) { return text ? FromMazovia(text) : std::wstring(); }

TextLine Plain(const std::wstring &text) { return {Span{text, false}}; }

std::wstring Quoted(const std::wstring &text) { return L"\"" + text + L"\""; }

// Splits at newlines and keeps empty pieces: "a\n\nb" gives three lines, and an empty text still
// gives one empty line.
std::vector<TextLine> PlainLines(const std::wstring &text) {
  std::vector<TextLine> lines;
  size_t start = 0;
  for (;;) {
    size_t end = text.find(L'\n', start);
    lines.push_back(Plain(text.substr(start, end == std::wstring::npos ? std::wstring::npos : end - start)));
    if (end == std::wstring::npos) return lines;
    start = end + 1;
  }
}

std::vector<std::wstring> BoxButtons(uint32_t flags) {
  // The mask drops the icon and default-button bits first: MB_YESNO | MB_ICONQUESTION is 0x24 and
  // still selects Yes and No.
  switch (flags & MB_TYPEMASK) {
    case MB_OKCANCEL:
      return {L"OK", L"Cancel"};
    case MB_ABORTRETRYIGNORE:
      return {L"Abort", L"Retry", L"Ignore"};
    case MB_YESNOCANCEL:
      return {L"Yes", L"No", L"Cancel"};
    case MB_YESNO:
      return {L"Yes", L"No"};
    case MB_RETRYCANCEL:
      return {L"Retry", L"Cancel"};
    default:
      return {L"OK"};
  }
}

}  // namespace

bool AsksYesNo(uint32_t flags) { return (flags & 4) != 0; }

std::wstring MessageButtonName(int32_t button, bool yesNo) {
  wchar_t code[16];
  // Only the low 16 bits are shown, so -1 prints as 0xFFFF; six characters and the terminator fit
  // the buffer.
  swprintf(code, 16, L"0x%04X", static_cast<unsigned>(button) & 0xFFFFu);
  // One answer value serves for both Yes and OK, so the caller has to say which buttons the
  // message had.
  if (button == TARVOK_ANSWER_YES) return std::wstring(yesNo ? L"yes (" : L"OK (") + code + L")";
  if (button == TARVOK_ANSWER_NO) return std::wstring(L"no (") + code + L")";
  return code;
}

std::wstring BoxButtonName(int button) {
  switch (button) {
    case IDOK:
      return L"OK";
    case IDCANCEL:
      return L"Cancel";
    case IDABORT:
      return L"Abort";
    case IDRETRY:
      return L"Retry";
    case IDIGNORE:
      return L"Ignore";
    case IDYES:
      return L"Yes";
    case IDNO:
      return L"No";
    default:
      return L"button " + std::to_wstring(button);
  }
}

std::wstring NoteLine(const WzNote &note) {
  // The trailing space in " line " makes it as wide as " lines", which keeps the net totals in one
  // column.
  return PadRight(note.number, 16) + L"  " + note.issued + L"  " + PadLeft(std::to_wstring(note.lines), 2) +
         (note.lines == 1 ? L" line " : L" lines") + L"  net " + Money(note.netTotal);
}

DialogView ViewOf(const TarvokQuestion &q, const std::vector<WzNote> &notes) {
  DialogView v;
  v.title = Mazovia(q.caption);
  switch (q.kind) {
    case TARVOK_ASK_MESSAGE:
      v.heading = L"message " + Quoted(v.title);
      // LayOutHostText takes a string_view, which must not be built from a null pointer.
      v.body = LayOutHostText(q.text ? q.text : "");
      v.buttons = AsksYesNo(q.flags) ? std::vector<std::wstring>{L"Yes", L"No"} : std::vector<std::wstring>{L"OK"};
      break;
    case TARVOK_ASK_TEMPLATE:
      v.heading = L"input dialog " + Quoted(v.title);
      v.body.push_back(Plain(Mazovia(q.edit)));
      v.buttons = {L"OK", L"Cancel"};
      break;
    case TARVOK_ASK_NOTICE:
      v.heading = L"dialog 1668 " + Quoted(v.title);
      v.body = LayOutHostText(q.text ? q.text : "");
      v.body.push_back({});
      v.body.push_back(Plain(std::wstring(q.switchValue ? L"[x]" : L"[ ]") + L" do not show this notice again"));
      v.buttons = {L"OK"};
      break;
    case TARVOK_ASK_DIALOG350:
      v.heading = L"dialog 350 " + Quoted(v.title);
      v.body = {Plain(L"number:  " + Mazovia(q.fields[0])), Plain(L"issued:  " + Mazovia(q.fields[1])),
                Plain(L"sold:    " + Mazovia(q.fields[2]))};
      v.buttons = {L"Confirm", L"Cancel"};
      break;
    case TARVOK_ASK_DIALOG1227:
      v.heading = L"dialog 1227 " + Quoted(v.title);
      v.body.push_back(Plain(L"customer:  " + Mazovia(q.fields[0])));
      v.body.push_back(Plain(q.candidateCount ? L"free WZ notes:" : L"free WZ notes: none"));
      for (int32_t i = 0; i < q.candidateCount; ++i) {
        // An id that is not among the notes still gets a row with its bare number, so rows and
        // candidates match one for one.
        const WzNote *note = FindWzNote(notes, q.candidates[i]);
        v.body.push_back(Plain(L"  " + (note ? NoteLine(*note) : L"WZ note " + std::to_wstring(q.candidates[i]))));
      }
      v.buttons = {L"Choose", L"Cancel"};
      break;
    case TARVOK_TELL_ERROR:
      v.heading = L"error notice " + Quoted(v.title);
      v.body = LayOutHostText(q.text ? q.text : "");
      v.buttons = {L"OK"};
      break;
    default:
      // An unknown kind keeps its title but gets no body and no buttons.
      v.heading = L"question " + std::to_wstring(q.kind);
      break;
  }
  return v;
}

DialogView ViewOf(const HostEvent &box) {
  DialogView v;
  v.title = box.caption;
  v.heading = L"Windows message box " + Quoted(box.caption);
  v.body = PlainLines(box.text);
  v.buttons = BoxButtons(box.flags);
  return v;
}

}  // namespace tarvokhost
