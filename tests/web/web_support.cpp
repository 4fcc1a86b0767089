/*
 * Starts and drives the programs that the browser tests need: a shell build of the site, a python3
 * web server on a loopback port, and a headless Chromium spoken to over two pipes. Server and
 * Chromium fork their child in the constructor and end and reap it in the destructor, so an
 * object's scope bounds its process. Commands to the browser go through send(), which writes one
 * JSON message and reads until the answer with the same id arrives; session_ decides whether a
 * command is meant for the page or for the browser itself. Trouble with the browser surfaces as
 * std::runtime_error, a failed site build as an empty path.
 */
#include "web/web_support.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <vector>

namespace webtest {

namespace fs = std::filesystem;

// Nothing is special to the shell inside single quotes except the quote that ends them, so a quote
// in `s` closes the string, adds an escaped quote and opens it again: it's becomes 'it'\''s'.
std::string Quoted(const std::string& s) {
  std::string out = "'";
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// Asks the shell to look the program up without running it. The name goes into the command
// unquoted, so it has to be a plain word.
bool Installed(const std::string& program) {
  return std::system(("command -v " + program + " >/dev/null 2>&1").c_str()) == 0;
}

const fs::path& Site() {
  // The lambda runs at the first call only. A failed build is remembered too, as an empty path, so
  // later tests do not repeat it.
  static const fs::path site = [] {
    const fs::path out = kBuild / "web" / "site";
    const std::string command = "cd " + Quoted(kSource.string()) +
                                " && DV_SKIP_INSTALL=1 DV_NATIVE_BUILD=" + Quoted(kBuild.string()) +
                                " DV_WASM_BUILD=" + Quoted((kBuild / "web" / "wasm").string()) +
                                " scripts/build-web.sh " + Quoted(out.string()) + " >" +
                                Quoted((kBuild / "web" / "build.log").string()) + " 2>&1";
    // The shell opens build.log before it starts the script; without this folder the redirection
    // would fail and the script would not run.
    fs::create_directories(kBuild / "web");
    if (std::system(command.c_str()) != 0) return fs::path();
    return out;
  }();
  return site;
}

namespace {

// Binding to port 0 (left so by the zeroed address) makes the kernel choose a free port, which
// getsockname then reads back. The socket is closed again so that the server can bind the same
// number.
int FreePort() {
  const int s = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof a;
  ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
  ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &length);
  ::close(s);
  return ntohs(a.sin_port);
}

bool Answers(int port) {
  const int s = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(std::uint16_t(port));
  // The connection succeeds once some process listens on the port, whether or not it has accepted
  // anything yet.
  const bool ok = ::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  ::close(s);
  return ok;
}

// The parent of process `pid` and whether it is one of Chromium's renderers, from /proc.
struct ProcessInfo {
  pid_t parent = 0;
  bool renderer = false;
  std::uint64_t peakBytes = 0;
};

// A process can end while it is being looked at. Its files then fail to open, the reads yield
// nothing, and the defaults stay: parent 0, no renderer, 0 bytes.
ProcessInfo InfoOf(pid_t pid) {
  ProcessInfo info;
  const fs::path dir = fs::path("/proc") / std::to_string(pid);
  std::ifstream status(dir / "status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("PPid:", 0) == 0) info.parent = pid_t(std::stol(line.substr(5)));
    // The kernel gives this in kB and stoull stops at the unit: "VmHWM: 2048 kB" becomes 2097152
    // bytes.
    if (line.rfind("VmHWM:", 0) == 0) info.peakBytes = std::stoull(line.substr(6)) * 1024;
  }
  std::ifstream cmdline(dir / "cmdline");
  const std::string args{std::istreambuf_iterator<char>(cmdline), std::istreambuf_iterator<char>()};
  info.renderer = args.find("--type=renderer") != std::string::npos;
  return info;
}

}  // namespace

// http.server's own handler, with a header that lets pages of any origin read its answers.
constexpr const char* kServerForAnyOrigin = R"(
import functools, http.server, sys
class Handler(http.server.SimpleHTTPRequestHandler):
    def end_headers(self):
        self.send_header("Access-Control-Allow-Origin", "*")
        super().end_headers()
handler = functools.partial(Handler, directory=sys.argv[2])
http.server.ThreadingHTTPServer(("127.0.0.1", int(sys.argv[1])), handler).serve_forever()
)";

