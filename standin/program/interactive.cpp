/*
 * Runs the interactive session on one thread of control: draw the main screen, read a key, act on
 * it, repeat until the user quits, the input ends or the session cannot be reopened. A key that
 * calls the plug-in takes a snapshot of the data folder first, and Finish turns the difference,
 * the host's events and the result into log lines. While such a call runs, the host module calls
 * back into Ask, and the box answerer into ChooseBoxButton; each draws a dialog over the main
 * screen and reads keys in its own loop until it has an answer to return. The callbacks therefore
 * have to be set before the first Start and stay until the last Stop.
 */
#include "interactive.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwctype>

#include "box_answerer.h"
#include "data_changes.h"
#include "data_folder.h"
#include "dialog_view.h"
#include "display.h"
#include "document_list.h"
#include "host_events.h"
#include "host_session.h"
#include "host_setup.h"
#include "plugin.h"
#include "screen.h"
#include "tarvok_control.h"

namespace tarvokhost {
namespace {

// The log's share of the screen: ListRows and DrawMain both reckon with kLogRows, so the list, the
// separator and the log move together when it changes.
constexpr int kLogRows = 3;
constexpr size_t kLogKept = 50;

// What DrawDialog draws: a framed box over the screen.
struct Frame {
  // Also decides the width: DrawDialog makes the box at least four columns wider inside than the
  // title.
  std::wstring title;
  std::vector<TextLine> body;
  // An index into body; -1 matches no line, so nothing is drawn as selected.
  int highlight = -1;  // a body line drawn as selected
  int editLine = -1;   // a body line drawn as an edit field, with its cursor
  // Counted in characters from the start of the edit line, not in screen columns.
  int editCursor = 0;
  std::vector<std::wstring> buttons;
  // The index of the button Enter would press; -1 where Enter presses none, as in ChooseBoxButton.
  int focus = 0;
  std::wstring hint;
  bool alert = false;  // a real Windows box: its title in red
};

// The key is lowered before the comparison, so Shift and Caps Lock make no difference; the second
// argument has to be a lower-case letter itself.
bool IsKey(const Key &k, wchar_t lower) { return std::towlower(k.ch) == lower; }
bool IsEnter(const Key &k) { return k.vk == VK_RETURN; }
bool IsEscape(const Key &k) { return k.vk == VK_ESCAPE; }
// Left, Right and Tab are one and the same move, since the dialogs that use it have two buttons
// and just swap the focus.
bool IsSideways(const Key &k) { return k.vk == VK_LEFT || k.vk == VK_RIGHT || k.vk == VK_TAB; }

// For the texts that come in the system's ANSI code page, such as box captions and the plug-in's
// file name; host texts are Mazovia and go through FromMazovia instead.
std::wstring Ansi(const std::string &text) { return FromCodePage(text, CP_ACP); }

// Holds the state of one interactive run. The callbacks set in Run keep a plain pointer to this
// object, so Run takes them back before it returns.
class InteractiveHost {
 public:
  explicit InteractiveHost(const Options &options) : options_(options) {}

  int Run() {
    // The screen comes first because everything after it may draw; until it is open, errors can go
    // straight to stderr.
    if (!screen_.Open()) {
      fprintf(stderr,
              "tarvokhost: the interactive screen needs a terminal; without one, run a scenario "
              "(--scenario FILE)\n");
      return 1;
    }
    std::string problem;
    if (!SetUp(&problem)) {
      // Back to the plain terminal before the message is printed, as the interactive screen still
      // holds the terminal here.
      screen_.Close();
      fprintf(stderr, "tarvokhost: %s\n", problem.c_str());
      return 1;
    }
    // The chooser and the prompter have to be in place before Start, because the plug-in may ask
    // something while it is still starting.
    boxes_.SetChooser([this](const standin::ShownBox &box) { return ChooseBoxButton(box); });
    SetInterruptHandler(&InteractiveHost::OnInterrupt, this);
    TarvokSetPrompter(&InteractiveHost::OnQuestion, this);
    if (!options_.noStart) Start();
    // StartAnew reports a failed reopening through fatal_, not through Handle's result, so the
    // loop tests it before it draws from a session that is closed.
    for (bool quit = false; !quit && fatal_.empty();) {
      DrawMain();
      screen_.Show();
      Key key;
      // Input that has ended counts as quitting, otherwise the loop would spin without ever
      // getting a key.
      quit = !screen_.ReadKey(&key) || Handle(key);
    }
    // Done while the prompter and the chooser are still set, so that a question the plug-in asks
    // on its way out can be answered.
    if (plugin_.running()) plugin_.Stop();  // a host closing stops its plug-ins
    TarvokSetPrompter(nullptr, nullptr);
    boxes_.SetChooser(nullptr);
    SetInterruptHandler(nullptr, nullptr);
    // The screen is closed before the session, and both before the last message, which then lands
    // on the ordinary terminal.
    screen_.Close();
    session_.Close();
    if (!fatal_.empty()) return fprintf(stderr, "tarvokhost: %s\n", fatal_.c_str()), 1;
    printf("tarvokhost: the data stays in %s\n", ShownPath(folder_.path).c_str());
    return 0;
  }

