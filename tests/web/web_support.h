#pragma once
// What the web player's browser tests share: the player built once with Emscripten
// (scripts/build-web.sh), a static web server (python3 -m http.server on 127.0.0.1), and
// headless Chromium driven through its DevTools protocol over a pipe.
#include <gtest/gtest.h>
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace webtest {

inline const std::filesystem::path kSource = DV_SOURCE_DIR;
inline const std::filesystem::path kBuild = DV_BINARY_DIR;

// `s` in single quotes for the shell.
std::string Quoted(const std::string& s);
bool Installed(const std::string& program);

// The player's site (build/web/site), built once for every test of the program; empty when the
// build failed (its log is build/web/build.log).
const std::filesystem::path& Site();

// python3's http.server on 127.0.0.1 serving `folder`, stopped with the object. With
// kAnyOrigin its answers let a page of any other origin read them (CORS), as a server that
// wants its files taken would.
class Server {
 public:
  enum Sharing { kOwnOriginOnly, kAnyOrigin };
  explicit Server(const std::filesystem::path& folder, Sharing sharing = kOwnOriginOnly);
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;
  // The address of `query` on this server: "http://127.0.0.1:PORT/" + query.
  std::string url(const std::string& query) const;
  bool up() const;

 private:
  int port_;
  pid_t pid_ = -1;
};

// Headless Chromium with one page, driven through the DevTools protocol (--remote-debugging-pipe).
// Every call waits at most `limit` for its answer and throws std::runtime_error past it, or when
// the browser reports an error.
class Chromium {
 public:
  // `flags` are more of Chromium's options.
  explicit Chromium(const std::filesystem::path& folder,
                    std::chrono::seconds limit = std::chrono::seconds(240),
                    const std::vector<std::string>& flags = {});
  ~Chromium();
  Chromium(const Chromium&) = delete;
  Chromium& operator=(const Chromium&) = delete;

  // One command of the protocol to the page; its result.
  nlohmann::json call(const std::string& method, const nlohmann::json& params = {});
  // Opens `url` in the page, and waits until its document is parsed.
  void navigate(const std::string& url);
  // The value of the JavaScript `expression` in the page, once its promise (if any) settles.
  nlohmann::json evaluate(const std::string& expression);
  // The value of `expression` once it is no longer undefined (polled every 20 ms in the page).
  nlohmann::json when(const std::string& expression);
  // A key pressed and let go, as a keyboard gives it: a character ("A"), or Enter, Tab, F2, F3,
  // F4 or F8.
  void press(const std::string& key);
  // Chooses `file` in the page's <input type=file> that `selector` finds, as a user would.
  void chooseFile(const std::string& selector, const std::filesystem::path& file);
  // The most memory any of the browser's page (renderer) processes has held so far (their
  // peak resident set, VmHWM), in bytes.
  std::uint64_t peakPageMemory() const;

 private:
  nlohmann::json send(const nlohmann::json& message);

  std::chrono::seconds limit_;
  pid_t pid_ = -1;
  int toBrowser_ = -1;
  int fromBrowser_ = -1;
  std::string received_;
  int nextId_ = 1;
  std::string session_;
};

// The browser tests' fixture: skipped, saying why, where Emscripten or Chromium is missing;
// the player built.
class WebPlayerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!Installed("emcc") || !Installed("chromium")) {
      GTEST_SKIP() << "the web player's browser test needs Emscripten (emcc) and Chromium; "
                      "scripts/install-deps.sh installs them";
    }
    ASSERT_FALSE(Site().empty()) << "scripts/build-web.sh failed: see "
                                 << (kBuild / "web" / "build.log");
  }
};

}  // namespace webtest
