/*
 * Runs the parsed scenario command by command against a loaded plug-in and writes what happens as
 * a transcript. Questions reach Ask through a host callback in the middle of a plug-in call, are
 * shown, and take the next answer listed under the running command. Real message boxes work the
 * other way round: their answers are queued before the call and reported afterwards from the
 * host's event log. The first mismatch is kept in error_, which ends the run after the current
 * command. RunScenario ties this together: parse, check for a display, open the session, run, and
 * commit the data only after a complete run.
 */
#include "scripted.h"

#include <windows.h>

#include <cstdio>
#include <cstring>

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
#include "scenario.h"
#include "tarvok_control.h"

namespace tarvokhost {
namespace {

constexpr size_t kRemarkColumns = 40;

// The transcript: UTF-8 lines on standard output, with the folders that
// differ between machines and runs replaced by placeholders and no blanks at
// a line's end, so that a stored transcript compares byte for byte.
class Transcript {
 public:
  // Masks apply in the order they were added, so they must be registered before the first line
  // that may hold a path. An empty prefix is skipped.
  void Mask(const std::string &ansiPrefix, const wchar_t *placeholder) {
    if (!ansiPrefix.empty()) masks_.push_back({FromCodePage(ansiPrefix, CP_ACP), placeholder});
  }

  void Line(std::wstring text) {
    for (const auto &[prefix, placeholder] : masks_) text = MaskPrefix(text, prefix, placeholder);
    // With "ab  " the last non-blank is at 1, so the text is cut from 2. A line of blanks gives
    // npos and is emptied whole.
    size_t end = text.find_last_not_of(L' ');
    text.erase(end == std::wstring::npos ? 0 : end + 1);
    std::string utf8 = ToUtf8(text) + "\n";
    fwrite(utf8.data(), 1, utf8.size(), stdout);
  }

  // The bytes are decoded as UTF-8, whatever the parameter's name says; the messages built by Fail
  // rely on this, since they carry text from ToUtf8.
  void Line(const std::string &ascii) { Line(FromUtf8(ascii)); }
  void Blank() { Line(std::wstring()); }

  void View(const DialogView &view) {
    Line(L"  " + view.heading + L":");
    for (const TextLine &line : view.body) Line(L"  | " + PlainText(line));
  }

  void List(const wchar_t *heading) {
    Line(heading);
    for (const std::wstring &line : ListTable(ReadDocumentList(), kRemarkColumns)) Line(L"  " + line);
  }

 private:
  std::vector<std::pair<std::wstring, std::wstring>> masks_;
};

// Sixteen characters are enough for the longest result, 0xFFFFFFFF with its terminator; the cast
// makes a negative value print as its bit pattern.
std::wstring Hex16(int32_t value) {
  wchar_t text[16];
  swprintf(text, 16, L"0x%X", static_cast<unsigned>(value));
  return text;
}

std::wstring OnCursor() {
  for (const DocumentRow &row : ReadDocumentList())
    if (row.cursor) return L" on " + row.number;
  return L" on an empty list";
}

// Keeps a real box up for a while, drawing it, so that a picture can be
// taken of it; runs inside the box's own modal loop.
void HoldBox(uint32_t ms) {
  // The notice goes to stderr to keep it out of the transcript on stdout.
  fprintf(stderr, "tarvokhost: a message box is up, held for %u ms\n", ms);
  fflush(stderr);
  DWORD end = GetTickCount() + ms;
  // The signed difference stays right when the tick count wraps past zero, as long as the hold is
  // shorter than about 24 days.
  while (static_cast<int32_t>(end - GetTickCount()) > 0) {
    // Wakes on input or after 50 ms, whichever is first, so the end time is still noticed when no
    // message arrives.
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
  }
}

// Carries the state of one run. The host keeps a raw pointer to this object while Run is going
// through the commands, so it must stay in place for that time.
class ScriptedRun {
 public:
  // The arguments are kept as references, so they must outlive the run.
  ScriptedRun(const Options &options, const Scenario &scenario, Plugin &plugin, const std::string &folder,
              Transcript &out)
      : options_(options), scenario_(scenario), plugin_(plugin), folder_(folder), out_(out) {}

