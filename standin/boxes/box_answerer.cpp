/*
 * Presses buttons in dialog windows through a chain of three steps on one thread. The hook notices
 * a first activation and sets a timer, the timer hands the window to Press, and Press records the
 * box, picks the button and posts the click. The callbacks carry no user pointer, so they find
 * their object through a thread-local variable that the constructor sets and the destructor
 * clears.
 */
#include "box_answerer.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace standin {
namespace {

thread_local BoxAnswerer *CurrentAnswerer = nullptr;

constexpr UINT_PTR kFilledTimer = 1;
constexpr int kTextControl = 0xFFFF;  // a message box's text; its icon is another static
constexpr int kLastButtonId = IDCONTINUE;

bool IsDialogWindow(HWND window) {
  char name[16];
  return GetClassNameA(window, name, sizeof name) && strcmp(name, "#32770") == 0;
}

std::string WindowText(HWND window) {
  if (!window) return {};
  // The extra byte is for the terminator; resize then cuts the string to what was really copied.
  std::string text(GetWindowTextLengthA(window) + 1, '\0');
  text.resize(GetWindowTextA(window, &text[0], static_cast<int>(text.size())));
  return text;
}

void ReadButtons(HWND box, ShownBox *seen) {
  for (int id = IDOK; id <= kLastButtonId; ++id) {
    HWND button = GetDlgItem(box, id);
    if (!button || !IsWindowVisible(button)) continue;
    std::string label = WindowText(button);
    label.erase(std::remove(label.begin(), label.end(), '&'), label.end());
    seen->buttons.push_back(id);
    seen->labels.push_back(label);
  }
}

}  // namespace

BoxAnswerer::BoxAnswerer(int fallbackButton) : fallbackButton_(fallbackButton) {
  // Leaves hook_ null, so installed() is false and this object's destructor does not disturb the
  // owner.
  if (CurrentAnswerer) return;  // the thread's hook belongs to another answerer
  hook_ = SetWindowsHookExA(WH_CBT, OnCbt, nullptr, GetCurrentThreadId());
  if (hook_) CurrentAnswerer = this;
}

BoxAnswerer::~BoxAnswerer() {
  if (!hook_) return;
  UnhookWindowsHookEx(hook_);
  CurrentAnswerer = nullptr;
}

void BoxAnswerer::Answer(int button, std::function<void()> whileUp) {
  answers_.push_back({button, std::move(whileUp)});
}

void BoxAnswerer::Answer(std::initializer_list<int> buttons) {
  for (int button : buttons) Answer(button);
}

bool BoxAnswerer::IsUp(HWND box) const { return std::find(up_.begin(), up_.end(), box) != up_.end(); }

void BoxAnswerer::Forget(HWND box) { up_.erase(std::remove(up_.begin(), up_.end(), box), up_.end()); }

// A box is activated again when a box opened over it closes: only its first
// activation counts.  Posting the press from here would answer before the
// text control is filled, so the timer comes first.
LRESULT CALLBACK BoxAnswerer::OnCbt(int code, WPARAM wParam, LPARAM lParam) {
  BoxAnswerer *self = CurrentAnswerer;
  HWND window = reinterpret_cast<HWND>(wParam);
  if (self && code == HCBT_ACTIVATE && !self->IsUp(window) && IsDialogWindow(window)) {
    self->up_.push_back(window);
    SetTimer(window, kFilledTimer, 1, OnBoxFilled);
  } else if (self && code == HCBT_DESTROYWND) {
    // Windows can reuse a handle, and a stale entry would make a new box look already seen.
    self->Forget(window);
  }
  return CallNextHookEx(nullptr, code, wParam, lParam);
}

// Runs in the box's own modal loop.
void CALLBACK BoxAnswerer::OnBoxFilled(HWND box, UINT, UINT_PTR timer, DWORD) {
  // A window timer repeats, and a modal loop started by whileUp could deliver it again, so it is
  // stopped before Press.
  KillTimer(box, timer);
  if (CurrentAnswerer) CurrentAnswerer->Press(box);
}

void BoxAnswerer::Press(HWND box) {
  ShownBox seen;
  seen.caption = WindowText(box);
  seen.text = WindowText(GetDlgItem(box, kTextControl));
  ReadButtons(box, &seen);
  seen.planned = nextAnswer_ < answers_.size();
  seen.answer = seen.planned ? answers_[nextAnswer_].button : chooser_ ? chooser_(seen) : fallbackButton_;
  std::function<void()> whileUp;
  // The index moves on before whileUp runs, so a nested box takes the following answer. The
  // callable is moved out first because queuing more answers inside it may reallocate answers_.
  if (seen.planned) whileUp = std::move(answers_[nextAnswer_++].whileUp);
  int button = seen.answer;
  shown_.push_back(std::move(seen));
  if (whileUp) whileUp();
  // The click is posted, so the box's own loop handles it after this timer callback has returned.
  PostMessageA(box, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(box, button)));
}

}  // namespace standin
