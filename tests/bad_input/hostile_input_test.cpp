// Hostile inputs to every program, each run as a user would run it, in a process group of its
// own: a file where a pipe, a device, a folder or a link was planted, files far too large, a
// narrator that hangs, leaves children behind or looks at what it inherited, outputs that are
// the program's own inputs. Besides each row's own result, every run must end, leave nothing
// running (this test is the subreaper of whatever the run starts, so nothing escapes it), and
// change nothing in its folder but the show folder or the output it names.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "files/files.h"
#include "host/audio/speaker_audio.h"
#include "host/common/capture_files.h"
#include "imaging/png.h"
#include "pc/clock.h"
#include "pc/machine.h"
#include "runtime/fonts.h"
#include "support/support.h"

namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

const fs::path kBin = fs::path(DV_BINARY_DIR) / "bin";

// A run of one row: how it ended and what it printed.
struct Ran {
  bool ended = false;  // within the row's time
  int status = -1;     // the exit status, or 128 + the signal that ended it
  std::string output;  // standard output and error
  long maxRssKiB = 0;
  std::vector<pid_t> leftRunning;
};

// ---- What the rows share ---------------------------------------------------------------------

Lines voicedScript() {
  return {"Darlivette", "Demo",     "V",    "Intro.vox", "face",      "room",
          "Turn1.vox",  "Hello %1", "face", "faceu",     "Turn2.vox", "bye"};
}

void writeLibrary(const fs::path& dir) {
  dvtest::WriteLibrary(dir / "DemoLib.pcl", {dvtest::SolidPicture("FACE    .PCX", 24, 16, 4),
                                             dvtest::SolidPicture("FACEU   .PCX", 24, 16, 5),
                                             dvtest::SolidPicture("ROOM    .PCX", 40, 16, 6)});
}

// A show folder dir/show with a voiced script, its library and `narrator` as its Narrator.
void writeShow(const fs::path& dir, const std::string& narrator) {
  fs::create_directories(dir / "show");
  dvtest::WriteScript(dir / "show", voicedScript());
  writeLibrary(dir / "show");
  dvtest::WriteProgram(dir / "show" / "Narrator", "#!/bin/sh\n" + narrator);
}

// The keys that take the show to its end.
std::string showKeys() {
  std::string keys = "input Ann\\r\ninput x\n";
  for (int page = 0; page < 5; ++page) keys += "on \"Press ENTER to continue\" +0.5 \\r\n";
  return keys;
}

// A file of `size` bytes that takes no room on the disk (zeros).
void sparseFile(const fs::path& file, std::uint64_t size) {
  dvtest::WriteFile(file, "");
  fs::resize_file(file, size);
}

void fifo(const fs::path& file) {
  ASSERT_EQ(::mkfifo(file.c_str(), 0644), 0) << file;
}

// The files under `root` with their kind, size, permissions and content's first bytes, so a
// change to any of them shows.
std::map<std::string, std::string> snapshot(const fs::path& root) {
  std::map<std::string, std::string> out;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(root, ec);
       !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    struct stat st {};
    if (::lstat(it->path().c_str(), &st) != 0) continue;
    std::ostringstream about;
    about << std::oct << st.st_mode << std::dec << ' ' << st.st_size << ' ' << st.st_mtim.tv_sec
          << '.' << st.st_mtim.tv_nsec;
    if (S_ISLNK(st.st_mode)) about << " -> " << fs::read_symlink(it->path(), ec).string();
    out[fs::relative(it->path(), root).string()] = about.str();
  }
  return out;
}

// The processes this test is the parent of (its own children, and orphans it adopted).
std::vector<pid_t> children() {
  std::vector<pid_t> out;
  std::error_code ec;
  for (const auto& task : fs::directory_iterator("/proc/self/task", ec)) {
    std::ifstream in(task.path() / "children");
    for (pid_t pid; in >> pid;) out.push_back(pid);
  }
  return out;
}

void reapAll() {
  while (::waitpid(-1, nullptr, WNOHANG) > 0) {
  }
}

// ---- The table -------------------------------------------------------------------------------

struct Row {
  std::string name{};
  // Makes the files in the row's folder.
  std::function<void(const fs::path&)> setUp{};
  // The program and its arguments; "$D" in an argument stands for the row's folder.
  std::vector<std::string> command{};
  // Runs in the child in place of a command (the row's folder is its current folder) and
  // returns its exit status.
  std::function<int(const fs::path&)> inProcess{};
  // Extra environment, NAME=VALUE.
  std::vector<std::string> environment{};
  // Called while the run goes on (with its process id), e.g. to send it a signal.
  std::function<void(pid_t, const fs::path&)> meanwhile{};
  int status = 0;
  std::vector<std::string> says{};       // texts its output must hold
  std::vector<std::string> mayChange{};  // what the run may change, relative to its folder
  double seconds = 30;                   // the run must end within this time
  long mostMemoryMiB = 0;                // when given: the most memory the run may take
  std::function<void(const fs::path&, const Ran&)> after{};
  // When given: why the row cannot run on this machine (it is then skipped), or "".
  std::function<std::string()> unavailable{};
};

void PrintTo(const Row& r, std::ostream* os) {
  *os << r.name;
}

std::string expand(const std::string& arg, const fs::path& dir) {
  std::string out = arg;
  for (std::size_t at = out.find("$D"); at != std::string::npos; at = out.find("$D", at))
    out.replace(at, 2, dir.string());
  return out;
}

