// The library format: name keys, the lookup's walk and the statuses of every way it can end.
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <optional>
#include <thread>

#include "kit_stage.h"

namespace {

using kittest::Bytes;
using kittest::Entry;
using kittest::Join;
using kittest::KitStage;
using kittest::LibraryHeader;

TEST(NameKey, UpperCasesAndPadsTheStemToEight) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"HEARTFC1.pcx", "HEARTFC1.PCX"},
      {"heartfc1.PCX", "HEARTFC1.PCX"},
      {"face.pcx", "FACE    .PCX"},
      {"AB.PCX", "AB      .PCX"},
      {".PCX", "        .PCX"},
      {"pic0001u.pcx", "PIC0001U.PCX"},
      {"a-1_\xE9.pcx", "A-1_\xE9   .PCX"},  // only a to z change
      {"NODOT", "NODOT"},                   // no dot: nothing padded, no 12-character key
      {"LONGNAME9.PCX", "LONGNAME9.PCX"},   // a longer stem is not cut
      {"a.b.c", "A       .B.C"},            // only a dot before the 8th character pads
  };
  for (const auto& [name, key] : cases) EXPECT_EQ(kit::NameKey(name), key) << name;
}

// A picture whose first byte tells which entry was found.
Bytes Marked(std::uint8_t mark) {
  return kittest::Pcx(8, 1, std::vector<std::uint8_t>(8, mark));
}

std::int16_t Find(const std::filesystem::path& lib, const std::string& name,
                  std::uint32_t* size = nullptr) {
  std::FILE* f = std::fopen(lib.c_str(), "rb");
  if (!f) return 99;
  const std::int16_t status = kit::FindLibraryEntry(f, name, size);
  std::fclose(f);
  return status;
}

TEST(FindLibraryEntry, FindsByKeyAndTheFirstOfTwoEqualNames) {
  KitStage st;
  const Bytes first = Marked(1), second = Marked(2), face = Marked(3);
  const auto lib = st.library(
      Join({LibraryHeader(), Entry("HEARTFC1.PCX", first), Entry("FACE.PCX    ", Marked(4)),
            Entry("FACE    .PCX", face), Entry("HEARTFC1.PCX", second)}));
  struct Case {
    std::string name;
    std::int16_t status;
    std::size_t size;
  };
  const std::vector<Case> cases = {
      {"HEARTFC1.pcx", 0, first.size()}, {"heartfc1.PCX", 0, first.size()},
      {"HEARTFC1.PCX", 0, first.size()}, {"face.pcx", 0, face.size()},
      {"FACE.PCX", 0, face.size()},      {"nothere.pcx", kit::kNotFound, 0},
      {"HEARTFC1", kit::kNotFound, 0},   {"HEARTFC12.PCX", kit::kNotFound, 0},
  };
  for (const auto& c : cases) {
    std::uint32_t size = 0;
    EXPECT_EQ(Find(lib, c.name, &size), c.status) << c.name;
    if (c.status == 0) {
      EXPECT_EQ(size, c.size) << c.name;
    }
  }

  // The file stands at the picture's data: the nearer of the two HEARTFC1 entries is read.
  std::FILE* f = std::fopen(lib.c_str(), "rb");
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(kit::FindLibraryEntry(f, "HEARTFC1.PCX"), 0);
  EXPECT_EQ(std::ftell(f), long(122 + 84));
  std::fclose(f);
}

