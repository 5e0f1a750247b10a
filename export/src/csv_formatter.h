// The CSV text of a provider table, produced piece by piece.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tablora {

// The row label "Pr01", "Pr02", ... "PrFF", "Pr100", ..., counted up in
// place so that no line needs a number conversion.
class RowLabel {
 public:
  // Copies the label to out (touching up to kRoom bytes) and returns the
  // position behind it.
  char* Put(char* out) const;
  void Advance();

  static constexpr std::size_t kRoom = 16;

 private:
  static constexpr std::size_t kPrefixLength = 2;
  char text_[kRoom] = {'P', 'r', '0', '1'};
  std::size_t length_ = 4;
};

// The number of records before the first end marker: the table's rows.
// A null data pointer counts as an empty table.
std::size_t TableRecordCount(const std::uint8_t* data, std::uint32_t size);

// Writes the four upper-case hex digits of the big-endian word at bytes.
void PutHexWord(char* out, const std::uint8_t* bytes);

// Produces the header line, then one line per record up to the first end
// marker. Whole records only; the bytes of an incomplete last record are
// never read.
class CsvFormatter {
 public:
  // A null data pointer counts as an empty table.
  CsvFormatter(const std::uint8_t* data, std::uint32_t size);

  // Fills out with whole lines, at most capacity bytes (capacity must hold
  // the header and a line: kMinCapacity), and returns how many; 0 once all
  // is done.
  std::size_t Fill(char* out, std::size_t capacity);

  static constexpr std::size_t kMinCapacity = 128;

 private:
  const std::uint8_t* next_;
  const std::uint8_t* end_;
  bool headerDone_ = false;
  RowLabel label_;
};

}  // namespace tablora