// The port is chosen before the fork, so that parent and child both know it.
Server::Server(const fs::path& folder, Sharing sharing) : port_(FreePort()) {
  pid_ = ::fork();
  if (pid_ == 0) {
    const std::string port = std::to_string(port_);
    const std::string dir = folder.string();
    // http.server logs its requests to stderr; sent here, they stay out of the tests' own output.
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, 1);
    ::dup2(null, 2);
    // execlp returns only when it failed. The child then leaves through _exit, which skips the
    // exit handlers and buffered output it inherited from the test program.
    if (sharing == kAnyOrigin) {
      ::execlp("python3", "python3", "-c", kServerForAnyOrigin, port.c_str(), dir.c_str(),
               static_cast<char*>(nullptr));
    } else {
      ::execlp("python3", "python3", "-m", "http.server", port.c_str(), "--bind", "127.0.0.1",
               "--directory", dir.c_str(), static_cast<char*>(nullptr));
    }
    ::_exit(127);
  }
  // Waits until the server listens, for about 5 s at most (100 tries, 50 ms apart). Running out of
  // tries is not an error here; up() tells whether the server answers.
  for (int i = 0; i < 100 && !Answers(port_); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

Server::~Server() {
  // The check matters: after a failed fork pid_ is -1, and kill(-1) would signal every process the
  // user may signal.
  if (pid_ > 0) {
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
  }
}

std::string Server::url(const std::string& query) const {
  return "http://127.0.0.1:" + std::to_string(port_) + "/" + query;
}

bool Server::up() const {
  return Answers(port_);
}

Chromium::Chromium(const fs::path& folder, std::chrono::seconds limit,
                   const std::vector<std::string>& flags)
    : limit_(limit) {
  // Index 0 is the end to read from, index 1 the end to write to. O_CLOEXEC keeps these
  // descriptors out of the started program; only the copies made as 3 and 4 below are meant to
  // survive the exec.
  int to[2], from[2];
  if (::pipe2(to, O_CLOEXEC) != 0 || ::pipe2(from, O_CLOEXEC) != 0) {
    throw std::runtime_error("no pipe for Chromium");
  }
  const std::string profile = "--user-data-dir=" + (folder / "profile").string();
  const std::string log = (folder / "chromium.log").string();
  pid_ = ::fork();
  if (pid_ == 0) {
    // The protocol's pipe is the browser's descriptors 3 (commands) and 4 (answers).
    ::dup2(to[0], 3);
    ::dup2(from[1], 4);
    ::fcntl(3, F_SETFD, 0);  // kept open in the browser, also where dup2 had nothing to do
    ::fcntl(4, F_SETFD, 0);
    const int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(out, 1);
    ::dup2(out, 2);
    std::vector<const char*> args = {"chromium",
                                     "--headless",
                                     "--remote-debugging-pipe",
                                     "--disable-gpu",
                                     "--no-first-run",
                                     "--disable-background-networking",
                                     "--disable-component-update",
                                     "--disable-sync",
                                     "--hide-scrollbars",
                                     "--window-size=640,480",
                                     profile.c_str()};
    // Chromium refuses to start as root, as in many containers, while its sandbox is on.
    if (::geteuid() == 0) args.push_back("--no-sandbox");
    for (const std::string& flag : flags) args.push_back(flag.c_str());
    args.push_back("about:blank");
    args.push_back(nullptr);
    ::execvp("chromium", const_cast<char* const*>(args.data()));
    ::_exit(127);
  }
  ::close(to[0]);
  ::close(from[1]);
  // The child's two ends are closed in the parent by now. If the parent kept its copy of from[1],
  // read() would never report the end of the stream after the browser exits.
  toBrowser_ = to[1];
  fromBrowser_ = from[0];
  // session_ is still empty, so this command and the attaching below go to the browser itself.
  const nlohmann::json targets = send({{"method", "Target.getTargets"}});
  std::string target;
  for (const auto& t : targets["targetInfos"]) {
    if (t["type"] == "page") target = t["targetId"];
  }
  if (target.empty()) throw std::runtime_error("Chromium opened no page");
  // With "flatten", commands to the page carry the session id as a field of the message, which is
  // what send() adds from here on.
  session_ = send({{"method", "Target.attachToTarget"},
                   {"params", {{"targetId", target}, {"flatten", true}}}})["sessionId"];
}

Chromium::~Chromium() {
  if (pid_ <= 0) return;
  try {
    // Closing is a command for the browser, not for the page's session. If it fails, the kill
    // below makes sure that waitpid comes back.
    session_.clear();
    send({{"method", "Browser.close"}});
  } catch (const std::exception&) {
    ::kill(pid_, SIGKILL);
  }
  ::close(toBrowser_);
  ::close(fromBrowser_);
  ::waitpid(pid_, nullptr, 0);
}

nlohmann::json Chromium::send(const nlohmann::json& command) {
  nlohmann::json message = command;
  const int id = nextId_++;
  message["id"] = id;
  if (!session_.empty()) message["sessionId"] = session_;
  // The added NUL ends the message. None can occur earlier, because dump() escapes control
  // characters inside strings.
  const std::string text = message.dump() + '\0';
  // A pipe may take only part of a long message at once, so the rest is written in further rounds.
  for (std::size_t sent = 0; sent < text.size();) {
    const ssize_t n = ::write(toBrowser_, text.data() + sent, text.size() - sent);
    if (n <= 0) throw std::runtime_error("Chromium is gone (writing " + command.dump() + ")");
    sent += std::size_t(n);
  }
  // One deadline covers the whole wait; events that keep arriving do not extend it.
  const auto deadline = std::chrono::steady_clock::now() + limit_;
  for (;;) {
    // Events and other answers are passed over; each message ends with a NUL.
    for (std::size_t end; (end = received_.find('\0')) != std::string::npos;) {
      const nlohmann::json answer = nlohmann::json::parse(received_.substr(0, end));
      // What follows the NUL stays for the next round or the next call: after reading {A} NUL {B,
      // the first message is parsed and {B waits for its remainder.
      received_.erase(0, end + 1);
      // Events have no id, and an answer that came too late for an earlier call has a smaller one.
      if (!answer.contains("id") || answer["id"] != id) continue;
      if (answer.contains("error")) {
        throw std::runtime_error("Chromium: " + answer["error"].dump() + " for " + command.dump());
      }
      return answer["result"];
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    pollfd p{fromBrowser_, POLLIN, 0};
    // The time left is tested first because poll takes a negative timeout as "wait forever".
    if (left.count() <= 0 || ::poll(&p, 1, int(left.count())) <= 0) {
      throw std::runtime_error("Chromium did not answer " + command.dump() + " in " +
                               std::to_string(limit_.count()) + " s");
    }
    char buffer[65536];
    const ssize_t n = ::read(fromBrowser_, buffer, sizeof buffer);
    if (n <= 0) throw std::runtime_error("Chromium is gone (waiting for " + command.dump() + ")");
    received_.append(buffer, std::size_t(n));
  }
}

nlohmann::json Chromium::call(const std::string& method, const nlohmann::json& params) {
  nlohmann::json command = {{"method", method}};
  // The default argument {} makes a null json, and then the command is sent without "params".
  if (!params.is_null()) command["params"] = params;
  return send(command);
}

void Chromium::navigate(const std::string& url) {
  const nlohmann::json result = call("Page.navigate", {{"url", url}});
  // A page that cannot be loaded is still a successful answer of the protocol, so send() does not
  // throw for it.
  if (result.contains("errorText")) {
    throw std::runtime_error("Chromium could not open " + url + ": " + result["errorText"].dump());
  }
  // The new document is committed; its elements are all there once it is parsed.
  evaluate(
      "new Promise((done) => document.readyState === 'loading'"
      " ? document.addEventListener('DOMContentLoaded', () => done()) : done())");
}

nlohmann::json Chromium::evaluate(const std::string& expression) {
  const nlohmann::json result =
      call("Runtime.evaluate",
           {{"expression", expression}, {"awaitPromise", true}, {"returnByValue", true}});
  // An exception in the page, or a rejected promise, also arrives inside a successful answer. An
  // expression that yields undefined has no "value" and comes back as null.
  if (result.contains("exceptionDetails")) {
    throw std::runtime_error("the page's script failed: " + result["exceptionDetails"].dump());
  }
  return result["result"].value("value", nlohmann::json());
}

nlohmann::json Chromium::when(const std::string& expression) {
  // The expression is placed in parentheses and evaluated anew at each look, so it must be a
  // single expression without side effects that matter. null counts as a value and ends the wait.
  // Between looks the timer lets the page's own scripts run.
  return evaluate("new Promise((done) => { const look = () => { const v = (" + expression +
                  "); if (v === undefined) setTimeout(look, 20); else done(v); }; look(); })");
}

void Chromium::press(const std::string& key) {
  // For each named key, its Windows virtual key code and the text it types. Tab and the function
  // keys type none and are therefore sent as "rawKeyDown".
  static const std::map<std::string, std::pair<int, std::string>> special = {
      {"Enter", {13, "\r"}}, {"Tab", {9, ""}},  {"F2", {113, ""}},
      {"F3", {114, ""}},     {"F4", {115, ""}}, {"F8", {119, ""}}};
  const auto it = special.find(key);
  // A letter's key code is that of its capital, so "a" and "A" both give 65; the text sent keeps
  // the case.
  const int code = it != special.end() ? it->second.first : std::toupper(key[0]);
  const std::string text = it != special.end() ? it->second.second : key;
  nlohmann::json down = {{"type", text.empty() ? "rawKeyDown" : "keyDown"},
                         {"key", key},
                         {"code", it != special.end() ? key : ""},
                         {"windowsVirtualKeyCode", code}};
  if (!text.empty()) down["text"] = text;
  call("Input.dispatchKeyEvent", down);
  call("Input.dispatchKeyEvent",
       {{"type", "keyUp"}, {"key", key}, {"windowsVirtualKeyCode", code}});
}

void Chromium::chooseFile(const std::string& selector, const fs::path& file) {
  // Node ids belong to the document handed out by DOM.getDocument, so both are asked for anew
  // instead of being kept across navigations.
  const int root = call("DOM.getDocument")["root"]["nodeId"];
  const int node = call("DOM.querySelector", {{"nodeId", root}, {"selector", selector}})["nodeId"];
  call("DOM.setFileInputFiles", {{"nodeId", node}, {"files", {file.string()}}});
}

std::uint64_t Chromium::peakPageMemory() const {
  std::uint64_t peak = 0;
  for (const auto& entry : fs::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    // /proc also holds entries such as "meminfo"; only names made wholly of digits are processes.
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    const ProcessInfo info = InfoOf(pid_t(std::stol(name)));
    if (!info.renderer) continue;
    // One of this browser's: its parent chain reaches the browser's process.
    bool ours = false;
    // A renderer need not be a direct child of the browser. With browser 100, helper 110 and
    // renderer 120, p is 110 and then 100, which matches. The walk ends at process 1, at a
    // vanished process (parent 0) or after 8 steps.
    for (pid_t p = info.parent, hops = 0; p > 1 && hops < 8; p = InfoOf(p).parent, ++hops) {
      if (p == pid_) ours = true;
    }
    if (ours) peak = std::max(peak, info.peakBytes);
  }
  return peak;
}

}  // namespace webtest