// Every status a lookup can end with, through the two operations that look pictures up.
TEST(LibraryLookup, EndsWithTheStatusOfWhatItMet) {
  const Bytes pic = Marked(5);
  Bytes notPcx = pic;
  notPcx[0] = 0x0B;
  struct Case {
    std::string what;
    Bytes library;
    std::string name;
    std::int16_t palette;  // ReadLibraryPalette
    std::int16_t show;     // ShowLibraryPicture
  };
  const std::vector<Case> cases = {
      {"empty file", {}, "A.PCX", kit::kNotLibrary, kit::kNotLibrary},
      {"cut inside the header", Bytes(121, 0x70), "A.PCX", kit::kNotLibrary, kit::kNotLibrary},
      {"wrong magic", Join({LibraryHeader(0x71), Entry("A       .PCX", pic)}), "A.PCX",
       kit::kNotLibrary, kit::kNotLibrary},
      {"only the header", LibraryHeader(), "A.PCX", kit::kNotFound, kit::kNotFound},
      {"name not there", Join({LibraryHeader(), Entry("A       .PCX", pic)}), "B.PCX",
       kit::kNotFound, kit::kNotFound},
      {"cut inside an entry", Join({LibraryHeader(), Entry("A       .PCX", pic), Bytes(40, 0x01)}),
       "B.PCX", kit::kNotFound, kit::kNotFound},
      {"size runs past the end", Join({LibraryHeader(), Entry("A       .PCX", pic, 1, 1 << 30)}),
       "B.PCX", kit::kNotFound, kit::kNotFound},
      {"bad marker in front", Join({LibraryHeader(), Entry("A       .PCX", pic, 0x02)}), "A.PCX",
       kit::kBadMarker, kit::kBadMarker},
      {"bad marker behind the picture",
       Join({LibraryHeader(), Entry("A       .PCX", pic), Entry("B       .PCX", pic, 0x00),
             Entry("C       .PCX", pic)}),
       "A.PCX", 0, 0},
      {"bad marker in front of the picture",
       Join({LibraryHeader(), Entry("A       .PCX", pic), Entry("B       .PCX", pic, 0x00),
             Entry("C       .PCX", pic)}),
       "C.PCX", kit::kBadMarker, kit::kBadMarker},
      {"not a PCX picture", Join({LibraryHeader(), Entry("A       .PCX", notPcx)}), "A.PCX", 0,
       kit::kNotPcx},
      {"picture cut in its palette",
       Join({LibraryHeader(), Entry("A       .PCX", Bytes(pic.begin(), pic.begin() + 40))}),
       "A.PCX", kit::kReadFailed, kit::kReadFailed},
      {"picture cut in its header",
       Join({LibraryHeader(), Entry("A       .PCX", Bytes(pic.begin(), pic.begin() + 100))}),
       "A.PCX", 0, kit::kReadFailed},
      {"entry claims more than the file has",
       Join({LibraryHeader(), Entry("A       .PCX", Bytes(pic.begin(), pic.begin() + 30), 1,
                                    std::int64_t(pic.size()))}),
       "A.PCX", kit::kReadFailed, kit::kReadFailed},
      {"empty picture data", Join({LibraryHeader(), Entry("A       .PCX", {})}), "A.PCX",
       kit::kReadFailed, kit::kReadFailed},
  };
  for (const auto& c : cases) {
    KitStage st;
    st.display(7);
    st.library(c.library, "Lib.pcl");
    kit::PaletteWords palette{};
    palette.fill(0x1234);
    const kit::PaletteWords before = palette;
    EXPECT_EQ(kit::ReadLibraryPalette(st.kit, 7, "Lib.pcl", c.name, palette), c.palette) << c.what;
    if (c.palette != 0) {
      EXPECT_EQ(palette, before) << c.what << ": a failed read keeps the buffer";
    }
    EXPECT_EQ(kit::ShowLibraryPicture(st.kit, "Lib.pcl", c.name, 0, 0, 0), c.show) << c.what;
  }
}

TEST(LibraryLookup, AMissingOrUnreadableLibraryCannotBeOpened) {
  KitStage st;
  st.display(7);
  std::filesystem::create_directory(st.dir / "Folder.pcl");
  kit::PaletteWords palette{};
  for (const std::string lib : {"Missing.pcl", "Folder.pcl", ""}) {
    EXPECT_EQ(kit::ReadLibraryPalette(st.kit, 7, lib, "A.PCX", palette), kit::kCannotOpen) << lib;
    EXPECT_EQ(kit::ShowLibraryPicture(st.kit, lib, "A.PCX", 0, 0, 0), kit::kCannotOpen) << lib;
  }
}