 private:
  bool SetUp(std::string *problem) {
    // Open gives 0 for success and otherwise fills in *problem, which Run prints.
    if (session_.Open(options_, options_.host, DataChoice::kBeside, false, problem) != 0) return false;
    std::string why;
    // Only a run with missing functions can bring up the real box, so only then is the display
    // looked for. Its absence is a log line and no failure: the session goes on without it.
    if (!options_.host.missing.empty() && !DisplayAvailable(&why))
      Log(L"No display (" + Ansi(why) + L"): a missing host function's box cannot come up, and the plug-in takes "
          L"that as Abort.");
    return true;
  }

  // ---- the main screen ----------------------------------------------------

  void Log(const std::wstring &line) {
    // Oldest line first; the 51st line pushes out the first, and DrawMain shows the last kLogRows
    // of them.
    log_.push_back(line);
    if (log_.size() > kLogKept) log_.erase(log_.begin());
  }

  // The host and the data folder, whole: wrapped at blanks to the width.
  std::vector<std::wstring> HeaderLines() const {
    std::vector<std::wstring> lines;
    // The floor of 20 also makes the wrapping end: a cut then takes at least 10 characters away,
    // while the indent of the next line puts back 6.
    const size_t width = static_cast<size_t>(std::max(20, screen_.width() - 2));
    for (std::wstring text : {L"host: " + FromUtf8(DescribeHost(options_.host)),
                              L"data: " + FromUtf8(ShownPath(folder_.path))}) {
      while (text.size() > width) {
        // Looks backwards for a blank. One in the first half is passed over in favour of a hard
        // cut at the full width: with width 40, a blank at 12 is ignored and the line is cut at
        // 40. This also keeps the indent's own blanks from being chosen.
        size_t cut = text.rfind(L' ', width);
        if (cut == std::wstring::npos || cut < width / 2) cut = width;
        lines.push_back(text.substr(0, cut));
        // The blank at the cut is dropped; after a hard cut nothing is, so no character of a path
        // gets lost.
        text = L"      " + text.substr(text[cut] == L' ' ? cut + 1 : cut);
      }
      lines.push_back(text);
    }
    return lines;
  }

  // The title bar, the header lines and one empty row stand above. With two header lines the
  // table's heading is on row 4 and the first document on row 5.
  int ListTop() const { return static_cast<int>(HeaderLines().size()) + 2; }
  // What is left between the heading and the separator. On 25 rows with two header lines: 25 - 4 -
  // 3 - 3 = 15, rows 5 to 19, with the separator on row 20. At least 1, so that scrolling and
  // paging still work on a tiny terminal.
  int ListRows() const { return std::max(1, screen_.height() - ListTop() - kLogRows - 3); }

