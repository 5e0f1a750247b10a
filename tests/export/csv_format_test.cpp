// The CSV text: header, row labels, words, end markers and the ignored
// remainder, through every way out (string, descriptor, file).
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "export_test_support.h"

namespace tablora::test {
namespace {

// The spaces that pad some names to four characters belong to the format, as does the CR LF.
constexpr char kHeader[] = "Prov,Ant ,Serv,CA  ,ECM ,ID  ,Unk1,Unk2,Unk3\r\n";

// Records and their lines, written by hand.
constexpr char kRecordA[] = "12 34 56 78 9A BC DE F0 01 23 45 67 89 AB CD EF";
// Sixteen bytes make eight words, high byte first: 12 34 becomes 1234.
constexpr char kWordsA[] = "1234,5678,9ABC,DEF0,0123,4567,89AB,CDEF\r\n";
// Holds the codes of LF, CR, comma and quote, which must come out as hex digits and not break the
// line. FFFF and 0000 also occur here, but not as the first word, so they do not end the table.
constexpr char kRecordB[] = "0A 0A FF FF 0A FF FF 0A 0D 0A 2C 22 00 00 7F 80";
constexpr char kWordsB[] = "0A0A,FFFF,0AFF,FF0A,0D0A,2C22,0000,7F80\r\n";
constexpr char kRecordC[] = "00 01 00 02 05 00 17 FF 00 21 00 00 00 00 00 0A";
// Only the first word makes a marker: the bytes after it are neither all 00 nor all FF.
constexpr char kZeroMarker[] = "00 00 11 22 33 44 55 66 77 88 99 AA BB CC DD EE";
constexpr char kOnesMarker[] = "FF FF 11 22 33 44 55 66 77 88 99 AA BB CC DD EE";
// One byte of the first word differs from a marker's, so this is data even though the rest is
// zero.
constexpr char kLowHalf[] = "00 FF 00 00 00 00 00 00 00 00 00 00 00 00 00 00";
constexpr char kHighHalf[] = "FF 00 FF FF FF FF FF FF FF FF FF FF FF FF FF FF";
// Fifteen bytes that begin like a record.
constexpr char kRemainder[] = "00 05 00 06 00 07 00 08 00 09 00 0A 00 0B 00";

struct CsvCase {
  const char* name;
  std::vector<const char*> records;  // joined into the table's bytes
  std::string expected;
};

// GoogleTest uses this to show a parameter in its messages; otherwise it would print the raw bytes
// of the struct.
void PrintTo(const CsvCase& csvCase, std::ostream* out) { *out << csvCase.name; }

Bytes Join(const std::vector<const char*>& parts) {
  Bytes bytes;
  for (const char* part : parts) {
    const Bytes more = HexBytes(part);
    bytes.insert(bytes.end(), more.begin(), more.end());
  }
  return bytes;
}

// The words already end with CR LF, so none is added here.
std::string Line(const char* label, const char* words) { return std::string(label) + "," + words; }

// A table gives one line for each whole record up to the first marker. Record A with the remainder
// is 16 + 15 = 31 bytes and gives one line; A, B, marker, C gives two, as nothing after a marker
// is written.
const CsvCase kCases[] = {
    {"Empty", {}, kHeader},
    {"OneByte", {"41"}, kHeader},
    {"FifteenBytes", {kRemainder}, kHeader},
    {"OneRecord", {kRecordA}, kHeader + Line("Pr01", kWordsA)},
    {"RemainderIgnored", {kRecordA, kRemainder}, kHeader + Line("Pr01", kWordsA)},
    {"ZeroMarkerFirst", {kZeroMarker, kRecordA}, kHeader},
    {"OnesMarkerFirst", {kOnesMarker, kRecordA}, kHeader},
    {"ZeroMarkerInMiddle",
     {kRecordA, kRecordB, kZeroMarker, kRecordC},
     kHeader + Line("Pr01", kWordsA) + Line("Pr02", kWordsB)},
    {"OnesMarkerInMiddle",
     {kRecordB, kOnesMarker, kRecordA, kRemainder},
     kHeader + Line("Pr01", kWordsB)},
    {"MarkerLast", {kRecordA, kZeroMarker}, kHeader + Line("Pr01", kWordsA)},
    {"HalfMarkersAreData",
     {kLowHalf, kHighHalf},
     kHeader + Line("Pr01", "00FF,0000,0000,0000,0000,0000,0000,0000\r\n") +
         Line("Pr02", "FF00,FFFF,FFFF,FFFF,FFFF,FFFF,FFFF,FFFF\r\n")},
    {"ThirdRecord",
     {kRecordA, kRecordB, kRecordC},
     kHeader + Line("Pr01", kWordsA) + Line("Pr02", kWordsB) +
         "Pr03,0001,0002,0500,17FF,0021,0000,0000,000A\r\n"},
};

// What WriteTable writes through the descriptor of a new file at path. The
// stream is binary: the bytes as WriteTable gives them, on every system.
std::string WrittenThroughDescriptor(const std::string& path, const LowMemoryTable& table) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  // The returned message cannot equal a CSV text, so the caller's comparison fails and shows the
  // reason.
  if (file == nullptr) return "<cannot create " + path + ">";
  // Writes past the stream's own buffer, which stays empty, so fclose adds nothing to the file.
  WriteTable(fileno(file), table.Data(), table.Size());
  if (std::fclose(file) != 0) return "<cannot close " + path + ">";
  return ReadFile(path);
}

class CsvCaseTest : public ::testing::TestWithParam<CsvCase> {
 protected:
  // GetParam() already works in an initializer, because GoogleTest sets the parameter before it
  // creates the fixture.
  const LowMemoryTable table_{Join(GetParam().records)};
  TemporaryFolder folder_;
};

TEST_P(CsvCaseTest, FormatTable) {
  EXPECT_EQ(FormatTable(table_.Data(), table_.Size()), GetParam().expected);
}

TEST_P(CsvCaseTest, WriteTableToDescriptor) {
  const std::string path = folder_.Path("out.csv");
  EXPECT_EQ(WrittenThroughDescriptor(path, table_), GetParam().expected);
}

TEST_P(CsvCaseTest, ExportTableToFile) {
  const std::string path = folder_.Path("out.csv");
  ExportTable(path, table_.Block());
  EXPECT_EQ(ReadFile(path), GetParam().expected);
  // Nothing but the target may be left in the folder, such as a temporary file.
  EXPECT_EQ(folder_.Names(), std::vector<std::string>{"out.csv"});
}

// The names become parts of test names, so they must be unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(Csv, CsvCaseTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return info.param.name; });

// Splits at CR LF and drops it. A text whose last line lacks its CR LF fails the test and loses
// that line; an empty text gives no lines.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  for (std::size_t start = 0; start < text.size();) {
    const std::size_t end = text.find("\r\n", start);
    if (end == std::string::npos) {
      ADD_FAILURE() << "text does not end with CR LF";
      break;
    }
    lines.push_back(text.substr(start, end - start));
    start = end + 2;
  }
  return lines;
}

