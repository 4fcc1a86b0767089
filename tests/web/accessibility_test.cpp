// The web player as a screen reader meets it: a small show on the real clock in headless
// Chromium, keys typed one at a time as a person types them. While the show runs the page's
// accessibility tree (Accessibility.getFullAXTree) is read every 150 ms: each thing the show says
// must be an entry of its live log within a second of the show saying it, in the order and with
// the words of the native show's transcript. Then F4 opens the transcript pane on the same lines,
// scrolled to the newest, and Tab reaches every control of the page, each with a name.
#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/files.h"
#include "support/run.h"
#include "support/support.h"
#include "web/web_support.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using webtest::kBuild;

// Blanks, line ends and runs of them as one blank, none at the ends: as a screen reader reads.
std::string spoken(const std::string& text) {
  std::string out;
  for (char c : text) {
    const bool blank = c == ' ' || c == '\n' || c == '\t';
    if (blank && (out.empty() || out.back() == ' ')) continue;
    out += blank ? ' ' : c;
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

// The entries of a transcript without their times, as spoken.
std::vector<std::string> transcriptEntries(const std::string& transcript) {
  std::vector<std::string> entries;
  std::istringstream lines(transcript);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("[", 0) == 0)
      entries.push_back(line.substr(line.find(' ') + 1));
    else if (!entries.empty())
      entries.back() += " " + line;
  }
  for (std::string& e : entries) e = spoken(e);
  return entries;
}

// The text of an accessibility node: its static texts' names, in order.
std::string textOf(const std::map<std::string, json>& nodes, const std::string& id) {
  const auto it = nodes.find(id);
  if (it == nodes.end()) return "";
  const json& n = it->second;
  if (n.contains("role") && n["role"].value("value", "") == "StaticText")
    return n.contains("name") ? n["name"].value("value", "") : "";
  std::string text;
  for (const auto& child : n.value("childIds", json::array()))
    text += " " + textOf(nodes, child.get<std::string>());
  return text;
}

json property(const json& node, const std::string& name) {
  for (const auto& p : node.value("properties", json::array()))
    if (p.value("name", "") == name) return p["value"].value("value", json());
  return json();
}

// The live log as the accessibility tree holds it: its node, and the text of each entry.
struct Log {
  json node;
  std::vector<std::string> entries;
};
std::optional<Log> liveLog(webtest::Chromium& page) {
  const json tree = page.call("Accessibility.getFullAXTree");
  std::map<std::string, json> nodes;
  for (const auto& n : tree["nodes"]) nodes[n["nodeId"].get<std::string>()] = n;
  for (const auto& [id, n] : nodes) {
    if (!n.contains("role") || n["role"].value("value", "") != "log") continue;
    Log log{n, {}};
    for (const auto& child : n.value("childIds", json::array())) {
      const std::string text = spoken(textOf(nodes, child.get<std::string>()));
      if (!text.empty()) log.entries.push_back(text);
    }
    return log;
  }
  return std::nullopt;
}

class Accessibility : public webtest::WebPlayerTest {};