  // Only fills the screen's contents; the caller calls Show. ShowDialog relies on this to lay its
  // frame on top before anything is shown.
  void DrawMain() {
    const int w = screen_.width(), h = screen_.height();
    screen_.Clear(kScreenColour);
    screen_.Fill(0, 0, w, 1, kBarColour);
    screen_.Put(1, 0, L"TARVOK  sales documents  (stand-in host)", kBarColour, w - 2);
    std::wstring state = L"plug-in " + Ansi(plugin_.fileName()) + L": " + state_;
    // Right-aligned with one free column, and on a narrow terminal drawn over the title rather
    // than off the left edge.
    screen_.Put(std::max(1, w - static_cast<int>(state.size()) - 1), 0, state, kBarColour);
    std::vector<std::wstring> header = HeaderLines();
    for (size_t i = 0; i < header.size(); ++i) screen_.Put(1, 1 + static_cast<int>(i), header[i], kScreenColour, w - 2);
    const int listTop = ListTop();

    std::vector<DocumentRow> rows = ReadDocumentList();
    // table[0] is the heading, so the line of rows[i] is table[i + 1].
    std::vector<std::wstring> table = ListTable(rows, static_cast<size_t>(std::max(8, w - 76)));
    screen_.Put(1, listTop, table[0], kHeadingColour, w - 2);
    int cursor = 0;
    for (const DocumentRow &r : rows)
      if (r.cursor) cursor = r.position;
    const int shown = ListRows();
    // Scrolls just far enough to keep the cursor in view. With 15 rows shown from 0, a cursor at
    // 15 moves the start to 1. It is worked out on every drawing, so a resized terminal or a
    // cursor moved by the host is taken care of too.
    if (cursor < firstShown_) firstShown_ = cursor;
    if (cursor >= firstShown_ + shown) firstShown_ = cursor - shown + 1;
    for (int i = 0; i < shown && firstShown_ + i < static_cast<int>(rows.size()); ++i) {
      const DocumentRow &r = rows[static_cast<size_t>(firstShown_ + i)];
      WORD colour = r.cursor ? kCursorColour : kScreenColour;
      if (r.cursor) screen_.Fill(0, listTop + 1 + i, w, 1, colour);
      screen_.Put(1, listTop + 1 + i, table[static_cast<size_t>(firstShown_ + i) + 1], colour, w - 2);
    }
    if (rows.empty()) screen_.Put(3, listTop + 1, L"(the list is empty)", kScreenColour);

    const int separator = h - kLogRows - 2;
    screen_.Put(0, separator, std::wstring(static_cast<size_t>(w), L'\u2500'), kScreenColour);
    size_t from = log_.size() > static_cast<size_t>(kLogRows) ? log_.size() - kLogRows : 0;
    for (size_t i = from; i < log_.size(); ++i)
      screen_.Put(1, separator + 1 + static_cast<int>(i - from), log_[i], kBrightColour, w - 2);
    screen_.Fill(0, h - 1, w, 1, kBarColour);
    screen_.Put(1, h - 1,
                L"\u2191\u2193 j k move  f fetch WZ  r remark  s start  x stop  m report  n notice  a sample anew  q quit",
                kBarColour, w - 2);
  }

  // Sizes the box by its widest part and centres it on the screen. A terminal that is too narrow
  // caps the width, and the texts inside are then cut to textWidth.
  void DrawDialog(const Frame &f) {
    const int w = screen_.width(), h = screen_.height();
    size_t inner = Columns(f.title) + 4;
    for (const TextLine &line : f.body) inner = std::max(inner, Columns(PlainText(line)));
    size_t buttons = 0;
    // Six more than the label: "[ " and " ]" make four, the gap to the next button two.
    for (const std::wstring &b : f.buttons) buttons += Columns(b) + 6;
    inner = std::max({inner, buttons, Columns(f.hint), size_t{30}});
    // The extra four columns are a frame and a blank on either side.
    const int bw = std::min(static_cast<int>(inner) + 4, w - 2);
    // Frame, body, a blank row, the buttons, the hint, frame.
    const int bh = static_cast<int>(f.body.size()) + (f.hint.empty() ? 4 : 5);
    const int x = std::max(1, (w - bw) / 2), y = std::max(1, (h - bh) / 2);
    const int textWidth = bw - 4;

    screen_.Fill(x, y, bw, bh, kDialogColour);
    std::wstring top = L"\u250C" + std::wstring(static_cast<size_t>(bw - 2), L'\u2500') + L"\u2510";
    std::wstring bottom = L"\u2514" + std::wstring(static_cast<size_t>(bw - 2), L'\u2500') + L"\u2518";
    screen_.Put(x, y, top, kDialogColour);
    screen_.Put(x + 2, y, L" " + f.title + L" ", f.alert ? kAlertColour : kTitleColour, bw - 4);
    for (int row = 1; row < bh - 1; ++row) {
      screen_.Put(x, y + row, L"\u2502", kDialogColour);
      screen_.Put(x + bw - 1, y + row, L"\u2502", kDialogColour);
    }
    screen_.Put(x, y + bh - 1, bottom, kDialogColour);

    for (size_t i = 0; i < f.body.size(); ++i) {
      int row = y + 1 + static_cast<int>(i);
      bool selected = static_cast<int>(i) == f.highlight;
      bool edit = static_cast<int>(i) == f.editLine;
      if (selected || edit) screen_.Fill(x + 2, row, textWidth, 1, kSelectedColour);
      int col = 0;
      for (const Span &span : f.body[i]) {
        // The highlight outranks the colour of an emphasised name, so a selected line stays in one
        // colour.
        WORD colour = selected || edit ? kSelectedColour : span.name ? kNameColour : kDialogColour;
        // Put's result moves the column on, and the next span gets only the width that is left.
        col += screen_.Put(x + 2 + col, row, span.text, colour, textWidth - col);
      }
      if (edit) {
        std::wstring text = PlainText(f.body[i]);
        int at = std::min(f.editCursor, textWidth - 1);
        // The character below the cursor is drawn again in another colour; behind the end of the
        // text a blank stands in for it.
        wchar_t under = f.editCursor < static_cast<int>(text.size()) ? text[static_cast<size_t>(f.editCursor)] : L' ';
        screen_.Put(x + 2 + at, row, std::wstring(1, under), kButtonColour);
      }
    }
    // Counted from the bottom. Two body lines and a hint give bh = 7: body on 1 and 2, blank on 3,
    // buttons on 4, hint on 5, frame on 6.
    int buttonRow = y + bh - (f.hint.empty() ? 2 : 3);
    int bx = x + (bw - static_cast<int>(buttons)) / 2;
    for (size_t i = 0; i < f.buttons.size(); ++i) {
      std::wstring label = L"[ " + f.buttons[i] + L" ]";
      screen_.Put(bx, buttonRow, label, static_cast<int>(i) == f.focus ? kButtonColour : kDialogColour);
      bx += static_cast<int>(Columns(label)) + 2;
    }
    if (!f.hint.empty()) screen_.Put(x + 2, y + bh - 2, f.hint, kTitleColour, textWidth);
  }