Ran run(const Row& row, const fs::path& dir) {
  const fs::path outputFile = dir.parent_path() / "output.txt";
  std::vector<std::string> args;
  for (const std::string& a : row.command) args.push_back(expand(a, dir));
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::setpgid(0, 0);
    const int out = ::open(outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int in = ::open("/dev/null", O_RDONLY);
    ::dup2(in, 0);
    ::dup2(out, 1);
    ::dup2(out, 2);
    if (::chdir(dir.c_str()) != 0) ::_exit(126);
    // A signal that dumps core (SIGQUIT) writes no core file into the row's folder.
    const rlimit noCore{0, 0};
    ::setrlimit(RLIMIT_CORE, &noCore);
    for (const std::string& e : row.environment) ::putenv(const_cast<char*>(e.c_str()));
    if (row.inProcess) ::_exit(row.inProcess(dir));
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  ::setpgid(pid, pid);
  Ran ran;
  if (row.meanwhile) row.meanwhile(pid, dir);
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::duration<double>(row.seconds);
  int status = 0;
  rusage usage{};
  for (;;) {
    const pid_t r = ::wait4(pid, &status, WNOHANG, &usage);
    if (r == pid) {
      ran.ended = true;
      break;
    }
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(-pid, SIGKILL);
      ::wait4(pid, &status, 0, &usage);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ran.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  ran.maxRssKiB = usage.ru_maxrss;
  // Whatever the run left behind has come to this test by now, or is on its way out.
  for (int i = 0; i < 100; ++i) {
    reapAll();
    ran.leftRunning = children();
    if (ran.leftRunning.empty()) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  for (pid_t left : ran.leftRunning) ::kill(left, SIGKILL);
  reapAll();
  std::ifstream in(outputFile);
  ran.output.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return ran;
}

std::vector<std::string> dvdemo(std::vector<std::string> more) {
  std::vector<std::string> c = {(kBin / "dvdemo").string(), "--frontend", "headless", "--keys",
                                "$D/keys.txt"};
  c.insert(c.end(), more.begin(), more.end());
  c.push_back("$D/show");
  return c;
}

// dvdemo making a file instead of showing the show (--preview, --export): no --frontend.
std::vector<std::string> dvdemoMaking(std::vector<std::string> more) {
  std::vector<std::string> c = {(kBin / "dvdemo").string(), "--keys", "$D/keys.txt"};
  c.insert(c.end(), more.begin(), more.end());
  c.push_back("$D/show");
  return c;
}

// dvdemo as dvdemo({...}) with the show folder's own Narrator named, so that it runs.
std::vector<std::string> dvdemoWithItsNarrator(std::vector<std::string> more) {
  more.insert(more.begin(), {"--narrator", "$D/show/Narrator"});
  return dvdemo(more);
}

void writeKeys(const fs::path& dir, const std::string& keys) {
  dvtest::WriteFile(dir / "keys.txt", keys);
}

// A program planted where a show or a user may have left it: run, it leaves dir/ran behind.
void plantProgram(const fs::path& file, const fs::path& dir) {
  dvtest::WriteProgram(file, "#!/bin/sh\ntouch '" + (dir / "ran").string() + "'\n");
}

// A voiced show folder dir/show with no narrator of its own.
void writeVoicedShow(const fs::path& dir) {
  fs::create_directories(dir / "show");
  dvtest::WriteScript(dir / "show", voicedScript());
  writeLibrary(dir / "show");
  writeKeys(dir, showKeys());
}

// `command` run with /proc unmounted (in a mount namespace of its own), so that the program
// cannot tell where it is installed.
std::vector<std::string> withoutProc(const std::vector<std::string>& command) {
  std::vector<std::string> c = {
      "/usr/bin/unshare", "-m", "/bin/sh", "-c", "umount -l /proc && exec \"$@\"", "sh"};
  c.insert(c.end(), command.begin(), command.end());
  return c;
}

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
constexpr bool kAddressSanitizer = __has_feature(address_sanitizer);
#else
constexpr bool kAddressSanitizer = false;
#endif

std::string whyNoRunWithoutProc() {
  // AddressSanitizer finds the stack it checks, and LeakSanitizer the threads, in /proc:
  // without it every exception the program throws is reported as an overflow.
  if (kAddressSanitizer) return "the sanitizers need /proc";
  if (::geteuid() != 0) return "unmounting /proc needs root";
  if (std::system("/usr/bin/unshare -m /bin/sh -c 'umount -l /proc' 2>/dev/null") != 0)
    return "no mount namespace can be made here";
  return "";
}

// Whether process `pid` is in `state` (T stopped, S sleeping: /proc/PID/stat) within five
// seconds.
bool reachesState(pid_t pid, char state) {
  for (int i = 0; i < 500; ++i) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::size_t close = stat.rfind(')');
    if (close != std::string::npos && close + 2 < stat.size() && stat[close + 2] == state)
      return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

// The file's bytes, or "" when it cannot be read.
std::string bytesOf(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A narrator that writes its process id (and those of anything it starts) to dir/pids.
std::string recordsPids(const fs::path& dir) {
  return "echo $$ >> '" + (dir / "pids").string() + "'\n";
}

// Waits until `file` exists (the narrator has started), for at most ten seconds.
void waitFor(const fs::path& file) {
  for (int i = 0; i < 1000 && !fs::exists(file); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

// A small PNG picture.
void writePng(const fs::path& file) {
  imaging::Image image;
  image.width = 8;
  image.height = 4;
  image.pixels.assign(32, pc::Rgb{200, 40, 40});
  imaging::WritePng(file, image);
}

std::vector<Row> rows() {
  std::vector<Row> r;
  const std::string pcllib = (kBin / "pcllib").string();
  const std::string dvscript = (kBin / "dvscript").string();
  const std::string narrator = (kBin / "Narrator").string();

  // 1. A planted temporary name beside the PNG to write, as a link to a file of the user's:
  //    the picture is written through a temporary file of its own and the link's file stays.
  r.push_back({.name = "1 a PNG written beside planted temporary names",
               .setUp =
                   [](const fs::path& d) {
                     writeLibrary(d);
                     dvtest::WriteFile(d / "victim", "the user's file");
                     fs::create_symlink(d / "victim", d / "out.png.part");
                     fs::create_symlink(d / "victim", d / ".out.png.aaaaaaaa.unfinished");
                   },
               .command = {pcllib, "render", "$D/DemoLib.pcl", "face.pcx", "$D/out.png"},
               .says = {"out.png: 24 x 16"},
               .mayChange = {"out.png"},
               .after =
                   [](const fs::path& d, const Ran&) {
                     EXPECT_EQ(bytesOf(d / "victim"), "the user's file");
                     EXPECT_EQ(imaging::ReadPng(d / "out.png").width, 24);
                   }});

  // 2. A picture library that is a pipe: not a library (status -1), never waited on.
  r.push_back({.name = "2 a picture library that is a pipe",
               .setUp =
                   [](const fs::path& d) {
                     writeShow(d, "exit 0\n");
                     fs::remove(d / "show" / "DemoLib.pcl");
                     fifo(d / "show" / "DemoLib.pcl");
                     writeKeys(d, showKeys());
                   },
               .command = dvdemo({}),
               .says = {},
               .mayChange = {"show"},
               .seconds = 20});

  // 3. A narrator that never ends, headless with nobody at the keyboard: stopped at the limit
  //    with a message and status 124, and killed.
  r.push_back({.name = "3 a narrator that never ends",
               .setUp =
                   [](const fs::path& d) {
                     writeShow(d, recordsPids(d) + "exec sleep 1000\n");
                     writeKeys(d, showKeys());
                   },
               .command = dvdemoWithItsNarrator({"--command-limit", "1"}),
               .status = 124,
               .says = {"the command Narrator ran for 1 seconds", "--command-limit"},
               .mayChange = {"show", "pids"}});
  // ... and one ended by a signal meanwhile ends with it, the narrator too.
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
    r.push_back({.name = "3 a signal " + std::to_string(sig) + " while the narrator runs",
                 .setUp =
                     [](const fs::path& d) {
                       writeShow(d, recordsPids(d) + "sleep 1000\n");
                       writeKeys(d, showKeys());
                     },
                 .command = dvdemoWithItsNarrator({}),
                 .meanwhile =
                     [sig](pid_t pid, const fs::path& d) {
                       waitFor(d / "pids");
                       ::kill(pid, sig);
                     },
                 .status = 128 + sig,
                 .mayChange = {"show", "pids"}});
  }

  // 4. A narrator that leaves a child running in the background and exits, also one in a
  //    session of its own (setsid, out of the narrator's group): the child is ended with it
  //    (the run's leftovers are checked for every row).
  for (const std::string how : {"", "setsid "}) {
    r.push_back({.name = "4 a narrator leaving a " + how + "background child",
                 .setUp =
                     [how](const fs::path& d) {
                       writeShow(d, recordsPids(d) + how + "sleep 1000 &\necho $! >> '" +
                                        (d / "pids").string() + "'\nexit 0\n");
                       writeKeys(d, showKeys());
                     },
                 .command = dvdemoWithItsNarrator({}),
                 .mayChange = {"show", "pids"},
                 .after =
                     [](const fs::path& d, const Ran&) {
                       // Each narration with its child, none of them still there.
                       std::ifstream in(d / "pids");
                       int n = 0;
                       for (pid_t pid; in >> pid; ++n) EXPECT_NE(::kill(pid, 0), 0) << pid;
                       EXPECT_GE(n, 6);
                       EXPECT_EQ(n % 2, 0);
                     }});
  }

  // 5. A recording run whose narrator lists what it inherited: nothing but its standard
  //    input, output and error (and what the listing itself opens).
  r.push_back({.name = "5 a narrator looking at its open files while recording",
               .setUp =
                   [](const fs::path& d) {
                     writeShow(d, "ls -l /proc/self/fd >> '" + (d / "fds.txt").string() +
                                      "'\necho listed\n");
                     writeKeys(d, showKeys());
                   },
               .command = dvdemoWithItsNarrator({"--record", "$D/rec"}),
               .says = {},
               .mayChange = {"show", "rec", "fds.txt"},
               .after =
                   [](const fs::path& d, const Ran&) {
                     std::istringstream listing(bytesOf(d / "fds.txt"));
                     int listings = 0;
                     for (std::string line; std::getline(listing, line);) {
                       if (line.starts_with("total")) {
                         ++listings;
                         continue;
                       }
                       const std::size_t arrow = line.find(" -> ");
                       ASSERT_NE(arrow, std::string::npos) << line;
                       std::string fd = line.substr(0, arrow);
                       fd = fd.substr(fd.rfind(' ') + 1);
                       const std::string target = line.substr(arrow + 4);
                       // The shell keeps its script open; ls opens the folder it lists.
                       const bool own =
                           target.ends_with("/Narrator") || target.find("/fd") != std::string::npos;
                       EXPECT_TRUE(fd == "0" || fd == "1" || fd == "2" || own) << line;
                     }
                     EXPECT_GE(listings, 3);  // one a narration
                     EXPECT_TRUE(fs::exists(d / "rec" / "events.jsonl"));
                   }});

  // 6. A script file of half a gigabyte without a line end: read in constant memory, then
  //    undecodable.
  r.push_back({.name = "6 a script line of half a gigabyte",
               .setUp =
                   [](const fs::path& d) {
                     writeShow(d, "exit 0\n");
                     sparseFile(d / "show" / "DVScr.dat", std::uint64_t(512) << 20);
                     writeKeys(d, "input x\n");
                   },
               .command = dvdemo({}),
               .status = 5,
               .mayChange = {"show"},
               .seconds = 120,
               .mostMemoryMiB = 256});

  // 7. The narrator given a voice file that is no file, or a huge one.
  for (const std::string kind : {"folder", "pipe", "device"}) {
    r.push_back({.name = "7 a voice file that is a " + kind,
                 .setUp =
                     [kind](const fs::path& d) {
                       if (kind == "folder") fs::create_directory(d / "v.vox");
                       if (kind == "pipe") fifo(d / "v.vox");
                       if (kind == "device") fs::create_symlink("/dev/zero", d / "v.vox");
                     },
                 .command = {narrator, "$D/v.vox"},
                 .status = 1,
                 .says = {"Cannot read voice file: "},
                 .seconds = 10});
  }
  r.push_back({.name = "7 a voice file of 32 MiB",
               .setUp = [](const fs::path& d) { sparseFile(d / "v.vox", 32 << 20); },
               .command = {narrator, "$D/v.vox"},
               .environment = {"SDL_AUDIODRIVER=no-such-device"},
               .status = 0,
               .seconds = 120,
               .mostMemoryMiB = 128});

  // 8. pcllib asked to write over its own input, --force or not.
  auto library = [](const fs::path& d) {
    writeLibrary(d);
    dvtest::WriteFile(d / "FACE.PCX", dvtest::EncodePcx(dvtest::SolidPicture("FACE.PCX", 8, 4, 3)));
    writePng(d / "a.png");
  };
  const std::vector<std::pair<std::string, std::vector<std::string>>> ownInputs = {
      {"extract", {pcllib, "extract", "--force", "$D/DemoLib.pcl", "face.pcx", "$D/DemoLib.pcl"}},
      {"create", {pcllib, "create", "--force", "$D/FACE.PCX", "$D/FACE.PCX"}},
      {"convert", {pcllib, "convert", "--force", "$D/a.png", "$D/a.png"}},
      {"render", {pcllib, "render", "--force", "$D/DemoLib.pcl", "face.pcx", "$D/DemoLib.pcl"}}};
  for (const auto& [what, command] : ownInputs) {
    r.push_back({.name = "8 pcllib " + what + " onto its own input",
                 .setUp = library,
                 .command = command,
                 .status = 1,
                 .says = {"will not write", "which is being read"}});
  }

  // 9. dvscript encode -f onto a file of mode 600 (kept), a pipe and a link to a device
  //    (refused, left as they are).
  r.push_back(
      {.name = "9 dvscript encode -f keeps the old mode",
       .setUp =
           [](const fs::path& d) {
             dvtest::WriteFile(d / "plain.txt", "Darlivette\nDemo\nN\n");
             dvtest::WriteFile(d / "DVScr.dat", "old");
             fs::permissions(d / "DVScr.dat", fs::perms::owner_read | fs::perms::owner_write);
           },
       .command = {dvscript, "encode", "-f", "$D/plain.txt", "$D/DVScr.dat"},
       .mayChange = {"DVScr.dat"},
       .after =
           [](const fs::path& d, const Ran&) {
             struct stat st {};
             ASSERT_EQ(::stat((d / "DVScr.dat").c_str(), &st), 0);
             EXPECT_EQ(st.st_mode & 07777, 0600u);
             EXPECT_EQ(bytesOf(d / "DVScr.dat"), dvtest::EncodeScript({"Darlivette", "Demo", "N"}));
           }});
  for (const std::string kind : {"pipe", "device"}) {
    r.push_back({.name = "9 dvscript encode -f onto a " + kind,
                 .setUp =
                     [kind](const fs::path& d) {
                       dvtest::WriteFile(d / "plain.txt", "Darlivette\nDemo\nN\n");
                       if (kind == "pipe") fifo(d / "DVScr.dat");
                       if (kind == "device") fs::create_symlink("/dev/null", d / "DVScr.dat");
                     },
                 .command = {dvscript, "encode", "-f", "$D/plain.txt", "$D/DVScr.dat"},
                 .status = 1,
                 .says = {"not a regular file"},
                 .seconds = 10});
  }

  // 10. Inputs that are no files, or far too large: refused at once with a clear message.
  struct Input {
    std::string kind;
    std::function<void(const fs::path&)> make;
    std::string says;
  };
  const std::vector<Input> inputs = {
      {"a device", [](const fs::path& f) { fs::create_symlink("/dev/zero", f); },
       "not a regular file"},
      {"a pipe", [](const fs::path& f) { fifo(f); }, "not a regular file"},
      {"5 GiB", [](const fs::path& f) { sparseFile(f, std::uint64_t(5) << 30); }, "larger than"}};
  for (const Input& in : inputs) {
    r.push_back({.name = "10 dvscript encode from " + in.kind,
                 .setUp = [in](const fs::path& d) { in.make(d / "plain.txt"); },
                 .command = {dvscript, "encode", "$D/plain.txt", "$D/DVScr.dat"},
                 .status = 1,
                 .says = {"plain.txt", in.says},
                 .seconds = 10,
                 .mostMemoryMiB = 256});
    r.push_back({.name = "10 dvscript check of " + in.kind,
                 .setUp = [in](const fs::path& d) { in.make(d / "DVScr.dat"); },
                 .command = {dvscript, "check", "$D/DVScr.dat"},
                 .status = 1,
                 .says = {"DVScr.dat", in.says},
                 .seconds = 10,
                 .mostMemoryMiB = 256});
    r.push_back({.name = "10 pcllib create from " + in.kind,
                 .setUp = [in](const fs::path& d) { in.make(d / "FACE.PCX"); },
                 .command = {pcllib, "create", "$D/L.pcl", "$D/FACE.PCX"},
                 .status = 1,
                 .says = {"FACE.PCX", in.says == "larger than" ? "larger than" : "not a regular"},
                 .seconds = 10,
                 .mostMemoryMiB = 256});
    r.push_back({.name = "10 dvdemo --keys from " + in.kind,
                 .setUp =
                     [in](const fs::path& d) {
                       writeShow(d, "exit 0\n");
                       in.make(d / "keys.txt");
                     },
                 .command = dvdemo({}),
                 .status = 2,
                 .says = {"keys.txt", in.says},
                 .seconds = 10,
                 .mostMemoryMiB = 256});
  }

  // 11. Keys due beyond a day: refused with the line number.
  for (const std::string line : {"at 1e30 \\r", "at 100000 \\r", "on \"Hello\" +90000 \\r",
                                 "at 1000000000000000000000000000000 \\r"}) {
    r.push_back({.name = "11 a key file saying " + line,
                 .setUp =
                     [line](const fs::path& d) {
                       writeShow(d, "exit 0\n");
                       writeKeys(d, "input Ann\\r\n" + line + "\n");
                     },
                 .command = dvdemo({}),
                 .status = 2,
                 .says = {"keys.txt: line 2"},
                 .seconds = 10});
  }

  // 12. A key file line of ten megabytes: refused, in little memory.
  r.push_back({.name = "12 a key file line of ten megabytes",
               .setUp =
                   [](const fs::path& d) {
                     writeShow(d, "exit 0\n");
                     writeKeys(d, "input " + std::string(10 << 20, 'a') + "\n");
                   },
               .command = dvdemo({}),
               .status = 2,
               .says = {"keys.txt"},
               .seconds = 10,
               .mostMemoryMiB = 256});
  r.push_back({.name = "12 a key file line just too long",
               .setUp =
                   [](const fs::path& d) {
                     writeShow(d, "exit 0\n");
                     writeKeys(d, "input Ann\\r\ninput " + std::string(64 * 1024, 'a') + "\n");
                   },
               .command = dvdemo({}),
               .status = 2,
               .says = {"keys.txt: line 2 is longer than 65536 bytes"},
               .seconds = 10});

  // 13. A safe write ended by a signal halfway leaves no temporary file behind; one left by
  //     a write that was killed outright is removed by the next write to the same file, while
  //     one still being written (locked) is left alone.
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
    r.push_back(
        {.name = "13 a safe write ended by signal " + std::to_string(sig),
         .setUp = [](const fs::path& d) { dvtest::WriteFile(d / "L.pcl", "old"); },
         .inProcess =
             [sig](const fs::path& d) {
               files::CleanUpOnEndingSignals();
               files::SafeFile file(d / "L.pcl");
               file.write(std::string(1 << 20, 'x'));
               ::raise(sig);
               return 0;
             },
         .status = 128 + sig,
         .after = [](const fs::path& d, const Ran&) { EXPECT_EQ(bytesOf(d / "L.pcl"), "old"); }});
  }
  r.push_back({.name = "13 a stale temporary file removed by the next write",
               .setUp =
                   [](const fs::path& d) {
                     dvtest::WriteFile(d / "plain.txt", "Darlivette\nDemo\nN\n");
                     dvtest::WriteFile(d / ".DVScr.dat.k1ll3d00.unfinished", "half");
                     dvtest::WriteFile(d / ".DVScr.dat.notmine.txt", "the user's");
                   },
               .command = {dvscript, "encode", "$D/plain.txt", "$D/DVScr.dat"},
               .mayChange = {"DVScr.dat", ".DVScr.dat.k1ll3d00.unfinished"},
               .after =
                   [](const fs::path& d, const Ran&) {
                     EXPECT_FALSE(fs::exists(d / ".DVScr.dat.k1ll3d00.unfinished"));
                     EXPECT_TRUE(fs::exists(d / ".DVScr.dat.notmine.txt"));
                     EXPECT_TRUE(fs::exists(d / "DVScr.dat"));
                   }});
  r.push_back(
      {.name = "13 a temporary file being written is left alone",
       .setUp = [](const fs::path& d) { dvtest::WriteFile(d / "L.pcl", "old"); },
       .inProcess =
           [](const fs::path& d) {
             // A write in progress in another process, and a second write beside it.
             files::SafeFile first(d / "L.pcl");
             first.write("first");
             const pid_t other = ::fork();
             if (other == 0) {
               files::WriteFileSafely(d / "L.pcl", "second");
               ::_exit(0);
             }
             int status = 0;
             ::waitpid(other, &status, 0);
             first.commit();
             return WIFEXITED(status) ? WEXITSTATUS(status) : 99;
           },
       .mayChange = {"L.pcl"},
       .after = [](const fs::path& d, const Ran&) { EXPECT_EQ(bytesOf(d / "L.pcl"), "first"); }});

  // 14. Every signal whose default action ends the program, sent while a recording is being
  //     written and the narrator runs: the program ends by it, the narrator with it, and no
  //     temporary file is left in the recording.
  for (int sig : {SIGQUIT, SIGPIPE, SIGUSR1, SIGUSR2, SIGALRM}) {
    r.push_back({.name = "14 a signal " + std::to_string(sig) + " while recording",
                 .setUp =
                     [](const fs::path& d) {
                       writeShow(d, recordsPids(d) + "sleep 1000\n");
                       writeKeys(d, showKeys());
                     },
                 .command = dvdemoWithItsNarrator({"--record", "$D/rec"}),
                 .meanwhile =
                     [sig](pid_t pid, const fs::path& d) {
                       waitFor(d / "pids");
                       ::kill(pid, sig);
                     },
                 .status = 128 + sig,
                 .mayChange = {"show", "pids", "rec"}});
  }
  // ... and a recording that meets the file size limit (ulimit -f): the write fails with a
  //     message and status 4, instead of SIGXFSZ ending the program with its files half
  //     written.
  r.push_back(
      {.name = "14 a recording past ulimit -f",
       .setUp =
           [](const fs::path& d) {
             writeShow(d, "exit 0\n");
             writeKeys(d, showKeys());
           },
       .command =
           [] {
             std::vector<std::string> c = {"/bin/sh", "-c", "ulimit -f 2; exec \"$@\"", "sh"};
             for (const std::string& a : dvdemo({"--record", "$D/rec"})) c.push_back(a);
             return c;
           }(),
       .status = 4,
       .says = {"File too large"},
       .mayChange = {"show", "rec"}});

  // 15. A project built into a show folder: a picture that is a pipe, a huge PNG, a picture
  //     that is a link out of the project, a narration's words of 100 MB. Each is refused with
  //     its file and why, the pipe never waited on, and nothing is written at all (no OUT).
  const std::vector<std::pair<std::string, std::function<void(const fs::path&)>>> projects = {
      {"a picture that is a pipe",
       [](const fs::path& p) {
         fs::remove(p / "pictures" / "ROOM.png");
         fifo(p / "pictures" / "ROOM.png");
       }},
      {"a PNG of 100000 x 100000 pixels",
       [](const fs::path& p) {
         // A PNG's signature and a header chunk claiming the size: nothing is decoded.
         std::string png = "\x89PNG\r\n\x1a\n";
         png += std::string("\0\0\0\x0dIHDR", 8);
         png += std::string("\0\x01\x86\xa0\0\x01\x86\xa0\x08\x02\0\0\0", 13);
         png += std::string(4, '\0') + std::string(1 << 20, '\0');
         dvtest::WriteFile(p / "pictures" / "ROOM.png", png);
       }},
      {"a picture that is a link out of the project",
       [](const fs::path& p) {
         fs::rename(p / "pictures" / "ROOM.png", p.parent_path() / "outside.png");
         fs::create_symlink(p.parent_path() / "outside.png", p / "pictures" / "ROOM.png");
       }},
      {"a narration's words of 100 MB",
       [](const fs::path& p) {
         dvtest::WriteFile(p / "show.txt",
                           "Maya\nDemo\nV\nINTRO.vox\nROOM\nMAYAPT1U\nTURN01.vox\nHello %1\n"
                           "ROOM\nMAYAPT2U\nTURN02.vox\nGood-bye\n");
         dvtest::WriteFile(p / "voices" / "INTRO.txt", "Hello.\n");
         dvtest::WriteFile(p / "voices" / "TURN01.txt", "Your name, please.\n");
         sparseFile(p / "voices" / "TURN02.txt", std::uint64_t(100) << 20);
       }},
  };
  const std::vector<std::string> projectSays = {"pictures/ROOM.png (a picture) is a pipe",
                                                "is 100000 x 100000 pixels, larger than",
                                                "outside the project",
                                                "voices/TURN02.txt (the words of TURN02.vox) is "
                                                "104857600 bytes, over the 4096"};
  for (std::size_t n = 0; n < projects.size(); ++n) {
    const auto& [what, plant] = projects[n];
    r.push_back({.name = "15 a project with " + what,
                 .setUp =
                     [dvscript, plant](const fs::path& d) {
                       const std::string make =
                           "'" + dvscript + "' new '" + (d / "p").string() + "' > /dev/null";
                       ASSERT_EQ(std::system(make.c_str()), 0);
                       plant(d / "p");
                     },
                 .command = {dvscript, "build", "$D/p", "$D/out"},
                 .status = 1,
                 .says = {projectSays[n], "Nothing was written"},
                 .seconds = 10,
                 .mostMemoryMiB = 256});
  }
  // 16. A show folder is data: a Narrator planted in it (a script, other letter cases, a link
  //     to the shell with shell commands in a voice file) never runs, in a plain run or a
  //     preview; dvdemo's own narrator speaks (and finds no voice file it can play).
  struct Planted {
    std::string kind;
    std::function<void(const fs::path&)> plant;
  };
  const std::vector<Planted> planted = {
      {"a Narrator script", [](const fs::path& d) { plantProgram(d / "show" / "Narrator", d); }},
      {"a NARRATOR script", [](const fs::path& d) { plantProgram(d / "show" / "NARRATOR", d); }},
      {"a narrator script", [](const fs::path& d) { plantProgram(d / "show" / "narrator", d); }},
      {"a Narrator link to the shell",
       [](const fs::path& d) {
         fs::create_symlink("/bin/sh", d / "show" / "Narrator");
         for (const char* voice : {"Sound1.vox", "Intro.vox", "Turn1.vox"}) {
           dvtest::WriteFile(d / "show" / voice, "touch '" + (d / "ran").string() + "'\n");
         }
       }},
  };
  for (const Planted& p : planted) {
    for (const bool preview : {false, true}) {
      r.push_back({.name = "16 " + p.kind + " in the show folder" + (preview ? ", preview" : ""),
                   .setUp =
                       [p](const fs::path& d) {
                         writeVoicedShow(d);
                         p.plant(d);
                       },
                   .command = preview
                                  ? dvdemoMaking({"--from-turn", "1", "--preview", "$D/turn.png"})
                                  : dvdemo({}),
                   .environment = {"SDL_AUDIODRIVER=dummy"},
                   .mayChange = {"show", "turn.png"},
                   .after =
                       [](const fs::path& d, const Ran&) {
                         EXPECT_FALSE(fs::exists(d / "ran")) << "the planted program ran";
                       }});
    }
  }
  // ... and the one way to run it is to name it, which refuses a link or a file without the
  //     execute bit.
  r.push_back({.name = "16 --narrator naming a link to the shell",
               .setUp =
                   [](const fs::path& d) {
                     writeVoicedShow(d);
                     fs::create_symlink("/bin/sh", d / "show" / "Narrator");
                   },
               .command = dvdemo({"--narrator", "$D/show/Narrator"}),
               .status = 2,
               .says = {"--narrator", "symbolic link"},
               .seconds = 10});
  r.push_back({.name = "16 --narrator naming a file without the execute bit",
               .setUp =
                   [](const fs::path& d) {
                     writeVoicedShow(d);
                     dvtest::WriteProgram(d / "show" / "Narrator", "#!/bin/sh\n", false);
                   },
               .command = dvdemo({"--narrator", "$D/show/Narrator"}),
               .status = 2,
               .says = {"--narrator", "not executable"},
               .seconds = 10});

  // 17. Without /proc, dvdemo cannot tell where it is installed: a helper or narrator planted
  //     in the current folder or the show folder is still never run (the configured install
  //     folder is used, and an export there is missing here).
  const auto plantHelpers = [](const fs::path& d) {
    writeVoicedShow(d);
    for (const fs::path& folder : {d, d / "show"}) {
      for (const char* name : {"dvdemo-export", "Narrator", "dvdemo-frontends"})
        plantProgram(folder / name, d);
    }
  };
  r.push_back({.name = "17 a voiced run without /proc beside planted helpers",
               .setUp = plantHelpers,
               .command = withoutProc(dvdemo({})),
               .mayChange = {"show"},
               .after = [](const fs::path& d,
                           const Ran&) { EXPECT_FALSE(fs::exists(d / "ran")) << "a planted ran"; },
               .unavailable = whyNoRunWithoutProc});
  r.push_back({.name = "17 an export without /proc beside planted helpers",
               .setUp = plantHelpers,
               .command = withoutProc(dvdemoMaking({"--export", "$D/out.gif"})),
               .status = 1,
               .says = {"the export program is not installed"},
               .mayChange = {"show"},
               .after = [](const fs::path& d,
                           const Ran&) { EXPECT_FALSE(fs::exists(d / "ran")) << "a planted ran"; },
               .unavailable = whyNoRunWithoutProc});

  // 18. A recording into a folder others can write to is refused with why, before anything is
  //     written; in a sticky folder of the user's own it goes on, and swapping its screens/ for
  //     a folder of links to a file of the user's meanwhile replaces nothing outside it: every
  //     page goes into the screens/ the recording made.
  r.push_back({.name = "18 a recording into a folder everyone can write to",
               .setUp =
                   [](const fs::path& d) {
                     writeShow(d, "exit 0\n");
                     writeKeys(d, showKeys());
                     fs::create_directory(d / "shared");
                     fs::permissions(d / "shared", fs::perms::all);
                   },
               .command = dvdemo({"--record", "$D/shared"}),
               .status = 2,
               .says = {"shared: other users can write to it (mode 0777)", "links"},
               .seconds = 10});
  r.push_back({.name = "18 a link swap in a sticky recording folder",
               .setUp =
                   [](const fs::path& d) {
                     writeShow(d, "sleep 0.2\n");
                     writeKeys(d, showKeys());
                     dvtest::WriteFile(d / "victim", "the user's file");
                     fs::create_directory(d / "shared");
                     fs::permissions(d / "shared", fs::perms::all | fs::perms::sticky_bit);
                   },
               .command = dvdemoWithItsNarrator({"--record", "$D/shared"}),
               .meanwhile =
                   [](pid_t, const fs::path& d) {
                     // Once the first page is there: screens/ moved aside, and in its place a
                     // folder of links to the victim under every name a page could take.
                     waitFor(d / "shared" / "screens" / "0001.txt");
                     fs::rename(d / "shared" / "screens", d / "shared" / "moved");
                     fs::create_directory(d / "shared" / "screens");
                     for (int n = 1; n <= 99; ++n) {
                       char name[16];
                       for (const char* ext : {"txt", "png"}) {
                         std::snprintf(name, sizeof name, "%04d.%s", n, ext);
                         fs::create_symlink(d / "victim", d / "shared" / "screens" / name);
                       }
                     }
                   },
               .mayChange = {"show", "shared"},
               .after =
                   [](const fs::path& d, const Ran&) {
                     EXPECT_EQ(bytesOf(d / "victim"), "the user's file");
                     // The pages after the swap went on into the folder the recording made.
                     EXPECT_TRUE(fs::exists(d / "shared" / "moved" / "0002.txt"));
                     EXPECT_TRUE(fs::is_symlink(d / "shared" / "screens" / "0002.txt"));
                   }});

  // 19. The narrator follows the show's job control (a child of it in a session of its own is
  //     row 4's): Ctrl+Z (SIGTSTP) stops the narrator with the show, SIGCONT goes on with both.
  r.push_back({.name = "19 Ctrl+Z and fg while the narrator runs",
               .setUp =
                   [](const fs::path& d) {
                     writeShow(d, recordsPids(d) + "sleep 1000\n");
                     writeKeys(d, showKeys());
                   },
               .command = dvdemoWithItsNarrator({}),
               .meanwhile =
                   [](pid_t pid, const fs::path& d) {
                     waitFor(d / "pids");
                     pid_t narrator = 0;
                     std::ifstream(d / "pids") >> narrator;
                     ::kill(pid, SIGTSTP);
                     EXPECT_TRUE(reachesState(narrator, 'T')) << "the narrator did not stop";
                     EXPECT_TRUE(reachesState(pid, 'T')) << "the show did not stop";
                     ::kill(pid, SIGCONT);
                     EXPECT_TRUE(reachesState(narrator, 'S')) << "the narrator did not go on";
                     ::kill(pid, SIGTERM);
                   },
               .status = 128 + SIGTERM,
               .mayChange = {"show", "pids"}});

  // 20. The window's captures (Ctrl+F5, Ctrl+F6) into a folder that is full (here: past the
  //     file size limit) leave no empty file under the name they took, and say so; a speaker
  //     recording that a signal ends is put in place as a WAV file of what was recorded.
  const auto speakerFor = [](host::SpeakerAudio& audio, pc::Machine& machine, int ticks) {
    machine.speaker.enqueue(441, std::uint64_t(ticks) * pc::kCyclesPerTick, machine.clock.cycles());
    for (int tick = 0; tick < ticks; ++tick) {
      machine.clock.advanceTicks(1);
      machine.speaker.advance(machine.clock.cycles());
      audio.update(machine);
    }
  };
  const auto capturing = [](int mostBytes, const std::function<void(const fs::path&)>& capture) {
    return [mostBytes, capture](const fs::path& d) {
      files::CleanUpOnEndingSignals();
      const rlimit small{rlim_t(mostBytes), rlim_t(mostBytes)};
      ::setrlimit(RLIMIT_FSIZE, &small);
      try {
        capture(d);
      } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
      }
      return 0;
    };
  };
  r.push_back(
      {.name = "20 a screenshot into a full folder",
       .inProcess = capturing(4096,
                              [](const fs::path& d) {
                                imaging::Image noise;
                                noise.width = 640;
                                noise.height = 480;
                                std::mt19937 random(1);
                                for (int i = 0; i < 640 * 480; ++i)
                                  noise.pixels.push_back(pc::Rgb{std::uint8_t(random()), 0, 0});
                                const fs::path p = host::ReserveNumberedFile(d, "dvdemo", ".png");
                                host::WriteReservedFile(
                                    p, [&](const fs::path& f) { imaging::WritePng(f, noise); });
                              }),
       .status = 1,
       .says = {"dvdemo-0001.png was not saved", "File too large",
                "the empty file reserved for it was removed"},
       .seconds = 10});
  r.push_back({.name = "20 a speaker recording into a full folder",
               .inProcess = capturing(4096,
                                      [speakerFor](const fs::path& d) {
                                        pc::Machine machine(pc::AdapterKind::Cga,
                                                            runtime::LoadPcFonts(), 0);
                                        host::AudioSettings muted;
                                        muted.mute = true;
                                        host::SpeakerAudio audio(muted);
                                        audio.startRecording(d);
                                        speakerFor(audio, machine, 40);
                                        audio.stopRecording();
                                      }),
               .status = 1,
               .says = {"dvdemo-0001.wav was not saved", "File too large",
                        "the empty file reserved for it was removed"},
               .seconds = 10});
  for (int sig : {SIGTERM, SIGHUP, SIGQUIT}) {
    r.push_back({.name = "20 a speaker recording ended by signal " + std::to_string(sig),
                 .inProcess = capturing(1 << 30,
                                        [speakerFor, sig](const fs::path& d) {
                                          pc::Machine machine(pc::AdapterKind::Cga,
                                                              runtime::LoadPcFonts(), 0);
                                          host::AudioSettings muted;
                                          muted.mute = true;
                                          host::SpeakerAudio audio(muted);
                                          audio.startRecording(d);
                                          speakerFor(audio, machine, 40);
                                          ::raise(sig);
                                        }),
                 .status = 128 + sig,
                 .mayChange = {"dvdemo-0001.wav"},
                 .seconds = 10,
                 .after = [](const fs::path& d, const Ran&) {
                   const std::string wav = bytesOf(d / "dvdemo-0001.wav");
                   ASSERT_GT(wav.size(), 44u + 2 * 44100u) << "not the two seconds recorded";
                   const auto le32 = [&](std::size_t at) {
                     return std::uint32_t(std::uint8_t(wav[at])) |
                            std::uint32_t(std::uint8_t(wav[at + 1])) << 8 |
                            std::uint32_t(std::uint8_t(wav[at + 2])) << 16 |
                            std::uint32_t(std::uint8_t(wav[at + 3])) << 24;
                   };
                   EXPECT_EQ(wav.substr(0, 4), "RIFF");
                   EXPECT_EQ(wav.substr(36, 4), "data");
                   EXPECT_EQ(le32(40) % 2, 0u);
                   EXPECT_EQ(le32(4), 36 + le32(40));
                   EXPECT_EQ(44 + le32(40), wav.size() & ~std::size_t(1));
                 }});
  }
  return r;
}

class HostileInput : public testing::TestWithParam<Row> {
 protected:
  static void SetUpTestSuite() { ::prctl(PR_SET_CHILD_SUBREAPER, 1); }
};

TEST_P(HostileInput, EndsSoundlyAndLeavesNothingBehind) {
  const Row& row = GetParam();
  if (row.unavailable) {
    if (const std::string why = row.unavailable(); !why.empty()) GTEST_SKIP() << why;
  }
  for (const char* program : {"dvdemo", "pcllib", "dvscript", "Narrator"})
    ASSERT_TRUE(fs::exists(kBin / program)) << "build the programs first: " << kBin / program;
  dvtest::TempDir temp;
  const fs::path dir = temp / "run";
  fs::create_directory(dir);
  if (row.setUp) row.setUp(dir);
  const auto before = snapshot(dir);

  const Ran ran = run(row, dir);

  ASSERT_TRUE(ran.ended) << "still running after " << row.seconds << " s:\n" << ran.output;
  EXPECT_EQ(ran.status, row.status) << ran.output;
  for (const std::string& text : row.says)
    EXPECT_NE(ran.output.find(text), std::string::npos) << "not said: " << text << "\n"
                                                        << ran.output;
  EXPECT_TRUE(ran.leftRunning.empty()) << ran.leftRunning.size() << " process(es) left running";
  if (row.mostMemoryMiB > 0) {
    EXPECT_LE(ran.maxRssKiB / 1024, row.mostMemoryMiB) << "MiB taken";
  }

  // Nothing changed but what the row may change; no temporary file left anywhere.
  const auto after = snapshot(dir);
  auto allowed = [&](const std::string& path) {
    for (const std::string& prefix : row.mayChange)
      if (path == prefix || path.starts_with(prefix + "/")) return true;
    return false;
  };
  for (const auto& [path, about] : after) {
    const auto was = before.find(path);
    EXPECT_FALSE(was == before.end() && path.ends_with(".unfinished")) << "left behind: " << path;
    if (was == before.end() || was->second != about) {
      EXPECT_TRUE(allowed(path)) << "written: " << path;
    }
  }
  for (const auto& [path, about] : before)
    if (!after.count(path)) {
      EXPECT_TRUE(allowed(path)) << "removed: " << path;
    }
  if (row.after) row.after(dir, ran);
}

INSTANTIATE_TEST_SUITE_P(Findings, HostileInput, testing::ValuesIn(rows()),
                         [](const testing::TestParamInfo<Row>& info) {
                           std::string name;
                           for (char ch : info.param.name)
                             name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
                           return name;
                         });

}  // namespace
