// The save as a format sees it, on every system: bytes in, a file out, and
// nothing changed unless it is committed.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "file_identity.h"
#include "save_test_support.h"
#include "tablora/save_file.h"
#include "temporary_folder.h"

namespace tablora::test {
namespace {

constexpr char kOld[] = "old content\n";

TEST(SaveFile, WritesNewAndReplacesExistingFilesWhole) {
  const TemporaryFolder folder;
  const std::string target = folder.Path("out.bin");
  const std::string bytes("binary\0\r\n\xFF content", 18);
  EXPECT_EQ(SaveError(target, bytes), "");
  EXPECT_EQ(ReadFile(target), bytes);
  EXPECT_EQ(SaveError(target, "short"), "");
  EXPECT_EQ(ReadFile(target), "short");
  EXPECT_EQ(SaveError(target, ""), "");
  EXPECT_EQ(ReadFile(target), "");
  EXPECT_EQ(folder.Names(), std::vector<std::string>{"out.bin"});
}

// The size on the disk is checked against the bytes written.
TEST(SaveFile, AWriteThatLosesBytesFailsTheSave) {
  const TemporaryFolder folder;
  WriteFile(folder.Path("out.txt"), kOld);
  for (const char* name : {"out.txt", "new.txt"}) {
    EXPECT_EQ(SaveError(folder.Path(name), "new content", false, LosingWritesOps()),
              "The file written is not complete");
  }
  EXPECT_EQ(ReadFile(folder.Path("out.txt")), kOld);
  EXPECT_EQ(folder.Names(), std::vector<std::string>{"out.txt"});
}

// What the save finds itself carries Tablora's own code; what a system call
// fails with, the system's. Neither is taken for the other's of the same
// number (17, say, is EEXIST on POSIX systems, but ERROR_NOT_SAME_DEVICE
// on Windows).
TEST(SaveFile, ErrorsCarryTablorasCodeOrTheSystems) {
  const TemporaryFolder folder;
  WriteFile(folder.Path("in.idd"), kOld);
  SaveFileOptions source;
  source.source = SourceFile{"in.idd", IdentityOfPath(folder.Path("in.idd")), {}, {}};
  const struct {
    const char* name;
    std::function<void()> save;
    std::optional<InOutErrc> own;  // else the system's
  } cases[] = {
      {"TheSource", [&] { SaveFile save(folder.Path("in.idd"), source); }, InOutErrc::kSameFile},
      {"BytesLost",
       [&] {
         SaveFile save(folder.Path("out.txt"), {}, LosingWritesOps());
         save.Write("new content");
         save.Commit();
       },
       InOutErrc::kIncomplete},
      {"NoFolder", [&] { SaveFile save(folder.Path("missing/out.txt")); }, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      c.save();
      ADD_FAILURE() << "no error";
    } catch (const EInOutError& error) {
      if (c.own) {
        EXPECT_EQ(error.Code(), *c.own);
      } else {
        EXPECT_EQ(error.Code().category(), std::system_category());
        EXPECT_STREQ(error.what(), "Path not found");
      }
    }
  }
}

TEST(SaveFile, UncommittedSaveChangesNothing) {
  const TemporaryFolder folder;
  WriteFile(folder.Path("old.txt"), kOld);
  for (const char* name : {"old.txt", "new.txt"}) {
    SCOPED_TRACE(name);
    {
      SaveFile save(folder.Path(name));
      save.Write("never committed");
    }
    {
      SaveFile save(folder.Path(name));
      WriteGoingOver(save, "never committed either");
    }
  }
  EXPECT_EQ(ReadFile(folder.Path("old.txt")), kOld);
  EXPECT_EQ(folder.Names(), std::vector<std::string>{"old.txt"});
}

// A format that goes back over what it wrote (a zip's headers) writes over
// the temporary file and reads it back; nothing goes past the content's
// end.
TEST(SaveFile, ContentGoneOverBeforeTheCommit) {
  const TemporaryFolder folder;
  WriteFile(folder.Path("out.txt"), kOld);
  SaveFile save(folder.Path("out.txt"));
  save.Write("head,");
  WriteGoingOver(save, "gone over");
  EXPECT_EQ(save.Size(), 14u);
  EXPECT_THROW(save.WriteAt(10, "12345", 5), std::out_of_range);
  char byte = 0;
  EXPECT_EQ(save.ReadAt(14, &byte, 1), 0u);
  EXPECT_EQ(ReadFile(folder.Path("out.txt")), kOld);  // not before the commit
  save.Commit();
  EXPECT_EQ(ReadFile(folder.Path("out.txt")), "head,gone over");
  EXPECT_EQ(folder.Names(), std::vector<std::string>{"out.txt"});
}

// Content in memory, in pieces: written over and read back across the
// pieces' edges, each piece as long as it should be.
TEST(MemorySink, HoldsContentAcrossItsPieces) {
  MemorySink sink;
  EXPECT_EQ(sink.PieceCount(), 0u);
  const std::size_t size = MemorySink::kPieceSize * 2 + 3;
  std::string text(size, '\0');
  for (std::size_t i = 0; i < size; ++i) text[i] = static_cast<char>('a' + i % 23);
  sink.Write(text.substr(0, 5));
  sink.Write(text.substr(5));
  EXPECT_EQ(sink.Size(), size);
  ASSERT_EQ(sink.PieceCount(), 3u);
  EXPECT_EQ(sink.Piece(0), text.substr(0, MemorySink::kPieceSize));
  EXPECT_EQ(sink.Piece(2), text.substr(2 * MemorySink::kPieceSize));
  const std::uint64_t edge = MemorySink::kPieceSize - 2;
  sink.WriteAt(edge, "WXYZ", 4);
  char read[6] = {};
  EXPECT_EQ(sink.ReadAt(edge - 1, read, sizeof read), sizeof read);
  EXPECT_EQ(std::string(read, sizeof read), text.substr(edge - 1, 1) + "WXYZ" + text[edge + 4]);
  EXPECT_EQ(sink.ReadAt(size - 1, read, sizeof read), 1u);
  EXPECT_EQ(sink.ReadAt(size, read, sizeof read), 0u);
  EXPECT_THROW(sink.WriteAt(size - 1, "ab", 2), std::out_of_range);
}

std::filesystem::path Utf8Path(const std::string& name) {
  return std::filesystem::path(std::u8string(name.begin(), name.end()));
}

// The temporary file's name takes the target's, cut short between
// characters: a long name of four-byte characters (253 bytes of UTF-8, 127
// UTF-16 units) still saves. (Names in UTF-8 on every system, as Tablora
// takes them.)
TEST(SaveFile, LongNamesOfWideCharacters) {
  const TemporaryFolder folder;
  std::string name = "a";
  for (int i = 0; i < 63; ++i) name += "\xF0\x9F\x98\x80";  // U+1F600
  ASSERT_EQ(name.size(), 253u);
  EXPECT_EQ(SaveError(folder.Path(name), "content"), "");
  std::ifstream saved(Utf8Path(folder.Path(name)), std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(saved), {}), "content");
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(Utf8Path(folder.Path()))) {
    const std::u8string entryName = entry.path().filename().u8string();
    names.emplace_back(entryName.begin(), entryName.end());
  }
  EXPECT_EQ(names, std::vector<std::string>{name});
}