  void ShowDialog(const Frame &f) {
    // The main screen is drawn anew each time, so a dialog always stands over the current list,
    // log and plug-in state.
    DrawMain();
    DrawDialog(f);
    screen_.Show();
  }

  // ---- what the user does -------------------------------------------------

  // True when the user quits.
  bool Handle(const Key &k) {
    // The cursor and the list belong to the host module and are asked for at each key. Moves stop
    // at the ends: with 20 documents, 15 rows and the cursor at 10, Page Down goes to 19, not 25.
    const int cursor = TarvokCursor(), count = TarvokListCount();
    if (k.vk == VK_UP || IsKey(k, L'k')) TarvokSetCursor(std::max(0, cursor - 1));
    else if (k.vk == VK_DOWN || IsKey(k, L'j')) TarvokSetCursor(std::min(count - 1, cursor + 1));
    else if (k.vk == VK_PRIOR) TarvokSetCursor(std::max(0, cursor - ListRows()));
    else if (k.vk == VK_NEXT) TarvokSetCursor(std::min(count - 1, cursor + ListRows()));
    else if (k.vk == VK_HOME) TarvokSetCursor(0);
    else if (k.vk == VK_END) TarvokSetCursor(count - 1);
    else if (IsKey(k, L'f')) GiveCommand(true);
    else if (IsKey(k, L'r')) GiveCommand(false);
    else if (IsKey(k, L's')) Start();
    else if (IsKey(k, L'x')) Stop();
    else if (IsKey(k, L'm')) Entry30008(1);
    else if (IsKey(k, L'n')) Entry30008(0);
    else if (IsKey(k, L'a')) StartAnew();
    else if (IsKey(k, L'q') || k.ch == 3) return true;
    return false;
  }

  void Start() {
    // Taken before the call, since Finish can tell what the plug-in changed on disk only by
    // comparing with this.
    DataSnapshot before = TakeSnapshot(folder_.path);
    std::string description;
    // Set ahead of the call because a dialog during the start redraws the main screen and shows
    // this state.
    state_ = L"starting";
    Outcome o = plugin_.Start(&description);
    // The exception is tested first: a result counts only when the call came back normally, and
    // then 0 means the plug-in accepted the start.
    state_ = o.exception ? L"start failed" : o.result == 0 ? L"running" : L"refused";
    Finish(L"start: 30001 " + Result(o) +
               (o.exception  ? L""
                : o.result   ? L": the plug-in refused to start (m shows the host's report)"
                             : L": the plug-in runs"),
           before);
  }