  // False when the scenario stopped at a line that did not fit.
  bool Run() {
    TarvokSetPrompter(&ScriptedRun::OnQuestion, this);
    for (const Command &command : scenario_.commands) {
      RunCommand(command);
      if (!error_.empty()) break;
    }
    // Reached after a failed command too, because the loop breaks instead of returning; otherwise
    // the host would keep a pointer to an object about to go away.
    TarvokSetPrompter(nullptr, nullptr);
    if (!error_.empty()) {
      out_.Line("scenario stopped: " + error_);
      return false;
    }
    // A scenario may end without a stop command. The prompter is already removed here, so a
    // question asked during this last Stop does not reach Ask.
    if (plugin_.running()) {
      Outcome stop = plugin_.Stop();
      FlushEvents();
      out_.Line(L"end of scenario: the host closes and stops the plug-in (30001): " + Result(stop));
      out_.Blank();
    }
    return true;
  }

  const std::string &error() const { return error_; }

 private:
  // The host's callback takes a plain function and a context pointer; this turns the pointer given
  // to TarvokSetPrompter back into the object.
  static int32_t OnQuestion(TarvokQuestion *question, void *self) {
    return static_cast<ScriptedRun *>(self)->Ask(*question);
  }

  std::string At(int line) const { return scenario_.path + ":" + std::to_string(line) + ": "; }

  void Fail(int line, const std::string &problem) {
    // The first problem wins. The command still runs to its end after a failure, and what follows
    // from the first mismatch must not replace its message.
    if (error_.empty()) error_ = At(line) + problem;
  }

  // The next answer of the running command, when it is of this kind.
  const Answer *Take(AnswerKind kind, const std::wstring &what) {
    const std::vector<Answer> &answers = current_->answers;
    // No answer is left, so the blame goes to the command's own line; a wrong kind of answer,
    // below, is blamed on the answer's line.
    if (nextAnswer_ >= answers.size()) {
      Fail(current_->line, current_->source + ": the host shows " + ToUtf8(what) +
                               " and the scenario gives no answer for it (a \"" + AnswerKindName(kind) +
                               "\" line)");
      return nullptr;
    }
    const Answer &a = answers[nextAnswer_];
    if (a.kind != kind) {
      Fail(a.line, "the host shows " + ToUtf8(what) + " here, and this line answers a \"" + AnswerKindName(a.kind) +
                       "\" question; the host waits for a \"" + AnswerKindName(kind) + "\" line");
      return nullptr;
    }
    // Moves on only after a match. The returned pointer refers into the scenario's own command, so
    // it stays valid while the scenario does.
    ++nextAnswer_;
    return &a;
  }

  // Both print what the answer did and hand back the host's result.
  int32_t Answered(const Answer &a, const std::wstring &effect, int32_t result) {
    out_.Line(L"  line " + std::to_wstring(a.line) + L": " + FromUtf8(a.source) + L" -> " + effect);
    return result;
  }

  // The plug-in is still waiting inside its call when an answer is lacking, so each caller passes
  // a harmless-looking refusal such as no or cancel, and the run stops once the command returns.
  int32_t Unanswered(const std::wstring &taken, int32_t result) {
    out_.Line(L"  (no fitting answer in the scenario: taken as " + taken + L")");
    return result;
  }

  int32_t Ask(TarvokQuestion &q) {
    // Prints the calls that led up to this question first, so the transcript keeps their order.
    FlushEvents();
    if (q.kind == TARVOK_TELL_REFRESH) {
      out_.Line(L"  the host draws its document list again");
      return 0;
    }
    DialogView view = ViewOf(q, ReadWzNotes());
    out_.View(view);
    switch (q.kind) {
      case TARVOK_ASK_MESSAGE:
        return AnswerMessage(view);
      case TARVOK_ASK_TEMPLATE:
        return AnswerInput(q, view);
      case TARVOK_ASK_NOTICE:
        return AnswerNotice(q, view);
      case TARVOK_ASK_DIALOG350:
        return AnswerDialog350(view);
      case TARVOK_ASK_DIALOG1227:
        return AnswerDialog1227(q, view);
      default:
        return 0;  // an error notice: nothing to answer
    }
  }

  int32_t AnswerMessage(const DialogView &view) {
    const Answer *a = Take(AnswerKind::kMessage, view.heading);
    if (!a) return Unanswered(L"no", TARVOK_ANSWER_NO);
    // The flag tells the naming function whether the box has more than one button, since the same
    // value can read differently then.
    return Answered(*a, MessageButtonName(a->value, view.buttons.size() > 1), a->value);
  }

