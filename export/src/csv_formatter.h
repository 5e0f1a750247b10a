// The CSV text of a provider table, produced piece by piece.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "tablora/export_table.h"

namespace tablora {

// The row label "Pr01", "Pr02", ... "PrFF", "Pr100", ..., counted up in
// place so that no line needs a number conversion. The last digit is kept
// apart: the rest of the text changes once in 16 lines, and is copied from
// memory that was not just written byte by byte.
class RowLabel {
 public:
  RowLabel() = default;
  // The label of the record numbered number (from 1).
  explicit RowLabel(std::size_t number) {
    std::size_t digits = 1;
    while (number >> (4 * digits) != 0) ++digits;
    if (digits < 2) digits = 2;
    length_ = kPrefixLength + digits;
    for (std::size_t i = 0; i < digits; ++i)
      text_[length_ - 1 - i] = kDigits[(number >> (4 * i)) & 0xF];
    last_ = number & 0xF;
  }

  // Copies the label to out (touching up to kRoom bytes) and returns the
  // position behind it.
  char* Put(char* out) const {
    std::memcpy(out, text_, sizeof text_);
    out[length_ - 1] = kDigits[last_];
    return out + length_;
  }

  void Advance() {
    if (++last_ < 16) return;
    last_ = 0;
    for (std::size_t i = length_ - 2; i >= kPrefixLength; --i) {
      char& digit = text_[i];
      if (digit != 'F') {
        digit = digit == '9' ? 'A' : static_cast<char>(digit + 1);
        return;
      }
      digit = '0';
    }
    // Every digit carried over: one digit more, "FF" becomes "100".
    text_[kPrefixLength] = '1';
    text_[length_++ - 1] = '0';
  }

  static constexpr std::size_t kRoom = 16;

 private:
  static constexpr char kDigits[] = "0123456789ABCDEF";
  static constexpr std::size_t kPrefixLength = 2;
  // The label with its last digit unset, which is last_.
  char text_[kRoom] = {'P', 'r', '0', '0'};
  std::size_t length_ = 4;
  std::size_t last_ = 1;
};

// The room one line may take at most, with some to spare: the row label
// (and what its copy touches beyond it), eight words of ",XXXX", the line
// end, and what a writer of lines touches beyond that.
inline constexpr std::size_t kLineRoom = RowLabel::kRoom + 8 * 5 + 8;

// Writes the lines of count records at out, each the row label, the
// record's eight words as ",XXXX" and CR LF, advances label past them and
// returns the position behind the last line. No record may be an end
// marker. Each line touches at most kLineRoom bytes from its start.
using PutLines = char* (*)(char* out, const std::uint8_t* records, std::size_t count,
                           RowLabel& label);

// The writer of lines of a method (csv_format.cpp, csv_shuffles.cpp);
// null where this processor lacks it.
PutLines LinesByTable();
PutLines LinesByShuffles();

// Writes the four upper-case hex digits of the big-endian word at bytes.
void PutHexWord(char* out, const std::uint8_t* bytes);

// Produces the header line, then one line per record up to the first end
// marker. Whole records only; the bytes of an incomplete last record are
// never read.
class CsvFormatter {
 public:
  // A null data pointer counts as an empty table.
  CsvFormatter(const std::uint8_t* data, std::uint32_t size,
               CsvMethod method = CsvMethod::kFastest);

  // Fills out with whole lines, at most capacity bytes (capacity must hold
  // the header and a line: kMinCapacity), and returns how many; 0 once all
  // is done.
  std::size_t Fill(char* out, std::size_t capacity);

  static constexpr std::size_t kMinCapacity = 128;

 private:
  const std::uint8_t* next_;
  const std::uint8_t* end_;
  PutLines putLines_;
  bool headerDone_ = false;
  RowLabel label_;
};

}  // namespace tablora
