#include "tablora/window_logic.h"

#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "device_names.h"
#include "tablora/export_table.h"
#include "tablora/import_table.h"

namespace tablora {

namespace {

bool EndsWithNoCase(std::string_view text, std::string_view suffix) {
  if (text.size() < suffix.size()) return false;
  text.remove_prefix(text.size() - suffix.size());
  for (std::size_t i = 0; i < suffix.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    if (c != suffix[i]) return false;
  }
  return true;
}

// The file system's path for a UTF-8 name, on every system.
std::filesystem::path PathOf(const std::string& name) {
  if constexpr (std::is_same_v<std::filesystem::path::value_type, char>)
    return std::filesystem::path(name);  // bytes, as the system takes them
  else
    return std::filesystem::path(std::u8string(name.begin(), name.end()));
}

bool IsRegularFile(const std::string& name) {
  std::error_code error;
  return std::filesystem::is_regular_file(PathOf(name), error);
}

}  // namespace

FormRect ScaledToDpi(const FormRect& rect, int dpi) {
  if (dpi <= kDesignDpi) return rect;
  const auto scaled = [dpi](int pixels) {
    return int(std::lround(double(pixels) * dpi / kDesignDpi));
  };
  // The edges are scaled, so that neighbours stay neighbours.
  const int left = scaled(rect.x), top = scaled(rect.y);
  return {left, top, scaled(rect.x + rect.width) - left, scaled(rect.y + rect.height) - top};
}

std::string AboutText(std::string_view readme) {
  return std::string(kCaption) +
         " - [11/05/2003]\n\n"
         "Made by the Tablora developers. Files are read through HDFlib.\n\n" +
         std::string(readme);
}

// Runs a file dialog that offers last, the last choice made in it, and
// keeps the new choice there.
std::optional<FileChoice> WindowLogic::ChooseFile(FileDialogRequest::Kind kind,
                                                  std::span<const FileType> types,
                                                  const char* defaultExtension, FileChoice& last) {
  FileDialogRequest request;
  request.kind = kind;
  request.types = types;
  request.defaultExtension = defaultExtension;
  request.name = last.name;
  request.typeIndex = last.typeIndex;
  std::optional<FileChoice> choice = view_.ChooseFile(request);
  if (choice) last = *choice;
  return choice;
}

void WindowLogic::OpenClick() {
  if (const auto choice = ChooseFile(FileDialogRequest::kOpenFile, kOpenTypes, "hdf", lastOpen_))
    OpenFile(choice->name);
}

// Reads the file named, if it is a regular file, and enables Save when it
// holds a provider table. Every way of opening a file ends here. The file
// is opened once, by HDFlib, which checks that it is a regular file: a
// name that leads elsewhere meanwhile (a FIFO, a device) is read as
// nothing, and never waited for.
void WindowLogic::OpenFile(const std::string& name) {
  if (!IsRegularFile(name)) return;
  view_.ProcessPendingEvents();
  view_.SetSaveEnabled(false);  // no table while the file is read or if it fails
  view_.ShowTable(nullptr);
  readFile_.reset();
  TableIndex = -1;
  HDFCalls calls;
  calls.read = HDF_ReadRegularFile;
  HDFFileRead read;
  try {
    read = ReadHDFFile(name, calls);
  } catch (const HDFReadError& error) {
    if (error.Status() == HDF_E_NOT_REGULAR) return;
    throw;
  }
  HDFHandle = read.HDFHandle;
  Infos = read.Infos;
  TableIndex = read.TableIndex;
  // The file read, as it was opened and as it was read: a save never
  // replaces it, nor the file that its name names when the table is saved.
  readFile_ = SourceOfRead(name, HDFHandle);
  if (SaveEnabled()) view_.ShowTable(&Infos.Blocks[TableIndex]);
  view_.SetSaveEnabled(SaveEnabled());
  if (SaveEnabled()) view_.SoundBeep();
}

void WindowLogic::SaveClick() {
  if (!SaveEnabled()) return;  // nothing to save, whatever the button shows
  const auto choice = ChooseFile(FileDialogRequest::kSaveFile, kSaveTypes, "csv", lastSave_);
  if (!choice) return;
  saver_.SaveTable(choice->name, Infos.Blocks[TableIndex], readFile_);
}

bool WindowLogic::IsDroppable(std::span<const std::string> names) {
  return names.size() == 1 &&
         (EndsWithNoCase(names[0], ".hdf") || EndsWithNoCase(names[0], ".idd"));
}

bool WindowLogic::DropFiles(std::span<const std::string> names) {
  if (!IsDroppable(names)) return false;
  OpenFile(names[0]);
  return true;
}

std::optional<std::string> WindowLogic::CommandLineFault(std::size_t fileCount) {
  if (fileCount <= 1) return std::nullopt;
  return "Only one FILE can be opened; " + std::to_string(fileCount) + " were given.";
}

void WindowLogic::OpenCommandLine(std::span<const std::string> files) {
  if (const auto fault = CommandLineFault(files.size())) throw std::runtime_error(*fault);
  if (!files.empty()) OpenCommandLineFile(files[0]);
}

void WindowLogic::OpenCommandLineFile(const std::string& name) {
  if (IsRegularFile(name)) return OpenFile(name);
  // Worded as HDFlib words a file that it cannot open.
  const auto cannotOpen = [](int error) {
    return std::string("cannot open the file: ") + std::strerror(error);
  };
  std::error_code error;
  const auto status = std::filesystem::status(PathOf(name), error);
  // A device or a pipe by its system name ("NUL", "\\.\pipe\NAME" on
  // Windows) is there, though no file system knows it.
  const bool missing = !std::filesystem::exists(status) && !NamesDeviceOrPipe(name);
  throw HDFReadError(name, HDF_E_OPEN,
                     missing                                 ? cannotOpen(ENOENT)
                     : std::filesystem::is_directory(status) ? cannotOpen(EISDIR)
                                                             : "it is not a regular file");
}

void WindowLogic::OpenUnreadable(const std::string& name, const std::string& reason) {
  view_.SetSaveEnabled(false);
  view_.ShowTable(nullptr);
  readFile_.reset();
  TableIndex = -1;
  throw HDFReadError(name, HDF_E_OPEN, "cannot open the file: " + reason);
}

void WindowLogic::Report(const std::exception_ptr& error) noexcept {
  try {
    errors_.push_back(ErrorReportText(MessageOf(error)));
    view_.PostErrorReport();
  } catch (...) {
    // No memory left for the text, or for the post: the error is lost, or
    // shows with the next one reported.
  }
}

void WindowLogic::ShowErrorReports() noexcept {
  if (showingError_) return;  // the box that shows goes on with them
  showingError_ = true;
  while (!errors_.empty()) {
    const std::string text = std::move(errors_.front());
    errors_.pop_front();
    try {
      view_.ShowErrorBox(text);
      // The box shows on: ErrorBoxClosed goes on with the rest.
      if (!view_.ErrorBoxHoldsTheCall()) return;
    } catch (...) {
      // A box that cannot be shown (no memory left) is not reported
      // again: that would only fail the same way.
    }
  }
  showingError_ = false;
}

void WindowLogic::ErrorBoxClosed() noexcept {
  showingError_ = false;
  ShowErrorReports();
}

std::string ErrorReportText(std::string_view message) {
  std::string text(message);
  // In UTF-8 every byte of a character beyond ASCII sorts after '.', as
  // the character itself does.
  if (!text.empty() && static_cast<unsigned char>(text.back()) > '.') text += '.';
  return text;
}

std::string MessageOf(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "An unknown error occurred";
  }
}

std::string ApplicationTitleFromPath(std::string_view programPath) {
  std::string_view name = programPath.substr(programPath.rfind('/') + 1);
  name = name.substr(0, name.find('.'));
  std::string title(name);
  for (std::size_t i = 1; i < title.size(); ++i)
    if (title[i] >= 'A' && title[i] <= 'Z') title[i] = char(title[i] - 'A' + 'a');
  return title;
}

}  // namespace tablora
