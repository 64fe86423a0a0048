// The randomised host around the plug-in: how each load is configured, the
// data it works on and how that changes between calls, what it sets up
// before a command (forced results, raising functions, a cursor outside the
// list, texts at and past their fields), and its user's answers.  Every
// choice comes from the run's one random sequence.
#pragma once

#include <cstdint>
#include <string>

#include "plugin_model.h"
#include "soak_run.h"

namespace soak {

class RandomHost {
 public:
  RandomHost(SoakRun &run, PluginModel &model) : run_(run), model_(model) {}
  RandomHost(const RandomHost &) = delete;
  RandomHost &operator=(const RandomHost &) = delete;

  // For TarvokSetPrompter(Prompt, host).
  static int32_t Prompt(TarvokQuestion *question, void *host);

  void Configure();
  void MakeData();
  void RemoveData();
  void ChangeData();
  void ChangeTables();
  void ChangeMissing();
  void PrepareCommand();
  // What the host's own command handler returns.
  int32_t handlerResult() const { return handlerResult_; }

 private:
  int32_t Answer(TarvokQuestion &question);
  void PlaceCursor(const TarvokCommandArgs &args);
  void ForceResults(const TarvokCommandArgs &args);
  void ForceMaybe(uint32_t ordinal, double p, int maxNth, uint32_t value);
  void MangleCursorTexts();

  SoakRun &run_;
  PluginModel &model_;
  std::string folder_;
  int32_t handlerResult_ = 0;
};

}  // namespace soak
