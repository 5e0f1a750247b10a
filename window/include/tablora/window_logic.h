// What Tablora's window does and says, for every toolkit that draws it.
//
// The window has two buttons, "Open HDF" and "Save CSV", and two menus,
// File (Exit) and Help (About). A front-end (the Qt window on Linux, the
// Win32 window on Windows) draws the form from the geometry below, runs the
// dialogs and message boxes of its toolkit, and routes every command to a
// WindowLogic, which holds the state and the rules:
//
//   - Open asks for a file with the open dialog (two types, HDF and IDD;
//     the last name and type chosen are offered again) and reads it. Only a
//     name that is a regular file is read; any other choice changes nothing.
//     Save is disabled while the file is read and stays so unless the file
//     holds a provider table; then the window beeps.
//   - A file dropped on the window, or named on the command line, is read
//     as if chosen in the dialog. A drop is taken only when it is one file
//     whose name ends in .hdf or .idd (in any case); a command line may name
//     one file at most, and a name there that is not a regular file is
//     reported.
//   - Save asks for a name with the save dialog (CSV; the last name offered
//     again) and writes the table there. It never replaces the file read.
//
// Every command may throw; the front-end runs each through RunGuarded, and
// what it throws is shown in an error box once the command has returned,
// one box at a time. Names and texts are UTF-8 on every system.
#pragma once

#include <cstdint>
#include <deque>
#include <exception>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "HDFlib.h"
#include "tablora/source_file.h"

namespace tablora {

// The form at 96 dots per inch, in pixels: the client area below the menu
// bar and the two buttons on it. A screen with more dots per inch gets
// every rectangle enlarged in proportion (ScaledToDpi).
struct FormRect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  bool operator==(const FormRect&) const = default;
};
inline constexpr int kDesignDpi = 96;
inline constexpr FormRect kClientAreaRect{0, 0, 169, 42};
inline constexpr FormRect kOpenButtonRect{8, 8, 75, 25};
inline constexpr FormRect kSaveButtonRect{88, 8, 75, 25};

// rect at dpi dots per inch: each edge scaled by dpi / 96 and rounded to the
// nearest pixel. At 96 dpi or fewer the rectangle stays as it is: the form
// is never made smaller than it was drawn.
FormRect ScaledToDpi(const FormRect& rect, int dpi);

// The window's caption, which the About text begins with too.
inline constexpr char kCaption[] = "Tablora 1.0";
// The About box's title; the box is an information box with OK alone.
inline constexpr char kAboutTitle[] = "Information";

// The About text, ending with where the README is (readme: a URL or a path,
// as the front-end's users open it).
std::string AboutText(std::string_view readme);

// The types a file dialog offers: the text shown, and the pattern.
struct FileType {
  const char* text;     // "HDF Files (*.hdf)"
  const char* pattern;  // "*.hdf"
};
inline constexpr FileType kOpenTypes[] = {{"HDF Files (*.hdf)", "*.hdf"},
                                          {"IDD Files (*.idd)", "*.idd"}};
inline constexpr FileType kSaveTypes[] = {{"CSV Files (*.csv)", "*.csv"}};

// What a file dialog asks: its kind, its types, the extension added to a
// name typed without one, and the name and type offered first (the last
// ones chosen; no name and the first type the first time). A save dialog
// asks before it replaces an existing file.
struct FileDialogRequest {
  enum Kind { kOpenFile, kSaveFile } kind = kOpenFile;
  std::span<const FileType> types;
  const char* defaultExtension = "";  // without the dot: "hdf"
  std::string name;
  std::size_t typeIndex = 0;
};

// What the user chose in a file dialog.
struct FileChoice {
  std::string name;
  std::size_t typeIndex = 0;
};

// What the logic asks of the front-end's toolkit.
class WindowView {
 public:
  // Runs the file dialog; nothing when the user cancelled it.
  virtual std::optional<FileChoice> ChooseFile(const FileDialogRequest& request) = 0;
  virtual void SetSaveEnabled(bool enabled) = 0;
  virtual void SoundBeep() = 0;
  // Handles what is pending (repaints, input) before a read that may take
  // a while. A command among it runs to its end there, on the file read
  // before, whose state is still whole.
  virtual void ProcessPendingEvents() = 0;
  // Has WindowLogic::ShowErrorReports called once the toolkit's event loop
  // runs again, after the command running now has returned.
  virtual void PostErrorReport() = 0;
  // Shows text in a modal error box: the error icon, OK alone, titled by
  // ApplicationTitleFromPath of the program file. Returns once it is closed,
  // unless ErrorBoxHoldsTheCall() says otherwise.
  virtual void ShowErrorBox(const std::string& text) = 0;
  // Whether ShowErrorBox returns only once its box is closed, as a modal
  // box running the toolkit's loop does. A front-end whose box stays open
  // after the call (the page in the browser, whose script cannot wait)
  // answers false, and calls WindowLogic::ErrorBoxClosed once it is closed.
  virtual bool ErrorBoxHoldsTheCall() const { return true; }
  // The table the window holds now, for a front-end that shows its rows:
  // its block, or null from the start of a read until a read finds one.
  // The desktop's windows show no rows and leave it as it is.
  virtual void ShowTable(const THDFBlock* /*table*/) {}

