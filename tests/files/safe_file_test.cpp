// The safe writer: a target holds either its old bytes or all of the new ones, keeps its
// permissions, and only regular files are ever replaced.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "files/files.h"

namespace {

namespace fs = std::filesystem;

// Each test gets a new folder of its own, so the counts from `entries` include only what that test
// made.
class SafeFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "dv-files-XXXXXX").string();
    // mkdtemp replaces the X's in the buffer itself, so `pattern` holds the real folder name
    // afterwards. If it fails, the assertion keeps the test body from running.
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir = pattern;
  }
  void TearDown() override {
    std::error_code ec;
    // A test may stop while the folder is still write-protected, and its contents could then not
    // be removed. The error_code forms keep a failed cleanup from throwing.
    fs::permissions(dir, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(dir, ec);
  }
  // A file that cannot be opened reads as an empty string, so comparing with expected bytes also
  // shows that the file exists.
  static std::string read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }
  static void put(const fs::path& p, const std::string& bytes) {
    // The stream is a temporary that closes at the end of the statement, so the bytes can be read
    // as soon as `put` returns.
    std::ofstream(p, std::ios::binary) << bytes;
  }
  static mode_t modeOf(const fs::path& p) {
    struct stat st {};
    ::stat(p.c_str(), &st);
    // Drops the file type and keeps the permission bits. If stat fails, the zeroed struct gives 0.
    return st.st_mode & 07777;
  }
  // Everything in the folder: no temporary file may stay behind.
  std::size_t entries() const {
    // Counts hidden names and folders too, but does not look inside subfolders.
    std::size_t n = 0;
    for (const auto& e : fs::directory_iterator(dir)) {
      (void)e;
      ++n;
    }
    return n;
  }
  fs::path dir;
};

TEST_F(SafeFileTest, ANewFileGetsTheUsualPermissionsAndAReplacedOneKeepsItsOwn) {
  // umask can only be read by setting it, so the old value is put back at once. With a mask of 022
  // the new file is expected to have 0644.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  files::WriteFileSafely(dir / "new.txt", "fresh");
  EXPECT_EQ(read(dir / "new.txt"), "fresh");
  EXPECT_EQ(modeOf(dir / "new.txt"), 0666 & ~mask);

  // 0604 is an unlikely result of a usual mask, so finding it afterwards shows that the mode was
  // carried over from the old file.
  put(dir / "old.txt", "old bytes");
  ::chmod((dir / "old.txt").c_str(), 0604);
  files::WriteFileSafely(dir / "old.txt", "new bytes, longer than before");
  EXPECT_EQ(read(dir / "old.txt"), "new bytes, longer than before");
  EXPECT_EQ(modeOf(dir / "old.txt"), 0604u);
  EXPECT_EQ(entries(), 2u);
}

TEST_F(SafeFileTest, RefusesWhatIsNotARegularFileAndLeavesItAlone) {
  fs::create_directory(dir / "folder");
  put(dir / "folder" / "inside", "kept");
  ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
  struct Case {
    const char* name;
    const char* says;
  };
  // Only FileError is caught, so another exception type fails the test. The text checked tells the
  // two refusals apart.
  for (const Case& c : {Case{"folder", "it is a folder"}, Case{"pipe", "not a regular file"}}) {
    try {
      files::WriteFileSafely(dir / c.name, "bytes");
      ADD_FAILURE() << c.name << " was written";
    } catch (const files::FileError& e) {
      EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
    }
  }
  EXPECT_EQ(read(dir / "folder" / "inside"), "kept");
  EXPECT_TRUE(fs::is_fifo(dir / "pipe"));
  EXPECT_EQ(entries(), 2u);
}