  // The sample beside the program, written anew and opened again, for a
  // person who has used up its reserved invoice.  Never over a folder of
  // the person's own.
  void StartAnew() {
    if (!folder_.besideSample) {
      Log(L"a: only the sample folder beside the program is written anew; this is " + FromUtf8(ShownPath(folder_.path)) +
          L" (quit and start without --data or --new-data)");
      return;
    }
    // The plug-in is stopped while the session is still open; only then are the folder's files let
    // go and rewritten.
    if (plugin_.running()) Stop();
    session_.Close();
    std::string problem;
    // The session is opened only if the folder could be renewed. If either fails there is no
    // session to go on with, so fatal_ ends the main loop and becomes the program's error message.
    if (!RenewSampleFolder(&problem) ||
        session_.Open(options_, options_.host, DataChoice::kBeside, false, &problem) != 0) {
      fatal_ = problem;
      return;
    }
    // The list is a new one, so neither the old scroll position nor the old plug-in state applies.
    firstShown_ = 0;
    state_ = L"not started";
    Log(L"the sample written anew in " + FromUtf8(ShownPath(folder_.path)));
    if (!options_.noStart) Start();
  }

  void Stop() {
    DataSnapshot before = TakeSnapshot(folder_.path);
    Outcome o = plugin_.Stop();
    state_ = L"stopped";
    Finish(L"stop: 30001 " + Result(o), before);
  }

  // The report is what the program shows after a refused start; asked for
  // while the plug-in runs it reads as an alarm, so its dialog says so.
  void Entry30008(int32_t request) {
    DataSnapshot before = TakeSnapshot(folder_.path);
    // The label has to be set before the call, because FrameOf reads it while the dialog is up,
    // and cleared right after, or later dialogs would carry it too. The notice, request 0, gets
    // none.
    if (request)
      reportLabel_ = plugin_.running() ? L"the report the program shows after a refused start; the plug-in runs, "
                                         L"so nothing is wrong"
                                       : L"the report the program shows after a refused start";
    Outcome o = plugin_.Entry30008(request);
    reportLabel_.clear();
    Finish((request ? L"report (as after a refused start): 30008 with 1 " : L"notice: 30008 with 0 ") + Result(o),
           before);
  }

  void GiveCommand(bool fetch) {
    DataSnapshot before = TakeSnapshot(folder_.path);
    Outcome o = fetch ? Plugin::Command(TARVOK_COMMAND_FETCH_WZ, 0)
                      : Plugin::Command(TARVOK_COMMAND_DOCUMENT, TARVOK_SUBCODE_REMARK);
    Finish(std::wstring(fetch ? L"fetch: command 0x4300 " : L"remark: command 13/35 ") + Result(o), before);
  }

  // What a call came to, in the log: the boxes and documents it brought,
  // what changed on disk, and its result.
  void Finish(const std::wstring &result, const DataSnapshot &before) {
    // The events are read before TarvokLogClear empties their source, and seen_ goes back to 0
    // with it, or the next events would be skipped. The result is logged last, so it is among the
    // few lines the main screen shows.
    TakeEvents();
    for (const std::wstring &change : DataChanges(before, TakeSnapshot(folder_.path))) Log(change);
    Log(result);
    TarvokLogClear();
    seen_ = 0;
  }

  void TakeEvents() {
    // seen_ moves past what has been read, so calling this before each dialog and again in Finish
    // logs an event once.
    for (const HostEvent &e : TakeHostEvents(&seen_)) {
      if (e.kind == HostEvent::kNewDocument)
        Log(L"the host made document " + e.number + L" (id " + std::to_wstring(e.documentId) + L") from " +
            std::to_wstring(e.notes) + L" WZ note(s), with " + std::to_wstring(e.lines) + L" line(s)");
      else if (e.kind == HostEvent::kWriteFailed)
        Log(e.failure);
      else if (e.kind == HostEvent::kMessageBox)
        Log(L"Windows message box \"" + e.caption + L"\": " +
            (e.result == -1 ? std::wstring(L"could not come up; the plug-in takes that as Abort")
                            : L"answered " + BoxButtonName(e.result)));
    }
  }

  // ---- the host's dialogs, answered here ----------------------------------

  static int32_t OnQuestion(TarvokQuestion *q, void *self) { return static_cast<InteractiveHost *>(self)->Ask(*q); }

  int32_t Ask(TarvokQuestion &q) {
    // Brings the log up to date first, so the screen behind the dialog already shows what led to
    // the question.
    TakeEvents();
    switch (q.kind) {
      case TARVOK_ASK_MESSAGE:
        return AskMessage(q);
      case TARVOK_ASK_TEMPLATE:
        return AskInput(q);
      case TARVOK_ASK_NOTICE:
        return AskNotice(q);
      case TARVOK_ASK_DIALOG350:
        return AskDialog350(q);
      case TARVOK_ASK_DIALOG1227:
        return AskDialog1227(q);
      case TARVOK_TELL_ERROR:
        return TellError(q);
      case TARVOK_TELL_REFRESH:
        DrawMain();
        screen_.Show();
        return 0;
      default:
        return 0;
    }
  }

