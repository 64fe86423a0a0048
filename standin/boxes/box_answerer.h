// Answers real Windows message boxes on the calling thread the way a person
// would: a WH_CBT hook sees each box come up, a timer lets the box fill its
// controls, and then the chosen button is pressed by id.  Every box shown is
// recorded with its caption and text as they read back from the window, so
// the bytes are those of the process's ANSI code page.  The button is the
// next queued answer, or what the chooser picks, or the fallback.
//
// Used by the tests, the stand-in host program's scenarios and its
// interactive screen (through the chooser); it knows nothing of them.  One
// answerer per thread at a time.
#pragma once

#include <windows.h>

#include <cstddef>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

namespace standin {

struct ShownBox {
  std::string caption;
  std::string text;
  std::vector<int> buttons;  // ids of the push buttons shown, ascending
  std::vector<std::string> labels;  // their texts, without the access-key marks
  int answer = 0;            // the button pressed
  bool planned = false;      // false: no answer was queued, the fallback was pressed
};

class BoxAnswerer {
 public:
  // What a box gets when no answer is queued: Abort ends what a missing host
  // function started, instead of a test waiting on a box nobody presses.
  explicit BoxAnswerer(int fallbackButton = IDABORT);
  ~BoxAnswerer();
  BoxAnswerer(const BoxAnswerer &) = delete;
  BoxAnswerer &operator=(const BoxAnswerer &) = delete;

  // False when the hook could not be set: no box will be answered.
  bool installed() const { return hook_ != nullptr; }

  // Queues the button for the next box, in the order the boxes come up.
  // whileUp runs while that box is up, after it is recorded and before the
  // press; a box it brings up itself takes the next queued answer.
  void Answer(int button, std::function<void()> whileUp = {});
  void Answer(std::initializer_list<int> buttons);

  // Asked for the button of each box that no queued answer is left for,
  // while the box is up (inside its modal loop); it returns one of
  // box.buttons.  Without a chooser such a box gets the fallback.
  using Chooser = std::function<int(const ShownBox &box)>;
  void SetChooser(Chooser chooser) { chooser_ = std::move(chooser); }

  const std::vector<ShownBox> &shown() const { return shown_; }
  size_t unusedAnswers() const { return answers_.size() - nextAnswer_; }

 private:
  struct QueuedAnswer {
    int button;
    std::function<void()> whileUp;
  };

  static LRESULT CALLBACK OnCbt(int code, WPARAM wParam, LPARAM lParam);
  static void CALLBACK OnBoxFilled(HWND box, UINT message, UINT_PTR timer, DWORD time);
  void Press(HWND box);
  bool IsUp(HWND box) const;
  void Forget(HWND box);

  HHOOK hook_ = nullptr;
  int fallbackButton_;
  Chooser chooser_;
  std::vector<QueuedAnswer> answers_;
  size_t nextAnswer_ = 0;
  std::vector<ShownBox> shown_;
  std::vector<HWND> up_;  // boxes seen and not yet destroyed
};

}  // namespace standin