// A library's file name knows no letter case: the name as given opens when it is there, else the
// file of that name in another case does; a folder in another case is still no library.
TEST(LibraryLookup, FindsTheLibraryInAnyLetterCase) {
  KitStage st;
  st.display(7);
  st.library(Join({LibraryHeader(), Entry("A       .PCX", Marked(5))}), "Lib.pcl");
  std::filesystem::create_directory(st.dir / "Folder.pcl");
  const std::vector<std::pair<std::string, std::int16_t>> cases = {
      {"Lib.pcl", kit::kDone},          {"LIB.PCL", kit::kDone},
      {"lib.pcl", kit::kDone},          {"lIB.pCl", kit::kDone},
      {"Lob.pcl", kit::kCannotOpen},    {"LIB.PC", kit::kCannotOpen},
      {"FOLDER.PCL", kit::kCannotOpen}, {"folder.pcl", kit::kCannotOpen},
  };
  for (const auto& [lib, status] : cases) {
    kit::SetDisplayMode(st.kit, 1);
    EXPECT_EQ(kit::ShowLibraryPicture(st.kit, lib, "A.PCX", 0, 0, 0), status) << lib;
    kit::PaletteWords palette{};
    EXPECT_EQ(kit::ReadLibraryPalette(st.kit, 7, lib, "A.PCX", palette),
              status == kit::kDone ? 0 : status)
        << lib;
  }
}

int OpenDescriptors() {
  int n = 0;
  if (DIR* d = opendir("/proc/self/fd")) {
    while (readdir(d)) ++n;
    closedir(d);
  }
  return n;
}

// The kit keeps one library open, the one it indexed last, whatever way its operations end;
// indexing another closes the first, and the kit going closes the last.
TEST(LibraryLookup, TheKitKeepsOnlyTheLibraryItIndexedLastOpen) {
  KitStage st;
  const Bytes pic = Marked(5);
  Bytes notPcx = pic;
  notPcx[0] = 0;
  st.library(Join({LibraryHeader(), Entry("A       .PCX", pic), Entry("N       .PCX", notPcx),
                   Entry("T       .PCX", Bytes(pic.begin(), pic.begin() + 130)),
                   Entry("X       .PCX", pic, 9)}),
             "Lib.pcl");
  st.library(Join({LibraryHeader(), Entry("A       .PCX", pic)}), "Other.pcl");
  const int before = OpenDescriptors();
  std::optional<kit::Kit> kit(std::in_place, st.rt);
  kit::PaletteWords palette{};
  for (int round = 0; round < 50; ++round) {
    for (const std::string library : {"Lib.pcl", "Other.pcl", "Missing.pcl"}) {
      for (const std::string name : {"A.PCX", "N.PCX", "T.PCX", "X.PCX", "Z.PCX"}) {
        kit::ReadLibraryPalette(*kit, 7, library, name, palette);
        kit::ShowLibraryPicture(*kit, library, name, 0, 0, 0);  // no display: -6
        kit::SetDisplay(*kit, 7);
        kit::SetDisplayMode(*kit, 1);
        kit::ShowLibraryPicture(*kit, library, name, 0, 0, 0);
        kit::SetDisplayMode(*kit, 0);
        kit::ShowLibraryPicture(*kit, library, name, 0, 0, 0);  // wrong mode: -7
        EXPECT_EQ(OpenDescriptors(), before + 1) << library << ", " << name;
      }
    }
  }
  kit.reset();
  EXPECT_EQ(OpenDescriptors(), before);
}