TEST(CsvFormat, RowLabelsAreHexWithAtLeastTwoDigits) {
  const LowMemoryTable table(Bytes(257 * 16, 0x5A));
  const std::vector<std::string> lines = Lines(FormatTable(table.Data(), table.Size()));
  ASSERT_EQ(lines.size(), 258u);
  const std::string words = ",5A5A,5A5A,5A5A,5A5A,5A5A,5A5A,5A5A,5A5A";
  EXPECT_EQ(lines[1], "Pr01" + words);
  EXPECT_EQ(lines[9], "Pr09" + words);
  EXPECT_EQ(lines[10], "Pr0A" + words);
  EXPECT_EQ(lines[16], "Pr10" + words);
  EXPECT_EQ(lines[160], "PrA0" + words);
  EXPECT_EQ(lines[255], "PrFF" + words);
  EXPECT_EQ(lines[256], "Pr100" + words);
  EXPECT_EQ(lines[257], "Pr101" + words);
}

// The remainder lies in an inaccessible page: touching it would crash.
TEST(CsvFormat, RemainderBytesAreNeverRead) {
  Bytes bytes = HexBytes(kRecordA);
  bytes.resize(16 + 15, 0x12);
  const LowMemoryTable table(bytes, 16);
  EXPECT_EQ(FormatTable(table.Data(), table.Size()), kHeader + Line("Pr01", kWordsA));
}

// A size of 64 would mean four records, but a null pointer counts as an empty table whatever the
// size.
TEST(CsvFormat, NullDataIsAnEmptyTable) { EXPECT_EQ(FormatTable(nullptr, 64), kHeader); }

// Large enough to cross the formatter's buffer boundaries several times and
// to give five-digit row labels.
class LargeTableTest : public ::testing::Test {
 protected:
  // Declared first because table_ and expected_ are initialized from it. The seed is fixed, so
  // every run has the same bytes, and the 9 added bytes are a remainder that must give no line.
  const Bytes bytes_ = [] {
    Bytes bytes = RandomRecords(70000, 7);
    bytes.resize(bytes.size() + 9, 0x33);
    return bytes;
  }();
  const LowMemoryTable table_{bytes_};
  const std::string expected_ = ReferenceCsv(bytes_);
  TemporaryFolder folder_;
};