  // Builds a frame from a copy of the view, so a dialog may change body lines and focus and still
  // log the view's own heading.
  Frame FrameOf(const DialogView &v, const wchar_t *hint) {
    Frame f;
    f.title = v.title;
    f.body = v.body;
    f.buttons = v.buttons;
    f.hint = reportLabel_.empty() ? std::wstring(hint) : L"(" + reportLabel_ + L")   " + hint;
    return f;
  }

  // Waits for the next key; false when the input has ended.  Ctrl-C in a
  // dialog ends the program at once, as closing the host's window would.
  bool NextKey(const Frame &f, Key *k) {
    // A resize is used up here by drawing again, so the dialogs' loops see real key presses only.
    ShowDialog(f);
    for (;;) {
      if (!screen_.ReadKey(k)) return false;
      if (k->ch == 3) EndNow();
      if (!k->resized) return true;
      ShowDialog(f);
    }
  }

  // Called from within a dialog, often with a plug-in call still on the stack. ExitProcess does
  // not unwind that stack, so no destructor of this object runs and the screen and the session are
  // closed by hand.
  [[noreturn]] void EndNow() {
    screen_.Close();
    session_.Close();
    fprintf(stderr, "tarvokhost: interrupted; the data stays in %s\n", ShownPath(folder_.path).c_str());
    ExitProcess(130);
  }

  // Ctrl-C comes on a thread of its own: it becomes a key press, which the
  // main loop takes as quit and a dialog as the end.
  static bool OnInterrupt(void *self) {
    // Only puts the key in; it comes out of ReadKey as character 3, which Handle and NextKey look
    // for, so the drawing and closing stay with the thread that reads the keys.
    static_cast<InteractiveHost *>(self)->screen_.InjectCtrlC();
    return true;
  }

  int32_t AskMessage(TarvokQuestion &q) {
    DialogView v = ViewOf(q, {});
    // A view with one button is a plain message: y, t, Enter and Esc all close it with the yes
    // answer, and the arrows do nothing.
    const bool yesNo = v.buttons.size() > 1;
    Frame f = FrameOf(v, yesNo ? L"y yes   n / Esc no   \u2190\u2192 Enter" : L"Enter OK");
    for (Key k; NextKey(f, &k);) {
      // Focus 0 is yes. Enter on it is caught by the second test, so an Enter that reaches the
      // third one means the focus was on no.
      if (yesNo && IsSideways(k)) f.focus = 1 - f.focus;
      else if (IsKey(k, L'y') || IsKey(k, L't') || (IsEnter(k) && f.focus == 0) || (!yesNo && IsEscape(k)))
        return Answered(v, L"yes", TARVOK_ANSWER_YES);
      else if (yesNo && (IsKey(k, L'n') || IsEscape(k) || IsEnter(k)))
        return Answered(v, L"no", TARVOK_ANSWER_NO);
    }
    // The input ended without an answer, which is taken as no.
    return TARVOK_ANSWER_NO;
  }

  int32_t Answered(const DialogView &v, const wchar_t *answer, int32_t result) {
    // Logs the answer and hands the result through, so a dialog can log and return in one
    // statement.
    Log(v.heading + L": " + answer);
    return result;
  }

  int32_t AskNotice(TarvokQuestion &q) {
    for (Key k;;) {
      // Built anew for every key, because the view's last line shows the switch and has to follow
      // q.switchValue.
      DialogView v = ViewOf(q, {});
      Frame f = FrameOf(v, L"Space ticks the box   Enter closes");
      f.highlight = static_cast<int>(v.body.size()) - 1;
      if (!NextKey(f, &k)) return 0;
      // Written straight into the question, so Esc closes the notice with the tick kept, just as
      // Enter does.
      if (k.vk == VK_SPACE) q.switchValue = q.switchValue ? 0 : 1;
      if (IsEnter(k) || IsEscape(k)) {
        Answered(v, q.switchValue ? L"switch 1 (the notice does not come back)" : L"switch 0 (it shows again)", 0);
        return 0;
      }
    }
  }

