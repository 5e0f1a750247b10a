// Writing the provider table of a table block as a CSV file.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "HDFlib.h"

namespace tablora {

// The program's input/output error: a failed file operation, with the
// system's error number (errno) and a short text for the user, such as
// "File access denied" or "I/O error 5".
class EInOutError : public std::runtime_error {
 public:
  explicit EInOutError(int errorCode);
  int ErrorCode() const noexcept { return errorCode_; }

 private:
  int errorCode_;
};

// The user's text for a system error number.
std::string InOutErrorText(int errorCode);

inline constexpr std::uint32_t ProviderRecordSize = 16;
inline constexpr char CsvHeader[] =
    "Prov,Ant ,Serv,CA  ,ECM ,ID  ,Unk1,Unk2,Unk3";

// The file operations the export uses. Each behaves like the POSIX call of
// the same name: on failure it returns -1 and sets errno. Tests put their
// own implementation in between to make single operations fail.
class FileOps {
 public:
  virtual ~FileOps() = default;
  virtual int Open(const char* path, int flags, mode_t mode) = 0;
  virtual ssize_t Write(int fd, const void* data, std::size_t size) = 0;
  virtual int Fsync(int fd) = 0;
  virtual int Fchmod(int fd, mode_t mode) = 0;
  virtual int Close(int fd) = 0;
  virtual int Rename(const char* from, const char* to) = 0;
  virtual int Unlink(const char* path) = 0;
  virtual int Lstat(const char* path, struct stat* info) = 0;
  virtual ssize_t Readlink(const char* path, char* buffer,
                           std::size_t size) = 0;
};

// The operations of the running system.
FileOps& SystemFileOps();

// The CSV text of the provider table in the size bytes at data, as one
// string (for small tables; large ones go to a file through WriteTable). A
// null data pointer counts as an empty table.
std::string FormatTable(const std::uint8_t* data, std::uint32_t size);

// Writes the CSV text of the provider table to the open descriptor fd (for
// example standard output), which stays open. Raises EInOutError.
void WriteTable(int fd, const std::uint8_t* data, std::uint32_t size);

// Writes the provider table held in block's data to the CSV file fileName,
// creating it or replacing its whole content. Raises EInOutError on failure;
// the file then keeps its old content (or stays absent).
//
// A symbolic link is followed and the file it points to is replaced. A
// regular file is replaced through a temporary file in its folder, which is
// written, synced and renamed over it; devices and FIFOs are written
// directly.
void ExportTable(const std::string& fileName, const THDFBlock& block,
                 FileOps& ops = SystemFileOps());

}  // namespace tablora
