// dvscript new: a project that builds and plays as it stands (project.h).
#include <cmath>
#include <functional>

#include "files/files.h"
#include "imaging/png.h"
#include "pc/colours.h"
#include "project/project.h"

namespace project {

namespace fs = std::filesystem;

namespace {

// The script, a note above each record saying what it is.
constexpr const char* kTemplateScript =
    R"(# show.txt: the script, one record a line, in the order the show reads them.
# Lines beginning with "# " are notes for you; dvscript build leaves them out.
#
# The companion's name, written before each of her lines.
Maya
# The subtitle, shown in brackets on the title screen (at most 75 characters).
My First Show
# The voice flag: N shows each narration as a caption. V makes the show voiced: then each
# narration line names a voice file (TURN01.vox) and voices/TURN01.txt holds its words.
N
# The introductory narration, a caption on row 5 (at most 77 characters).
Meet Maya, who is always glad to see you.
# Turn 1, first picture: ROOM, a landscape (a name of 4 to 7 letters), pictures/ROOM.png.
ROOM
# Turn 1, second picture: MAYAPT1U, a portrait (8 letters, the 8th U or S), over the room.
MAYAPT1U
# Turn 1, narration: the caption under the pictures. In this turn the user types a name.
She asks for your name: type it and press ENTER.
# Turn 1, her reply to the name; %1 becomes the name, %2 morning, afternoon or evening.
Good %2, %1! I am so glad you came to see me.
# Turn 2, first picture: the room again (a landscape after a portrait clears the screen).
ROOM
# Turn 2, second picture: another portrait.
MAYAPT2U
# Turn 2, narration.
From the second turn on, the user's side is typed by itself.
# Turn 2, the user's line, typed out letter by letter.
What a lovely room you have.
# Turn 2, her reply. 'Words in single quotes' stay together.
Thank you! Look at the view from my window, I call it 'the Blue Hills' for you.
# Turn 3, first picture: VIEW, a landscape.
VIEW
# Turn 3, second picture: the same landscape.
VIEW
# Turn 3, narration.
Say BYE, GOOD BYE or GOOD-BYE and the closing pages follow.
# Turn 3, the user's line: a farewell ends the show after this turn.
Good-bye
)";

constexpr const char* kTemplateReadme = R"(This is a show project for dvdemo.

  show.txt      the script, a note above each line saying what it is
  pictures/     the pictures: the gallery's HEARTFC1 to HEARTFC3 (208 x 160, each
                drawn over the left 68 pixels of the one before),
                portraits (an 8th letter U or S, at most 254 x 367) and landscapes
                (4 to 7 letters, at most 369 x 254), as PNG or JPEG in any colours
  voices/       for a voiced show (V as the third record): NAME.txt, the words of the
                narration NAME.vox, and Final.txt, said before the closing pages

  dvscript build . build       makes the show folder build/ (and build/text/)
  dvdemo build                 plays it
  dvscript build --watch . build   rebuilds it every time you save

The script's format is in docs/script-format.md of dvdemo's pages (installed:
/usr/share/doc/dvdemo/docs/script-format.md).
)";

using pc::Rgb;

// A picture drawn by a function of the pixel's place.
imaging::Image draw(int width, int height, const std::function<Rgb(int, int)>& colour) {
  imaging::Image image;
  image.width = width;
  image.height = height;
  // The pixels must have their full number before the loop, which writes them by index, row after
  // row from the top.
  image.pixels.resize(std::size_t(width) * std::size_t(height));
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      image.pixels[std::size_t(y) * std::size_t(width) + std::size_t(x)] = colour(x, y);
  return image;
}

// There is no range check: n has to be a valid index of the table, and a negative one would turn
// into a huge number in the cast.
Rgb pcColour(int n) {
  return pc::kPcColours[std::size_t(n)];
}

// A heart of colour `fill` standing in the right part of the picture, on magenta: the gallery
// draws each picture 140 pixels left of the one before, over its left part.
imaging::Image heart(int fill) {
  return draw(208, 160, [fill](int x, int y) {
    // Puts the heart's centre at (140, 75) with 52 pixels to the unit. Rows count downwards, so v
    // is turned round to keep the point at the bottom. The curve reaches about 1.14 units to each
    // side, so the heart spans columns 81 to 199 and stays clear of the left 68, the part that
    // remains in view when the next picture covers the rest.
    const double u = (x - 140) / 52.0, v = (75 - y) / 52.0;
    const double f = std::pow(u * u + v * v - 1, 3) - u * u * v * v * v;
    // f is negative inside the curve and positive outside: at the centre it is -1, so the fill is
    // used.
    return f <= 0 ? pcColour(fill) : pcColour(5);
  });
}

