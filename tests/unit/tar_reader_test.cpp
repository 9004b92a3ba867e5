/*
 * Runs the streaming archive reader on hand-laid archives and records what it passes on. For every
 * entry the Recorder gets a begin call and then its data, and the tests compare the collected
 * lines and contents. Damaged input may fail in feed, but input that merely stops too early shows
 * up only in finish, so both results are checked.
 */
#include "tar/reader.h"
#include "tar_fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vantor::tar {
namespace {

namespace fx = testing;

// Records what the reader hands out: "name type size [-> link]" and the data of each entry.
struct Recorder : EntrySink {
  // entries and contents grow together: contents[i] is the data of entries[i].
  std::vector<std::string> entries;
  std::vector<std::string> contents;
  Status begin(const Entry &entry) override {
    std::string line = entry.name + " " + entry.typeFlag + " " + std::to_string(entry.size);
    if (!entry.linkName.empty()) line += " -> " + entry.linkName;
    entries.push_back(line);
    // Opened for entries without data too, since data() appends to the last element and the
    // indexes must stay in step.
    contents.emplace_back();
    return {};
  }
  Status data(std::string_view bytes) override {
    contents.back().append(bytes);
    return {};
  }
  Status end() override { return {}; }
};

// Feeds the archive in pieces of every size from 1 byte up, so each state meets a cut.
std::vector<Recorder> readInPieces(const std::string &archive) {
  std::vector<Recorder> out;
  // 1 cuts everywhere, 7 and 511 drift against the 512-byte blocks, 512 falls exactly on their
  // borders, and 4096 brings several blocks in one call.
  for (std::size_t piece :
       {std::size_t{1}, std::size_t{7}, std::size_t{511}, std::size_t{512}, std::size_t{4096}}) {
    Recorder recorder;
    Reader reader(recorder);
    for (std::size_t at = 0; at < archive.size(); at += piece) {
      // substr shortens the last piece to what is left of the archive.
      EXPECT_TRUE(reader.feed(std::string_view(archive).substr(at, piece))) << piece;
    }
    EXPECT_TRUE(reader.finish()) << piece;
    out.push_back(std::move(recorder));
  }
  return out;
}

TEST(TarReader, EntriesWithLongNamesFromPaxAndGnuHeaders) {
  const std::string longName = "dir/" + std::string(150, 'n') + ".txt";
  const std::string longLink = std::string(120, 'l');
  // A pax record starts with its own full length, digits included: 9 for "168 path=", 158 for the
  // name and 1 for the newline make 168. The link record is 13 + 120 + 1 = 134.
  const std::string paxPath = "168 path=" + longName + "\n";
  const std::string paxLink = "134 linkpath=" + longLink + "\n";
  ASSERT_EQ(paxPath.size(), 168u);
  ASSERT_EQ(paxLink.size(), 134u);
  // Each long-name header applies to the next entry alone: "short" turns into longName, and "cut"
  // into longLink, but the "link" after it keeps its own target. The GNU name counts one byte more
  // for its closing NUL. The global 'g' header yields no entry.
  const std::string archive =
      fx::header("dir/", '5') + fx::file("dir/a b.txt", "hello\n") +
      fx::header("PaxHeader/x", 'x', paxPath.size()) + fx::padded(paxPath) +
      fx::file("short", "abc") + fx::header("././@LongLink", 'L', longName.size() + 1) +
      fx::padded(longName + '\0') + fx::file(longName.substr(0, 100), std::string(600, 'z')) +
      fx::header("g", 'g', 9) + fx::padded("9 a=bcde\n") +
      fx::header("PaxHeader/y", 'x', paxLink.size()) + fx::padded(paxLink) +
      fx::header("sl", '2', 0, "cut") + fx::header("link", '2', 0, "dir/a b.txt") +
      fx::header("hard", '1', 0, "short") + fx::end() +
      std::string(4096, '\0'); // what follows the end marker is not read
  for (const Recorder &got : readInPieces(archive)) {
    EXPECT_EQ(got.entries,
              (std::vector<std::string>{"dir/ 5 0", "dir/a b.txt 0 6", longName + " 0 3",
                                        longName + " 0 600", "sl 2 0 -> " + longLink,
                                        "link 2 0 -> dir/a b.txt", "hard 1 0 -> short"}));
    EXPECT_EQ(got.contents[1], "hello\n");
    EXPECT_EQ(got.contents[2], "abc");
    EXPECT_EQ(got.contents[3], std::string(600, 'z'));
  }
}

TEST(TarReader, RejectsDamagedAndCutArchives) {
  std::string badChecksum = fx::file("a", "x");
  // The checksum was computed with 'a' in this place, so the stored sum is now one too low.
  badChecksum[0] = 'b';
  const std::string whole = fx::file("a", "0123456789") + fx::end();
  const struct {
    const char *what;
    std::string archive;
    // False for the cut archives: feed cannot know that no more bytes will come, so the error has
    // to come from finish.
    bool feedFails;
  } cases[] = {
      {"checksum", badChecksum + fx::end(), true},
      {"garbage", std::string(512, 'x'), true},
      {"cut inside the data", whole.substr(0, 512 + 5), false},
      {"cut inside a header", whole.substr(0, 100), false},
      {"end marker right after a long name",
       fx::header("././@LongLink", 'L', 5) + fx::padded(std::string("long\0", 5)) + fx::end(),
       true},
      {"pax record length wrong",
       fx::header("p", 'x', 12) + fx::padded("99 path=abc\n") + fx::file("a", ""), true},
  };
  for (const auto &c : cases) {
    Recorder recorder;
    Reader reader(recorder);
    const Status fed = reader.feed(c.archive);
    EXPECT_EQ(!fed, c.feedFails) << c.what;
    // Holds for all cases, so finish must not report success after a feed that failed.
    EXPECT_FALSE(reader.finish()) << c.what;
  }
}

TEST(TarReader, EndsWithoutEndMarkerAfterWholeEntries) {
  Recorder recorder;
  Reader reader(recorder);
  // One header and one padded data block, without the closing zero blocks. Stopping between
  // entries is accepted, unlike the cuts inside a header or its data above.
  ASSERT_TRUE(reader.feed(fx::file("a", "x")));
  EXPECT_TRUE(reader.finish());
  EXPECT_EQ(recorder.entries, std::vector<std::string>{"a 0 1"});
}

} // namespace
} // namespace vantor::tar
