// The page in the browser (tablora.html): the window's logic drawn in HTML.
// The page's script (page.js) shows the form and routes each command here;
// this file is the view that the logic asks (WindowView), and hands the
// page what it shows: the table's rows, errors, saved content.
//
// A file the user chooses or drops is put by the page into its own file
// system, which lives in memory, in a folder of its own under its own
// name, and read from there by name, as the desktop's windows read it; a
// save writes its content into the page's memory (a MemorySink), which the
// page offers once it is complete.
#include <emscripten.h>

#include <algorithm>
#include <cstdint>
#include <exception>
#include <memory>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "tablora/export_table.h"
#include "tablora/window_logic.h"

// What the page's script does for the view.
EM_JS(void, PageSetSaveEnabled, (int enabled), { tablora.setSaveEnabled(enabled != 0); });
EM_JS(void, PageTableFound, (), { tablora.tableFound(); });
EM_JS(void, PageShowTable, (double rows, const char* header),
      { tablora.showTable(rows, header ? UTF8ToString(header) : null); });
EM_JS(void, PagePostErrorReport, (), { tablora.postErrorReport(); });
EM_JS(void, PageShowErrorBox, (const char* title, const char* text),
      { tablora.showErrorBox(UTF8ToString(title), UTF8ToString(text)); });

namespace tablora {
namespace {

// The error report's title: the page's, as a program's is its file's.
constexpr char kPageFile[] = "tablora.html";

class PageView final : public WindowView {
 public:
  // The file that the next dialog returns: the one the user chose in the
  // page's own dialog before the command ran.
  void Choose(std::string name) { choice_ = FileChoice{std::move(name), 0}; }
  // After the command: a choice it did not ask for is not kept for another.
  void Forget() { choice_.reset(); }

  std::optional<FileChoice> ChooseFile(const FileDialogRequest&) override {
    return std::exchange(choice_, std::nullopt);
  }
  void SetSaveEnabled(bool enabled) override { PageSetSaveEnabled(enabled); }
  // The page's beep: it says that a table was found (page.js).
  void SoundBeep() override { PageTableFound(); }
  // A call from the page runs to its end before the browser draws again;
  // the page shows that a file is being read before it calls.
  void ProcessPendingEvents() override {}
  // The report is shown once the call from the page has returned
  // (PageShowErrorReports).
  void PostErrorReport() override { PagePostErrorReport(); }
  // The page's box stays open after the call: the script cannot wait for
  // it. It tells when it is closed (PageErrorBoxClosed).
  void ShowErrorBox(const std::string& text) override {
    PageShowErrorBox(ApplicationTitleFromPath(kPageFile).c_str(), text.c_str());
  }
  bool ErrorBoxHoldsTheCall() const override { return false; }
  void ShowTable(const THDFBlock* table) override {
    table_ = table != nullptr ? std::optional<THDFBlock>(*table) : std::nullopt;
    if (!table_) return PageShowTable(0, nullptr);
    rows_ = TableRecordCount(HDF_BlockData(&*table_), table_->Size);
    PageShowTable(double(rows_), kCsvHeader);
  }

  const std::optional<THDFBlock>& Table() const { return table_; }

  // The CSV lines of the table's rows from first (from 0), at most count:
  // the rows that the page's view shows.
  std::string Lines(double first, double count) const {
    if (!table_ || !(first >= 0) || !(count >= 0) || first >= double(rows_)) return {};
    const auto from = static_cast<std::size_t>(first);
    const std::size_t shown = std::min(static_cast<std::size_t>(count), rows_ - from);
    return FormatTableLines(HDF_BlockData(&*table_), from, shown);
  }

 private:
  std::optional<FileChoice> choice_;
  std::optional<THDFBlock> table_;
  std::size_t rows_ = 0;
};

// The content of a save, complete, until the page has offered it.
struct SavedContent {
  std::string name;
  MemorySink content;
};

// Saves into the page's memory: what a save leaves is the page's to offer
// only once it is complete; a save that fails leaves nothing.
class PageSaver final : public TableSaver {
 public:
  // The page reads the user's file into memory and never writes it.
  void SaveTable(const std::string& name, const THDFBlock& table,
                 const std::optional<SourceFile>&) override {
    Save(name, table, TableFormat::kCsv);
  }

  void Save(const std::string& name, const THDFBlock& table, TableFormat format) {
    saved_.reset();
    auto saved = std::make_unique<SavedContent>();
    saved->name = name;
    WriteTableContent(saved->content, HDF_BlockData(&table), table.Size, format);
    saved_ = std::move(saved);
  }

  std::unique_ptr<SavedContent> Take() { return std::move(saved_); }

 private:
  std::unique_ptr<SavedContent> saved_;
};

struct Page {
  PageView view;
  PageSaver saver;
  WindowLogic logic{view, saver};
  // The content of the last save, until the page has offered it.
  std::unique_ptr<SavedContent> saved;
  // The text of the last error reported, which the status line shows until
  // the next command.
  std::string lastError;
};

Page& ThePage() {
  static Page page;
  return page;
}

// Reports error in the error box, and keeps its text for the status line.
void Report(const std::exception_ptr& error) {
  Page& page = ThePage();
  try {
    page.lastError = ErrorReportText(MessageOf(error));
  } catch (...) {
    page.lastError.clear();  // no memory left for the text: the box may show it
  }
  page.logic.Report(error);
}

// Runs a command; what it throws is reported. Whether it ran to its end.
template <typename Command>
bool Run(Command command) {
  try {
    command();
    return true;
  } catch (...) {
    Report(std::current_exception());
    return false;
  }
}

// The names that a drop carries, each without a folder: one string with
// '/' between them, a character no name has.
std::vector<std::string> NamesOf(const char* joined) {
  std::vector<std::string> names;
  std::string_view rest(joined);
  for (;;) {
    const std::size_t end = rest.find('/');
    names.emplace_back(rest.substr(0, end));
    if (end == std::string_view::npos) return names;
    rest.remove_prefix(end + 1);
  }
}

// Keeps the content of a save that was committed; its size, or -1 when
// the save was not.
double KeepSaved(bool done) {
  Page& page = ThePage();
  page.saved = page.saver.Take();
  if (!done) page.saved.reset();
  return page.saved ? double(page.saved->content.Size()) : -1;
}

}  // namespace
}  // namespace tablora