// A room: a wall, a floor and a window of sky and hills.
imaging::Image room() {
  return draw(369, 254, [](int x, int y) {
    // The window is tested before the wall, which would otherwise cover it. The strict comparisons
    // make it 99 pixels each way, columns 231 to 329 and rows 41 to 139.
    if (x > 230 && x < 330 && y > 40 && y < 140)
      return y > 110 - int(15 * std::sin(x / 12.0)) ? pcColour(2) : pcColour(11);
    return y > 190 ? pcColour(6) : pcColour(14);
  });
}

// The view: sky, the blue hills and a sun.
imaging::Image view() {
  return draw(369, 254, [](int x, int y) {
    // The first test that holds decides the colour, so the sun lies in front. A squared radius of
    // 600 is about 24 pixels, which puts it in rows 36 to 84.
    if ((x - 290) * (x - 290) + (y - 60) * (y - 60) < 600) return pcColour(14);
    // The edge of the hills swings 30 rows about row 150, from 120 to 180, so it stays below the
    // sun.
    if (y > 150 + int(30 * std::sin(x / 40.0))) return pcColour(1);
    if (y > 200) return pcColour(2);
    return pcColour(11);
  });
}

// A portrait: a face on a coloured ground, the mouth's curve by `smile`.
imaging::Image portrait(int ground, double smile) {
  return draw(254, 367, [ground, smile](int x, int y) {
    // Places are measured from the middle of the face, at column 127 and row 150. Working with
    // squared distances avoids a square root.
    const int dx = x - 127, dy = y - 150;
    if (dx * dx + dy * dy < 70 * 70) {
      // The eyes are discs of radius 8, at 25 columns to either side and 15 rows above the middle.
      // Eyes and mouth have to be tested before the plain face colour, which would paint over
      // them.
      if ((dx + 25) * (dx + 25) + (dy + 15) * (dy + 15) < 64) return pcColour(0);
      if ((dx - 25) * (dx - 25) + (dy + 15) * (dy + 15) < 64) return pcColour(0);
      if (std::abs(dx) < 30 && std::abs(dy - 25 - int(smile * dx * dx / 100.0)) < 3)
        return pcColour(4);
      return pcColour(12);
    }
    // The shoulders widen towards the bottom: at row 231 the limit is 100 - 136 / 3 = 55 columns
    // from the middle, at the last row, 366, it is 100. The face ends at row 219, so a strip of
    // the ground shows between the two.
    if (y > 230 && std::abs(dx) < 100 - (367 - y) / 3) return pcColour(9);
    return pcColour(ground);
  });
}

}  // namespace

int MakeNew(const fs::path& folder, std::ostream& out, std::ostream& err) {
  std::error_code ec;
  // symlink_status looks at the link itself, so a link that leads nowhere counts as existing and
  // is refused. An empty folder is accepted, as is a path with nothing at it.
  if (fs::exists(fs::symlink_status(folder, ec)) &&
      !(fs::is_directory(folder, ec) && fs::is_empty(folder, ec))) {
    err << "dvscript: " << folder.string()
        << " already exists: give a new folder for the project, so nothing of yours is replaced\n";
    return kBadFolders;
  }
  try {
    fs::create_directories(folder / "pictures");
    fs::create_directories(folder / "voices");
    // Refuse keeps the promise of the message above even if a file turns up after the folder was
    // checked.
    files::WriteFileSafely(folder / "show.txt", kTemplateScript, files::Existing::Refuse);
    files::WriteFileSafely(folder / "README.txt", kTemplateReadme, files::Existing::Refuse);
    // The template's script has captions and does not use this file, but a build asks for it as
    // soon as the voice flag is changed to V.
    files::WriteFileSafely(folder / "voices" / "Final.txt",
                           "Thank you for watching. Maya hopes to see you again soon.\n",
                           files::Existing::Refuse);
    // The names have to match the template's script and the gallery's fixed names, or the new
    // project would not build. All seven are drawn before the first is written. The portraits are
    // 254 x 367 and the landscapes 369 x 254, the largest sizes that the README gives.
    const std::pair<const char*, imaging::Image> pictures[] = {{"HEARTFC1", heart(12)},
                                                               {"HEARTFC2", heart(14)},
                                                               {"HEARTFC3", heart(4)},
                                                               {"ROOM", room()},
                                                               {"VIEW", view()},
                                                               {"MAYAPT1U", portrait(3, 1)},
                                                               {"MAYAPT2U", portrait(13, -0.5)}};
    for (const auto& [name, image] : pictures)
      imaging::WritePng(folder / "pictures" / (std::string(name) + ".png"), image);
  } catch (const std::exception& e) {
    err << "dvscript: " << e.what() << "\n";
    return kProblems;
  }
  out << "Made the project " << folder.string() << "/: show.txt, pictures/, voices/, README.txt.\n"
      << "Build and play it: dvscript build " << folder.string() << " OUT && dvdemo OUT\n";
  return 0;
}

}  // namespace project