// One show looks pictures up in libraries that change under it: each lookup answers as a walk
// over the file as it is now would, whether the file was rewritten in place (the same size
// included), replaced, cut short, removed or turned into a folder, and with two libraries in
// turn.
TEST(LibraryLookup, AnswersForTheLibraryAsItIsNowWhenItChangesUnderTheShow) {
  KitStage st;
  st.display(7);
  const Bytes a = Marked(1), b = Marked(2);
  const std::vector<std::pair<std::string, Bytes>> steps = {
      {"first", Join({LibraryHeader(), Entry("A       .PCX", a), Entry("B       .PCX", b)})},
      {"rewritten, the same size, names swapped",
       Join({LibraryHeader(), Entry("B       .PCX", a), Entry("A       .PCX", b)})},
      {"a duplicate in front", Join({LibraryHeader(), Entry("B       .PCX", b),
                                     Entry("B       .PCX", a), Entry("A       .PCX", a)})},
      {"a bad marker in front of A",
       Join({LibraryHeader(), Entry("B       .PCX", a), Entry("A       .PCX", b, 0x05)})},
      {"cut inside the second entry",
       Join({LibraryHeader(), Entry("B       .PCX", b), Bytes(30, 0x01)})},
      {"empty", {}},
      {"the first again",
       Join({LibraryHeader(), Entry("A       .PCX", a), Entry("B       .PCX", b)})},
  };
  // A picture's mark: the first pixel's colour after drawing it at the top left.
  auto shown = [&](const std::string& name) {
    st.paint(0);
    const std::int16_t status = kit::ShowLibraryPicture(st.kit, "Lib.pcl", name, 0, 0, 0);
    return std::pair{status, status == 0 ? st.video().pixel(0, 0) : -1};
  };
  for (int pass = 0; pass < 2; ++pass) {
    for (const auto& [what, bytes] : steps) {
      const auto path = st.library(bytes, "Lib.pcl");
      if (pass == 1) {
        // Replaced whole: a new file under the same name.
        std::filesystem::rename(st.library(bytes, "New.pcl"), path);
      }
      st.library(Join({LibraryHeader(), Entry("A       .PCX", b)}), "Other.pcl");
      for (const std::string name : {"A.PCX", "B.PCX", "C.PCX"}) {
        std::uint32_t size = 0;
        const std::int16_t walked = Find(path, name, &size);
        const auto [status, mark] = shown(name);
        EXPECT_EQ(status, walked) << what << ", " << name;
        // The picture found is the one the walk finds: picture a shows colour 1, b colour 2.
        if (walked == 0) {
          std::FILE* f = std::fopen(path.c_str(), "rb");
          ASSERT_NE(f, nullptr);
          ASSERT_EQ(kit::FindLibraryEntry(f, name), 0);
          Bytes data(size);
          ASSERT_EQ(std::fread(data.data(), 1, data.size(), f), data.size());
          std::fclose(f);
          ASSERT_TRUE(data == a || data == b);
          EXPECT_EQ(mark, data == a ? 1 : 2) << what << ", " << name;
        }
        // The other library in between does not disturb this one's answers.
        EXPECT_EQ(kit::ShowLibraryPicture(st.kit, "Other.pcl", "A.PCX", 0, 0, 0), 0);
      }
    }
    std::filesystem::remove(st.dir / "Lib.pcl");
    EXPECT_EQ(shown("A.PCX").first, kit::kCannotOpen);
    std::filesystem::create_directory(st.dir / "Lib.pcl");
    EXPECT_EQ(shown("A.PCX").first, kit::kCannotOpen);
    std::filesystem::remove(st.dir / "Lib.pcl");
  }
  // A library that has stood unchanged a while is indexed once and used again, until it is
  // rewritten in place with the names swapped and the same size.
  st.library(steps[0].second, "Lib.pcl");
  std::this_thread::sleep_for(std::chrono::milliseconds(1100));
  EXPECT_EQ(shown("A.PCX"), (std::pair<std::int16_t, int>{0, 1}));
  EXPECT_EQ(shown("B.PCX"), (std::pair<std::int16_t, int>{0, 2}));
  st.library(steps[1].second, "Lib.pcl");
  EXPECT_EQ(shown("A.PCX"), (std::pair<std::int16_t, int>{0, 2}));
  EXPECT_EQ(shown("B.PCX"), (std::pair<std::int16_t, int>{0, 1}));
}