  int32_t AnswerInput(TarvokQuestion &q, const DialogView &view) {
    const Answer *a = Take(AnswerKind::kInput, view.heading);
    if (!a) return Unanswered(L"cancel", 0);
    // A value other than the accepted one counts as a cancel and leaves the edit field untouched.
    if (a->value != TARVOK_TEMPLATE_ACCEPTED) return Answered(*a, L"cancelled", 0);
    if (!a->replaceText) return Answered(*a, L"accepted unchanged", a->value);
    // One byte is reserved for the terminator: with editSize 21 the room is 20, so a 25-byte text
    // is cut to 20 and the transcript says so. A size of 0 or less gives no room.
    size_t room = q.editSize > 0 ? static_cast<size_t>(q.editSize) - 1 : 0;
    size_t n = a->text.size() < room ? a->text.size() : room;
    if (q.edit && q.editSize > 0) {
      memcpy(q.edit, a->text.data(), n);
      q.edit[n] = '\0';
    }
    return Answered(*a,
                    n < a->text.size() ? L"accepted, the text cut to the field's " + std::to_wstring(room) + L" characters"
                                       : L"accepted with the new text",
                    a->value);
  }

  int32_t AnswerNotice(TarvokQuestion &q, const DialogView &view) {
    const Answer *a = Take(AnswerKind::kDialog1668, view.heading);
    if (!a) return Unanswered(L"the switch left as it is", 0);
    // The answer travels back in switchValue, which is 16 bits wide; the function's own result is
    // 0 whether or not an answer was found.
    q.switchValue = static_cast<int16_t>(a->value);
    return Answered(*a, L"switch " + std::to_wstring(q.switchValue) +
                            (q.switchValue ? L": the notice does not come back" : L": the notice shows again next time"),
                    0);
  }

  int32_t AnswerDialog350(const DialogView &view) {
    const Answer *a = Take(AnswerKind::kDialog350, view.heading);
    if (!a) return Unanswered(L"cancel", 0);
    return Answered(*a, a->value ? L"confirmed" : L"cancelled", a->value);
  }

  int32_t AnswerDialog1227(TarvokQuestion &q, const DialogView &view) {
    const Answer *a = Take(AnswerKind::kDialog1227, view.heading);
    if (!a) return Unanswered(L"none chosen", 0);
    if (a->cancel) return Answered(*a, L"cancelled", 0);
    // The scenario names notes by number while the dialog deals in ids, so the notes are read
    // again to translate between them.
    std::vector<WzNote> notes = ReadWzNotes();
    std::vector<int32_t> chosen;
    if (a->all) chosen.assign(q.candidates, q.candidates + q.candidateCount);
    for (const std::wstring &number : a->notes) {
      int32_t id = 0;
      // Searches just the offered candidates, ignoring case. A note that exists in the data but is
      // not offered leaves id at 0, which marks it as not found.
      for (int32_t i = 0; i < q.candidateCount; ++i) {
        const WzNote *note = FindWzNote(notes, q.candidates[i]);
        if (note && _wcsicmp(note->number.c_str(), number.c_str()) == 0) id = note->id;
      }
      if (!id) {
        Fail(a->line, ToUtf8(number) + " is not among the free WZ notes that dialog 1227 offers");
        // Nothing has been written to q.chosen yet, so a failed lookup hands back an empty choice,
        // not part of one.
        return 0;
      }
      chosen.push_back(id);
    }
    std::wstring names;
    int32_t count = 0;
    for (int32_t id : chosen) {
      // Ids beyond the caller's array are dropped: with chosenMax 2 and three chosen, two are
      // stored, two are named and 2 is returned.
      if (count >= q.chosenMax) break;
      q.chosen[count++] = id;
      const WzNote *note = FindWzNote(notes, id);
      names += (names.empty() ? L"" : L", ") + (note ? note->number : std::to_wstring(id));
    }
    return Answered(*a, count ? L"chosen " + names : L"none chosen", count);
  }

  // The real boxes and the new documents, in the order they came.
  void FlushEvents() {
    // seen_ is the reading position in the host's log and is moved on by the call, so calling this
    // repeatedly within a command does not print an event twice.
    for (const HostEvent &e : TakeHostEvents(&seen_, options_.calls)) {
      if (e.kind == HostEvent::kCall) {
        out_.Line("    call: " + e.call);
      } else if (e.kind == HostEvent::kNewDocument) {
        out_.Line(L"  the host made document " + e.number + L" (id " + std::to_wstring(e.documentId) + L") from " +
                  std::to_wstring(e.notes) + (e.notes == 1 ? L" WZ note" : L" WZ notes") + L", with " +
                  std::to_wstring(e.lines) + (e.lines == 1 ? L" line" : L" lines"));
      } else if (e.kind == HostEvent::kWriteFailed) {
        out_.Line(L"  " + e.failure);
      } else {
        ShowBox(e);
      }
    }
  }

