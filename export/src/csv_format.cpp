// Formatting the provider table as CSV text.
//
// Each record becomes one line: the row label "Pr" with the record's number
// in hex, then the record's eight big-endian words as four hex digits each.
// The text is produced in large pieces through lookup tables, so that a
// table of millions of records formats at memory speed.
#include <array>
#include <cstring>
#include <string>

#include "csv_formatter.h"
#include "tablora/export_table.h"

namespace tablora {
namespace {

constexpr char kLineEnd[] = "\r\n";
constexpr std::size_t kHeaderLength = sizeof(CsvHeader) - 1;
constexpr std::size_t kWordsPerRecord = ProviderRecordSize / 2;

// The room one line may take at most, with some to spare: the row label
// (and what its copy touches beyond it), eight words of ",XXXX" and the
// line end.
constexpr std::size_t kLineRoom = RowLabel::kRoom + 8 * 5 + 2;
static_assert(kHeaderLength + 2 + kLineRoom <= CsvFormatter::kMinCapacity);

// Two upper-case hex digits for every byte value.
constexpr std::array<std::array<char, 2>, 256> MakeHexPairs() {
  constexpr char digits[] = "0123456789ABCDEF";
  std::array<std::array<char, 2>, 256> pairs{};
  for (std::size_t value = 0; value < pairs.size(); ++value) {
    pairs[value] = {digits[value >> 4], digits[value & 0x0F]};
  }
  return pairs;
}
constexpr auto kHexPairs = MakeHexPairs();

// A record whose first word is 0x0000 or 0xFFFF ends the table.
bool IsEndMarker(const std::uint8_t* record) {
  return record[0] == record[1] && (record[0] == 0x00 || record[0] == 0xFF);
}

}  // namespace

void PutHexWord(char* out, const std::uint8_t* bytes) {
  std::memcpy(out, kHexPairs[bytes[0]].data(), 2);
  std::memcpy(out + 2, kHexPairs[bytes[1]].data(), 2);
}

std::size_t TableRecordCount(const std::uint8_t* data, std::uint32_t size) {
  if (data == nullptr) return 0;
  const std::size_t records = size / ProviderRecordSize;
  for (std::size_t record = 0; record < records; ++record)
    if (IsEndMarker(data + record * ProviderRecordSize)) return record;
  return records;
}

namespace {

char* PutRecord(char* out, const std::uint8_t* record) {
  for (std::size_t word = 0; word < kWordsPerRecord; ++word) {
    out[0] = ',';
    PutHexWord(out + 1, record + 2 * word);
    out += 5;
  }
  std::memcpy(out, kLineEnd, 2);
  return out + 2;
}

}  // namespace

char* RowLabel::Put(char* out) const {
  std::memcpy(out, text_, sizeof text_);
  return out + length_;
}

void RowLabel::Advance() {
  for (std::size_t i = length_ - 1; i >= kPrefixLength; --i) {
    char& digit = text_[i];
    if (digit != 'F') {
      digit = digit == '9' ? 'A' : static_cast<char>(digit + 1);
      return;
    }
    digit = '0';
  }
  // Every digit carried over: one digit more, "FF" becomes "100".
  text_[kPrefixLength] = '1';
  text_[length_++] = '0';
}

CsvFormatter::CsvFormatter(const std::uint8_t* data, std::uint32_t size)
    : next_(data),
      end_(data == nullptr
               ? data
               : data + size / ProviderRecordSize * ProviderRecordSize) {}

std::size_t CsvFormatter::Fill(char* out, std::size_t capacity) {
  char* position = out;
  if (!headerDone_) {
    std::memcpy(position, CsvHeader, kHeaderLength);
    std::memcpy(position + kHeaderLength, kLineEnd, 2);
    position += kHeaderLength + 2;
    headerDone_ = true;
  }
  char* const last = out + capacity - kLineRoom;
  while (next_ != end_ && position <= last) {
    if (IsEndMarker(next_)) {
      next_ = end_;
      break;
    }
    position = PutRecord(label_.Put(position), next_);
    label_.Advance();
    next_ += ProviderRecordSize;
  }
  return static_cast<std::size_t>(position - out);
}

std::string FormatTable(const std::uint8_t* data, std::uint32_t size) {
  constexpr std::size_t kPiece = std::size_t{64} << 10;
  std::string text;
  CsvFormatter formatter(data, size);
  for (;;) {
    const std::size_t used = text.size();
    text.resize(used + kPiece);
    const std::size_t length = formatter.Fill(text.data() + used, kPiece);
    text.resize(used + length);
    if (length == 0) return text;
  }
}

}  // namespace tablora
