/*
 * Turns an argument list into an export and an exit status. ParseArguments collects the choices in
 * an Options; RunExportTool answers wrong usage, help and version from that alone, and only then
 * reads INPUT. What was read goes either to BlockList, as text for outFd, or to ExportTo, which
 * saves the provider table. Failures that are caught end in Fail or UsageError, which put one
 * message on errFd and hand back the status to return.
 */
#include "tablora/export_tool.h"

#include <algorithm>
#include <cctype>
#include <cinttypes>
#include <cstdio>
#include <new>
#include <optional>
#include <string_view>

#include "tablora/export_table.h"
#include "tablora/import_table.h"
#include "tablora/quoted_name.h"

namespace tablora {
namespace {

constexpr char kUsage[] =
    "Usage: tablora-export [--format FORMAT] INPUT OUTPUT\n"
    "  or:  tablora-export --list INPUT\n"
    "  or:  tablora-export --help | --version\n";

// Starts with a line break because it is printed straight after kUsage, which leaves a blank line
// between the two.
std::string Help() {
  return "\n"
         "Writes the provider table (" +
         TableBlockName() +
         ") of the HDF or IDD\n"
         "file INPUT to OUTPUT: as CSV, or as an Office Open XML workbook whose\n"
         "cells all hold text when OUTPUT ends with .xlsx. OUTPUT \"-\" writes\n"
         "CSV to standard output. An existing OUTPUT is replaced only once the\n"
         "whole table is written; the file INPUT is never replaced.\n"
         "\n"
         "Options:\n"
         "  --format FORMAT  write csv or xlsx, whatever OUTPUT's name\n"
         "  --list           list the blocks of INPUT and mark the one that is exported\n"
         "  --help           show this help and exit\n"
         "  --version        show the version and exit\n"
         "  --               end of options (for file names that start with '-')\n"
         "\n"
         "Exit status:\n"
         "  0  success\n"
         "  2  wrong usage\n"
         "  3  INPUT cannot be read\n"
         "  4  INPUT has no provider table (nothing is written)\n"
         "  5  OUTPUT cannot be written\n";
}

// An empty error means the command line was accepted; only then do the other fields count.
struct Options {
  bool help = false;
  bool version = false;
  bool list = false;
  std::optional<TableFormat> format;  // as --format gave it
  std::vector<std::string> files;
  std::string error;  // why the command line is wrong, if it is
};

// The match is exact, case included: "CSV" gives nullopt, which ParseArguments reports as an
// unknown format.
std::optional<TableFormat> FormatNamed(std::string_view name) {
  if (name == "csv") return TableFormat::kCsv;
  if (name == "xlsx") return TableFormat::kWorkbook;
  return std::nullopt;
}

Options ParseArguments(const std::vector<std::string>& args) {
  Options options;
  bool endOfOptions = false;
  // Keeps the first error; parsing goes on, but later ones do not replace it.
  const auto wrong = [&](const std::string& error) {
    if (options.error.empty()) options.error = error;
  };
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // A lone "-" and an empty argument count as file names, and so does everything after "--": in
    // "-- --list" the second word is a file.
    if (endOfOptions || arg == "-" || arg.empty() || arg[0] != '-') {
      options.files.push_back(arg);
    } else if (arg == "--") {
      endOfOptions = true;
    } else if (arg == "--format" || arg.starts_with("--format=")) {
      // Without this check, a "--format" at the end would make args[++i] below read past the last
      // argument.
      if (arg == "--format" && i + 1 == args.size()) {
        wrong("--format needs a format: csv or xlsx");
        continue;
      }
      // The separate form takes the next argument whatever it looks like, and ++i keeps the loop
      // from parsing it again. The joined form drops the 9 characters of "--format=", so
      // "--format=xlsx" leaves "xlsx".
      const std::string name =
          arg == "--format" ? args[++i] : arg.substr(std::string_view("--format=").size());
      options.format = FormatNamed(name);
      if (!options.format) wrong("unknown format " + QuotedName(name) + " (csv or xlsx)");
    } else if (arg == "--help" || arg == "-h")
      options.help = true;
    else if (arg == "--version")
      options.version = true;
    else if (arg == "--list")
      options.list = true;
    else
      wrong("unknown option " + QuotedName(arg));
  }
  // The count is checked last, so an earlier error wins. Help and version are accepted with any
  // number of files, so files may be empty then.
  const std::size_t wanted = options.list ? 1 : 2;
  if (options.error.empty() && !options.help && !options.version && options.files.size() != wanted)
    options.error = options.files.size() < wanted ? "missing file name" : "too many file names";
  return options;
}

// Writes all of text to fd; the error's text when that fails.
std::optional<std::string> WriteFailure(int fd, std::string_view text) {
  try {
    WriteText(fd, text);
  } catch (const EInOutError& error) {
    return error.what();
  }
  return std::nullopt;
}

// If the message cannot be written either, that second failure is dropped and status still tells
// the caller what went wrong.
int Fail(int errFd, int status, const std::string& message) {
  WriteFailure(errFd, "tablora-export: " + message + "\n");
  return status;
}

// A wrong command line: what is wrong and where to learn more, as GNU's
// tools say it. The usage itself is left to --help.
int UsageError(int errFd, const std::string& reason) {
  WriteFailure(
      errFd, "tablora-export: " + reason + "\nTry 'tablora-export --help' for more information.\n");
  return kExitUsage;
}

int Print(int outFd, int errFd, std::string_view text) {
  const std::optional<std::string> failure = WriteFailure(outFd, text);
  if (!failure) return kExitSuccess;
  return Fail(errFd, kExitWriteFailed, "Cannot write standard output: " + *failure);
}

const char* FormatName(std::uint16_t format) {
  switch (format) {
    case HDF_FORMAT_HDF:
      return "HDF";
    case HDF_FORMAT_IDD:
      return "IDD";
    default:
      return "unknown";
  }
}

std::string BlockList(const std::string& fileName, const THDFInfos& infos,
                      std::int32_t tableIndex) {
  // Holds only the parts of bounded length; the file name, which can be longer, is added to text
  // outside it.
  char line[128];
  std::snprintf(line, sizeof line, ": %s file, version %u, %u block%s, %" PRIu32 " bytes\n",
                FormatName(infos.Format), unsigned{infos.Version}, unsigned{infos.BlockCount},
                infos.BlockCount == 1 ? "" : "s", infos.FileSize);
  std::string text = QuotedName(fileName) + line;
  std::snprintf(line, sizeof line, "%5s  %4s  %-10s  %10s\n", "Block", "Kind", "Tag", "Size");
  text += line;
  // The second bound keeps the index below HDF_MAX_BLOCKS even when BlockCount is larger.
  for (int i = 0; i < infos.BlockCount && i < HDF_MAX_BLOCKS; ++i) {
    const THDFBlock& block = infos.Blocks[i];
    std::snprintf(line, sizeof line, "%5d  %4u  0x%08" PRIX32 "  %10" PRIu32 "%s\n", i,
                  unsigned{block.Kind}, block.Tag, block.Size,
                  i == tableIndex ? "  <- provider table, exported" : "");
    text += line;
  }
  if (tableIndex < 0) text += "No provider table (" + TableBlockName() + ").\n";
  return text;
}

// The form of OUTPUT: as --format says; else a workbook for a name that
// ends with ".xlsx", in any case, and CSV for any other name and for "-".
TableFormat FormatOf(const std::string& output, std::optional<TableFormat> format) {
  if (format) return *format;
  constexpr std::string_view kWorkbookEnding = ".xlsx";
  // Compares backwards from the last character, lowering only the output's side, so "a.XLSX"
  // matches. The size test keeps the comparison inside output and makes a bare ".xlsx" CSV. The
  // cast is needed because tolower is undefined for negative char values.
  const bool workbook =
      output.size() > kWorkbookEnding.size() &&
      std::equal(kWorkbookEnding.rbegin(), kWorkbookEnding.rend(), output.rbegin(),
                 [](char a, char b) { return a == std::tolower(static_cast<unsigned char>(b)); });
  return workbook ? TableFormat::kWorkbook : TableFormat::kCsv;
}

int ExportTo(const std::string& output, const THDFBlock& table, const SaveOptions& options,
             int outFd, int errFd) {
  const std::string target = output == "-" ? "standard output" : QuotedName(output);
  const auto failed = [&](const std::string& reason) {
    return Fail(errFd, kExitWriteFailed, "Cannot write " + target + ": " + reason);
  };
  // std::exception stands last: placed earlier, it would take std::bad_alloc and the message would
  // lose its plain "out of memory".
  try {
    if (output == "-")
      WriteTable(outFd, HDF_BlockData(&table), table.Size, options);
    else
      ExportTable(output, table, options);
  } catch (const ESameFileError& error) {
    return failed("it is the input file " + QuotedName(error.Source()) + "; nothing written");
  } catch (const EStandaloneError& error) {
    // It names where it failed itself: a closed standard output.
    return Fail(errFd, kExitWriteFailed, error.what());
  } catch (const EInOutError& error) {
    return failed(error.what());
  } catch (const std::bad_alloc&) {
    return failed("out of memory");
  } catch (const std::exception& error) {
    return failed(error.what());
  }
  return kExitSuccess;
}

}  // namespace