TEST_F(SafeFileTest, RefusingToReplaceKeepsAnExistingFileEvenOneThatAppearsWhileWriting) {
  put(dir / "precious", "mine");
  EXPECT_THROW(files::WriteFileSafely(dir / "precious", "theirs", files::Existing::Refuse),
               files::ExistsError);
  EXPECT_EQ(read(dir / "precious"), "mine");

  // No such file exists yet, so opening succeeds and the clash can only be noticed at commit.
  files::SafeFile late(dir / "late", files::Existing::Refuse);
  late.write("second");
  put(dir / "late", "first");  // someone else got there meanwhile
  EXPECT_THROW(late.commit(), files::ExistsError);
  EXPECT_EQ(read(dir / "late"), "first");
  // `late` is still alive here, so the failed commit itself must have removed the temporary file;
  // the two entries are "precious" and "late".
  EXPECT_EQ(entries(), 2u);
}

TEST_F(SafeFileTest, AWriteGivenUpOrFailedLeavesTheTargetAsItWas) {
  put(dir / "target", "before");
  {
    files::SafeFile file(dir / "target");
    file.write("half of it");
  }  // destroyed without commit
  EXPECT_EQ(read(dir / "target"), "before");
  EXPECT_EQ(entries(), 1u);

  // A folder that cannot be written to: no temporary file can be made, nothing changes.
  if (::geteuid() != 0) {
    fs::permissions(dir, fs::perms::owner_write, fs::perm_options::remove);
    EXPECT_THROW(files::WriteFileSafely(dir / "target", "after"), files::FileError);
    fs::permissions(dir, fs::perms::owner_write, fs::perm_options::add);
    EXPECT_EQ(read(dir / "target"), "before");
  }
  // A missing parent folder is an error; the writer does not create it.
  EXPECT_THROW(files::WriteFileSafely(dir / "missing" / "target", "x"), files::FileError);
}

TEST_F(SafeFileTest, AHeaderFilledInAtTheEndAndALinkFollowedToItsFile) {
  put(dir / "real", "old");
  // The link's target is relative and must be resolved from the folder of the link, not from the
  // current directory.
  fs::create_symlink("real", dir / "link");
  files::SafeFile file(dir / "link");
  file.write("....body");
  // Overwrites the four dots in place, so the size stays at 8 instead of growing to 12.
  file.writeAt(0, "HEAD");
  EXPECT_EQ(file.size(), 8u);
  file.commit();
  // Replacing the name itself would have turned the link into a plain file and left "real" with
  // its old bytes.
  EXPECT_TRUE(fs::is_symlink(dir / "link"));
  EXPECT_EQ(read(dir / "real"), "HEADbody");
}

TEST_F(SafeFileTest, GapsLeftByWritingPastTheEndReadBackAsZeros) {
  // A write past the end leaves a gap (a hole, short or long), and lengthening the file leaves
  // one at the end; both must read back as zeros, and a header written over the start
  // afterwards must not move them.
  const std::string zeros(100000, '\0');
  files::SafeFile file(dir / "sound");
  file.write("head");
  file.writeAt(14, "middle");
  file.writeAt(100020, "tail");
  file.extendTo(200024);
  file.extendTo(10);  // never shorter
  EXPECT_EQ(file.size(), 4u + 10 + 6 + 100000 + 4 + 100000);
  file.writeAt(0, "HEAD");
  file.commit();
  EXPECT_EQ(read(dir / "sound"),
            "HEAD" + std::string(10, '\0') + "middle" + zeros + "tail" + zeros);
}

TEST_F(SafeFileTest, FilesLeftToTheSystemArePutInPlaceWhole) {
  fs::create_directories(dir / "rec" / "screens");
  files::WriteFileSafely(dir / "rec" / "screens" / "0001.txt", "page", files::Existing::Replace,
                         files::Flush::BySystem);
  {
    // The inner scope destroys the file without a commit, and events.jsonl must then not appear
    // under its final name.
    files::SafeFile unfinished(dir / "rec" / "events.jsonl", files::Existing::Replace,
                               files::Flush::BySystem);
    unfinished.write("half");
  }  // never put in place
  EXPECT_EQ(read(dir / "rec" / "screens" / "0001.txt"), "page");
  EXPECT_FALSE(fs::exists(dir / "rec" / "events.jsonl"));
  // The one entry is the "screens" folder; a temporary file left behind by the unfinished write
  // would make it two.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir / "rec"), fs::directory_iterator()), 1);
}

}  // namespace