TEST_F(LargeTableTest, MatchesReferenceFormatter) {
  // The 70000 lines come to about 3.36 million bytes, above the 3 MiB asked for here.
  ASSERT_GT(expected_.size(), 3u << 20);
  EXPECT_TRUE(SameText(FormatTable(table_.Data(), table_.Size()), expected_));

  EXPECT_TRUE(SameText(WrittenThroughDescriptor(folder_.Path("written.csv"), table_), expected_));

  const std::string exported = folder_.Path("exported.csv");
  ExportTable(exported, table_.Block());
  EXPECT_TRUE(SameText(ReadFile(exported), expected_));
}

TEST_F(LargeTableTest, EndMarkerDeepInTheTable) {
  Bytes bytes = bytes_;
  // Makes the record at index 65536 a marker, so the last line is that of record 65536, which is
  // 10000 in hex.
  bytes[65536 * 16] = 0xFF;
  bytes[65536 * 16 + 1] = 0xFF;
  const LowMemoryTable table(bytes);
  const std::string csv = FormatTable(table.Data(), table.Size());
  EXPECT_TRUE(SameText(csv, ReferenceCsv(bytes)));
  // The last line has 49 bytes: 7 for the label, 8 times 5 for the words with their commas, and 2
  // for CR LF.
  EXPECT_EQ(csv.substr(csv.size() - 49, 7), "Pr10000");
}

// Any run of lines, from any record on, is the whole CSV's, labels
// included: across a new digit ("PrFF", "Pr100"), and the last line.
TEST_F(LargeTableTest, LinesFromAnyRecordAreTheWholeTables) {
  const std::vector<std::string> lines = Lines(expected_);
  const std::size_t records = lines.size() - 1;
  // first counts from 0 and labels from 1: {250, 10} runs from PrFB to Pr104, and {65530, 12} from
  // PrFFFB to Pr10006. A count of 0 must give an empty text.
  const struct {
    std::size_t first, count;
  } cases[] = {{0, 1},      {0, 50},          {14, 3}, {250, 10},         {4094, 4},
               {65530, 12}, {records - 1, 1}, {1, 0},  {records - 40, 40}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.first);
    std::string expected;
    for (std::size_t i = 0; i < c.count; ++i) expected += lines[1 + c.first + i] + "\r\n";
    EXPECT_EQ(FormatTableLines(table_.Data(), c.first, c.count), expected);
  }
}

// Each way of making the lines, checked on its own whichever the saves use:
// every byte value in every place of a record, the row labels as they grow
// by a digit (PrFFFF to Pr10000), and a remainder beyond the last record.
struct MethodCase {
  const char* name;
  CsvMethod method;
};

void PrintTo(const MethodCase& methodCase, std::ostream* out) { *out << methodCase.name; }

class CsvMethodTest : public ::testing::TestWithParam<MethodCase> {
 protected:
  void SetUp() override {
    // A skip in SetUp also keeps the test body from running, so an unsupported method is never
    // called.
    if (!CsvMethodSupported(GetParam().method)) GTEST_SKIP() << "this processor lacks the method";
  }
};

TEST_P(CsvMethodTest, GivesTheReferenceText) {
  // Byte at of a record is (record + at) modulo 256, so over 256 records each place takes each
  // value once. The first two bytes always differ, so no record is a marker that would end the
  // table early.
  Bytes everyValue(256 * 16);
  for (std::size_t record = 0; record < 256; ++record)
    for (std::size_t at = 0; at < 16; ++at)
      everyValue[record * 16 + at] = static_cast<std::uint8_t>(record + at);
  // 0x10010 records carry the labels 16 past Pr10000.
  Bytes longTable = RandomRecords(0x10010, 11);
  longTable.resize(longTable.size() + 7, 0x5A);
  for (const Bytes& bytes : {everyValue, longTable}) {
    const LowMemoryTable table(bytes);
    EXPECT_TRUE(
        SameText(FormatTable(table.Data(), table.Size(), GetParam().method), ReferenceCsv(bytes)));
  }
}

INSTANTIATE_TEST_SUITE_P(Csv, CsvMethodTest,
                         ::testing::Values(MethodCase{"Table", CsvMethod::kTable},
                                           MethodCase{"Shuffles", CsvMethod::kShuffles}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CsvFormat, EveryProcessorMakesLinesByTable) {
  // If this were false, CsvMethodTest would skip its table case and still pass.
  EXPECT_TRUE(CsvMethodSupported(CsvMethod::kTable));
  EXPECT_TRUE(CsvMethodSupported(CsvMethod::kFastest));
}

}  // namespace
}  // namespace tablora::test
