// A file standing in for standard output or standard error of
// tablora-export's library, read back by the test.
#pragma once

#include <string>

namespace tablora::test {

// An unnamed file open for writing as a C runtime descriptor, gone when
// the capture goes.
class Capture {
 public:
  Capture();
  Capture(const Capture&) = delete;
  Capture& operator=(const Capture&) = delete;
  ~Capture();

  int Fd() const { return fd_; }
  // Everything written so far, or "<unreadable>".
  std::string Text() const;

 private:
  int fd_;
};

}  // namespace tablora::test
