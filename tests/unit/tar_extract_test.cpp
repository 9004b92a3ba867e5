/*
 * Extracts hand-laid archives into temporary directories and checks that nothing lands outside the
 * destination. extract() feeds an archive through a Reader into an Extractor and gathers the
 * status, warnings and skip count; tree() then shows what reached the disk. Two outcomes are kept
 * apart: a bad entry name or a blocked path ends the extraction with an error, while an unsuitable
 * link or device is skipped with a warning and the rest goes on.
 */
#include "tar/extract.h"
#include "tar_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace vantor::tar {
namespace {

namespace fs = std::filesystem;
namespace fx = testing;

class TempDir {
public:
  TempDir() {
    std::string pattern = (fs::temp_directory_path() / "tar-extract-XXXXXX").string();
    path_ = ::mkdtemp(pattern.data());
  }
  ~TempDir() { fs::remove_all(path_); }
  // Returns a plain string, and "/" binds tighter than "+", so dir / "dest/ro" + " with" appends
  // the text to the finished path.
  std::string operator/(const std::string &name) const { return path_ + "/" + name; }
  const std::string &path() const { return path_; }

private:
  std::string path_;
};

std::string readFile(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

void writeFile(const std::string &path, const std::string &content) {
  std::ofstream(path, std::ios::binary) << content;
}

// warnings and skipped are filled in even when status is an error, so a test can look at what
// happened before the stop.
struct Extraction {
  Status status;
  std::vector<std::string> warnings;
  int skipped = 0;
};

// The target's three values are the destination directory, the name of the archive's root and the
// name that root gets on disk. With {dest, "top", "local"}, the entry "top/sub/f" becomes
// dest/local/sub/f.
Extraction extract(const ExtractTarget &target, const std::string &archive) {
  Extraction out;
  Extractor extractor(target, [&](const std::string &line) { out.warnings.push_back(line); });
  Reader reader(extractor);
  out.status = reader.feed(archive);
  // finish() runs only after a successful feed, so the first error is the one reported.
  if (out.status) out.status = reader.finish();
  out.skipped = extractor.skipped();
  return out;
}

// Every file below `root`, relative, sorted.
std::vector<std::string> tree(const std::string &root) {
  std::vector<std::string> out;
  // The iterator lists links to directories but does not descend into them, so files outside root
  // do not appear in the result.
  for (const auto &item : fs::recursive_directory_iterator(root)) {
    // Works on the text of the paths alone. fs::relative would resolve links first and report a
    // link under its target's name.
    out.push_back(item.path().lexically_relative(root).string());
  }
  std::sort(out.begin(), out.end());
  return out;
}

TEST(TarExtract, NamesOutsideTheDestinationEndTheExtraction) {
  const struct {
    const char *name;
    const char *message;
  } cases[] = {
      {"../evil", "refusing archive entry \"../evil\": it points outside the destination"},
      {"top/../../evil",
       "refusing archive entry \"top/../../evil\": it points outside the destination"},
      {"top/a/../../../evil",
       "refusing archive entry \"top/a/../../../evil\": it points outside the destination"},
      {"/tmp/evil", "refusing archive entry \"/tmp/evil\": it points outside the destination"},
      {"other/evil", "refusing archive entry \"other/evil\": it is not part of \"top\""},
  };
  for (const auto &c : cases) {
    TempDir dir;
    // The destination sits one level inside the temporary directory, so "../evil" would land next
    // to dest, where the check of the whole directory sees it.
    fs::create_directory(dir / "dest");
    const std::string archive = fx::header("top/", '5') + fx::file(c.name, "pwned") + fx::end();
    const Extraction got = extract({dir / "dest", "top", "top"}, archive);
    ASSERT_FALSE(got.status) << c.name;
    EXPECT_EQ(got.status.error().message(), c.message);
    // "dest/top" stays: the entry before the refused one was already extracted and is not rolled
    // back.
    EXPECT_EQ(tree(dir.path()), (std::vector<std::string>{"dest", "dest/top"})) << c.name;
  }
}

TEST(TarExtract, LinksPointingOutsideAreLeftOutWithAWarning) {
  TempDir dir;
  fs::create_directory(dir / "dest");
  // A link's target is judged from the directory the link is in. "../sub/./f" in top/sub comes
  // back to top/sub/f and is fine, while "../x" directly in top leaves it. "../../dest" in top/sub
  // climbs to the destination and is refused as well, so the limit is the extracted root, not the
  // directory holding it.
  const std::string archive =
      fx::header("top/", '5') + fx::header("top/sub/", '5') + fx::file("top/sub/f", "data") +
      fx::header("top/ok", '2', 0, "sub/f") + fx::header("top/sub/up", '2', 0, "../sub/./f") +
      fx::header("top/abs", '2', 0, "/etc/passwd") + fx::header("top/climb", '2', 0, "../x") +
      fx::header("top/sub/deep", '2', 0, "../../dest") + fx::header("top/dev", '3') +
      fx::header("top/hard", '1', 0, "top/sub/f") + fx::end();
  const Extraction got = extract({dir / "dest", "top", "local"}, archive);
  ASSERT_TRUE(got.status) << got.status.error().message();
  // Three links and the device. Skipping them leaves the status a success.
  EXPECT_EQ(got.skipped, 4);
  const std::string base = dir / "dest/local";
  EXPECT_EQ(got.warnings,
            (std::vector<std::string>{
                "skipped link " + base + "/abs -> /etc/passwd: it points outside the destination",
                "skipped link " + base + "/climb -> ../x: it points outside the destination",
                "skipped link " + base +
                    "/sub/deep -> ../../dest: it points outside the "
                    "destination",
                "skipped " + base + "/dev: not a file, directory or link (type \"3\")"}));
  EXPECT_EQ(tree(base), (std::vector<std::string>{"hard", "ok", "sub", "sub/f", "sub/up"}));
  // The link text is stored as the archive gives it, not rewritten to a full path.
  EXPECT_EQ(fs::read_symlink(base + "/ok"), "sub/f");
  EXPECT_EQ(readFile(base + "/sub/up"), "data");
  EXPECT_EQ(readFile(base + "/hard"), "data");
  // A count of 2 shows that "hard" shares its data with sub/f and is not a copy.
  EXPECT_EQ(fs::hard_link_count(base + "/sub/f"), 2u);
}

// Each link of these stays inside on its own; together they would lead out: "s -> ." makes
// "s/../x" the destination's parent, and a hard link moves "a/up"'s "../f" one level up.
TEST(TarExtract, LinksCannotLeadOutsideByWayOfOtherLinks) {
  TempDir dir;
  fs::create_directory(dir / "dest");
  // "l" comes before "s", so looking at the disk could not reveal the danger when "l" is made.
  // Tidied as text, "s/../x" is just "x" and looks harmless, which is why ".." after a name is
  // refused as such.
  const std::string archive = fx::header("top/", '5') + fx::header("top/l", '2', 0, "s/../x") +
                              fx::header("top/s", '2', 0, ".") + fx::header("top/a/", '5') +
                              fx::header("top/a/up", '2', 0, "../f") +
                              fx::header("top/moved", '1', 0, "top/a/up") +
                              fx::header("top/a/same", '1', 0, "top/a/up") + fx::end();
  const Extraction got = extract({dir / "dest", "top", "local"}, archive);
  ASSERT_TRUE(got.status) << got.status.error().message();
  const std::string base = dir / "dest/local";
  EXPECT_EQ(got.warnings,
            (std::vector<std::string>{"skipped link " + base +
                                          "/l -> s/../x: it climbs with \"..\" after a name, "
                                          "which could lead outside the destination",
                                      "skipped link " + base +
                                          "/moved -> ../f: it points outside the destination"}));
  EXPECT_EQ(got.skipped, 2);
  // "../f" in "a" means a file in the root, but the same text in "moved", one level up, would
  // leave the root. "a/same" stays at the same depth and so is kept.
  EXPECT_EQ(tree(base), (std::vector<std::string>{"a", "a/same", "a/up", "s"}));
  EXPECT_EQ(fs::read_symlink(base + "/a/same"), "../f");
}

TEST(TarExtract, ExistingLinksAreNeverFollowed) {
  TempDir dir;
  fs::create_directories(dir / "dest/top");
  fs::create_directory(dir / "outside");
  writeFile(dir / "outside/secret", "keep");
  fs::create_directory_symlink(dir / "outside", dir / "dest/top/linkdir");
  fs::create_symlink(dir / "outside/secret", dir / "dest/top/linkfile");
  // Nothing marks this name as a link. Opening it for writing in place would change
  // outside/secret, so the name itself has to be replaced.
  fs::create_hard_link(dir / "outside/secret", dir / "dest/top/hardfile");

  // Through a link to a directory: refused, nothing written there.
  Extraction through =
      extract({dir / "dest", "top", "top"},
              fx::header("top/", '5') + fx::file("top/linkdir/new", "x") + fx::end());
  ASSERT_FALSE(through.status);
  EXPECT_EQ(through.status.error().message(), "refusing to write through " +
                                                  dir / "dest/top/linkdir" +
                                                  ": it is a symbolic link or not a directory");
  // A link the archive itself made first is no way through either.
  Extraction own = extract({dir / "dest", "top", "top"},
                           fx::header("top/l", '2', 0, "sub") + fx::header("top/sub/", '5') +
                               fx::file("top/l/new", "x") + fx::end());
  // "l -> sub" stays inside and is a valid link, yet writing through it is still refused: no link
  // is followed, wherever it points.
  ASSERT_FALSE(own.status);

  // A file over a link or a hard link replaces the name; what it pointed to stays.
  Extraction replace =
      extract({dir / "dest", "top", "top"},
              fx::file("top/linkfile", "new1") + fx::file("top/hardfile", "new2") + fx::end());
  ASSERT_TRUE(replace.status) << replace.status.error().message();
  // One check for both files: linkfile and hardfile each led to this content.
  EXPECT_EQ(readFile(dir / "outside/secret"), "keep");
  EXPECT_EQ(tree(dir / "outside"), std::vector<std::string>{"secret"});
  EXPECT_FALSE(fs::is_symlink(dir / "dest/top/linkfile"));
  EXPECT_EQ(readFile(dir / "dest/top/linkfile"), "new1");
  EXPECT_EQ(readFile(dir / "dest/top/hardfile"), "new2");
}

TEST(TarExtract, PlacesRenamesAndModes) {
  TempDir dir;
  fs::create_directory(dir / "dest");
  // The content of a directory ("." on the far side) straight into the destination.
  const std::string contents = fx::header("./", '5') + fx::header("./ro/", '5', 0, "", "0000555") +
                               fx::header("./ro/run.sh", '0', 3, "", "0000755") +
                               fx::padded("#!\n") + fx::file("./a b", "1") + fx::end();
  // With "." as the archive root and an empty name on disk, "./a b" lands at dest/a b with no
  // directory in between.
  Extraction got = extract({dir / "dest", ".", ""}, contents);
  ASSERT_TRUE(got.status) << got.status.error().message();
  EXPECT_EQ(tree(dir / "dest"), (std::vector<std::string>{"a b", "ro", "ro/run.sh"}));
  struct stat info {};
  ASSERT_EQ(::stat((dir / "dest/ro/run.sh").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0111, 0111u);
  // The time that the fixture puts into each header, written there in octal.
  EXPECT_EQ(info.st_mtime, 1725148560);
  // The archive asks for mode 0555, under which an ordinary owner could not create run.sh inside,
  // nor could the cleanup delete it.
  ASSERT_EQ(::stat((dir / "dest/ro").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0700, 0700u); // kept writable for its owner

  // A file over an existing directory, and a directory over a file, are errors.
  got = extract({dir / "dest", "x", "ro"}, fx::file("x", "1") + fx::end());
  ASSERT_FALSE(got.status);
  EXPECT_EQ(got.status.error().message(),
            "cannot overwrite directory " + dir / "dest/ro" + " with a non-directory");
  // The reverse case: the archive's directory "x" is to become "a b", which the first extraction
  // left as a file.
  got = extract({dir / "dest", "x", "a b"}, fx::header("x/", '5') + fx::end());
  ASSERT_FALSE(got.status);
  EXPECT_EQ(got.status.error().message(),
            "cannot overwrite non-directory " + dir / "dest/a b" + " with a directory");
}

} // namespace
} // namespace vantor::tar
