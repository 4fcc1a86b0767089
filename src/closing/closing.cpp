#include "closing/closing.h"

#include <array>
#include <string_view>

#include "sound/sound.h"

namespace closing {

namespace {

using show::Text;

// Screen 1: who makes the product and how to reach them. The address, telephone number and
// online accounts are invented for this demonstration.
constexpr std::array<std::string_view, 20> kInformation = {
    "",
    "                                 Ortelmind",
    "                          P.O. Box 555, Dept. DV92",
    "                         Sampleville, ZZ, USA 00000",
    "                               (555)555-0192",
    "",
    "The above information is valid as of Oct 1992.  If the address and/or phone",
    "number are out of date by the time you get this demo disk, you may contact",
    "us on NetBoard at 77777,777 or on InfoLink at ORTELMND.",
    "",
    "Due to the use of artificial intelligence, dialogue varies continually, and",
    "you may get different responses to statements and questions than seen in this",
    "demonstration.  This demo cannot adequately reflect the variability of Darl-",
    "ivette's replies and her heuristic database.",
    "",
    "Prices as of October 1992, subject to change without notice.  Darlivette and",
    "RAZADER AZIVO are trademarks of Ortelmind, a maker invented for this demo.",
    "Sound Blaster is a trademark of Creative Labs.  Stay tuned for more releases!",
    "",
    "",
};

// Screen 2: the price list. An item row is the name padded to 41 columns, the dots, a blank
// and the price as "$" with three right-aligned digits.
constexpr std::array<std::string_view, 21> kPrices = {
    "                                   PRICES",
    "",
    "Darlivette, the virtual companion        ....... $ 59",
    "",
    "Voice narration of this demo disk        ....... $ 10",
    "",
    "Darlivette Wardrobe Disk                 ....... $ 19",
    "   (Requires Darlivette)",
    "",
    "Personality Pack: three new moods        ....... $ 29",
    "   (Requires Darlivette)",
    "Talking Darlivette voice module          ....... $ 39 (available soon)",
    "   (Requires Darlivette and a Sound Blaster or compatible card)",
    "",
    "Darlivette Deluxe: all of the above      ....... $129",
    "Darlivette screen saver                  .......   free with Deluxe edition",
    "",
    "Shipping and handling, 3rd class mail    ....... $  3",
    "Shipping and handling, 1st class mail    ....... $  4",
    "",
    "ZZ residents add 6% sales tax.  Specify 720K, 1.2M or 1.44M diskette format.",
};

// Screen 3: where else to buy it.
constexpr std::array<std::string_view, 9> kDealers = {
    "", "                  Darlivette may also be available in selected",
    "", "                   computer retail stores or mail order houses",
    "", "                    IF YOUR FAVORITE DEALERS DO NOT CARRY IT",
    "", "                           WHY NOT RECOMMEND IT TO THEM!",
    "",
};

// Screen 4 (only when the show is not voiced): the narration diskette.
constexpr std::array<std::string_view, 5> kNarrationOffer = {
    "", "              A voice narration of this demo disk is also available",
    "", "                                as an add-on diskette",
    "",
};

// Screen 5: copying and sharing. Its fourth text line keeps its trailing blank.
constexpr std::array<std::string_view, 8> kCopying = {
    "",
    "                 COPYING AND SHARING THIS DEMONSTRATION DISK",
    "",
    "You are welcome to copy this demonstration disk and to share it with your",
    "friends, provided that all of its files are copied unchanged and that no fee",
    "is charged beyond the cost of the disk itself. ",
    "Thank you for watching!  Darlivette is looking forward to meeting you again.",
    "",
};

constexpr std::string_view kContinue = "Press ENTER to continue";

// A screen framed by the border above and below its lines; returns the page's text as it is
// said: its lines without their blanks at either end, the empty ones left out.
template <std::size_t N>
Text printFramed(show::Show& s, const Text& border, const std::array<std::string_view, N>& lines) {
  Text said;
  s.rt.PrintLine(border);
  for (std::string_view line : lines) {
    s.rt.PrintLine(Text(line));
    const std::size_t first = line.find_first_not_of(' ');
    if (first == std::string_view::npos) continue;
    said += (said.empty() ? "" : "\n") +
            Text(line.substr(first, line.find_last_not_of(' ') + 1 - first));
  }
  s.rt.PrintLine(border);
  return said;
}

// The end of a page: the prompt (said with the page), the narration or the short tune, a key, a
// clean screen.
void finishPage(show::Show& s, const Text& page) {
  s.rt.PrintText(Text(kContinue));
  s.rt.utter(runtime::UtteranceKind::Page, page + "\n" + Text(kContinue));
  if (show::Voiced(s))
    sound::Narrate(s, "Sound1.vox");
  else
    sound::PlayJingle(s, 1);
  while (s.rt.PollKey().empty()) {
  }
  s.rt.ClearScreen();
}

}  // namespace

void ShowClosingScreens(show::Show& s) {
  const Text border(77, '*');
  s.rt.ClearScreen();

  finishPage(s, printFramed(s, border, kInformation));
  finishPage(s, printFramed(s, border, kPrices));
  finishPage(s, printFramed(s, border, kDealers));

  if (show::Voiced(s)) {
    s.rt.ClearScreen();
  } else {
    finishPage(s, printFramed(s, border, kNarrationOffer));
  }

  s.rt.utter(runtime::UtteranceKind::Page, printFramed(s, border, kCopying));
  if (show::Voiced(s))
    sound::Narrate(s, "Sound1.vox");
  else
    sound::PlayJingle(s, 2);
  s.rt.MoveCursor(20, 1);
  s.rt.PauseSeconds(6);
}

}  // namespace closing