int RunExportTool(const std::vector<std::string>& args, int outFd, int errFd) {
  const Options options = ParseArguments(args);
  if (!options.error.empty()) return UsageError(errFd, options.error);
  if (options.help) return Print(outFd, errFd, kUsage + Help());
  if (options.version) return Print(outFd, errFd, "tablora-export " TABLORA_VERSION "\n");

  // ParseArguments has ensured one file with --list and two without, so files[0] exists here, but
  // files[1] may be read only when not listing.
  const std::string& input = options.files[0];
  const TableFormat format =
      options.list ? TableFormat::kCsv : FormatOf(options.files[1], options.format);
  // Declared outside the try because the blocks and the handle are still needed for the export
  // below.
  HDFFileRead read;
  try {
    read = ReadHDFFile(input);
  } catch (const HDFReadError& error) {
    return Fail(errFd, kExitUnreadable, error.what());
  }

  // Comes before the check for a table, so listing a file without one still succeeds.
  if (options.list) return Print(outFd, errFd, BlockList(input, read.Infos, read.TableIndex));
  // A negative index means no table was found; returning here keeps it from indexing Blocks below,
  // and no output has been touched yet.
  if (read.TableIndex < 0)
    return Fail(
        errFd, kExitNoTable,
        QuotedName(input) + " has no provider table (" + TableBlockName() + "); nothing written");
  SaveOptions saveOptions;
  saveOptions.format = format;
  // The file read, as it was opened and as it was read: the output is
  // never that file, nor the one that INPUT names when the table is saved.
  saveOptions.source = SourceOfRead(input, read.HDFHandle);
  return ExportTo(options.files[1], read.Infos.Blocks[read.TableIndex], saveOptions, outFd, errFd);
}

}  // namespace tablora