  void ShowBox(const HostEvent &e) {
    DialogView view = ViewOf(e);
    out_.View(view);
    // A box that failed to appear leaves no entry in the answerer's list and uses up no scenario
    // answer.
    if (e.result == -1 && boxesSeen_ >= boxes_.shown().size()) {
      out_.Line(L"  the box could not come up (MessageBoxA returned -1): the plug-in takes that as Abort");
      return;
    }
    const Answer *a = Take(AnswerKind::kBox, view.heading);
    // Taken before the check for a missing answer, so that boxesSeen_ keeps step with the boxes
    // shown even when the scenario has no line for this one.
    int pressed = boxesSeen_ < boxes_.shown().size() ? boxes_.shown()[boxesSeen_++].answer : e.result;
    if (!a) {
      Unanswered(BoxButtonName(pressed), 0);
      return;
    }
    Answered(*a, L"pressed " + BoxButtonName(pressed), 0);
  }


  void PrintDescription(const std::string &description) {
    // The description is printed once per run, however often the scenario starts the plug-in.
    if (descriptionShown_) return;
    descriptionShown_ = true;
    out_.Line(L"  the plug-in's description, as the host shows it:");
    for (const TextLine &line : LayOutHostText(description)) out_.Line(L"  | " + PlainText(line));
  }

  // Carries out one command in a fixed order: queue box answers, snapshot the data, call, print
  // the result, then compare the data and check for unused answers.
  void RunCommand(const Command &c) {
    current_ = &c;
    nextAnswer_ = 0;
    // A real box blocks inside the plug-in's call, so its answers must be waiting before the call
    // begins.
    for (const Answer &a : c.answers) {
      if (a.kind != AnswerKind::kBox) continue;
      uint32_t ms = options_.holdBoxesMs;
      // ms is captured by value because the function runs later, when this loop's variable is
      // gone. Without a hold time an empty function is passed.
      boxes_.Answer(a.value, ms ? std::function<void()>([ms] { HoldBox(ms); }) : std::function<void()>());
    }
    std::wstring line = L"line " + std::to_wstring(c.line) + L": " + FromUtf8(c.source);
    // Taken before the command, so that the comparison at the end shows just this command's effect
    // on the files.
    DataSnapshot before = TakeSnapshot(folder_);
    switch (c.kind) {
      case CommandKind::kStart: {
        out_.Line(line + L" (the host calls 30001 to start the plug-in)");
        std::string description;
        Outcome o = plugin_.Start(&description);
        FlushEvents();
        // After an exception the buffer may be half written, so the description is left out.
        if (!o.exception) PrintDescription(description);
        out_.Line(L"  30001 " + Result(o) +
                  (o.exception ? L"" : o.result == 0 ? L": the plug-in runs" : L": the plug-in refused to start"));
        break;
      }
      case CommandKind::kStop: {
        out_.Line(line + L" (the host calls 30001 without a host value to stop the plug-in)");
        Outcome o = plugin_.Stop();
        FlushEvents();
        out_.Line(L"  30001 " + Result(o));
        break;
      }
      case CommandKind::kReport:
      case CommandKind::kNotice: {
        bool report = c.kind == CommandKind::kReport;
        out_.Line(line + (report ? L" (the host asks for the mismatch report: 30008 with 1)"
                                 : L" (the host asks for the installation notice: 30008 with 0)"));
        Outcome o = plugin_.Entry30008(report ? 1 : 0);
        FlushEvents();
        out_.Line(L"  30008 " + Result(o));
        break;
      }
      case CommandKind::kFetch:
      case CommandKind::kRemark: {
        bool fetch = c.kind == CommandKind::kFetch;
        out_.Line(line + (fetch ? L" (command 0x4300" : L" (command 13/35") + OnCursor() + L")");
        Outcome o = fetch ? Plugin::Command(TARVOK_COMMAND_FETCH_WZ, 0)
                          : Plugin::Command(TARVOK_COMMAND_DOCUMENT, TARVOK_SUBCODE_REMARK);
        FlushEvents();
        out_.Line(std::wstring(L"  command ") + (fetch ? Hex16(TARVOK_COMMAND_FETCH_WZ) : L"13/35") + L" " + Result(o));
        break;
      }
      case CommandKind::kCursor: {
        int32_t position = FindDocument(c.document);
        // A negative position must be caught first, before it can be given to the host as a row.
        if (position < 0 || TarvokSetCursor(position) != 0) {
          Fail(c.line, "cursor: no document " + ToUtf8(c.document) + " in the list");
          break;
        }
        out_.Line(line + L" (row " + std::to_wstring(position + 1) + L")");
        break;
      }
      case CommandKind::kList:
        out_.List((line + L":").c_str());
        break;
    }
    std::vector<std::wstring> changes = DataChanges(before, TakeSnapshot(folder_));
    if (!changes.empty()) out_.Line(L"  in the data folder:");
    for (const std::wstring &change : changes) out_.Line(L"  * " + change);
    // An answer nobody asked for also stops the scenario, but after an earlier failure the
    // leftovers are merely a consequence and are not reported.
    if (error_.empty() && nextAnswer_ < c.answers.size()) {
      const Answer &left = c.answers[nextAnswer_];
      Fail(left.line, "\"" + left.source + "\" answers nothing: no question was left open by line " +
                          std::to_string(c.line) + " (" + c.source + ")");
    }
    out_.Blank();
    // The log and the reading position are reset together; clearing one alone would make the next
    // FlushEvents skip or misplace events.
    TarvokLogClear();
    seen_ = 0;
  }