TEST_F(Accessibility, AScreenReaderHearsEachUtteranceAsTheShowSaysIt) {
  using namespace std::chrono_literals;
  // A small show, so the real clock takes well under a minute: its every kind of text.
  const fs::path show = webtest::Site() / "accessibility";
  fs::remove_all(show);
  fs::create_directories(show);
  dvtest::WriteScript(
      show, {"Darlivette", "Tiny", "N", "Welcome & good <luck>", "AB", "CD", "Caption one",
             "Hello %1, how are you?", "AB", "CD", "Caption two", "bye"});
  fs::copy_file(kBuild / "sample" / "DemoLib.pcl", show / "DemoLib.pcl");

  // What the native show says, at the same time of day with the same keys.
  dvtest::TempDir native;
  for (const char* name : {"DVScr.dat", "DemoLib.pcl"}) fs::copy_file(show / name, native / name);
  dvtest::RunOptions ro;
  ro.time = "10:00:00";
  ro.keys = "input Ann\\r\n";
  for (int i = 0; i < 4; ++i) ro.keys += "on \"Press ENTER to continue\" +0.5 \\r\n";
  const dvtest::RunResult expected = dvtest::RunShowIn(native.path(), ro);
  ASSERT_EQ(expected.status, 0) << expected.messages;
  const std::vector<std::string> said = transcriptEntries(expected.transcript);
  ASSERT_GT(said.size(), 20u);

  webtest::Server server(webtest::Site());
  ASSERT_TRUE(server.up());
  dvtest::TempDir browser;
  webtest::Chromium page(browser.path());
  page.call("Accessibility.enable");
  page.navigate(server.url("?show=accessibility/&clock=real&time=10:00:00&mute=1"));
  // The page shows its poster, then plays on the first click.
  for (int i = 0; i < 200 && page.evaluate("document.body.dataset.poster").is_null(); ++i)
    std::this_thread::sleep_for(100ms);
  page.evaluate("document.getElementById('dv-screen').dispatchEvent(new MouseEvent('mousedown'))");

  // Each entry as it first shows in the tree, and how long after the page was given it.
  std::vector<std::string> heard;
  std::vector<double> late;
  json log;
  bool typedName = false;
  std::size_t pagesContinued = 0;
  json status;
  for (const auto until = std::chrono::steady_clock::now() + 180s;
       std::chrono::steady_clock::now() < until;) {
    std::this_thread::sleep_for(150ms);
    const std::optional<Log> now = liveLog(page);
    const double seenAt = page.evaluate("performance.now()").get<double>();
    ASSERT_TRUE(now) << "the page has no live log";
    log = now->node;
    if (now->entries.size() > heard.size()) {
      const json saidAt = page.evaluate(
          "[...document.querySelectorAll('#dv-log p')].map((p) => +p.dataset.saidAt)");
      for (std::size_t i = heard.size(); i < now->entries.size(); ++i) {
        heard.push_back(now->entries[i]);
        late.push_back(seenAt - saidAt.at(i).get<double>());
      }
    }
    page.evaluate("document.getElementById('dv-screen').focus()");
    const std::string last = heard.empty() ? "" : heard.back();
    if (!typedName && last.rfind("(type your name", 0) == 0) {
      typedName = true;
      for (const char* key : {"A", "n", "n", "Enter"}) {
        std::this_thread::sleep_for(120ms);
        page.press(key);
      }
    }
    std::size_t prompts = 0;
    for (const std::string& h : heard)
      if (h.size() >= 23 && h.compare(h.size() - 23, 23, "Press ENTER to continue") == 0) ++prompts;
    if (prompts > pagesContinued) {
      pagesContinued = prompts;
      std::this_thread::sleep_for(500ms);
      page.press("Enter");
    }
    status = page.evaluate("document.body.dataset.exitStatus");
    if (!status.is_null()) break;
  }
  ASSERT_EQ(status, "0") << "the show did not end well";
  EXPECT_EQ(property(log, "live"), "polite");
  EXPECT_EQ(log["name"].value("value", ""), "What the show says");
  EXPECT_EQ(heard, said);
  for (std::size_t i = 0; i < heard.size(); ++i) {
    EXPECT_GE(late[i], 0) << heard[i];
    EXPECT_LE(late[i], 1000) << heard[i] << " was in the tree " << late[i] << " ms after";
  }

  // F4, from the screen: the pane shows the same lines, the newest in view.
  page.press("F4");
  std::this_thread::sleep_for(200ms);
  const json pane = page.evaluate(R"((() => {
    const log = document.getElementById("dv-log");
    const box = log.getBoundingClientRect();
    return {
      expanded: document.getElementById("dv-transcript").getAttribute("aria-expanded"),
      width: box.width, height: box.height,
      atNewest: log.scrollTop + log.clientHeight >= log.scrollHeight - 1,
      lines: [...log.querySelectorAll("p")].map((p) => p.innerText),
    };
  })())");
  EXPECT_EQ(pane["expanded"], "true");
  EXPECT_GT(pane["width"].get<double>(), 200);
  EXPECT_GT(pane["height"].get<double>(), 40);
  EXPECT_EQ(pane["atNewest"], true);
  std::vector<std::string> lines;
  for (const auto& l : pane["lines"]) lines.push_back(spoken(l.get<std::string>()));
  EXPECT_EQ(lines, said);

  // Tab from the top of the page: every control, each with a name, and round again.
  page.evaluate("document.activeElement && document.activeElement.blur()");
  std::map<std::string, std::string> named;  // id -> accessible name
  for (int i = 0; i < 20; ++i) {
    page.press("Tab");
    const json id = page.evaluate("document.activeElement ? document.activeElement.id : ''");
    if (!id.is_string() || id.get<std::string>().empty()) continue;
    const json active = page.call("Runtime.evaluate", {{"expression", "document.activeElement"}});
    const json node = page.call(
        "Accessibility.getPartialAXTree",
        {{"objectId", active["result"]["objectId"]}, {"fetchRelatives", false}})["nodes"][0];
    named[id.get<std::string>()] = node.contains("name") ? node["name"].value("value", "") : "";
  }
  for (const char* control :
       {"dv-screen", "dv-fullscreen", "dv-mute", "dv-transcript", "dv-pause", "dv-fast", "dv-speed",
        "dv-speech", "dv-save-keys", "dv-open-folder", "dv-open-zip", "dv-log", "dv-again"}) {
    ASSERT_TRUE(named.count(control)) << "Tab never reaches " << control;
    EXPECT_NE(named[control], "") << control << " has no name";
  }
  EXPECT_EQ(named["dv-screen"], "The show's screen");
}

}  // namespace