using tablora::ThePage;

extern "C" {

// Open HDF, with the file that the user chose, already in the working
// folder under this name.
EMSCRIPTEN_KEEPALIVE void PageOpenClick(const char* name) {
  ThePage().view.Choose(name);
  tablora::Run([] { ThePage().logic.OpenClick(); });
  ThePage().view.Forget();
}

// A file chosen or dropped that the browser could not give the page, for
// reason: the window's open command ends as after a read that failed.
EMSCRIPTEN_KEEPALIVE void PageOpenUnreadable(const char* name, const char* reason) {
  tablora::Run([&] { ThePage().logic.OpenUnreadable(name, reason); });
}

// Whether the names of a drop ('/' between them) would be taken.
// A drop too large to look at (no memory left for its names) is not.
EMSCRIPTEN_KEEPALIVE int PageIsDroppable(const char* names) {
  try {
    return tablora::WindowLogic::IsDroppable(tablora::NamesOf(names)) ? 1 : 0;
  } catch (const std::bad_alloc&) {
    return 0;
  }
}

// A drop of those names, the file already in the working folder.
EMSCRIPTEN_KEEPALIVE int PageDropFiles(const char* names) {
  bool taken = false;
  tablora::Run([&] { taken = ThePage().logic.DropFiles(tablora::NamesOf(names)); });
  return taken ? 1 : 0;
}

// Save CSV, to name; the content's size, or -1 when nothing was saved.
EMSCRIPTEN_KEEPALIVE double PageSaveClick(const char* name) {
  ThePage().view.Choose(name);
  const bool done = tablora::Run([] { ThePage().logic.SaveClick(); });
  ThePage().view.Forget();
  return tablora::KeepSaved(done);
}

// Save workbook (.xlsx), to name: the table shown, as a workbook; the
// content's size, or -1 when nothing was saved.
EMSCRIPTEN_KEEPALIVE double PageSaveWorkbook(const char* name) {
  const std::string target(name);
  return tablora::KeepSaved(tablora::Run([&] {
    if (const auto& table = ThePage().view.Table())
      ThePage().saver.Save(target, *table, tablora::TableFormat::kWorkbook);
  }));
}

// The pieces of the content kept: how many, and where each is.
EMSCRIPTEN_KEEPALIVE int PageSavedPieces() {
  const auto& saved = ThePage().saved;
  return saved ? int(saved->content.PieceCount()) : 0;
}
EMSCRIPTEN_KEEPALIVE const char* PageSavedPiece(int index) {
  return ThePage().saved->content.Piece(std::size_t(index)).data();
}
EMSCRIPTEN_KEEPALIVE double PageSavedPieceSize(int index) {
  return double(ThePage().saved->content.Piece(std::size_t(index)).size());
}
// Lets go of the content kept, once the page has offered it or given up.
EMSCRIPTEN_KEEPALIVE void PageReleaseSaved() { ThePage().saved.reset(); }

// What the page's script finds wrong itself (a save it cannot offer),
// reported as the commands' errors are.
EMSCRIPTEN_KEEPALIVE void PageReport(const char* text) {
  tablora::Report(std::make_exception_ptr(std::runtime_error(text)));
}

// The text of the last error reported, for the status line.
EMSCRIPTEN_KEEPALIVE const char* PageLastError() { return ThePage().lastError.c_str(); }

// Shows the errors reported, once the call that reported them has returned,
// one box at a time: the next once the page's box is closed.
EMSCRIPTEN_KEEPALIVE void PageShowErrorReports() { ThePage().logic.ShowErrorReports(); }
EMSCRIPTEN_KEEPALIVE void PageErrorBoxClosed() { ThePage().logic.ErrorBoxClosed(); }

// The CSV lines of the table's rows from first (from 0), at most count,
// for the rows the page shows; valid until the next call.
EMSCRIPTEN_KEEPALIVE const char* PageTableLines(double first, double count) {
  static std::string lines;
  lines = ThePage().view.Lines(first, count);
  return lines.c_str();
}

// The window's caption.
EMSCRIPTEN_KEEPALIVE const char* PageCaption() { return tablora::kCaption; }

// The most bytes of a file that are worth reading: one more than HDFlib
// reads is enough for it to refuse the file as too large.
EMSCRIPTEN_KEEPALIVE double PageReadLimit() { return double(HDF_MAX_FILE_SIZE) + 1; }

// The About box's title, and its text, ending with where the README is.
EMSCRIPTEN_KEEPALIVE const char* PageAboutTitle() { return tablora::kAboutTitle; }
EMSCRIPTEN_KEEPALIVE const char* PageAboutText(const char* readme) {
  static std::string text;
  text = tablora::AboutText(readme);
  return text.c_str();
}

}  // extern "C"

int main() { return 0; }