  const Options &options_;
  const Scenario &scenario_;
  Plugin &plugin_;
  const std::string &folder_;
  Transcript &out_;
  standin::BoxAnswerer boxes_{IDABORT};
  const Command *current_ = nullptr;
  size_t nextAnswer_ = 0;
  // Counts boxes over the whole run, unlike nextAnswer_, because it indexes the answerer's list,
  // which is not reset between commands.
  size_t boxesSeen_ = 0;
  int32_t seen_ = 0;
  bool descriptionShown_ = false;
  std::string error_;
};

// Hands the status back so that a caller can report and return in one statement.
int Refuse(int status, const std::string &problem) {
  fprintf(stderr, "tarvokhost: %s\n", problem.c_str());
  return status;
}

}  // namespace

int RunScenario(const Options &options) {
  // A copy, because the parser gets a pointer to it and the scenario may change the settings while
  // options stays constant.
  HostSettings host = options.host;
  Scenario scenario;
  std::string error;
  if (!ParseScenario(options.scenario, &host, &scenario, &error)) return Refuse(2, error);
  std::string why;
  // Checked before the session is opened, so a run that needs a window is turned away before data
  // is copied or a plug-in called.
  if ((!host.missing.empty() || scenario.answersBoxes) && !DisplayAvailable(&why))
    return Refuse(3, scenario.path + " lets a host function go missing, whose dialog is a real Windows message box, "
                  "and no window can come up here: " + why +
                  ". Run it through scripts/run.sh, which starts a virtual display, or give DISPLAY a running X server.");
  HostSession session;
  if (int status = session.Open(options, host, DataChoice::kFreshCopy, true, &error)) return Refuse(status, error);
  Plugin &plugin = session.plugin();
  const DataFolder &folder = session.folder();
  Transcript out;
  out.Mask(plugin.folder(), L"<plug-in folder>");
  out.Mask(folder.path, L"<data folder>");
  out.Line("Scenario: " + scenario.name);
  out.Line("Host: " + DescribeHost(host));
  out.Line("Data: " + folder.description);
  out.Line("Plug-in: " + plugin.fileName());
  out.Blank();
  out.List(L"Document list before:");
  out.Blank();
  ScriptedRun run(options, scenario, plugin, folder.path, out);
  bool finished = run.Run();
  if (finished) out.List(L"Document list after:");
  // Puts the whole transcript out before Refuse writes to stderr, which keeps the order when both
  // go to the same place.
  fflush(stdout);
  if (!finished)
    return Refuse(1, run.error() + (folder.path != session.given() ? "; the data folder was left as it was" : ""));
  // Reached only by a finished scenario; a stopped one returns above without committing.
  if (!session.Commit(&error)) return Refuse(1, error);
  return 0;
}

}  // namespace tarvokhost