TEST(SaveFile, TheSourceIsRefusedBeforeAnythingIsWritten) {
  const TemporaryFolder folder;
  WriteFile(folder.Path("in.idd"), kOld);
  const std::optional<FileIdentity> identity = IdentityOfPath(folder.Path("in.idd"));
  ASSERT_TRUE(identity);
  SaveFileOptions options;
  options.source = SourceFile{"in.idd", *identity, {}, {}};
  try {
    SaveFile save(folder.Path("in.idd"), options);
    ADD_FAILURE() << "the source was taken as a target";
  } catch (const ESameFileError& error) {
    EXPECT_EQ(error.Source(), "in.idd");
    // The save knows nothing of the content: what the source is, only the
    // source's description says.
    EXPECT_EQ(std::string(error.what()),
              "Cannot save to \"" + folder.Path("in.idd") + "\": it is \"in.idd\"");
  }
  EXPECT_EQ(ReadFile(folder.Path("in.idd")), kOld);
  EXPECT_EQ(folder.Names(), std::vector<std::string>{"in.idd"});
}

// Another program saved the source by rename after it was read: its name
// now names another file, which is refused as a target as well.
TEST(SaveFile, TheFileTheSourcesNameNamesNowIsRefused) {
  const TemporaryFolder folder;
  WriteFile(folder.Path("in.idd"), kOld);
  const std::optional<FileIdentity> read = IdentityOfPath(folder.Path("in.idd"));
  ASSERT_TRUE(read);
  WriteFile(folder.Path("newer.idd"), "saved by another program");
  std::filesystem::rename(Utf8Path(folder.Path("newer.idd")), Utf8Path(folder.Path("in.idd")));
  SaveFileOptions options;
  options.source = SourceFile{folder.Path("in.idd"), *read, {}, {}};
  try {
    SaveFile save(folder.Path("in.idd"), options);
    ADD_FAILURE() << "the source's name was taken as a target";
  } catch (const ESameFileError&) {
  }
  EXPECT_EQ(ReadFile(folder.Path("in.idd")), "saved by another program");
  EXPECT_EQ(folder.Names(), std::vector<std::string>{"in.idd"});
}

// Where identities cannot tell (an alias that they do not show, or no
// identity at all), a target that holds exactly the bytes read is the
// source; one that differs in a byte, or in its size, is not.
TEST(SaveFile, ATargetHoldingTheBytesReadIsTheSource) {
  const TemporaryFolder folder;
  const std::string read = "the bytes read\n";
  WriteFile(folder.Path("elsewhere.idd"), "another file");
  const std::optional<FileIdentity> another = IdentityOfPath(folder.Path("elsewhere.idd"));
  ASSERT_TRUE(another);
  const struct {
    const char* name;
    std::optional<FileIdentity> identity;  // told for the source
    std::string target;                    // the existing target's bytes
    bool refused;
  } cases[] = {
      {"NoIdentitySameBytes", std::nullopt, read, true},
      {"AnotherIdentitySameBytes", another, read, true},
      {"OneByteDiffers", another, "the bytes read!\n", false},
      {"Longer", std::nullopt, read + "more", false},
      {"Shorter", std::nullopt, read.substr(1), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile(folder.Path("out.csv"), c.target);
    SaveFileOptions options;
    options.source =
        SourceFile{"in.idd", c.identity, BytesOf(read), "the file the bytes came from"};
    bool refused = false;
    try {
      SaveFile save(folder.Path("out.csv"), options);
      save.Write("the table");
      save.Commit();
    } catch (const ESameFileError& error) {
      refused = true;
      EXPECT_EQ(std::string(error.what()),
                "Cannot save to \"" + folder.Path("out.csv") +
                    "\": it is \"in.idd\", the file the bytes came from");
    }
    EXPECT_EQ(refused, c.refused);
    EXPECT_EQ(ReadFile(folder.Path("out.csv")), c.refused ? c.target : "the table");
    EXPECT_EQ(folder.Names(), (std::vector<std::string>{"elsewhere.idd", "out.csv"}));
  }
}

}  // namespace
}  // namespace tablora::test