  int32_t AskDialog350(TarvokQuestion &q) {
    DialogView v = ViewOf(q, {});
    Frame f = FrameOf(v, L"Enter confirms   Esc cancels");
    for (Key k; NextKey(f, &k);) {
      if (IsSideways(k)) f.focus = 1 - f.focus;
      else if (IsEnter(k)) return Answered(v, f.focus == 0 ? L"confirmed" : L"cancelled", f.focus == 0);
      else if (IsEscape(k)) return Answered(v, L"cancelled", 0);
    }
    return 0;
  }

  int32_t AskDialog1227(TarvokQuestion &q) {
    std::vector<WzNote> notes = ReadWzNotes();
    DialogView v = ViewOf(q, notes);
    // Everything is ticked at first, so Enter alone takes all the candidates.
    std::vector<bool> ticked(static_cast<size_t>(q.candidateCount), true);
    const int first = 2;  // body lines before the notes
    int selected = 0;
    for (Key k;;) {
      Frame f = FrameOf(v, L"\u2191\u2193 move   Space ticks   Enter chooses   Esc cancels");
      for (size_t i = 0; i < ticked.size(); ++i) {
        // A candidate that is not among the notes read is still listed, by its bare id, so that it
        // can be ticked like the others.
        const WzNote *note = FindWzNote(notes, q.candidates[i]);
        std::wstring text = note ? NoteLine(*note) : std::to_wstring(q.candidates[i]);
        f.body[static_cast<size_t>(first) + i] = {Span{(ticked[i] ? L"[x] " : L"[ ] ") + text, false}};
      }
      // Without candidates no line is highlighted, and Space is ignored below for the same reason.
      f.highlight = q.candidateCount ? first + selected : -1;
      if (!NextKey(f, &k)) return 0;
      if (k.vk == VK_UP) selected = std::max(0, selected - 1);
      else if (k.vk == VK_DOWN) selected = std::min(q.candidateCount - 1, selected + 1);
      else if (k.vk == VK_SPACE && q.candidateCount) ticked[static_cast<size_t>(selected)] = !ticked[static_cast<size_t>(selected)];
      else if (IsEscape(k)) return Answered(v, L"cancelled", 0);
      else if (IsEnter(k)) {
        // Copies the ticked ids in order, up to chosenMax. Candidates 7, 8, 9 with 8 unticked give
        // chosen = 7, 9 and a count of 2. With nothing ticked the result is 0, as after Esc; only
        // the log tells the two apart.
        int32_t count = 0;
        for (size_t i = 0; i < ticked.size() && count < q.chosenMax; ++i)
          if (ticked[i]) q.chosen[count++] = q.candidates[i];
        return Answered(v, (std::to_wstring(count) + L" WZ note(s) chosen").c_str(), count);
      }
    }
  }

  int32_t AskInput(TarvokQuestion &q) {
    DialogView v = ViewOf(q, {});
    // Edited as Unicode and turned back to Mazovia only on Enter, so Esc leaves the host's buffer
    // as it was.
    std::wstring text = FromMazovia(q.edit ? q.edit : "");
    // One byte is kept for the closing zero; a buffer of size 0 leaves no room to type at all.
    const size_t room = q.editSize > 0 ? static_cast<size_t>(q.editSize) - 1 : 0;
    size_t at = text.size();
    for (Key k;;) {
      // The field shows the part of the text around the cursor.
      const size_t field = static_cast<size_t>(std::max(10, std::min(64, screen_.width() - 10)));
      // Scrolls sideways to keep the cursor in the field. With a field of 64 and the cursor at 70,
      // the text is shown from 7 and the cursor stands in column 63, the last one.
      size_t from = at >= field ? at - field + 1 : 0;
      Frame f = FrameOf(v, L"Enter accepts   Esc cancels");
      // Padded to the full field, which keeps the dialog's width steady while the text grows and
      // shrinks.
      f.body = {{Span{PadRight(text.substr(from, field), field), false}}};
      f.editLine = 0;
      f.editCursor = static_cast<int>(at - from);
      if (!NextKey(f, &k)) return 0;
      if (IsEnter(k)) {
        std::string bytes;
        ToMazovia(text, &bytes, nullptr);
        // Cuts only, never lengthens: a text the host handed over may already be longer than the
        // room that typing respects.
        bytes.resize(std::min(bytes.size(), room));
        if (q.edit && q.editSize > 0) {
          memcpy(q.edit, bytes.data(), bytes.size());
          q.edit[bytes.size()] = '\0';
        }
        return Answered(v, L"accepted", TARVOK_TEMPLATE_ACCEPTED);
      }
      if (IsEscape(k)) return Answered(v, L"cancelled", 0);
      if (k.vk == VK_LEFT && at > 0) --at;
      else if (k.vk == VK_RIGHT && at < text.size()) ++at;
      else if (k.vk == VK_HOME) at = 0;
      else if (k.vk == VK_END) at = text.size();
      else if (k.vk == VK_BACK && at > 0) text.erase(--at, 1);
      else if (k.vk == VK_DELETE && at < text.size()) text.erase(at, 1);
      else if (k.ch >= 0x20 && text.size() < room) {
        // Each typed character is tried on its own, and one without a Mazovia byte is dropped, so
        // the text can be converted back on Enter.
        std::string byte;
        if (ToMazovia(std::wstring(1, k.ch), &byte, nullptr)) text.insert(at++, 1, k.ch);
      }
    }
  }

