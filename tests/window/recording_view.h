// A window view for the window's tests: notes what the logic asks of it
// and answers its file dialogs as a user would.
#pragma once

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tablora/export_table.h"
#include "tablora/window_logic.h"

namespace tablora {

// A view that notes every call in order, and answers each file dialog with
// the next choice queued (none left: the dialog is cancelled). An error box
// is noted when it shows ("error box: TEXT") and when it is closed
// ("closed"); whileBoxShows_, when set, runs in between, as the toolkit's
// loop inside a modal box would. With boxHoldsTheCall_ false, a box stays
// open after its call, as the page's does, until the test says it closed.
class RecordingView : public WindowView {
 public:
  std::vector<std::string> calls_;
  std::vector<FileDialogRequest> requests_;
  std::deque<std::optional<FileChoice>> choices_;
  std::function<void()> whileBoxShows_;
  bool boxHoldsTheCall_ = true;

  std::optional<FileChoice> ChooseFile(const FileDialogRequest& request) override {
    calls_.push_back(request.kind == FileDialogRequest::kOpenFile ? "open dialog" : "save dialog");
    requests_.push_back(request);
    if (choices_.empty()) return std::nullopt;
    auto choice = choices_.front();
    choices_.pop_front();
    return choice;
  }
  void SetSaveEnabled(bool enabled) override {
    calls_.push_back(enabled ? "enable save" : "disable save");
  }
  void SoundBeep() override { calls_.push_back("beep"); }
  void ProcessPendingEvents() override { calls_.push_back("pending"); }
  void PostErrorReport() override { calls_.push_back("post report"); }
  void ShowErrorBox(const std::string& text) override {
    calls_.push_back("error box: " + text);
    if (!boxHoldsTheCall_) return;  // closed later, by the test
    if (whileBoxShows_) std::exchange(whileBoxShows_, nullptr)();
    calls_.push_back("closed");
  }
  bool ErrorBoxHoldsTheCall() const override { return boxHoldsTheCall_; }
  // The tables shown, apart from the calls: as the CSV that their blocks
  // give, "none" for null.
  void ShowTable(const THDFBlock* table) override {
    tables_.push_back(table != nullptr ? FormatTable(HDF_BlockData(table), table->Size) : "none");
  }
  std::vector<std::string> tables_;
};

}  // namespace tablora
