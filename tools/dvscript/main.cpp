// dvscript: stores, reads back and checks the show's script file.
#include <CLI/CLI.hpp>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>

#include "dvscript/check.h"
#include "dvscript/codec.h"
#include "dvscript/files.h"
#include "files/files.h"
#include "project/project.h"
#include "project/show_length.h"
#include "script/rules.h"
#include "version.h"

namespace {

// Exit status when a script is refused, a file cannot be read or written, or a check is not clean;
// kBadUsage stands for a command line that does not parse.
constexpr int kProblem = 1;
constexpr int kBadUsage = 2;

// The whole script is encoded in memory before the output is touched, so one bad line leaves
// SCRIPT as it was. A FileError from reading or writing is not handled here; it goes up to main.
int encode(const std::string& plainFile, const std::string& scriptFile, bool force) {
  const std::string text = dvscript::readFile(plainFile);
  std::string stored;
  try {
    stored = dvscript::encodeScript(dvscript::plainLinesFromText(text));
  } catch (const dvscript::ScriptError& e) {
    std::cerr << "dvscript: " << plainFile << ", " << e.what() << "\nNothing was written.\n";
    return kProblem;
  }
  // The plain file goes along as the source, so naming it as its own output is refused even with
  // --force.
  dvscript::writeFileSafely(scriptFile, stored, force, plainFile);
  return 0;
}

// Decodes every line before printing the first, so a script with a bad line puts nothing on
// standard output, which may be redirected into a file.
int decode(const std::string& scriptFile) {
  const std::string bytes = dvscript::readFile(scriptFile);
  std::vector<std::string> plain;
  try {
    plain = dvscript::decodeScript(bytes);
  } catch (const dvscript::ScriptError& e) {
    std::cerr << "dvscript: " << scriptFile << ", " << e.what() << "\n";
    return kProblem;
  }
  std::cout << dvscript::plainLinesToText(plain) << std::flush;
  // A full disk may show itself only at the flush, so the stream is tested after it and a lost
  // listing does not end with status 0.
  return std::cout ? 0 : kProblem;
}

// An empty library means the default beside the script. With plain and stored both false the form
// is detected from the bytes; the parser refuses a command line that sets both.
struct CheckArguments {
  std::string library;
  bool noLibrary = false, plain = false, stored = false;
};

// Gathers the options, prints the report, then adds the length for a show that reaches an end. The
// script path is made absolute for the show folder because a bare name such as show.txt has an
// empty parent path.
int check(const std::string& scriptFile, const CheckArguments& a) {
  const std::string bytes = dvscript::readFile(scriptFile);
  dvscript::CheckOptions options;
  // A voiced show's words files lie beside its voice files, in the script's folder.
  options.showFolder = std::filesystem::absolute(std::filesystem::path(scriptFile)).parent_path();
  // Empty only with --no-library. Otherwise it holds a path even if no file is there, and that
  // path also goes to ScriptLength below.
  std::optional<std::filesystem::path> library;
  if (!a.noLibrary) {
    // The show reads its library from the show folder, the script's own folder.
    library = a.library.empty() ? std::filesystem::path(scriptFile).parent_path() /
                                      std::string(script::kLibraryName)
                                : std::filesystem::path(a.library);
    std::error_code ec;
    // A library the user named must exist, or the check ends here. A missing default one is only
    // noted on standard output: options.pictures stays empty and the walk goes on without checking
    // names.
    if (std::filesystem::is_regular_file(*library, ec)) {
      options.pictures = dvscript::libraryLookup(*library);
      options.libraryName = library->string();
    } else if (!a.library.empty()) {
      std::cerr << "dvscript: cannot read the library '" << a.library << "'\n";
      return kProblem;
    } else {
      std::cout << "No " << library->string()
                << " beside the script: picture names are not checked (give --library FILE).\n";
    }
  }
  std::optional<dvscript::ScriptForm> form;
  if (a.plain) form = dvscript::ScriptForm::Plain;
  if (a.stored) form = dvscript::ScriptForm::Stored;
  // Settled here as well as in checkScriptFile because the length step below must know whether the
  // bytes still need encoding.
  const dvscript::ScriptForm detected = form.value_or(dvscript::detectForm(bytes));
  dvscript::CheckResult result;
  // Single lines that cannot be stored come back as findings; an exception means the text is no
  // plain script at all, for instance because it holds a tab.
  try {
    result = dvscript::checkScriptFile(bytes, options, form);
  } catch (const dvscript::ScriptError& e) {
    std::cerr << "dvscript: " << scriptFile << ", " << e.what()
              << "\n(read as a plain script; give --stored if it is a stored one)\n";
    return kProblem;
  }
  std::cout << dvscript::formatReport(result, scriptFile);
  // A show that runs to its end is played to find its length, as a plain script once stored.
  if (result.ending != dvscript::Ending::Stop) {
    // Stays empty when encoding throws, and the length is then left out.
    std::optional<std::string> stored;
    try {
      stored = detected == dvscript::ScriptForm::Plain
                   ? dvscript::encodeScript(dvscript::plainLinesFromText(bytes))
                   : bytes;
    } catch (const dvscript::ScriptError&) {
      // A line that cannot be stored is reported above; the show cannot be played as it is.
    }
    if (stored)
      std::cout << project::ScriptLength(*stored, library, options.showFolder.value_or("."));
  }
  std::cout << std::flush;
  // The length has no say in the status. clean() is false for a show that stops with an error and
  // for a finding that is neither a warning nor a hint.
  return result.clean() ? 0 : kProblem;
}

}  // namespace