 protected:
  ~WindowView() = default;
};

// Where Save puts the table: the desktop's windows save it to the file
// named (FileSaver); the page keeps it in its memory and offers it.
class TableSaver {
 public:
  // Saves table as CSV under name; source is the file the table was read
  // from, which a save never replaces. Raises what the save raises.
  virtual void SaveTable(const std::string& name, const THDFBlock& table,
                         const std::optional<SourceFile>& source) = 0;

 protected:
  ~TableSaver() = default;
};

// The desktop's saver: the file named, replaced safely (tablora/
// save_file.h); a stream's reader may keep it waiting 10 s at most, so that
// the window does not freeze on a reader that stopped.
TableSaver& FileSaver();

class WindowLogic {
 public:
  explicit WindowLogic(WindowView& view, TableSaver& saver = FileSaver())
      : view_(view), saver_(saver) {}
  WindowLogic(const WindowLogic&) = delete;
  WindowLogic& operator=(const WindowLogic&) = delete;

  // The commands.
  void OpenClick();
  void SaveClick();
  // A file dropped on the window: false (and nothing read) unless it is one
  // HDF or IDD file (IsDroppable).
  bool DropFiles(std::span<const std::string> names);
  // The files named on the command line: none, or one, read at start. A
  // name that is missing or not a regular file is reported as HDFlib words
  // a file it cannot open; more than one name is refused
  // (CommandLineFault) and nothing is read.
  void OpenCommandLine(std::span<const std::string> files);
  // A file chosen or dropped that the front-end could not hand over to be
  // read (the page in the browser, when the browser cannot read it): the
  // window ends as after a read that failed, with no table and Save off,
  // and it is reported as HDFlib words a file it cannot open, for reason.
  void OpenUnreadable(const std::string& name, const std::string& reason);

  // Whether names, dropped on the window, would be taken.
  static bool IsDroppable(std::span<const std::string> names);
  // What is wrong with a command line that names fileCount files: nothing,
  // or for more than one "Only one FILE can be opened; 2 were given." For a
  // front-end that refuses such a command line before its window exists.
  static std::optional<std::string> CommandLineFault(std::size_t fileCount);

  // Runs command (one of the above, or one of the front-end's own) and
  // reports what it throws: nothing leaves it.
  template <class Command>
  void RunGuarded(Command&& command) noexcept {
    try {
      command();
    } catch (...) {
      Report(std::current_exception());
    }
  }
  // Reports error: its text (ErrorReportText of MessageOf) waits for the
  // error box, and the view is asked to post the report, which shows it
  // once the command has returned to the event loop.
  void Report(const std::exception_ptr& error) noexcept;
  // Shows the errors reported so far, one box after another. One box at a
  // time: called while a box shows (from the toolkit's loop inside it), it
  // leaves what was reported since for the loop of the box that shows.
  void ShowErrorReports() noexcept;
  // The box shown last, which stayed open after its call
  // (WindowView::ErrorBoxHoldsTheCall), is closed: the next report shows.
  void ErrorBoxClosed() noexcept;

 private:
  std::optional<FileChoice> ChooseFile(FileDialogRequest::Kind kind,
                                       std::span<const FileType> types,
                                       const char* defaultExtension, FileChoice& last);
  void OpenFile(const std::string& name);
  void OpenCommandLineFile(const std::string& name);
  bool SaveEnabled() const { return TableIndex != -1; }

  WindowView& view_;
  TableSaver& saver_;
  std::int32_t HDFHandle = 0;
  THDFInfos Infos{};
  std::int32_t TableIndex = -1;
  // The file the table was read from, which a save never replaces.
  std::optional<SourceFile> readFile_;
  FileChoice lastOpen_;
  FileChoice lastSave_;
  // The texts waiting for the error box, and whether it shows.
  std::deque<std::string> errors_;
  bool showingError_ = false;
};

// The text of an error as the report shows it: a full stop is added when
// the last character sorts after '.' ("File access denied" gets one, "x."
// and "x)" do not); an empty text stays empty.
std::string ErrorReportText(std::string_view message);

// The message of what a command threw: what() of a std::exception, else
// "An unknown error occurred".
std::string MessageOf(const std::exception_ptr& error);

// The error report's title, taken from the program file's path (folders
// separated by '/'): the name without its folder, cut at its first '.',
// the first character as it is and the ASCII letters after it in lower
// case ("/usr/bin/TABLORA.exe" -> "Tablora").
std::string ApplicationTitleFromPath(std::string_view programPath);

}  // namespace tablora