  int32_t TellError(TarvokQuestion &q) {
    DialogView v = ViewOf(q, {});
    Frame f = FrameOf(v, L"Enter OK");
    for (Key k; NextKey(f, &k);)
      if (IsEnter(k) || IsEscape(k)) break;
    // Reached after ended input too, as there is no answer to tell apart.
    Log(v.heading + L" shown");
    return 0;
  }

  // ---- the real message box of a missing host function --------------------
  //
  // It comes up on the X display.  The screen shows it too and lets the
  // person answer it here: under a virtual display nobody could see it.
  // The box answerer asks for the button while the box is up.

  int ChooseBoxButton(const standin::ShownBox &box) {
    // Ties a letter to a button id. A button whose id has no entry below is drawn but cannot be
    // pressed from here.
    struct Choice {
      wchar_t key;
      int button;
    };
    static const Choice kChoices[] = {{L'a', IDABORT}, {L'r', IDRETRY}, {L'i', IDIGNORE},
                                      {L'y', IDYES},   {L'n', IDNO},    {L'o', IDOK},  {L'c', IDCANCEL}};
    Frame f;
    f.alert = true;
    f.title = Ansi(box.caption);
    std::wstring text = Ansi(box.text);
    // One body line for each line of the text. An empty text still gives one empty line, and a
    // closing line break gives an empty last one.
    for (size_t start = 0;;) {
      size_t end = text.find(L'\n', start);
      f.body.push_back({Span{text.substr(start, end == std::wstring::npos ? end : end - start), false}});
      if (end == std::wstring::npos) break;
      start = end + 1;
    }
    std::wstring keys;
    // labels and buttons run in parallel: labels[i] is the caption of the button with the id
    // buttons[i].
    for (size_t i = 0; i < box.buttons.size(); ++i) {
      f.buttons.push_back(Ansi(box.labels[i]));
      for (const Choice &c : kChoices)
        if (c.button == box.buttons[i])
          keys += std::wstring(keys.empty() ? L"" : L"   ") + c.key + L" " + BoxButtonName(c.button);
    }
    const char *display = getenv("DISPLAY");
    f.hint = L"a real Windows box, also on display " + Ansi(display ? display : "?") + L":   " + keys;
    // No button has the focus, since Enter and Esc do nothing here; a real box is answered only by
    // one of its letters.
    f.focus = -1;
    // A letter counts only if the box has that button; after any other key the dialog is simply
    // drawn again.
    for (Key k; NextKey(f, &k);)
      for (const Choice &c : kChoices)
        if (IsKey(k, c.key) && std::find(box.buttons.begin(), box.buttons.end(), c.button) != box.buttons.end())
          return c.button;
    return IDABORT;  // the input ended: as when no box could come up
  }

  // Only a reference: the caller's options have to outlive this object.
  const Options &options_;
  Screen screen_;
  // Has to stay above plugin_ and folder_, which are initialised from it in the order of
  // declaration.
  HostSession session_;
  // Bound once, like folder_. StartAnew closes and reopens the session and goes on using both, so
  // the session has to keep the same two objects.
  Plugin &plugin_ = session_.plugin();
  const DataFolder &folder_ = session_.folder();
  std::wstring state_ = L"not started";
  std::vector<std::wstring> log_;
  int firstShown_ = 0;
  // How far the host's log has been read; goes back to 0 whenever that log is cleared.
  int32_t seen_ = 0;
  standin::BoxAnswerer boxes_{IDABORT};
  std::wstring reportLabel_;  // while the report is asked for
  std::string fatal_;         // the session could not be opened again
};

}  // namespace

int RunInteractive(const Options &options) {
  InteractiveHost host(options);
  return host.Run();
}

}  // namespace tarvokhost
