// The host's user: scripted answers first, then the prompter, then the
// default of each question.
#include <deque>

#include "host_state.h"

namespace tarvok {
namespace {

// Keeps a first-in, first-out queue of scripted answers for each kind of question, and a callback
// to ask when no scripted answer is left. The extern "C" functions add at the back and Next takes
// from the front, so answers are used up in the order they were queued. AskUser goes on to the
// prompter and the default by itself, while the Next...Answer functions return an empty optional
// and leave that step to their caller.
std::deque<int32_t> messageAnswers;
std::deque<TemplateAnswer> templateAnswers;
std::deque<int16_t> noticeAnswers;
std::deque<bool> dialog350Answers;
std::deque<std::vector<int32_t>> dialog1227Answers;  // {-1}: all of the customer's
TarvokPrompter prompter = nullptr;
void *prompterContext = nullptr;

template <class T>
std::optional<T> Next(std::deque<T> &queue) {
  if (queue.empty()) return std::nullopt;
  T value = std::move(queue.front());
  queue.pop_front();
  return value;
}

}  // namespace

// Sets *asked apart from the result, because a prompter may itself answer 0.
int32_t AskPrompter(TarvokQuestion &question, bool *asked) {
  *asked = prompter != nullptr;
  return prompter ? prompter(&question, prompterContext) : 0;
}

// Questions whose answer is a plain number: the message boxes.
int32_t AskUser(TarvokQuestion &question) {
  if (question.kind == TARVOK_ASK_MESSAGE) {
    // Tests whether an answer was queued, not its value, so a queued 0 is returned as the answer.
    if (auto answer = Next(messageAnswers)) return *answer;
  }
  bool asked = false;
  int32_t answer = AskPrompter(question, &asked);
  if (asked) return answer;
  return question.kind == TARVOK_ASK_MESSAGE ? TARVOK_ANSWER_YES : 0;
}

std::optional<TemplateAnswer> NextTemplateAnswer() { return Next(templateAnswers); }
std::optional<int16_t> NextNoticeAnswer() { return Next(noticeAnswers); }
std::optional<bool> NextDialog350Answer() { return Next(dialog350Answers); }
std::optional<std::vector<int32_t>> NextDialog1227Answer() { return Next(dialog1227Answers); }

void ClearAnswers() {
  messageAnswers.clear();
  templateAnswers.clear();
  noticeAnswers.clear();
  dialog350Answers.clear();
  dialog1227Answers.clear();
  // The prompter goes too, so it has to be set again after a clear.
  prompter = nullptr;
  prompterContext = nullptr;
}

}  // namespace tarvok

using namespace tarvok;

extern "C" {

void TarvokQueueMessageAnswer(int32_t button) { messageAnswers.push_back(button); }

void TarvokQueueTemplateAnswer(int32_t result, const char *text) {
  // The flag keeps a null text apart from an empty one, since both are stored as an empty string.
  templateAnswers.push_back({result, text != nullptr, text ? std::string(text) : std::string()});
}

void TarvokQueueNoticeAnswer(int16_t switchValue) { noticeAnswers.push_back(switchValue); }
void TarvokQueueDialog350Answer(int confirmed) { dialog350Answers.push_back(confirmed != 0); }

void TarvokQueueDialog1227Answer(const int32_t *documentIds, int32_t count) {
  // A count of 0 is not caught here: it queues an empty list, which differs from both {-1} and an
  // empty queue.
  if (count < 0 || (count > 0 && !documentIds)) {
    dialog1227Answers.push_back({-1});
    return;
  }
  dialog1227Answers.emplace_back(documentIds, documentIds + count);
}

void TarvokSetPrompter(TarvokPrompter p, void *context) {
  prompter = p;
  prompterContext = context;
}

}  // extern "C"
