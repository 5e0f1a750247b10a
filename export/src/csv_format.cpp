// Formatting the provider table as CSV text.
//
// Each record becomes one line: the row label "Pr" with the record's number
// in hex, then the record's eight big-endian words as four hex digits each.
// The text is produced in large pieces through lookup tables, so that a
// table of millions of records formats at memory speed.
#include <array>
#include <cerrno>
#include <cstring>
#include <memory>
#include <string>

#include "csv_writer.h"

namespace tablora {
namespace {

constexpr char kLineEnd[] = "\r\n";
constexpr std::size_t kHeaderLength = sizeof(CsvHeader) - 1;
constexpr std::size_t kWordsPerRecord = ProviderRecordSize / 2;

// The room one line may take at most, with some to spare: "Pr", up to eight
// hex digits, eight words of ",XXXX" and the line end.
constexpr std::size_t kLineRoom = 64;

// The size of the pieces handed to the descriptor.
constexpr std::size_t kWriteBufferSize = std::size_t{1} << 20;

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

// The row label "Pr01", "Pr02", ... "PrFF", "Pr100", ..., counted up in
// place so that no line needs a number conversion.
class RowLabel {
 public:
  // Copies the label to out (touching up to sizeof text_ bytes) and returns
  // the position behind it.
  char* Put(char* out) const {
    std::memcpy(out, text_, sizeof text_);
    return out + length_;
  }

  void Advance() {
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

 private:
  static constexpr std::size_t kPrefixLength = 2;
  char text_[16] = {'P', 'r', '0', '1'};
  std::size_t length_ = 4;
};

char* PutRecord(char* out, const std::uint8_t* record) {
  for (std::size_t word = 0; word < kWordsPerRecord; ++word) {
    out[0] = ',';
    std::memcpy(out + 1, kHexPairs[record[2 * word]].data(), 2);
    std::memcpy(out + 3, kHexPairs[record[2 * word + 1]].data(), 2);
    out += 5;
  }
  std::memcpy(out, kLineEnd, 2);
  return out + 2;
}

// Produces the CSV text piece by piece: the header line, then one line per
// record up to the first end marker. Whole records only; the bytes of an
// incomplete last record are never read.
class CsvFormatter {
 public:
  CsvFormatter(const std::uint8_t* data, std::uint32_t size)
      : next_(data),
        end_(data == nullptr ? data
                             : data + size / ProviderRecordSize *
                                          ProviderRecordSize) {}

  // Fills out with whole lines, at most capacity bytes (capacity must hold
  // the header and a line), and returns how many; 0 once all is done.
  std::size_t Fill(char* out, std::size_t capacity) {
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

 private:
  const std::uint8_t* next_;
  const std::uint8_t* end_;
  bool headerDone_ = false;
  RowLabel label_;
};

void WriteAll(FileOps& ops, int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t written = ops.Write(fd, data, size);
    if (written < 0) {
      if (errno == EINTR) continue;
      throw EInOutError(errno);
    }
    // A write that makes no progress would otherwise loop for ever.
    if (written == 0) throw EInOutError(EIO);
    data += written;
    size -= static_cast<std::size_t>(written);
  }
}

}  // namespace

void WriteCsv(FileOps& ops, int fd, const std::uint8_t* data,
              std::uint32_t size) {
  const auto buffer = std::make_unique_for_overwrite<char[]>(kWriteBufferSize);
  CsvFormatter formatter(data, size);
  while (const std::size_t length =
             formatter.Fill(buffer.get(), kWriteBufferSize)) {
    WriteAll(ops, fd, buffer.get(), length);
  }
}

void WriteTable(int fd, const std::uint8_t* data, std::uint32_t size) {
  WriteCsv(SystemFileOps(), fd, data, size);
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
