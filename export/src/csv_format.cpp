// Formatting the provider table as CSV text.
//
// Each record becomes one line: the row label "Pr" with the record's number
// in hex, then the record's eight big-endian words as four hex digits each.
// The text is produced in large pieces, by lookup tables or with the
// processor's byte shuffles (csv_shuffles.cpp), so that a table of millions
// of records formats at memory speed.
#include <array>
#include <cstring>
#include <stdexcept>
#include <string>

#include "csv_formatter.h"
#include "tablora/export_table.h"

namespace tablora {
namespace {

constexpr char kLineEnd[] = "\r\n";
constexpr std::size_t kHeaderLength = sizeof(kCsvHeader) - 1;
constexpr std::size_t kWordsPerRecord = ProviderRecordSize / 2;

static_assert(kHeaderLength + 2 + kLineRoom <= CsvFormatter::kMinCapacity);

// Two upper-case hex digits for every byte value.
constexpr std::array<std::array<char, 2>, 256> MakeHexPairs() {
  constexpr char kDigits[] = "0123456789ABCDEF";
  std::array<std::array<char, 2>, 256> pairs{};
  for (std::size_t value = 0; value < pairs.size(); ++value) {
    pairs[value] = {kDigits[value >> 4], kDigits[value & 0x0F]};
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

char* PutLinesByTable(char* out, const std::uint8_t* records, std::size_t count, RowLabel& label) {
  for (const std::uint8_t* record = records; record != records + count * ProviderRecordSize;
       record += ProviderRecordSize) {
    out = label.Put(out);
    for (std::size_t word = 0; word < kWordsPerRecord; ++word) {
      out[0] = ',';
      PutHexWord(out + 1, record + 2 * word);
      out += 5;
    }
    std::memcpy(out, kLineEnd, 2);
    out += 2;
    label.Advance();
  }
  return out;
}

PutLines LinesOf(CsvMethod method) {
  switch (method) {
    case CsvMethod::kFastest:
      return LinesByShuffles() ? LinesByShuffles() : LinesByTable();
    case CsvMethod::kTable:
      return LinesByTable();
    case CsvMethod::kShuffles:
      return LinesByShuffles();
  }
  return nullptr;
}

}  // namespace

PutLines LinesByTable() { return PutLinesByTable; }

bool CsvMethodSupported(CsvMethod method) { return LinesOf(method) != nullptr; }

CsvFormatter::CsvFormatter(const std::uint8_t* data, std::uint32_t size, CsvMethod method)
    : next_(data),
      end_(data == nullptr ? data : data + size / ProviderRecordSize * ProviderRecordSize),
      putLines_(LinesOf(method)) {
  if (putLines_ == nullptr)
    throw std::invalid_argument("this processor cannot make CSV lines by that method");
}

std::size_t CsvFormatter::Fill(char* out, std::size_t capacity) {
  char* position = out;
  if (!headerDone_) {
    std::memcpy(position, kCsvHeader, kHeaderLength);
    std::memcpy(position + kHeaderLength, kLineEnd, 2);
    position += kHeaderLength + 2;
    headerDone_ = true;
  }
  // The records that surely fit, up to the first end marker, are written
  // in one go.
  const std::size_t fit = static_cast<std::size_t>(out + capacity - position) / kLineRoom;
  const std::size_t left = static_cast<std::size_t>(end_ - next_) / ProviderRecordSize;
  std::size_t count = 0;
  while (count < fit && count < left && !IsEndMarker(next_ + count * ProviderRecordSize)) ++count;
  position = putLines_(position, next_, count, label_);
  next_ = count < fit && count < left ? end_ : next_ + count * ProviderRecordSize;
  return static_cast<std::size_t>(position - out);
}

std::string FormatTableLines(const std::uint8_t* data, std::size_t first, std::size_t count) {
  std::string text(count * kLineRoom, '\0');
  RowLabel label(first + 1);
  const char* end =
      LinesOf(CsvMethod::kFastest)(text.data(), data + first * ProviderRecordSize, count, label);
  text.resize(static_cast<std::size_t>(end - text.data()));
  return text;
}

std::string FormatTable(const std::uint8_t* data, std::uint32_t size, CsvMethod method) {
  constexpr std::size_t kPiece = std::size_t{64} << 10;
  std::string text;
  CsvFormatter formatter(data, size, method);
  for (;;) {
    const std::size_t used = text.size();
    text.resize(used + kPiece);
    const std::size_t length = formatter.Fill(text.data() + used, kPiece);
    text.resize(used + length);
    if (length == 0) return text;
  }
}

}  // namespace tablora
