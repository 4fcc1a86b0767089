// A key script's "on" events as an author writes them: the text as it stands on the screen,
// however the show wrote it.
#include <gtest/gtest.h>

#include "app/run.h"
#include "host/headless/key_script_host.h"
#include "runtime/fonts.h"
#include "runtime/runtime.h"

namespace {

using runtime::Runtime;

struct Case {
  const char* name;
  std::vector<std::string> pieces;  // written one after the other, then a line is read
  std::string keys;
  std::string typed;  // what the line read gets
};

TEST(KeyScriptOnText, FiresWhenTheTextComesOntoTheScreen) {
  const std::vector<Case> cases = {
      {"written word by word",
       {"What ", "is ", "your ", "name?"},
       "on \"What is your name?\" Alex\\r\n",
       "Alex"},
      {"written in one piece", {"What is your name?"}, "on \"your name\" Alex\\r\n", "Alex"},
      {"a letter at a time", {"O", "K", "?"}, "on \"OK?\" yes\\r\n", "yes"},
      // The same text twice: the second event waits for the text to be written anew.
      {"a text that stays counts once",
       {"Press ENTER", "\r", "more ", "Press ENTER"},
       "on \"Press ENTER\" a\non \"Press ENTER\" b\\r\n",
       "ab"},
  };
  for (const Case& c : cases) {
    host::KeyScriptOptions ko;
    ko.keys = host::ParseKeyScript(c.keys);
    host::KeyScriptHost keys(ko);
    runtime::Options machine;
    machine.fonts = runtime::LoadPcFonts();
    std::string typed;
    const app::Program program = [&](Runtime& rt) {
      for (const std::string& piece : c.pieces) {
        if (piece == "\r") {
          rt.PrintLine("");
          continue;
        }
        rt.PrintText(piece);
        rt.PauseSeconds(0.2f);
      }
      typed = rt.ReadLine();
      rt.EndProgram(0);
    };
    EXPECT_EQ(app::RunOnStage({.keys = &keys}, machine, program), 0) << c.name;
    EXPECT_EQ(typed, c.typed) << c.name;
  }
}

}  // namespace