// A library that has stood unchanged is read through the descriptor the kit kept of it, but
// only while its name still names that file as it was: each way the name can come to name
// something else between two lookups gives the answer of the file there now.
TEST(LibraryLookup, ALibraryKeptOpenIsUsedOnlyWhileItsNameNamesItUnchanged) {
  KitStage st;
  st.display(7);
  const Bytes a = Marked(1), b = Marked(2);
  const Bytes first = Join({LibraryHeader(), Entry("A       .PCX", a)});
  const Bytes second = Join({LibraryHeader(), Entry("A       .PCX", b)});
  namespace fs = std::filesystem;
  const bool superUser = ::geteuid() == 0;  // reads even a file nobody may read
  struct Case {
    std::string what;
    std::string file, asked;                      // the library, and its name in the lookups
    std::function<void(const fs::path&)> change;  // done to the file between two lookups
    std::int16_t status;
    int shown;  // the colour of the picture shown then (a's is 1, b's 2), or -1
  };
  const std::vector<Case> cases = {
      {"left alone", "L0.pcl", "L0.pcl", [](const fs::path&) {}, 0, 1},
      {"renamed over by another library", "L1.pcl", "L1.pcl",
       [&](const fs::path& p) { fs::rename(st.library(second, "New.pcl"), p); }, 0, 2},
      {"removed", "L2.pcl", "L2.pcl", [](const fs::path& p) { fs::remove(p); }, kit::kCannotOpen,
       -1},
      {"a folder in its place", "L3.pcl", "L3.pcl",
       [](const fs::path& p) {
         fs::remove(p);
         fs::create_directory(p);
       },
       kit::kCannotOpen, -1},
      {"made unreadable", "L4.pcl", "L4.pcl",
       [](const fs::path& p) { fs::permissions(p, fs::perms::none); },
       superUser ? kit::kDone : kit::kCannotOpen, superUser ? 1 : -1},
      {"found in another letter case, then a file of the exact name there", "L5.pcl", "l5.PCL",
       [&](const fs::path&) { st.library(second, "l5.PCL"); }, 0, 2},
  };
  for (const Case& c : cases) st.library(first, c.file);
  // Settled: written over a second ago, so the kit's index of each is used again.
  std::this_thread::sleep_for(std::chrono::milliseconds(1100));
  auto shown = [&](const std::string& library) {
    st.paint(0);
    const std::int16_t status = kit::ShowLibraryPicture(st.kit, library, "A.PCX", 0, 0, 0);
    return std::pair{status, status == 0 ? st.video().pixel(0, 0) : -1};
  };
  for (const Case& c : cases) {
    ASSERT_EQ(shown(c.asked), (std::pair<std::int16_t, int>{0, 1})) << c.what;
    ASSERT_EQ(shown(c.asked), (std::pair<std::int16_t, int>{0, 1})) << c.what << ", again";
    c.change(st.dir / c.file);
    EXPECT_EQ(shown(c.asked), (std::pair{c.status, c.shown})) << c.what;
    EXPECT_EQ(shown(c.asked), (std::pair{c.status, c.shown})) << c.what << ", again";
  }
}

// The same relative name looked up from another current folder names another library.
TEST(LibraryLookup, ARelativeNameIsLookedUpInTheCurrentFolderOfEachLookup) {
  namespace fs = std::filesystem;
  dvtest::TempDir dir;
  for (const auto& [folder, mark] : {std::pair{"one", 1}, std::pair{"two", 2}}) {
    fs::create_directory(dir / folder);
    std::ofstream out(dir / folder / "Lib.pcl", std::ios::binary);
    const Bytes bytes = Join({LibraryHeader(), Entry("A       .PCX", Marked(std::uint8_t(mark)))});
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(1100));
  // The test's own current folder is put back however it ends.
  struct Back {
    fs::path was = fs::current_path();
    ~Back() { fs::current_path(was); }
  } back;
  dvtest::RecordingHost host;
  runtime::Runtime rt(kittest::stageOptions(pc::AdapterKind::Vga, "."), host);
  kit::Kit kit(rt);
  kit::SetDisplay(kit, 7);
  kit::SetDisplayMode(kit, 1);
  std::vector<int> marks;
  for (const char* folder : {"one", "one", "two", "two", "one"}) {
    fs::current_path(dir / folder);
    const std::int16_t status = kit::ShowLibraryPicture(kit, "Lib.pcl", "A.PCX", 0, 0, 0);
    marks.push_back(status == 0 ? rt.machine().video.pixel(0, 0) : -1);
  }
  EXPECT_EQ(marks, (std::vector<int>{1, 1, 2, 2, 1}));
}

}  // namespace