int main(int argc, char** argv) {
  // Ended by a signal, it leaves no unfinished script file behind.
  files::CleanUpOnEndingSignals();
  CLI::App app{
      "dvscript: writes, reads and checks the show's script file DVScr.dat.\n"
      "A plain script is a UTF-8 text file with one record a line, in the order the show reads "
      "them: the companion's name, the subtitle, the voice flag (V for a voiced show), the "
      "introductory narration, then per turn two picture names, the narration, the user's "
      "line (from the second turn on) and the companion's reply.\n"
      "The script format, its limits, the pictures and their palettes are described in "
      "docs/script-format.md.",
      "dvscript"};
  // Exactly one subcommand must be given, so the dispatch at the end can take check as the case
  // left over.
  app.require_subcommand(1);
  app.set_version_flag("--version", std::string("dvscript ") + dvdemo::kVersion,
                       "Print the version and exit");
  app.footer(
      "Examples:\n"
      "  dvscript encode show.txt DVScr.dat      store show.txt as DVScr.dat\n"
      "  dvscript encode -f show.txt DVScr.dat   the same, replacing an older DVScr.dat\n"
      "  dvscript check DVScr.dat                see how the show will run and end\n"
      "  dvscript check show.txt --library DemoLib.pcl   check the plain script and its pictures\n"
      "  dvscript decode DVScr.dat > show.txt    get the plain lines back\n"
      "  dvscript new myshow                     start a project that plays as it stands\n"
      "  dvscript build myshow out               make the show folder out/ from it");

  std::string plainFile, scriptFile;
  bool force = false;

  CLI::App* enc = app.add_subcommand(
      "encode",
      "Store a plain script as DVScr.dat: every line shifted, ended by CR LF. A line "
      "that cannot be stored is refused with its line and column, and nothing is "
      "written.");
  enc->add_option("PLAIN", plainFile, "the plain script (UTF-8 text)")->required();
  enc->add_option("SCRIPT", scriptFile, "the script file to write, e.g. DVScr.dat")->required();
  enc->add_flag("-f,--force", force, "replace SCRIPT if it already exists");

  CLI::App* dec = app.add_subcommand(
      "decode",
      "Print the plain lines of a script file (UTF-8). An undecodable character is "
      "reported with its line and column.");
  dec->add_option("SCRIPT", scriptFile, "the script file, e.g. DVScr.dat")->required();

  CLI::App* chk = app.add_subcommand(
      "check",
      "Walk a script, plain or stored, in the order the show reads it: report how the "
      "show will end, every line it cannot show or store, every picture its library "
      "lacks, and warnings for what it shows otherwise than meant. Exit status 0 only "
      "when the show ends cleanly and nothing but warnings was reported.");
  CheckArguments checkArgs;
  chk->add_option("SCRIPT", scriptFile,
                  "the script, stored (DVScr.dat) or plain (a file holding a blank or a line "
                  "feed is plain: a stored line never holds one)")
      ->required();
  chk->add_option("--library", checkArgs.library,
                  "the picture library to check the picture names against (default: "
                  "DemoLib.pcl beside SCRIPT)");
  chk->add_flag("--no-library", checkArgs.noLibrary, "do not check the picture names");
  auto* plainFlag = chk->add_flag("--plain", checkArgs.plain, "read SCRIPT as a plain script");
  chk->add_flag("--stored", checkArgs.stored, "read SCRIPT as a stored script")
      ->excludes(plainFlag);

  std::string projectFolder, outFolder;
  CLI::App* bld = app.add_subcommand(
      "build",
      "Make a finished show folder from a project folder (show.txt, pictures/NAME.png or .jpg, "
      "voices/NAME.txt for a voiced show): DVScr.dat, DemoLib.pcl in one shared palette, the "
      "voice files spoken from their words, keys.txt for a headless run, and text/, the "
      "text-layout variant with CGA pictures. Every problem is reported with its file, line or "
      "picture and the fix, and then nothing is written.");
  bld->add_option("PROJECT", projectFolder, "the project folder")->required();
  // May be left out; the default depends on PROJECT, so it is filled in after parsing, where the
  // empty string is tested.
  bld->add_option("OUT", outFolder, "the show folder to make (default: PROJECT/build)");
  bool watch = false;
  bld->add_flag("--watch", watch,
                "build again on every save to the project; a build with problems leaves the last "
                "good show in place");

  std::string newFolder;
  CLI::App* make = app.add_subcommand(
      "new", "Make a new project folder: a three-turn show that builds and plays as it stands");
  make->add_option("DIR", newFolder, "the project folder to make (a new or empty one)")->required();

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    // CLI11 throws for --help and --version too, with exit code 0. Its exit call prints the text
    // or the error, and the other codes are folded into kBadUsage.
    const int status = app.exit(e);
    return status == 0 ? 0 : kBadUsage;
  }

  // ScriptErrors are dealt with inside encode, decode and check, which know the file to name; a
  // FileError already names its file and is caught here for all of them.
  try {
    if (*enc) return encode(plainFile, scriptFile, force);
    if (*dec) return decode(scriptFile);
    if (*bld)
      return (watch ? project::Watch : project::Build)(
          projectFolder,
          outFolder.empty() ? std::filesystem::path(projectFolder) / "build"
                            : std::filesystem::path(outFolder),
          std::cout, std::cerr);
    if (*make) return project::MakeNew(newFolder, std::cout, std::cerr);
    return check(scriptFile, checkArgs);
  } catch (const dvscript::FileError& e) {
    std::cerr << "dvscript: " << e.what() << "\n";
    return kProblem;
  }
}
