// mkpanel: writes the sample in-game interface into a folder (the overlay
// folder of the data): the widget definitions "overlay.ini" with the
// landscape editor's tool panel, the navigation panel and the information
// bar; their images "overlay_graphics.ini" and the button pictures of
// "Graphics/"; the English texts "texts/overlay_uk.ini" (labels and hints).
// The layout is made for an 800 x 600 screen. The same bytes on every run.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "../SampleTga.h"

namespace {

constexpr int kButton = 36;  // a tool button's side, and its picture's frames
// Two pixels more than kButton, so neighbouring tool buttons keep a 2-pixel gap. A kButton above
// 38 would make them overlap, because the panel's columns and the grid both step by this value.
constexpr int kGap = 38;     // from one button to the next
constexpr int kSmall = 24;   // the navigation and bar buttons
// A sheet of eight frames is 4 x 32 = 128 pixels wide and 2 x 32 = 64 high. WritePicture draws
// with this side and main writes it into each picture's SIZE line, so the files and their
// definitions change together.
constexpr int kFrame = 32;   // a picture's frame: the pictures' sides are powers of two

// A picture family: a base colour and a glyph.
enum Glyph {
  kHill,
  kValley,
  kLevel,
  kSoil,
  kTree,
  kBush,
  kRock,
  kTool,
  kPassage,
  kItem,
  kResource,
  kFord,
  kCategory,
  kArrow,
  kTime,
  kTexture,
  // WritePicture treats this glyph apart: its first four frames keep their colour instead of
  // turning grey, and its frame 1 becomes a red warning.
  kIcon,
  kHouse,
  kCross
};
// The image name does three jobs: main uses it as the section name in overlay_graphics.ini and,
// with ".tga" added, as the file name, and the widgets refer to it in their TEXTURE lines.
// Renaming a family means changing those TEXTURE lines as well. The colour is the one of the
// normal, raised frame; the other frames are derived from it.
struct Family {
  const char* image;
  Glyph glyph;
  int r, g, b;
};
// main writes one picture and one section per entry, in this order. Names must stay distinct: a
// second entry of the same name would overwrite the first one's file and add a second section of
// that name. Glyphs may repeat; a farm and a soil tool share kSoil and differ by colour.
constexpr Family kFamilies[] = {
    {"EDIT_HILL", kHill, 150, 110, 70},
    {"EDIT_VALLEY", kValley, 130, 100, 80},
    {"EDIT_LEVEL", kLevel, 120, 120, 90},
    {"EDIT_SOIL", kSoil, 110, 90, 50},
    {"EDIT_FOREST", kTree, 40, 110, 50},
    {"EDIT_VEGETATION", kBush, 70, 140, 60},
    {"EDIT_ROCK", kRock, 120, 120, 125},
    {"EDIT_TOOL", kTool, 150, 130, 60},
    {"EDIT_PASSAGE", kPassage, 120, 60, 60},
    {"EDIT_ITEM", kItem, 60, 80, 140},
    {"EDIT_RESOURCE", kResource, 170, 140, 40},
    {"EDIT_FORD", kFord, 50, 100, 160},
    {"EDIT_CATEGORY", kCategory, 90, 80, 70},
    {"EDIT_TEXTURE", kTexture, 70, 70, 70},
    {"NAV_BUTTON", kArrow, 80, 80, 100},
    {"TIME_BUTTON", kTime, 80, 100, 80},
    {"BAR_BUTTON", kCategory, 100, 80, 60},
    {"BAR_ICON", kIcon, 160, 140, 60},
    // The construction menu: its categories (tree_root.ini) and the
    // buildings, whose pictures are named by their prototypes.
    {"CONSTRUCTION_HOUSE", kHouse, 150, 90, 60},
    {"CONSTRUCTION_ROADS", kLevel, 120, 110, 90},
    {"CONSTRUCTION_ROAD", kLevel, 140, 120, 80},
    {"CONSTRUCTION_DESTROY", kCross, 150, 60, 50},
    {"CONSTRUCTION_FOOD", kSoil, 90, 130, 50},
    {"CONSTRUCTION_CITY", kHouse, 90, 90, 140},
    {"CONSTRUCTION_FARMS", kSoil, 110, 140, 60},
    {"CONSTRUCTION_GRANARIES", kItem, 140, 120, 60},
    {"farm", kSoil, 130, 150, 60},
    {"granary", kItem, 160, 130, 60},
    {"keep", kRock, 110, 110, 150},
    {"CONSTRUCTION_DEFENSE", kRock, 130, 100, 100},
    {"CONSTRUCTION_WALLS", kCategory, 140, 110, 110},
    {"CONSTRUCTION_BRIDGES", kFord, 110, 110, 150},
    {"wall", kCategory, 150, 120, 120},
    {"bridge", kFord, 120, 120, 160},
    // The battle chronometer box: the state icons and the faces.
    {"ENNEMI_ICON_NOTHING", kTime, 90, 90, 90},
    {"ENNEMI_ICON_RAZZIA", kCross, 170, 120, 40},
    {"ENNEMI_ICON_WAR", kCross, 180, 40, 40},
    {"ENNEMI_HEAD_01", kIcon, 140, 60, 50},
    {"ICONE_UPSET", kIcon, 170, 150, 40},
};
// The adviser's head in its light messages.
constexpr Family kAdviserHead = {"GFX_ADVISOR_POP_UP_SELECTION", kIcon, 150, 120, 90};

// Tells whether a point of the button's face belongs to the glyph. Each shape is a set of
// inequalities on u and v, so it scales with the frame size. As v grows downwards, a smaller v is
// higher in the picture; reversing that would turn the hill, the tree and the house upside down.
bool InsideGlyph(Glyph glyph, float u, float v) {
  // u, v in [-1, 1], v down.
  const float au = std::fabs(u), av = std::fabs(v);
  switch (glyph) {
    // A triangle with its tip at v = -0.5 and its base at v = 0.55. At the height v = 0.05 the
    // sides lie where -0.5 + 1.1 * au = 0.05, so it reaches from u = -0.5 to 0.5. The valley is
    // the same shape mirrored in v.
    case kHill:
      return v > -0.5f + au * 1.1f && v < 0.55f;
    case kValley:
      return v < 0.5f - au * 1.1f && v > -0.55f;
    case kLevel:
      return av < 0.18f && au < 0.7f;
    case kSoil:
      return au < 0.5f && av < 0.5f;
    // The crown is a triangle from v = -0.7 down to 0.3, and the trunk a bar 0.2 wide below it.
    // The trunk starts at exactly the v where the crown ends, so no gap shows between them.
    case kTree:
      return (v > -0.7f + au * 1.8f && v < 0.3f) || (au < 0.1f && v >= 0.3f && v < 0.65f);
    case kBush:
      return u * u + (v - 0.1f) * (v - 0.1f) < 0.3f;
    // A flattened diamond reaching v = 0.5 at the bottom, with its top cut flat at v = -0.4, which
    // gives a blunt stone rather than a pointed one.
    case kRock:
      return au + av * 1.4f < 0.7f && v > -0.4f;
    case kTool:
      return (au < 0.12f && av < 0.65f) || (av < 0.12f && au < 0.65f);
    // A ring between the radii 0.38 and 0.62, joined with a diagonal band from the top left to the
    // bottom right.
    case kPassage:
      return std::fabs(std::sqrt(u * u + v * v) - 0.5f) < 0.12f || std::fabs(u - v) < 0.12f;
    // The outer test bounds a square; the inner one keeps its rim, from 0.3 to 0.45, and a thin
    // upright bar in the middle, so the rest of the square stays in the base colour.
    case kItem:
      return au < 0.45f && av < 0.45f && (au > 0.3f || av > 0.3f || std::fabs(u) < 0.08f);
    case kResource:
      return au + av < 0.6f;
    // Two copies of one sine wave, the second 0.35 lower, each about 0.2 thick. The factor 6 gives
    // nearly two full waves across the frame, as u runs over 2 units and 12 / 6.28 is about 1.9.
    case kFord:
      return std::fabs(v - 0.15f * std::sin(u * 6.f)) < 0.1f || std::fabs(v - 0.35f - 0.15f * std::sin(u * 6.f)) < 0.1f;
    case kCategory:
      return au < 0.6f && (std::fabs(v + 0.4f) < 0.08f || av < 0.08f || std::fabs(v - 0.4f) < 0.08f);
    case kArrow:
      return (au < 0.1f && av < 0.55f) || (v < -0.1f && v > -0.6f + au * 1.2f && v < -0.1f + 0.f);
    // Two upright bars, each 0.2 wide and centred at u = -0.25 and u = 0.25.
    case kTime:
      return std::fabs(au - 0.25f) < 0.1f && av < 0.5f;
    // A checkerboard of cells 0.25 wide: u + 1 and v + 1 are not negative, so the casts round down
    // to cell numbers from 0 to 7, and a cell is lit when its two numbers have an even sum. The
    // last two tests keep a plain margin around the board.
    case kTexture:
      return (static_cast<int>((u + 1.f) * 4.f) + static_cast<int>((v + 1.f) * 4.f)) % 2 == 0 && au < 0.7f && av < 0.7f;
    case kIcon:
      return u * u + v * v < 0.45f;
    // The roof spreads by one unit of u per unit of v from its tip at v = -0.7 and is 0.6 wide on
    // each side at v = -0.1; the walls below are 0.45 wide on each side, so the roof overhangs
    // them.
    case kHouse:
      return (v > -0.7f + au && v < -0.1f) || (au < 0.45f && v >= -0.1f && v < 0.6f);
    // Both diagonals, with no limit on their length: they run out to the button's border, which
    // WritePicture paints without asking this function.
    case kCross:
      return std::fabs(u - v) < 0.15f || std::fabs(u + v) < 0.15f;
  }
  return false;
}

// Eight frames in two rows of four: disabled up, disabled up under the
// pointer, disabled down, disabled down under the pointer, up, up under the
// pointer, down, down under the pointer. An icon's frames: normal, warning.
bool WritePicture(const std::string& path, const Family& f) {
  const int s = kFrame;
  const int width = s * 4, height = s * 2;
  std::vector<uint32_t> pixels(static_cast<size_t>(width) * static_cast<size_t>(height));
  for (int frame = 0; frame < 8; ++frame) {
    // The frame number holds the state in its bits: below 4 is disabled, bit 2 is pressed, bit 1
    // is under the pointer. Frame 6 is 4 + 2, so enabled, pressed and without the pointer. The
    // order is the one given above the function, and changing it here changes what each place in
    // the sheet shows.
    const bool disabled = frame < 4, down = (frame & 2) != 0, hover = (frame & 1) != 0;
    const bool warning = f.glyph == kIcon && frame == 1;
    int r = f.r, g = f.g, b = f.b;
    // Grey is the mean of the base colour, taken before the steps for pointer and press, so a
    // disabled button still shows both. EDIT_HILL, 150 110 70, gives 330 / 3 = 110.
    if (disabled && f.glyph != kIcon) r = g = b = (r + g + b) / 3;
    if (hover) r += 30, g += 30, b += 30;
    if (down) r -= 40, g -= 40, b -= 40;
    // Replaces the colour outright, so it must come after the pointer step: frame 1 has the
    // pointer bit set and would otherwise end up 30 brighter than the warning red.
    if (warning) r = 200, g = 40, b = 40;
    // The frame's corner in the sheet: four to a row, two rows. Frame 6 starts at x = 2 * 32 = 64,
    // y = 1 * 32 = 32.
    const int x0 = (frame % 4) * s, y0 = (frame / 4) * s;
    for (int y = 0; y < s; ++y)
      for (int x = 0; x < s; ++x) {
        const bool edge = x < 2 || y < 2 || x >= s - 2 || y >= s - 2;
        // A raised button is lit on its top and left borders. The comparison with down swaps light
        // and shadow for the pressed frames, which makes the button look sunk in. Where a lit and
        // a shaded border meet in a corner, the top or left one wins.
        const bool light = (x < 2 || y < 2) != down;
        // Takes the middle of the pixel and maps it to -1..1. With 32 pixels, x = 0 gives -0.96875
        // and x = 31 gives 0.96875, so the glyphs come out evenly on both sides of the centre.
        const float u = (static_cast<float>(x) + 0.5f) / static_cast<float>(s) * 2.f - 1.f;
        const float v = (static_cast<float>(y) + 0.5f) / static_cast<float>(s) * 2.f - 1.f;
        // The face colour is the fallback: a border pixel replaces it, and a glyph pixel does so
        // only when it is not on the border. The 2-pixel bevel therefore stays whole even for
        // glyphs that reach the frame's side. Each pixel is written with full alpha.
        uint32_t c = Argb(255, r, g, b);
        if (edge)
          c = light ? Argb(255, r + 60, g + 60, b + 60) : Argb(255, r - 60, g - 60, b - 60);
        else if (InsideGlyph(f.glyph, u, v))
          c = Argb(255, 235, 230, 210);
        pixels[static_cast<size_t>(y0 + y) * width + static_cast<size_t>(x0 + x)] = c;
      }
  }
  return WriteTga32(path, width, height, pixels);
}

// Collects the two outputs the panel functions build up: the widget sections and the texts they
// refer to. The functions add to one shared object in the order main calls them, and main writes
// both members to disk at the end. Widgets and texts are tied together by keys alone, so a "TEXT =
// key" line needs a matching entry in texts.
class Definitions {
 public:
  // The last section stays open: a property line added right after Widget or Button belongs to the
  // widget just defined. ToolRun and the switch buttons rely on this, so nothing may define
  // another widget between the call and the added line.
  std::string ini;
  // Kept in the order of the calls and written out as it stands. Nothing merges entries, so a key
  // pushed twice appears twice in the text file.
  std::vector<std::pair<std::string, std::string>> texts;  // key, text

  // A widget; size relative to its parent.
  // A widget defined hidden is defined disabled as well, as hiding one at
  // run time does: hidden but enabled, it would still take the mouse's
  // focus from whatever lies under it.
  void Widget(const std::string& name, const char* type, const std::string& parent, int x, int y, int w, int h,
              const std::string& extra = "") {
    // The name becomes the section's title and the four numbers its SIZE line, as x, y, width,
    // height. The extra text is added as it is, so it must consist of whole lines, each with its
    // line break; without the last one, the next property would run into it.
    ini += "\n[" + name + "]\nTYPE = " + type + "\nPARENT = " + parent + "\nSIZE = " + std::to_string(x) + " " +
           std::to_string(y) + " " + std::to_string(w) + " " + std::to_string(h) + "\n" + extra;
    // The search covers the whole of extra, so VISIBLE = 0 may stand anywhere in it. "BACK_COLOR =
    // 30 25 20 220\nVISIBLE = 0\n" gets an ENABLE = 0 line added, while text that already sets
    // ENABLE, to 0 or 1, is left as the caller wrote it. A VISIBLE line added to ini after this
    // call is not seen here.
    if (extra.find(kHidden) != std::string::npos && extra.find("ENABLE =") == std::string::npos) ini += kDisabled;
  }
  static constexpr const char* kHidden = "VISIBLE = 0\n";
  static constexpr const char* kDisabled = "ENABLE = 0\n";
  // A button with a picture, a label and a hint (its own name's text).
  void Button(const std::string& name, const std::string& parent, int x, int y, int size, const char* image,
              const std::string& label, const std::string& hint) {
    std::string extra = std::string("TEXTURE = ") + image + "\n";
    // The label goes through a text key made from the widget's name, so it can be translated. With
    // an empty label no TEXT line is written and no key is made.
    if (!label.empty()) {
      extra += "TEXT = LBL_" + name + "\n";
      texts.push_back({"LBL_" + name, label});
    }
    Widget(name, "BUTTON", parent, x, y, size, size, extra);
    // The hint is stored under the bare widget name and the label under "LBL_" plus that name, so
    // the two never share a key. An empty hint leaves the widget without a text of its own name.
    if (!hint.empty()) texts.push_back({name, hint});
  }
};

// The properties of a list of one column of wrapped text: a list shows
// nothing without a line height.
std::string TextColumn(int width, int lineHeight = 16) {
  // Properties of the LIST widgets. The column's width is chosen by the caller and is often a
  // little less than the widget's: MessageBox makes a list of 420 pixels with a column of 400.
  return "LB_NB_COLUMNS = 1\nLB_COLUMN0_WIDTH = " + std::to_string(width) +
         "\nLB_LINE_HEIGHT = " + std::to_string(lineHeight) + "\n";
}

// Every panel lies in the main frame, over the 3D view, its first child.
constexpr const char* kMainFrame = "MAINFRAME";
constexpr const char* kPanel = "WID_EDITORPANEL";
// The common start of the editor buttons' names. The suffixes below complete it, for example to
// LEFT_EDIT_BUTTON_RELIEF_HILL1.
constexpr const char* kEdit = "LEFT_EDIT_BUTTON";

// The grid of tool buttons right of the two columns: 4 a row.
void GridPlace(int index, int& x, int& y) {
  // Index 0 is at (84, 4). Index 5 is column 1 of row 1: x = 84 + 38 = 122, y = 4 + 38 = 42. The
  // first 84 pixels are left to the two columns of category and group buttons at x = 4 and x = 44.
  x = 84 + (index % 4) * kGap;
  y = 4 + (index / 4) * kGap;
}

// count buttons "<suffix>1".."<suffix><count>"; those past `bound` are
// defined hidden (the panel does not use them).
void ToolRun(Definitions& d, const char* suffix, int count, const char* image, const char* label, const char* hint,
             int bound = 99) {
  // Names and labels count from 1 while the grid counts from 0, hence the n - 1 below. Each run
  // starts at the grid's first cell, so the runs lie on top of one another and the panel has room
  // for one of them at a time.
  for (int n = 1; n <= count; ++n) {
    int x = 0, y = 0;
    GridPlace(n - 1, x, y);
    const std::string name = std::string(kEdit) + suffix + std::to_string(n);
    d.Button(name, kPanel, x, y, kButton, image, label + std::to_string(n),
             std::string(hint) + " " + std::to_string(n));
    // Button has already closed its call to Widget, which therefore could not see the button as
    // hidden; both lines are added by hand. With count 4 and bound 3, buttons 1 to 3 stay usable
    // and button 4 is defined but hidden. The default of 99 lies above the longest run, 24.
    if (n > bound) d.ini += std::string(Definitions::kHidden) + Definitions::kDisabled;
  }
}

// One button at a chosen cell of the same grid as ToolRun. Its name has no number, so the suffix
// must be unique by itself.
void ToolButton(Definitions& d, const char* suffix, int place, const char* image, const char* label, const char* hint) {
  int x = 0, y = 0;
  GridPlace(place, x, y);
  d.Button(std::string(kEdit) + suffix, kPanel, x, y, kButton, image, label, hint);
}

void EditorPanel(Definitions& d) {
  // The size follows from the contents: nine buttons in the first column end at 4 + 8 * 38 + 36 =
  // 344, and four in a grid row end at 84 + 3 * 38 + 36 = 234, inside 350 and 240.
  d.Widget(kPanel, "WIDGET", kMainFrame, 0, 40, 240, 350, "BACK_COLOR = 30 25 20 160\n");
  struct Column {
    const char* suffix;
    const char* label;
    const char* hint;
  };
  // The categories, top down; then the groups' buttons in the second column.
  const Column top[] = {{"_RELIEF", "Rel", "Relief"},
                        {"_TOOLS", "Tls", "Tools"},
                        {"_GROUND", "Gnd", "Ground and passages"},
                        {"_TEXTURE", "Tex", "Textures"},
                        {"_VEGETATION", "Veg", "Vegetation"},
                        {"_ITEMDECOR", "Itm", "Items"},
                        {"_RESOURCES", "Res", "Resources"},
                        {"_BRUSH_BIG", "+", "Larger brush"},
                        {"_BRUSH_SMALL", "-", "Smaller brush"}};
  // The bound 9 is the length of the table above. A new category needs both, and a tenth row would
  // end at 4 + 9 * 38 + 36 = 382, below the panel's 350 pixels.
  for (int i = 0; i < 9; ++i)
    d.Button(std::string(kEdit) + top[i].suffix, kPanel, 4, 4 + i * kGap, kButton, "EDIT_CATEGORY", top[i].label,
             top[i].hint);
  // One row per category that has groups, four places each. The empty braces leave suffix null,
  // and the loop below skips such places, so a short row needs no count. The rows share the second
  // column, one over the other.
  const Column groups[][4] = {
      {{"_RELIEF_HILLS", "Hil", "Hills"},
       {"_RELIEF_VALLEYS", "Val", "Valleys"},
       {"_RELIEF_LEVELS", "Lvl", "Levels"},
       {}},
      {{"_FORESTS", "For", "Forests"},
       {"_VEGETATIONS", "Bsh", "Vegetation"},
       {"_ROCKS", "Rck", "Rocks"},
       {"_CLEARFOREST", "Clr", "Clear forests"}},
      {{"_ITEM_FORDS", "Frd", "Fords"}, {"_ITEM_ITEMS", "Dec", "Decorative items"}, {}, {}},
      {{"_RESOURCE1", "R1", "Stone"}, {"_RESOURCE2", "R2", "Iron"}, {"_RESOURCE3", "R3", "Game"}, {}},
  };
  for (const auto& group : groups)
    for (int i = 0; i < 4; ++i)
      if (group[i].suffix)
        d.Button(std::string(kEdit) + group[i].suffix, kPanel, 44, 4 + i * kGap, kButton, "EDIT_CATEGORY",
                 group[i].label, group[i].hint);
  // The counts are the numbers of variants defined, and the names must match what the panel looks
  // up. These suffixes end without the plural of the group buttons, so _RELIEF_HILL1 and
  // _RELIEF_HILLS stay apart.
  ToolRun(d, "_RELIEF_HILL", 7, "EDIT_HILL", "H", "Hill");
  ToolRun(d, "_RELIEF_VALLEY", 4, "EDIT_VALLEY", "V", "Valley");
  ToolRun(d, "_RELIEF_LEVEL", 6, "EDIT_LEVEL", "L", "Level");
  // The places sort these single buttons into rows of the grid: 0 to 2 are the soils on the first
  // row, 4 and 5 the passage brushes on the second, 8 and 9 the two commands on the third. Place 3
  // and places 6 and 7 stay empty.
  ToolButton(d, "_GROUND_ARID", 0, "EDIT_SOIL", "Ari", "Arid soil");
  ToolButton(d, "_GROUND_POOR", 1, "EDIT_SOIL", "Poo", "Poor soil");
  ToolButton(d, "_GROUND_RICH", 2, "EDIT_SOIL", "Ric", "Rich soil");
  ToolButton(d, "_PASSAGE_NO", 4, "EDIT_PASSAGE", "No", "Impassable");
  ToolButton(d, "_PASSAGE_YES", 5, "EDIT_PASSAGE", "Yes", "Passable");
  ToolButton(d, "_PASSAGE_RESET", 8, "EDIT_PASSAGE", "Rst", "Clear the passages");
  ToolButton(d, "_PASSAGE_RECALC_SLOPE", 9, "EDIT_PASSAGE", "Slp", "Passages from the slopes");
  ToolRun(d, "_FOREST", 10, "EDIT_FOREST", "F", "Forest");
  ToolRun(d, "_VEGETATION", 4, "EDIT_VEGETATION", "B", "Vegetation");
  ToolRun(d, "_ROCK", 10, "EDIT_ROCK", "R", "Rocks");
  ToolRun(d, "_TOOL", 4, "EDIT_TOOL", "T", "Tool");
  // Stone and iron define a fourth button but hide it through the bound of 3; the seven game
  // buttons are shown.
  ToolRun(d, "_RESOURCE1_V", 4, "EDIT_RESOURCE", "S", "Stone", 3);
  ToolRun(d, "_RESOURCE2_V", 4, "EDIT_RESOURCE", "I", "Iron", 3);
  ToolRun(d, "_RESOURCE3_V", 7, "EDIT_RESOURCE", "G", "Game");
  ToolRun(d, "_ITEM_FORD", 1, "EDIT_FORD", "W", "Ford");
  // The longest run: 24 buttons fill six rows, the last one at x = 84 + 3 * 38 = 198, y = 4 + 5 *
  // 38 = 194. The label prefix is empty, so the buttons read just 1 to 24.
  ToolRun(d, "_ITEM_ITEM", 24, "EDIT_ITEM", "", "Item");
  // The texture sub-panel: the soils in the second column, the textures
  // two a row, the shuffles (twice as wide) beside them.
  const Column soils[] = {{"_TEXTURE_DRY", "Dry", "Dry soil"},    {"_TEXTURE_POOR", "Poo", "Poor soil"},
                          {"_TEXTURE_RICH", "Ric", "Rich soil"},  {"_TEXTURE_ROCK", "Rck", "Rock"},
                          {"_TEXTURE_RIVER", "Riv", "River bed"}, {"_TEXTURE_SWAMP", "Swp", "Swamp"}};
  for (int i = 0; i < 6; ++i)
    d.Button(std::string(kEdit) + soils[i].suffix, kPanel, 44, 4 + i * kGap, kButton, "EDIT_CATEGORY", soils[i].label,
             soils[i].hint);
  // Two textures to a row, one row per set. For t = 5, the button is _TEXTURE_6 at x = 122, y =
  // 80, with the hint "Texture 3 b". The labels are left empty, so the picture stays uncovered.
  for (int t = 0; t < 8; ++t)
    d.Button(std::string(kEdit) + "_TEXTURE_" + std::to_string(t + 1), kPanel, 84 + (t % 2) * kGap, 4 + (t / 2) * kGap,
             kButton, "EDIT_TEXTURE", "", "Texture " + std::to_string(t / 2 + 1) + (t % 2 ? " b" : " a"));
  // One shuffle button beside each pair of textures, on the same row. They start at x = 162, just
  // past the second texture's end at 122 + 36 = 158, and end at 234 like the tool grid.
  for (int s = 0; s < 4; ++s) {
    const std::string name = std::string(kEdit) + "_TEXTURE_SHUFFLE" + std::to_string(s + 1);
    // Goes through Widget because Button makes squares. Its hint therefore has to be pushed by
    // hand on the next line, under the widget's own name as Button would do.
    d.Widget(name, "BUTTON", kPanel, 162, 4 + s * kGap, 72, kButton, "TEXTURE = EDIT_TEXTURE\n");
    d.texts.push_back({name, "Both textures of set " + std::to_string(s + 1)});
  }
}

void Navigation(Definitions& d) {
  // The panel ends at y = 514 + 28 = 542, just above the information bar, which starts at 544. Its
  // width is used up exactly: the last time button ends at 162 + 3 * 20 + 20 = 242.
  d.Widget("WID_NAVIGATION", "WIDGET", kMainFrame, 556, 514, 242, 28, "BACK_COLOR = 30 25 20 160\n");
  const char* camera[][3] = {{"BUT_NP_ZOOMIN", "+", "Zoom in"},
                             {"BUT_NP_ZOOMOUT", "-", "Zoom out"},
                             {"BUT_NP_VUE_INTERNE", "o", "Inner view"},
                             {"BUT_NP_CAMERALEFT", "<", "Turn left"},
                             {"BUT_NP_CAMERARIGHT", ">", "Turn right"}};
  for (int i = 0; i < 5; ++i)
    d.Button(camera[i][0], "WID_NAVIGATION", 2 + i * 26, 2, kSmall, "NAV_BUTTON", camera[i][1], camera[i][2]);
  // Stands between the camera buttons, which end at 2 + 4 * 26 + 24 = 130, and the time buttons,
  // which start at 162.
  d.Button("GRO_ADVISOR_RECALL_LIGHTMSG", "WID_NAVIGATION", 134, 2, kSmall, "NAV_BUTTON", "!", "Messages");
  const char* time[][3] = {{"BUT_TIME_PAUSE", "||", "Pause"},
                           {"BUT_TIME_PLAY", ">", "Normal speed"},
                           {"BUT_TIME_PLAY_2", ">>", "Fast"},
                           {"BUT_TIME_PLAY_3", ">>>", "Fastest"}};
  // The time buttons are 20 pixels wide and step by 20, so they touch; the camera buttons keep a
  // gap of 2.
  for (int i = 0; i < 4; ++i)
    d.Button(time[i][0], "WID_NAVIGATION", 162 + i * 20, 2, kSmall - 4, "TIME_BUTTON", time[i][1], time[i][2]);
}

void InfoBar(Definitions& d) {
  const std::string bar = "LOW_INFO_DATE";
  // The bar fills the bottom of the screen, 544 + 56 = 600. It holds two rows: the editor's fields
  // from y = 2, and the game's figures from y = 30.
  d.Widget(bar, "WIDGET", kMainFrame, 0, 544, 800, 56, "BACK_COLOR = 30 25 20 200\n");
  const std::string text = "TEXT_JUSTIFY = LEFT\nTEXT_COLOR = 255 240 200 255\n";
  // The top of the game's row. Icons and buttons sit on it, and the 18-pixel texts start 4 lower
  // to stand about level with the middle of the 24-pixel icons.
  const int y = 30;
  d.Widget("LOW_INFO_TREASURE", "WIDGET", bar, 4, y, kSmall, kSmall, "TEXTURE = BAR_ICON\n");
  d.Widget("LOW_INFO_TREASURE_TEXT", "WIDGET", bar, 30, y + 4, 90, 18, text);
  d.Widget("LOW_INFO_POPULATION", "WIDGET", bar, 124, y, kSmall, kSmall, "TEXTURE = BAR_ICON\n");
  d.Widget("LOW_INFO_POPULATION_TEXT", "WIDGET", bar, 150, y + 4, 70, 18, text);
  d.Widget("LOW_INFO_FOOD", "WIDGET", bar, 224, y, kSmall, kSmall, "TEXTURE = BAR_ICON\n");
  d.Widget("LOW_INFO_FOOD_TEXT", "WIDGET", bar, 250, y + 4, 70, 18, text);
  d.Widget("LOW_INFO_UNEMPLOYED_TEXT", "WIDGET", bar, 324, y + 4, 50, 18, text);
  d.Widget("LOW_INFO_SOLDIERS_TEXT", "WIDGET", bar, 378, y + 4, 56, 18, text);
  d.Widget("LOW_INFO_CITYLEVEL_TEXT", "WIDGET", bar, 438, y + 4, 56, 18, text);
  // Room for the longest date, "30 September, year 1459", before the buttons.
  d.Widget("LOW_INFO_DATE_TEXT", "WIDGET", bar, 498, y + 4, 170, 18, text);
  const char* buttons[][3] = {{"LOW_BUTTON_POPULATION", "P", "Population"},
                              {"LOW_BUTTON_FOOD", "F", "Food"},
                              {"LOW_BUTTON_CITY", "C", "City"},
                              {"LOW_BUTTON_TRANSPORT", "T", "Technology"}};
  // Four buttons, the last from x = 672 + 3 * 32 = 768 to 792. They start just after the date's
  // field, which ends at 498 + 170 = 668, so widening the date means moving them.
  for (int i = 0; i < 4; ++i)
    d.Button(buttons[i][0], bar, 672 + i * 32, y, kSmall, "BAR_BUTTON", buttons[i][1], buttons[i][2]);
  // The editor's row above: the starting food and gold, the terrain sets.
  d.Widget("EDIT_INFO_FOOD", "WIDGET", bar, 4, 3, 130, 22, text + "TEXT = LBL_EDIT_INFO_FOOD\n");
  d.texts.push_back({"LBL_EDIT_INFO_FOOD", "Food"});
  // The edit field is a child of its label, so its position counts from the label's corner and it
  // moves with it: 50 pixels are left for the word, and 50 + 76 = 126 stays inside the label's
  // 130.
  d.Widget("EDIT_FOOD", "EDIT", "EDIT_INFO_FOOD", 50, 0, 76, 22, "BACK_COLOR = 60 50 40 255\n" + text);
  d.Widget("EDIT_INFO_GOLD", "WIDGET", bar, 140, 3, 140, 22, text + "TEXT = LBL_EDIT_INFO_GOLD\n");
  d.texts.push_back({"LBL_EDIT_INFO_GOLD", "Gold"});
  d.Widget("EDIT_GOLD", "EDIT", "EDIT_INFO_GOLD", 50, 0, 86, 22, "BACK_COLOR = 60 50 40 255\n" + text);
  for (int i = 0; i < 3; ++i)
    d.Button("TEXTURE_SET" + std::to_string(i), bar, 290 + i * 28, 2, kSmall, "EDIT_TEXTURE", std::to_string(i),
             "Terrain set " + std::to_string(i));
  // An empty box of no size: it takes up a name in the main frame and shows nothing by itself.
  d.Widget("LOW_LIST_ADVISERS", "WIDGET", kMainFrame, 0, 0, 0, 0);
}

// The profiler panel: a clear area over the report, its six buttons in a
// row below it.
void ProfilerPanel(Definitions& d) {
  const std::string panel = "WID_PROFILERPANEL";
  // The back has an alpha of 0, so the report can be seen through the panel. The buttons stand at
  // y = 430 and end at 454, which leaves the area above them clear.
  d.Widget(panel, "WIDGET", kMainFrame, 250, 40, 520, 460, "BACK_COLOR = 0 0 0 0\n");
  const char* buttons[][3] = {{"PROFILER_UP", "^", "Previous line"},    {"PROFILER_DOWN", "v", "Next line"},
                              {"PROFILER_BACK", "<", "Parent section"}, {"PROFILER_ENTER", ">", "Enter the section"},
                              {"PROFILER_RESET", "R", "Restart"},       {"PROFILER_STOP", "S", "Stop"}};
  for (int i = 0; i < 6; ++i)
    d.Button(buttons[i][0], panel, 4 + i * 28, 430, kSmall, "NAV_BUTTON", buttons[i][1], buttons[i][2]);
}

// The start-game box, hidden until a level's script opens it: the
// objective's text, the seven map buttons in a row, the start button.
void StartGameBox(Definitions& d) {
  const std::string box = "BOX_START_GAME";
  // There is no ENABLE line here; Widget adds one because of VISIBLE = 0. The children are defined
  // visible, as the box alone is switched.
  d.Widget(box, "WIDGET", kMainFrame, 200, 150, 400, 220, "BACK_COLOR = 30 25 20 220\nVISIBLE = 0\n");
  d.Widget("BOX_START_GAME_OBJECTIF", "WIDGET", box, 10, 10, 380, 120, "TEXT_COLOR = 255 240 200 255\n");
  const char* maps[][3] = {{"BOX_START_GAME_MAP_TERRITORY", "Ter", "Territory"},
                           {"BOX_START_GAME_MAP_WATER", "Wat", "Water"},
                           {"BOX_START_GAME_MAP_FOOD", "Fd", "Food"},
                           {"BOX_START_GAME_MAP_FAITH", "Fth", "Faith"},
                           {"BOX_START_GAME_MAP_LEISURE", "Lei", "Leisure"},
                           {"BOX_START_GAME_MAP_DISEACE_RISKS", "Dis", "Disease risks"},
                           {"BOX_START_GAME_MAP_WALLS", "Wal", "Walls"}};
  // Each map button stays down until pressed again or another one is.
  for (int i = 0; i < 7; ++i) {
    // Seven buttons end at 10 + 6 * 40 + 36 = 286, clear of the start button at 346.
    d.Button(maps[i][0], box, 10 + i * 40, 140, kButton, "BAR_BUTTON", maps[i][1], maps[i][2]);
    // Must follow the Button call directly: the line joins that button's still open section. After
    // the next Button call it would turn the wrong one into a switch.
    d.ini += "BTN_SUB_TYPE = SWITCH\n";
  }
  d.Button("BOX_START_GAME_START_BUTTON", box, 346, 140, kButton, "NAV_BUTTON", "Go", "Start the game");
  // No widget of this box names this key: the objective's widget is defined without a TEXT line,
  // and its text comes from outside the layout.
  d.texts.push_back({"SAMPLE_OBJECTIVE", "Build houses for the people and keep the granary full."});
}

// The construction menu's texts: its entries' names (the keys of
// "tree_root.ini" with spaces as underscores) and the words of its hints.
void ConstructionTexts(Definitions& d) {
  // The keys are looked up as they stand, so their mixed spelling matters: some are in capitals,
  // others, such as Food_Buildings or info_farm, are not. The @ signs in info_house mark a value
  // filled in by the reader of the text and must be kept whole.
  const char* texts[][2] = {{"BUTTON_HOUSE", "House"},
                            {"ROADS", "Roads"},
                            {"BUTTON_ROAD", "Road"},
                            {"BUTTON_ROAD_DESTRUCTION", "Remove roads"},
                            {"Food_Buildings", "Food"},
                            {"BUTTON_FARM", "Farms"},
                            {"BUTTON_GRANARY", "Granaries"},
                            {"City_Buildings", "City"},
                            {"BUTTON_KEEP", "Keep"},
                            {"Defense_Buildings", "Defense"},
                            {"BUTTON_WALL", "Walls"},
                            {"BUTTON_BRIDGE", "Bridges"},
                            {"PANEL_CONSTRUCTION_HINT_HOUSE_COST", "House"},
                            {"PANEL_CONSTRUCTION_HINT_COST", "Cost"},
                            {"PANEL_CONSTRUCTION_HINT_UNIT", "per section"},
                            {"PANEL_CONSTRUCTION_UPKEEP_COST", "Upkeep"},
                            {"BUILDING_FORBIDDEN", "This building is forbidden here"},
                            {"HINT_ACTION_NEEDTECHNO", "Needs"},
                            {"HINT_REQUIRED_NUMBER", "number"},
                            {"HINT_REQUIRED_LEVEL", "level"},
                            {"TROOPSMAX", "Soldiers"},
                            {"HINT_BUILDING_INFLUENCE", "Influence"},
                            {"RANGE_IMPACT", "range"},
                            {"METER", "m"},
                            {"TEXT_BOX_BUILDING_BONUS_FOOD_TARGET", "Raises the food of"},
                            {"TEXT_DETAIL_POPULATION_CITY_WORKERS", "workers"},
                            {"info_house", "Homes for @PROTO@@house@@SIM@@MaxPopulation people of the city."},
                            {"info_farm", "Grows food on the fields around it."},
                            {"info_granary", "Stores the food of the city."},
                            {"info_keep", "The lord's keep."}};
  for (const auto& text : texts) d.texts.push_back({text[0], text[1]});
}

// A text widget of a panel, empty until the panel writes it.
void Text(Definitions& d, const std::string& name, const std::string& parent, int x, int y, int w, int h,
          const std::string& text, const std::string& label = "") {
  // Starts from the caller's style lines and adds a TEXT line for a fixed label. The key is made
  // from the name, as Button does, but no hint is stored under the bare name.
  std::string extra = text;
  if (!label.empty()) {
    extra += "TEXT = LBL_" + name + "\n";
    d.texts.push_back({"LBL_" + name, label});
  }
  d.Widget(name, "WIDGET", parent, x, y, w, h, extra);
}

// The monthly budget of the city panel, its header and its three
// sub-panels: the month's constructions, the upkeep lists and the incomes.
void BudgetPanels(Definitions& d, const std::string& back, const std::string& text) {
  const std::string month = "LOW_SUP_DETAIL_BUDGET_MONTH";
  // Six rows of 17 pixels from y = 20 end at 122, inside the height of 126. The columns are the
  // titles at 6, the switches at 128, this month at 150 and last month at 270.
  d.Widget(month, "WIDGET", kMainFrame, 150, 380, 400, 126, back);
  Text(d, month + "_TITLE", month, 6, 2, 200, 16, text, "Budget of the month");
  Text(d, month + "_HEAD", month, 150, 2, 240, 16, text, "This month    Last month");
  // Each row has the part of the name, the title and a mark. A mark that is not empty gives the
  // row a switch button; the letter itself is not used.
  const char* rows[][3] = {{"BUILDCOST", "Construction", "b"},    {"UPKEEPCOST", "Upkeep", "b"},
                           {"UPKEEPCOST_SOLDIERS", "Troops", ""}, {"INCOMES", "Incomes", "b"},
                           {"GOLDEND", "Gold at month end", ""},  {"PROFITS", "Profit", ""}};
  for (int r = 0; r < 6; ++r) {
    const int y = 20 + r * 17;
    const std::string row = rows[r][0];
    const bool button = rows[r][2][0] != 0;
    Text(d, month + "_" + row + "_TITLE", month, 6, y, 120, 17, text, rows[r][1]);
    // The title serves a second time as the button's hint. The label is empty, as a button of 16
    // pixels has no room for a word.
    if (button) d.Button(month + "_" + row + "_BUTTON", month, 128, y, 16, "BAR_BUTTON", "", rows[r][1]);
    if (button) d.ini += "BTN_SUB_TYPE = SWITCH\n";
    Text(d, month + "_" + row + "_VALUE", month, 150, y, 100, 17, text);
    // The name of last month's value is irregular for one row. UPKEEP gives
    // LOW_SUP_DETAIL_BUDGET_MONTH_PAST_UPKEEPCOST_VALUE, but the troops' row ends in _LAST_VALUE
    // and has no _PAST_. The names are fixed keys, so the two forms must not be made alike here.
    const std::string past =
        row == "UPKEEPCOST_SOLDIERS" ? month + "_UPKEEPCOST_SOLDIERS_LAST_VALUE" : month + "_PAST_" + row + "_VALUE";
    Text(d, past, month, 270, y, 100, 17, text);
  }
  Text(d, "LOW_SUP_DETAIL_BUDGET_TAXE", kMainFrame, 430, 360, 120, 20, back + text, "Taxes");
  // The month's constructions and demolitions: the entries are made by
  // the panel.
  const std::string build = "LOW_SUP_DETAIL_BUDGET_BUILDDESTROY";
  // The two headings stand at y = 10 and 90 and split the 165 pixels into two parts, with the room
  // below each left for the entries.
  d.Widget(build, "WIDGET", kMainFrame, 80, 190, 470, 165, back);
  Text(d, build + "_BUILT", build, 6, 10, 200, 16, text, "Built this month");
  Text(d, build + "_DESTROYED", build, 6, 90, 200, 16, text, "Destroyed this month");
  // The upkeep: its category buttons, its list and the categories' panels.
  const std::string upkeep = "LOW_SUP_DETAIL_BUDGET_UPKEEP";
  d.Widget(upkeep, "WIDGET", kMainFrame, 80, 300, 470, 30, back);
  // The first entry is the total over the categories. It gets a button like the others, but its
  // panel has contents and is built separately below.
  const char* categories[][2] = {
      {"GLOBAL", "All"}, {"FOOD", "Food"}, {"SOCIAL", "Social"}, {"DEFENSE", "Defence"}, {"TRANSPORT", "Transport"}};
  for (int c = 0; c < 5; ++c) {
    d.Button(upkeep + "_BUTTON_" + categories[c][0], upkeep, 4 + c * 26, 3, kSmall, "BAR_BUTTON", "", categories[c][1]);
    d.ini += "BTN_SUB_TYPE = SWITCH\n";
    // The category panels share one rectangle with the general list's panel, so they can replace
    // each other in place. Index 0 is left out because its panel is defined after the loop; making
    // it here too would give two sections of one name.
    if (c > 0) d.Widget(upkeep + "_PANEL_" + categories[c][0], "WIDGET", kMainFrame, 80, 250, 470, 90, back);
  }
  const std::string list = upkeep + "_PANEL_GLOBAL";
  d.Widget(list, "WIDGET", kMainFrame, 80, 250, 470, 90, back);
  Text(d, list + "_TITLE", list, 6, 6, 200, 16, text, "Upkeep by building");
  d.Button(list + "_BOUTON_FERMETURE", list, 446, 4, 20, "NAV_BUTTON", "", "Close");
  d.Button(list + "_BOUTON_LEFT", list, 4, 40, 16, "NAV_BUTTON", "", "Previous page");
  d.Button(list + "_BOUTON_RIGHT", list, 450, 40, 16, "NAV_BUTTON", "", "Next page");
  // The incomes: the tax census by wealth and the five rates.
  const std::string income = "LOW_SUP_DETAIL_BUDGET_INCOME";
  d.Widget(income, "WIDGET", kMainFrame, 250, 240, 300, 116, back);
  d.Button(income + "_BOUTON_FERMETURE", income, 276, 4, 20, "NAV_BUTTON", "", "Close");
  // Three rows of 17 pixels from y = 6 end at 57, which is where the row of totals starts. Each
  // has a title, a count and an amount; the total has no count.
  const char* groups[][2] = {{"RICH", "Rich"}, {"MIDDLE", "Middle"}, {"POOR", "Poor"}};
  for (int g = 0; g < 3; ++g) {
    const int y = 6 + g * 17;
    Text(d, income + "_" + groups[g][0] + "_TITLE", income, 6, y, 80, 17, text, groups[g][1]);
    Text(d, income + "_" + groups[g][0] + "_NB", income, 90, y, 80, 17, text);
    Text(d, income + "_" + groups[g][0] + "_TAX", income, 180, y, 80, 17, text);
  }
  Text(d, income + "_TOTAL_TITLE", income, 6, 57, 80, 17, text, "Total");
  Text(d, income + "_TOTAL", income, 180, 57, 80, 17, text);
  // These parts of the names are fixed keys and do not match the wording of the texts below: LOW1
  // is the first button, labelled 1, and HIGH2 the fifth, labelled 5.
  const char* rates[] = {"LOW1", "LOW2", "MIDDLE", "HIGH1", "HIGH2"};
  for (int r = 0; r < 5; ++r) {
    // The hint is empty on purpose of the call: Button then pushes no text under the button's own
    // name, and the rates' words are stored under separate keys below.
    d.Button(income + "_TAXRATE_" + rates[r] + "_BUTTON", income, 6 + r * 28, 84, kSmall, "BAR_BUTTON",
             std::to_string(r + 1), "");
    d.ini += "BTN_SUB_TYPE = SWITCH\n";
  }
  const char* hints[][2] = {{"MONTHBUDGET_INCOME_TAXRATE_VERY_LOW_TITLE", "Very low taxes"},
                            {"MONTHBUDGET_INCOME_TAXRATE_LOW_TITLE", "Low taxes"},
                            {"MONTHBUDGET_INCOME_TAXRATE_MIDDLE_TITLE", "Middle taxes"},
                            {"MONTHBUDGET_INCOME_TAXRATE_HIGH_TITLE", "High taxes"},
                            {"MONTHBUDGET_INCOME_TAXRATE_VERY_HIGH_TITLE", "Very high taxes"},
                            {"TEXT_SELECTION_STANDING_FAITH_PREVISION", "Faith:"},
                            {"TEXT_SELECTION_STANDING_LEISURE_PREVISION", "Leisure:"},
                            {"MESSAGE_GOLD_SHORTAGE", "The treasury will be empty at the end of the month."}};
  for (const auto& hint : hints) d.texts.push_back({hint[0], hint[1]});
}

// The three history graphs of the population panel, with their scales.
void HistoryGraphs(Definitions& d, const std::string& back, const std::string& text) {
  const char* graphs[] = {"LOW_SUP_DETAIL_POPULATION_GRAPH_POP_WORKERS", "LOW_SUP_DETAIL_CITY_GRAPH_TREASURE",
                          "LOW_SUP_DETAIL_FOOD_GRAPH_FOODSTOCK"};
  for (const char* graph : graphs) {
    // The scale's texts are 12 high, so the 6 taken off centres each on its mark. The marks are
    // 132 / 4 = 33 apart: value 1 is centred at y = 30 + 132 - 33 = 129 and value 4 at 30, the top
    // of the curves' area.
    d.Widget(graph, "WIDGET", kMainFrame, 150, 290, 400, 220, back);
    // The scale from the bottom quarter up, beside the curves' height.
    for (int v = 1; v <= 4; ++v)
      Text(d, std::string(graph) + "_VAL" + std::to_string(v), graph, 2, 30 + 132 - v * 33 - 6, 36, 12, text);
  }
}

// The technology tree: seven domains down, the start and six workshops
// across, the grid's icons made by the panel from the domain files; below
// the grid, what a click on an icon shows.
void TechnologyTree(Definitions& d, const std::string& back, const std::string& text) {
  const std::string tree = "LOW_SUP_DETAIL_TECHNO_TREE";
  d.Widget(tree, "WIDGET", kMainFrame, 90, 20, 620, 510, back);
  // The dark field behind the icons: seven columns of 74 make 518 of its 520 pixels, and seven
  // rows of 50 make its 350. The headings above and the domain names at the left use the same
  // steps, so a change of one must be made in all three.
  d.Widget("LOW_SUP_TREETECH_BLACK", "WIDGET", tree, 80, 30, 520, 350, "BACK_COLOR = 10 10 10 200\n");
  const char* columns[][2] = {{"BEGIN", "Start"},      {"CARPENTER", "Carpenter"}, {"MASON", "Mason"},
                              {"BLACKSMITH", "Smith"}, {"ARCHITECT", "Architect"}, {"MECANICIAN", "Mechanic"},
                              {"ENGINEER", "Engineer"}};
  for (int c = 0; c < 7; ++c)
    Text(d, std::string("LOW_SUP_DETAIL_TECHNO_CITY_") + columns[c][0], tree, 80 + c * 74, 6, 72, 22,
         text + "TEXTURE = BAR_BUTTON\n", columns[c][1]);
  const char* rows[][2] = {{"TRANSPORT", "Transport"}, {"WATER", "Water"},   {"FOOD", "Food"},
                           {"DEFENSE", "Defence"},     {"SOCIAL", "Social"}, {"HEALTH", "Health"},
                           {"LEISURE", "Leisure"}};
  for (int r = 0; r < 7; ++r)
    Text(d, std::string("LOW_SUP_DETAIL_TECHNO_CITY_DOMAIN_") + rows[r][0], tree, 4, 30 + r * 50, 74, 48, text,
         rows[r][1]);
  d.Widget(tree + "_ICON", "WIDGET", tree, 6, 390, 32, 32, "VISIBLE = 0\n");
  // Lies in the same place as the "click an icon" message defined next. The list starts hidden and
  // the message visible, so the area below the grid shows one of the two.
  d.Widget(tree + "_LISTBOX", "LIST", tree, 44, 390, 330, 116, text + "VISIBLE = 0\n" + TextColumn(320));
  Text(d, tree + "_ICON_MSG_CLIC_ICON", tree, 44, 390, 330, 20, text, "Click an icon to see what it needs.");
  // VISIBLE = 0 stands before the TEXT line that Text adds. The order does not matter to Widget,
  // which looks for it anywhere and disables the widget too.
  Text(d, tree + "_ICON_NEED_TITLE", tree, 390, 390, 200, 16, text + "VISIBLE = 0\n", "Needs");
  // Up to four needs side by side, an icon with its title below. The last pair starts at 390 + 3 *
  // 55 = 555 and its title ends at 609, inside the tree's 620 pixels.
  for (int i = 0; i < 4; ++i) {
    const std::string need = tree + "_ICON_NEED" + std::to_string(i);
    d.Widget(need, "WIDGET", tree, 390 + i * 55, 410, 32, 32, "VISIBLE = 0\n");
    Text(d, need + "_TITLE", tree, 390 + i * 55, 444, 54, 14, text + "VISIBLE = 0\n");
  }
  Text(d, "LOW_SUP_DETAIL_TECHNO_CITY", kMainFrame, 90, 550, 620, 30, back + text, "Technology tree");
}

// The detail panels that the information bar's four buttons open, above the
// bar and hidden until then.
void DetailPanels(Definitions& d) {
  const std::string text = "TEXT_JUSTIFY = LEFT\nTEXT_COLOR = 255 240 200 255\n";
  // Carries its own ENABLE line, so Widget adds no second one. It is handed on to the budget,
  // graph and tree functions: each top-level panel made with it starts hidden and disabled, while
  // the children are plain and follow their parent.
  const std::string back = "BACK_COLOR = 30 25 20 200\nVISIBLE = 0\nENABLE = 0\n";
  // The population panel: sixteen views in a row.
  const std::string population = "LOW_SUP_DETAIL_POPULATION_CITY";
  // The width is derived from the sixteen buttons: 16 * 25 + 4 = 404, so the panel ends at x =
  // 554, two pixels before the navigation panel at 556. A seventeenth view would not fit beside
  // it.
  d.Widget(population, "WIDGET", kMainFrame, 150, 510, 16 * 25 + 4, 30, back);
  const char* views[][3] = {{"LOW_SHORTCUT_BUTMAP_TAXES", "Tx", "Taxes"},
                            {"LOW_SHORTCUT_BUTACTION_TAXES", "Up", "Upkeep"},
                            {"LOW_SUP_BUTGRAPH_TREASURE", "Tr", "Treasure graph"},
                            {"LOW_SHORTCUT_BUTMAP_POPULATION", "Rs", "Residents"},
                            {"LOW_SHORTCUT_BUTMAP_WORKERS", "Wk", "Workers"},
                            {"LOW_SHORTCUT_BUTGRAPH_POPULATION_WORKERS", "Pg", "Population graph"},
                            {"LOW_SHORTCUT_BUTMAP_WATER", "Wa", "Water"},
                            {"LOW_SHORTCUT_BUTMAP_FOOD", "Fd", "Food"},
                            {"LOW_SHORTCUT_BUTMAP_FOOD_STORAGE", "St", "Food storage"},
                            {"LOW_SHORTCUT_BUTGRAPH_FOOD", "Fg", "Food graph"},
                            {"LOW_SHORTCUT_BUTMAP_WALLS", "Wl", "Walls"},
                            {"LOW_SHORTCUT_BUTMAP_SHOOTING_ZONE", "Sh", "Shooting zone"},
                            {"LOW_SHORTCUT_BUTMAP_CRIMINALTY", "Cr", "Territory"},
                            {"LOW_SHORTCUT_BUTMAP_FAITH", "Fa", "Faith"},
                            {"LOW_SHORTCUT_BUTMAP_DISEACE_RISKS", "Di", "Disease risks"},
                            {"LOW_SHORTCUT_BUTMAP_LEISURE", "Le", "Leisure"}};
  for (int i = 0; i < 16; ++i) {
    d.Button(views[i][0], population, 4 + i * 25, 3, kSmall, "BAR_BUTTON", views[i][1], views[i][2]);
    d.ini += "BTN_SUB_TYPE = SWITCH\n";
  }
  HistoryGraphs(d, back, text);
  // The food panel: its adviser button, and the detail with the month's
  // and the year's figures.
  d.Widget("LOW_SHORTCUTS_FOOD", "WIDGET", kMainFrame, 150, 510, 30, 30, back);
  // The food and city panels start at the same corner as the population panel, (150, 510), so the
  // row above the bar has room for one of the three.
  d.Button("LOW_SHORTCUT_FOOD_ADVISER", "LOW_SHORTCUTS_FOOD", 3, 3, kSmall, "BAR_BUTTON", "Ad", "Food balance");
  d.ini += "BTN_SUB_TYPE = SWITCH\n";
  const std::string food = "LOW_SUP_DETAIL_FOOD_CITY";
  d.Widget(food, "WIDGET", kMainFrame, 190, 400, 340, 106, back);
  // Each row has the label, the ends of the month's and the year's names, and a mark. Where the
  // mark is set, the two name parts are not used.
  const char* rows[][4] = {{"Production", "PROD_NUMBER", "PROD_NUMBER_YEAR", ""},
                           {"People's need", "NEED_NUMBER", "NEED_NUMBER_YEAR", ""},
                           {"Troops' need", "SOLDIERS", "SOLDIERS", "x"},
                           {"Stored after need", "TOTAL_NUMBER", "TOTAL_NUMBER_YEAR", ""},
                           {"Balance", "TOTAL_NUMBER_NEED", "TOTAL_NUMBER_YEAR_NEED", ""}};
  d.Widget(food + "_TITLE", "WIDGET", food, 150, 2, 180, 18, text + "TEXT = LBL_" + food + "_TITLE\n");
  d.texts.push_back({"LBL_" + food + "_TITLE", "Month        Year"});
  for (int r = 0; r < 5; ++r) {
    const std::string label = food + "_LABEL" + std::to_string(r);
    d.Widget(label, "WIDGET", food, 6, 20 + r * 17, 140, 17, text + "TEXT = LBL_" + label + "\n");
    d.texts.push_back({"LBL_" + label, rows[r][0]});
    // The troops' widgets do not start with the food panel's name like the others, so their full
    // names are written out here. For the first row the month's widget is
    // LOW_SUP_DETAIL_FOOD_CITY_PROD_NUMBER.
    const bool troops = rows[r][3][0] != 0;
    const std::string month = troops ? "LOW_SUP_DETAIL_FOOD_SOLDIERS_NEED_NUMBER" : food + "_" + rows[r][1];
    const std::string year = troops ? "LOW_SUP_DETAIL_FOOD_SOLDIERS_NEED_NUMBER_YEAR" : food + "_" + rows[r][2];
    // Both values share the label's height. Five rows from y = 20 end at 20 + 5 * 17 = 105, inside
    // the panel's 106.
    d.Widget(month, "WIDGET", food, 150, 20 + r * 17, 80, 17, text);
    d.Widget(year, "WIDGET", food, 240, 20 + r * 17, 90, 17, text);
  }
  // The city panel: its budget button, the month's account and its header.
  d.Widget("LOW_SHORTCUTS_CITY", "WIDGET", kMainFrame, 150, 510, 30, 30, back);
  d.Button("LOW_SUP_BUTGRAPH_BUDGET_MONTH", "LOW_SHORTCUTS_CITY", 3, 3, kSmall, "BAR_BUTTON", "Bu", "Budget");
  d.ini += "BTN_SUB_TYPE = SWITCH\n";
  BudgetPanels(d, back, text);
  // The technology tree: the grid and its side bar.
  TechnologyTree(d, back, text);
}

// The placement's refusals, one per error of the placement, and its
// question before it clears a resource.
void PlacementTexts(Definitions& d) {
  // clang-format off
  const char* texts[][2] = {
      {"NOTENOUGHGOLD", "Not enough gold."},
      {"INVALIDTERRAINTYPE", "It cannot stand on this ground."},
      {"SLOPETOOHIGH", "The ground is too steep."},
      {"NOROOM", "There is no room here."},
      {"ROADSTOOFAR", "Too far from the roads."},
      {"RESOURCETOOFAR", "Too far from its resource."},
      {"STANDINGTOOFAR", "Too far from where it must stand."},
      {"INVALIDPOSINGONSQUARE", "It cannot stand on a square."},
      {"DELTAALTITUDETOOHIGH", "The banks differ too much in height."},
      {"BRIDGETOOHIGH", "The bridge would stand too high."},
      {"TOOMANYWORKERS", "This field would need too many workers."},
      {"NOTENOUGHWORKERS", "Not enough workers."},
      {"FIELDSELFINTERSECTION", "The field's outline crosses itself."},
      {"TIGHTWALLANGLE", "The wall turns too sharply."},
      {"TROOPS", "Troops stand in the way."},
      {"FIEF", "This land belongs to a fief."},
      {"BRIGAND", "This land belongs to brigands."},
      {"TERRITORYATSTART", "This land is not yours."},
      {"NEARBRIGANDCAMP", "Too near a brigand camp."},
      {"UNCONNECTEDROAD", "The road joins no other road."},
      {"BRIDGEMUSTCROSSWATER", "A bridge must cross water."},
      {"PLACEBRIDGEALONGRIVER", "Lay the bridge across the river, not along it."},
      {"NOROADINENEMYTERRITORY", "No road may cross enemy land."},
      {"BRIDGETOOSHORT", "The bridge is too short."},
      {"TERRITORYCELLBLOCKED", "This land is closed."},
      {"NOCIVILINENEMYTERRITORY", "Only soldiers build in enemy land."},
      {"INVALIDPOSINGDUMMYWATER", "It must stand at the water's edge."},
      {"NOACCESS", "No way reaches this place."},
      {"DRYTERRAINTYPE", "The ground is too dry."},
      {"ONLYATTACKHERE", "Troops can only attack here."}};
  // clang-format on
  for (const auto& text : texts) d.texts.push_back({std::string("POSINGERROR_") + text[0], text[1]});
  // Has another prefix than the errors above: this one asks the player and does not refuse the
  // placement.
  d.texts.push_back({"POSINGWARNING_RESOURCETOBEDESTROYED", "Building here clears the resource. Build anyway?"});
}

// The adviser's message box, hidden: the light messages copy it and its
// children (the head, its two borders, the arrow and the three texts). The
// English texts of the messages that game code and the city send.
void AdviserBox(Definitions& d) {
  const std::string box = "BOX_LIGHTMESSAGE";
  // Hidden by VISIBLE = 0, to which Widget adds the ENABLE line. The children, apart from the
  // list, are defined visible so that they show as soon as their box does.
  d.Widget(box, "WIDGET", kMainFrame, 200, 40, 400, 44, "BACK_COLOR = 42 37 44 153\nVISIBLE = 0\n");
  d.Widget("PICTURE_ADVISERHEAD_BORDER2", "WIDGET", box, 2, 2, 40, 40, "BORDER_COLOR = 0 0 0 255\n");
  d.Widget("PICTURE_ADVISERHEAD_BORDER1", "WIDGET", box, 3, 3, 38, 38, "BORDER_COLOR = 145 145 145 255\n");
  d.Widget("PICTURE_ADVISERHEAD", "WIDGET", box, 4, 4, 36, 36, std::string("TEXTURE = ") + kAdviserHead.image + "\n");
  d.Widget("FLECHE_GOTO", "BUTTON", box, 372, 12, 20, 20, "TEXTURE = NAV_BUTTON\n");
  const std::string text = "TEXT_JUSTIFY = LEFT\nTEXT_COLOR = 230 220 250 255\n";
  // The single text is centred in the box, 13 + 18 / 2 = 22 of its 44 pixels. The other two stand
  // at y = 4 and 22 as a pair of lines over the same area, so the single one and the pair are
  // alternatives.
  d.Widget("LIGHTMESSAGE_ADVISER_TEXT", "WIDGET", box, 48, 13, 320, 18, text);
  d.Widget("LIGHTMESSAGE_ADVISER_TEXT1", "WIDGET", box, 48, 4, 320, 18, text);
  d.Widget("LIGHTMESSAGE_ADVISER_TEXT2", "WIDGET", box, 48, 22, 320, 18, text);
  d.Widget("LIGHTMESSAGE_ADVISER_LISTBOX_TEST", "LIST", box, 48, 4, 320, 36, "VISIBLE = 0\n" + TextColumn(320));
  const char* messages[][2] = {{"NOMORERESSOURCESFISHING_HUT", "The fish are gone: the fishing hut is closed."},
                               {"NOMORERESSOURCESHUNTING_HUT", "The game is gone: the hunting hut is closed."},
                               {"TUTO_NEEDHOUSE", "A house is ready. Families will come if there is room and food."},
                               {"TUTO_ANSWER_NEEDHOUSE", "A house has grown: its people are content."},
                               {"TUTO_HOUSE_LEVEL_UP", "Another house has risen a level."},
                               {"TUTO_HOUSE_NEAR_GRANARY", "Some houses reach no granary: build one near them."},
                               {"TUTO_STOCK_INSUFFICIENT", "The granaries are too small for the food to come."},
                               {"TUTO_RECRUIT_SOLDIERS", "Recruit soldiers at the training camp."},
                               {"TUTO_MOVE_TROOPS", "Select your troops and move them where they are needed."},
                               {"TUTO_CAMPS_of_RECRUITMENT", "A tower stands: build a camp to recruit its guards."},
                               {"CANDESTROYTROOPS", "A building that holds troops cannot be destroyed."},
                               {"CANTDESTROYBRIDGE", "Bridges cannot be destroyed in time of war."},
                               {"RECRUITMAXREACHED", "This camp cannot recruit any more troops."},
                               {"MESSAGE_FOOD_SHORTAGE", "Food is short: the granaries cannot feed everyone."},
                               {"TEXT_POP_SMALLWORD", "people"}};
  // The keys are matched as written, including the lower-case part in TUTO_CAMPS_of_RECRUITMENT,
  // so their spelling must not be tidied up.
  for (const auto& [key, message] : messages) d.texts.push_back({key, message});
}

// The scripts' pause-message box, hidden and disabled (as the detail
// panels: a hidden widget still takes the clicks over it): a dark back over
// the screen with the message list and its close button, and the
// tutorial's blink frame and fingers. The level scripts run only where
// the box is defined.
void ScriptMessageBox(Definitions& d) {
  const std::string box = "BOX_USERMESSAGE_PAUSE_BLACK";
  // Covers the whole layout, so once it is enabled it stands between the pointer and everything
  // defined before it.
  d.Widget(box, "WIDGET", kMainFrame, 0, 0, 800, 600, "BACK_COLOR = 0 0 0 128\nVISIBLE = 0\nENABLE = 0\n");
  d.Widget("USERMESSAGE_PAUSE_LISTBOX1", "LIST", box, 220, 200, 360, 160,
           "BACK_COLOR = 42 37 44 230\nBORDER_COLOR = 250 120 40 255\nTEXT_JUSTIFY = LEFT\n" + TextColumn(360));
  // Centred under the list: 380 + 20 = 400, as 220 + 360 / 2 = 400. Its parent is the back and not
  // the list, so its place is counted in screen pixels.
  d.Widget("BOX_USERMESSAGE_PAUSE_CLOSE_BUTTON", "BUTTON", box, 380, 366, 40, 24, "TEXTURE = NAV_BUTTON\n");
  d.Widget("TUTORIAL_BLINK", "WIDGET", kMainFrame, 0, 0, 10, 10,
           "BORDER_COLOR = 255 220 0 255\nVISIBLE = 0\nENABLE = 0\n");
  // The tutorial's fingers: names the level scripts point with.
  for (int finger = 0; finger < 4; ++finger)
    d.Widget("FINGER_TUTO_" + std::to_string(finger), "WIDGET", kMainFrame, 0, 0, 32, 32,
             "BORDER_COLOR = 255 220 0 255\nVISIBLE = 0\n");
}

// A labelled box button, its label a text of the definitions.
void BoxButton(Definitions& d, const std::string& name, const std::string& parent, int x, int y, const char* label) {
  // The size is fixed at 110 x 28, so callers give the corner alone. A button starting at x = 165
  // in a panel 440 wide is centred: 165 + 55 = 220.
  d.Widget(name, "BUTTON", parent, x, y, 110, 28,
           "BACK_COLOR = 70 60 50 255\nBORDER_COLOR = 230 210 160 255\nTEXT = LBL_" + name + "\n");
  d.texts.push_back({"LBL_" + name, label});
}

// A hidden box over the screen: a dark back that takes the clicks, a panel
// in its middle and a list of wrapped text in the panel.
void MessageBox(Definitions& d, const std::string& back, const std::string& list, int height) {
  // The three widgets are nested: the back holds the panel, and the panel holds the list. Only the
  // back is hidden, so switching it switches the whole box. The panel's name is always the back's
  // name plus _PANEL, and MissionBoxes relies on that when it adds the buttons.
  d.Widget(back, "WIDGET", kMainFrame, 0, 0, 800, 600, "BACK_COLOR = 0 0 0 140\nVISIBLE = 0\nENABLE = 0\n");
  d.Widget(back + "_PANEL", "WIDGET", back, 180, 160, 440, height + 60,
           "BACK_COLOR = 42 37 44 240\nBORDER_COLOR = 240 220 160 255\n");
  // The panel is 60 pixels higher than the list. With 10 above the list, 50 remain below it for
  // the buttons: for a height of 160 they stand at y = 180 and end at 208, in a panel of 220.
  d.Widget(list, "LIST", back + "_PANEL", 10, 10, 420, height,
           "TEXT_JUSTIFY = LEFT\nTEXT_COLOR = 255 240 200 255\n" + TextColumn(400));
}

// The boxes of a mission: the plain message, the victory and defeat boxes,
// the objectives with their countdown, the tutorial's choices and the two
// free-player boxes, hidden until the scripts show them; and the victory
// and defeat screen over the whole layout, its title and its back button
// over the scene of the outcome.
void MissionBoxes(Definitions& d) {
  MessageBox(d, "BOX_USERMESSAGE_BLACK", "USERMESSAGE_LISTBOX1", 160);
  BoxButton(d, "BOX_USERMESSAGE_CLOSE_BUTTON", "BOX_USERMESSAGE_BLACK_PANEL", 165, 180, "OK");
  MessageBox(d, "BOX_USERMESSAGE_VICTORY_BLACK", "USERMESSAGE_VICTORY_LISTBOX1", 160);
  // Two buttons share the row below the list: 90 to 200 and 240 to 350, even about the panel's
  // middle at 220.
  BoxButton(d, "BOX_USERMESSAGE_VICTORY_CONTINUE_BUTTON", "BOX_USERMESSAGE_VICTORY_BLACK_PANEL", 90, 180, "Continue");
  BoxButton(d, "BOX_USERMESSAGE_VICTORY_NEXT_BUTTON", "BOX_USERMESSAGE_VICTORY_BLACK_PANEL", 240, 180, "Next");
  MessageBox(d, "BOX_USERMESSAGE_DEFEAT_BLACK", "USERMESSAGE_DEFEAT_LISTBOX1", 160);
  BoxButton(d, "BOX_USERMESSAGE_DEFEAT_CONTINUE_BUTTON", "BOX_USERMESSAGE_DEFEAT_BLACK_PANEL", 90, 180, "Continue");
  BoxButton(d, "BOX_USERMESSAGE_DEFEAT_NEXT_BUTTON", "BOX_USERMESSAGE_DEFEAT_BLACK_PANEL", 240, 180, "Next");

  const std::string objectives = "BOX_OBJECTIVES_BLACK";
  MessageBox(d, objectives, "OBJECTIVES_LISTBOX1", 80);
  const std::string panel = objectives + "_PANEL";
  // This and the lines that follow are children of the back, not of the panel, so their positions
  // are screen pixels: the name stands at y = 130, just above the panel's top at 160.
  d.Widget("BOX_OBJECTIVES_TEXT_NAME", "WIDGET", objectives, 180, 130, 440, 26, "BACK_COLOR = 70 60 50 255\n");
  for (int n = 1; n <= 5; ++n) {
    const std::string number = std::to_string(n);
    // Five pairs of a text and a button, 34 pixels apart. Number 5 stands at y = 260 + 4 * 34 =
    // 396 and ends at 426, above the close button at 440.
    d.Widget("BOX_OBJECTIVES_TEXT_IMPACT" + number, "LIST", objectives, 220, 260 + 34 * (n - 1), 380, 30,
             "TEXT_JUSTIFY = LEFT\n" + TextColumn(380));
    d.Widget("BOX_OBJECTIVES_VALIDATE_" + number, "BUTTON", objectives, 186, 262 + 34 * (n - 1), 26, 26,
             "TEXTURE = NAV_BUTTON\n");
  }
  // Hidden on its own inside the hidden box, so the objectives can be shown with or without the
  // countdown.
  d.Widget("BOX_OBJECTIVES_CHRONO", "WIDGET", objectives, 540, 130, 80, 26,
           "BACK_COLOR = 120 30 30 220\nVISIBLE = 0\nENABLE = 0\n");
  BoxButton(d, "BOX_OBJECTIVES_CLOSE_BUTTON", objectives, 345, 440, "Close");

  const std::string tutorial = "BOXTUTORIAL_BACK";
  // Seven choices of 28 pixels, 40 apart, end at 10 + 6 * 40 + 28 = 278, which leaves the row at y
  // = 320 to the two buttons below. The choices' labels are built as temporary strings; that is
  // enough, as BoxButton copies the label into texts before it returns.
  d.Widget(tutorial, "WIDGET", kMainFrame, 250, 120, 300, 360,
           "BACK_COLOR = 42 37 44 235\nBORDER_COLOR = 240 220 160 255\nVISIBLE = 0\nENABLE = 0\n");
  for (int n = 1; n <= 7; ++n)
    BoxButton(d, "BOXTUTORIAL_CHOICE" + std::to_string(n), tutorial, 95, 10 + 40 * (n - 1),
              ("Lesson " + std::to_string(n)).c_str());
  BoxButton(d, "BOXTUTORIAL_QUIT", tutorial, 20, 320, "Quit");
  BoxButton(d, "BOXTUTORIAL_RETURN", tutorial, 170, 320, "Return");

  for (const char* name : {"BOX_FREEPLAYER_MSG", "BOX_FREEPLAYER_VALID_MSG"}) {
    const std::string box = name;
    // Both boxes take the same rectangle and the same contents, named after the box. The one
    // difference is the OK button, added after the loop to the second box at x = 10, left of Menu
    // at 180.
    d.Widget(box, "WIDGET", kMainFrame, 20, 60, 300, 240,
             "BACK_COLOR = 42 37 44 235\nBORDER_COLOR = 240 220 160 255\nVISIBLE = 0\nENABLE = 0\n");
    d.Widget(box + "_LOGO", "WIDGET", box, 10, 10, 64, 64, "VISIBLE = 0\n");
    d.Widget(box + "_LISTBOX1", "LIST", box, 80, 10, 210, 180, "TEXT_JUSTIFY = LEFT\n" + TextColumn(200));
    BoxButton(d, box + "_RETOUR_MENU_BUTTON", box, 180, 200, "Menu");
  }
  BoxButton(d, "BOX_FREEPLAYER_VALID_MSG_VALID_BUTTON", "BOX_FREEPLAYER_VALID_MSG", 10, 200, "OK");

  // The texts of the sample mission that talks to the player.
  d.texts.push_back({"MESSAGES_WELCOME", "Welcome, lord. Close this message to begin."});
  d.texts.push_back({"MESSAGES_QUESTION", "Shall we call this land our own?"});
  d.texts.push_back({"MESSAGES_VICTORY", "The land is yours: the people cheer their lord."});
}

// The main frame and the 3D view in it, the size of the layout.
void MainFrame(Definitions& d) {
  // Must be defined first, as the panels name it as their parent. The viewport comes next so that
  // it is the frame's first child and the panels lie over it.
  d.Widget(kMainFrame, "WIDGET", "ROOT", 0, 0, 800, 600);
  d.Widget("VIEWPORT", "WIDGET", kMainFrame, 0, 0, 800, 600);
}

// The HUD's boxes: the pause box, the console
// (its frame, list and edit line), the player-message box and the yes/no
// question, all hidden until used.
void HudBoxes(Definitions& d) {
  const std::string hidden = "VISIBLE = 0\nENABLE = 0\n";
  const std::string text = "TEXT_JUSTIFY = LEFT\nTEXT_COLOR = 255 240 200 255\n";
  d.Widget("BOX_PAUSE", "WIDGET", kMainFrame, 300, 65, 200, 30,
           hidden + "BACK_COLOR = 120 30 30 220\nBORDER_COLOR = 240 220 160 255\nTEXT = LBL_BOX_PAUSE\n");
  d.texts.push_back({"LBL_BOX_PAUSE", "Pause"});
  // The minimap, above the navigation bar's right end (clear of its
  // buttons), shown as the other widgets of the in-game interface are (the
  // map is drawn in it: it has no back of its own); the second viewport's
  // frame at the top right, hidden until a battle shows it, and the
  // rectangle the world is drawn into.
  d.Widget("WID_MINIMAP", "WIDGET", kMainFrame, 640, 384, 160, 128);
  d.Widget("WID_2NDVIEWPORT", "WIDGET", kMainFrame, 596, 44, 200, 156,
           hidden + "BACK_COLOR = 30 25 20 220\nBORDER_COLOR = 240 220 160 255\n");
  // Leaves the 4 pixels of the frame free on each side: 200 - 8 = 192 and 156 - 8 = 148. If the
  // frame's size changes, this one has to follow.
  d.Widget("WID_2NDVPINSIDE", "WIDGET", "WID_2NDVIEWPORT", 4, 4, 192, 148);
  const std::string console = "CONSOLEBORDER";
  d.Widget(console, "WIDGET", kMainFrame, 0, 0, 600, 262,
           hidden + "BACK_COLOR = 10 10 30 220\nBORDER_COLOR = 200 200 255 255\n");
  // The list and the edit line are hidden and disabled themselves, besides the frame around them,
  // so showing the console means switching three widgets and not just the parent. With lines of 14
  // pixels, 228 pixels hold 16 whole lines.
  d.Widget("LISTBOX1", "LIST", console, 4, 4, 592, 228, hidden + text + TextColumn(590, 14));
  d.Widget("CONSOLE", "EDIT", console, 4, 236, 592, 22, hidden + text + "BACK_COLOR = 40 40 70 255\n");
  const std::string player = "PLAYER_OUTPUT0";
  d.Widget(player, "WIDGET", kMainFrame, 200, 100, 400, 64, hidden + "BACK_COLOR = 42 37 44 220\n");
  d.Widget("LISTBOX2", "LIST", player, 4, 4, 360, 56, text + TextColumn(360));
  // The empty hint means that no text is stored under the button's own name; the label OK is.
  d.Button("PLAYER_OUTPUT0_VALID", player, 370, 20, kSmall, "NAV_BUTTON", "OK", "");
  const std::string question = "MS_BOXYESNO_BACK";
  d.Widget(question, "WIDGET", kMainFrame, 250, 220, 300, 140,
           hidden + "BACK_COLOR = 42 37 44 235\nBORDER_COLOR = 240 220 160 255\n");
  d.Widget("MS_BOXYESNO_LISTBOX2", "LIST", question, 10, 10, 280, 84, text + TextColumn(270));
  d.Widget("MS_BOXYESNO_BUTTON_YES", "BUTTON", question, 40, 104, 90, 26,
           "BACK_COLOR = 60 90 60 255\nTEXT = OVW_YESNO_BOX_YES\n");
  d.Widget("MS_BOXYESNO_BUTTON_NO", "BUTTON", question, 170, 104, 90, 26,
           "BACK_COLOR = 90 60 60 255\nTEXT = OVW_YESNO_BOX_NO\n");
  // These two keys are shared: the questions made by Question name them too, and push no texts for
  // them. Removing them here would leave those buttons without their words.
  d.texts.push_back({"OVW_YESNO_BOX_YES", "Yes"});
  d.texts.push_back({"OVW_YESNO_BOX_NO", "No"});
  // The battle chronometers at the top: four entries of a quarter of the
  // box each (face, countdown, name), hidden until a general threatens;
  // its user id enables it.
  const std::string chronos = "BOX_BATTLE_CHRONOS";
  d.Widget(chronos, "WIDGET", kMainFrame, 200, 4, 400, 60, hidden + "USER_ID = 1\n");
  for (int i = 1; i <= 4; ++i) {
    const std::string entry = "BOX_BATTLE_CHRONO" + std::to_string(i);
    // Each entry is hidden separately, so any number from none to four can be shown in the box.
    // Entry 3 starts at 2 * 100 = 200, and the four use up the box's 400 pixels.
    d.Widget(entry, "WIDGET", chronos, (i - 1) * 100, 0, 100, 60,
             hidden + "BACK_COLOR = 42 37 44 220\nBORDER_COLOR = 240 220 160 255\n");
    d.Widget(entry + "_HEAD", "BUTTON", entry, 4, 4, 40, 40, "TEXTURE = ENNEMI_HEAD_01\n");
    d.Widget(entry + "_VALUE", "BUTTON", entry, 48, 4, 48, 40, "TEXTURE = ENNEMI_ICON_NOTHING\n" + text);
    d.Widget(entry + "_NAME", "WIDGET", entry, 4, 46, 92, 12, text);
  }
  d.texts.push_back({"CITYLEVEL_HASNOTCHANGED_ICON", "The city has not grown: its people are upset"});
  const char* loot[][2] = {{"CONQUEST_PLAYER_GET", "You take from the conquered:"},
                           {"LOOTMESSAGE_GOLD", "Gold"},
                           {"LOOTMESSAGE_FOOD", "Food"},
                           {"TEXT_POP_POPULATION", "People"}};
  for (const auto& [key, value] : loot) d.texts.push_back({key, value});
}

// A column of labelled front-end buttons, 44 pixels apart.
void FrontEndButtons(Definitions& d, const std::string& parent,
                     const std::vector<std::pair<const char*, const char*>>& buttons, int x, int y) {
  for (size_t i = 0; i < buttons.size(); ++i) {
    const std::string name = buttons[i].first;
    // The place follows from the order of the list: with y = 160 the third button stands at 160 +
    // 2 * 44 = 248. The buttons are 36 high, so 8 pixels remain between them.
    d.Widget(name, "BUTTON", parent, x, y + static_cast<int>(i) * 44, 220, 36,
             "BACK_COLOR = 70 60 50 255\nBORDER_COLOR = 230 210 160 255\nTEXT = LBL_" + name + "\n");
    // Copies the label, so the list the caller passes may be a temporary.
    d.texts.push_back({"LBL_" + name, buttons[i].second});
  }
}

// The victory and defeat screen over the whole screen, above the in-game
// panels: its title and BACK.
void EndScreen(Definitions& d) {
  const std::string end = "PANEL_MISSION_VICTORYEND";
  // A render view draws its scene before its own background: the scene
  // brings its backdrop, and the background stays clear.
  d.Widget(end, "RENDER", kMainFrame, 0, 0, 800, 600, "BACK_COLOR = 10 10 20 0\nVISIBLE = 0\nENABLE = 0\n");
  // Defined without a TEXT line. The words for either outcome are pushed below under two keys, as
  // one title widget serves both victory and defeat.
  d.Widget(end + "_TITLE", "WIDGET", end, 200, 40, 400, 80, "BACK_COLOR = 0 0 0 0\nTEXT_COLOR = 255 230 160 255\n");
  BoxButton(d, end + "_BACK", end, 345, 540, "Back");
  d.texts.push_back({"TEXT_BOX_VICTORY_TITLE", "Victory"});
  d.texts.push_back({"TEXT_BOX_DEFEAT_TITLE", "Defeat"});
}

// One difficulty panel of the campaign screen, hidden until asked for:
// `rows` rows of a title, a three-stop slider with its thumb and a switch,
// and the panel's close button (and the buttons given).
void DifficultyRows(Definitions& d, const std::string& panel, int rows,
                    const std::vector<std::pair<const char*, const char*>>& buttons) {
  // Has no ENABLE line, so Widget adds it. The rows' names are built from the panel's name, which
  // keeps the two panels made here apart although both count their rows from 1.
  d.Widget(panel, "WIDGET", kMainFrame, 100, 40, 600, 520,
           "BACK_COLOR = 42 37 44 240\nBORDER_COLOR = 240 220 160 255\nVISIBLE = 0\n");
  for (int r = 1; r <= rows; ++r) {
    const std::string n = std::to_string(r);
    const int y = 10 + (r - 1) * 34;
    d.Widget(panel + "_TITLE" + n, "WIDGET", panel, 10, y, 220, 26, "TEXT_JUSTIFY = LEFT\n");
    // A range of 2 has three whole positions, 0, 1 and 2. The slider is 18 high on a row of 26,
    // and the 4 added to y centres it.
    d.Widget(panel + "_HSCROLL_" + n, "HSCROLL", panel, 240, y + 4, 200, 18,
             "BACK_COLOR = 50 50 50 255\nHS_RANGE = 2\n");
    // The thumb is a child of its slider and is named after it with _THUMBTRACK. Its place is
    // relative to the slider, and its height equals the slider's 18 pixels.
    d.Widget(panel + "_HSCROLL_" + n + "_THUMBTRACK", "WIDGET", panel + "_HSCROLL_" + n, 0, 0, 18, 18,
             "BACK_COLOR = 200 180 120 255\n");
    d.Widget(panel + "_SWITCH" + n, "BUTTON", panel, 460, y, 26, 26,
             "BACK_COLOR = 70 60 50 255\nBTN_SUB_TYPE = SWITCH\n");
  }
  // The column is anchored at its last button: one button stands at y = 470, two start at 470 - 44
  // = 426 so that the second is at 470 again. The last one ends at 506, inside the panel's 520.
  FrontEndButtons(d, panel, buttons, 370, 470 - 44 * static_cast<int>(buttons.size() - 1));
}

// The campaign screen over the whole layout: the map's mission zones, the
// chosen mission's picture, name, story and target, the four difficulty
// levels, BACK and PLAY; then the custom difficulty panel and its
// catastrophe panel.
void CampaignScreen(Definitions& d) {
  const std::string screen = "PANEL_SELECTION_MISSION";
  // Names campaign.sg, whose entry main writes into the graphics definitions; the two names must
  // stay equal. The back colour has an alpha of 0, as for the other render views. VISIBLE stands
  // in the middle of the lines, and Widget still finds it and disables the screen.
  d.Widget(screen, "RENDER", kMainFrame, 0, 0, 800, 600,
           "BACK_COLOR = 25 35 30 0\nVISIBLE = 0\nRV_SCENEGRAPH = campaign.sg\n");
  // Zone n stands for the campaign's mission n (its user id).
  for (int zone = 1; zone <= 8; ++zone)
    d.Widget("PANEL_CLICK_MISSION_" + std::to_string(zone), "BUTTON", screen, 40 + (zone - 1) % 4 * 120,
             60 + (zone - 1) / 4 * 140, 100, 100, "BACK_COLOR = 0 0 0 0\nUSER_ID = " + std::to_string(zone) + "\n");
  const std::string mission = screen + "_PANEL";
  d.Widget(mission, "WIDGET", screen, 530, 40, 250, 460, "BACK_COLOR = 42 37 44 220\n");
  d.Widget(screen + "_MAP_PICTURE", "WIDGET", mission, 10, 10, 230, 130, "BACK_COLOR = 0 0 0 255\n");
  d.Widget(screen + "_MAP_NAME", "WIDGET", mission, 10, 146, 230, 24, "TEXT_COLOR = 255 230 160 255\n");
  // One call places both lists. Character 6 is the first letter after "_LIST_": S for the story,
  // at y = 176, and T for the target, at 306. A third list whose name starts with S would land on
  // the story.
  for (const char* list : {"_LIST_STORY", "_LIST_TARGET"})
    d.Widget(screen + list, "LIST", mission, 10, list[6] == 'S' ? 176 : 306, 230, 120,
             "TEXT_JUSTIFY = LEFT\n" + TextColumn(220));
  const char* levels[4][2] = {{"EASY", "Easy"}, {"MIDDLE", "Middle"}, {"HARD", "Hard"}, {"CUSTOM", "Custom"}};
  for (int l = 0; l < 4; ++l) {
    const std::string name = screen + "_BUTTON_" + levels[l][0];
    d.Widget(name, "BUTTON", screen, 40 + l * 120, 420, 110, 30,
             "BACK_COLOR = 70 60 50 255\nBTN_SUB_TYPE = SWITCH\nTEXT = LBL_" + name + "\n");
    d.texts.push_back({"LBL_" + name, levels[l][1]});
  }
  // Two calls with one button each, since FrontEndButtons stacks its buttons downwards and these
  // two stand side by side on one row.
  FrontEndButtons(d, screen, {{"PANEL_SELECTION_MISSION_BUTTON_BACK", "Back"}}, 10, 540);
  FrontEndButtons(d, screen, {{"PANEL_SELECTION_MISSION_BUTTON_PLAY", "Play"}}, 570, 540);
  DifficultyRows(d, "PANEL_MISSION_DIFFICULTY", 12, {{"PANEL_MISSION_DIFFICULTY_CLOSE", "Close"}});
  // Belongs to row 11 of the panel above: that row's y is 10 + 10 * 34 = 350. It stands right of
  // the row's switch, which ends at 460 + 26 = 486. A change to the row step in DifficultyRows
  // must be carried over here.
  d.Widget("PANEL_MISSION_DIFFICULTY_SWITCH11_DETAIL", "BUTTON", "PANEL_MISSION_DIFFICULTY", 500, 350, 26, 26,
           "TEXTURE = NAV_BUTTON\n");
  // The catastrophe panel has its own rows, and a second button: Back beside Close.
  DifficultyRows(d, "PANEL_MISSION_CATA_PARAM", 14,
                 {{"PANEL_MISSION_CATA_PARAM_BACK", "Back"}, {"PANEL_MISSION_CATA_PARAM_CLOSE", "Close"}});
  // The texts of the sample campaign's two missions ("campaign.ini").
  const char* missions[][2] = {
      {"CAMPAIGN_MISSION1_TITLE", "The village by the lake"},
      {"CAMPAIGN_MISSION1_HISTORY", "Brigands camp beyond the lake and eye the village's granary."},
      {"CAMPAIGN_MISSION1_TARGET", "Beat the brigands' attack. Do not lose the keep."},
      {"CAMPAIGN_MISSION1_VICTORY", "The brigands are beaten: the village is safe."},
      {"CAMPAIGN_MISSION1_DEFEAT", "The keep has fallen."},
      {"CAMPAIGN_MISSION2_TITLE", "The brigands come back"},
      {"CAMPAIGN_MISSION2_HISTORY", "The brigands gather again, stronger, for a last raid."},
      {"CAMPAIGN_MISSION2_TARGET", "Hold the village until their attack is beaten."},
      {"CAMPAIGN_MISSION2_VICTORY", "The brigands will not come back."},
      {"CAMPAIGN_MISSION2_DEFEAT", "The keep has fallen."}};
  for (const auto& [key, text] : missions) d.texts.push_back({key, text});
}

// The options screen: twelve rows of LOW, MEDIUM and HIGH switches under
// their titles, the four presets, the three volume sliders, the list of
// resolutions, BACK and VALID, and the restart box hidden until needed.
void OptionsScreen(Definitions& d) {
  const std::string screen = "OPTIONSSCREEN";
  d.Widget(screen, "WIDGET", kMainFrame, 60, 20, 680, 560,
           "BACK_COLOR = 35 30 40 240\nBORDER_COLOR = 230 210 160 255\n");
  const char* titles[12] = {"Geometry",           "Level of detail",    "Textures", "Sky",
                            "Landscape geometry", "Landscape textures", "Water",    "Tree geometry",
                            "Tree detail",        "Tree textures",      "Effects",  "Shadows"};
  const char* levels[3][2] = {{"_LOW", "Low"}, {"_MEDIUM", "Medium"}, {"_HIGH", "High"}};
  // Twelve rows 30 apart, the last at y = 10 + 11 * 30 = 340, ending above the buttons at 390. A
  // row's switches are named after its title, for example OPTIONSSCREEN_TITLE3_MEDIUM, so the row
  // number is what links a switch to its setting.
  for (int r = 0; r < 12; ++r) {
    const std::string title = "OPTIONSSCREEN_TITLE" + std::to_string(r + 1);
    const int y = 10 + r * 30;
    d.Widget(title, "WIDGET", screen, 10, y, 180, 26, "BACK_COLOR = 0 0 0 0\nTEXT = LBL_" + title + "\n");
    d.texts.push_back({"LBL_" + title, titles[r]});
    for (int k = 0; k < 3; ++k) {
      const std::string name = title + levels[k][0];
      // The 36 switches share three label keys, LBL_OPTIONS_LOW, _MEDIUM and _HIGH. The label
      // therefore does not follow the "LBL_" plus name rule used elsewhere, and the three texts
      // are pushed once, after the loop.
      d.Widget(
          name, "BUTTON", screen, 200 + k * 80, y, 76, 26,
          "BACK_COLOR = 60 60 80 255\nBTN_SUB_TYPE = SWITCH\nTEXT = LBL_OPTIONS" + std::string(levels[k][0]) + "\n");
    }
  }
  for (const auto& level : levels) d.texts.push_back({std::string("LBL_OPTIONS") + level[0], level[1]});
  const char* presets[4][2] = {{"LOW", "Low"}, {"MEDIUM", "Medium"}, {"HIGH", "High"}, {"CUSTOM", "Custom"}};
  for (int p = 0; p < 4; ++p) {
    const std::string name = std::string("OPTIONSSCREEN_DEFAULTSETTINGS_") + presets[p][0];
    // The presets fill the right column from x = 470, past the switches, which end at 200 + 2 * 80
    // + 76 = 436. They are switches too, so the chosen one can stay down.
    d.Widget(name, "BUTTON", screen, 470, 10 + p * 34, 200, 30,
             "BACK_COLOR = 80 60 60 255\nBTN_SUB_TYPE = SWITCH\nTEXT = LBL_" + name + "\n");
    d.texts.push_back({"LBL_" + name, presets[p][1]});
  }
  const char* volumes[3][2] = {{"GAME", "Game"}, {"MUSIC", "Music"}, {"INTERFACE", "Interface"}};
  for (int v = 0; v < 3; ++v) {
    const std::string name = std::string("OPTIONSSCREEN_VOLUME_") + volumes[v][0] + "_HSCROLL";
    d.Widget(name, "HSCROLL", screen, 470, 170 + v * 40, 200, 20, "BACK_COLOR = 50 50 50 255\nHS_RANGE = 100\n");
  }
  // The height of 140 is that of the opened list; closed, the box is 22 high through
  // CB_REDUCED_HEIGHT.
  d.Widget("OPTIONSSCREEN_COMBOBOX_RESOLUTION", "COMBO", screen, 470, 300, 200, 140,
           "BACK_COLOR = 50 50 60 255\nCB_REDUCED_HEIGHT = 22\nCB_VSCROLL_WIDTH = 14\nCB_LB_LINE_HEIGHT = 20\n"
           "TEXT_JUSTIFY = LEFT\n");
  FrontEndButtons(d, screen, {{"OPTIONSSCREEN_BACK", "Back"}}, 10, 390);
  FrontEndButtons(d, screen, {{"OPTIONSSCREEN_VALID", "Valid"}}, 450, 390);
  const std::string box = "BOX_OPTIONSSCREEN_PAUSE_BLACK";
  // Disabled while hidden: it would take the keys and clicks of the screen.
  d.Widget(box, "WIDGET", kMainFrame, 0, 0, 800, 600, "BACK_COLOR = 0 0 0 160\nVISIBLE = 0\nENABLE = 0\n");
  d.Widget("BOX_OPTIONSSCREEN_PAUSE_TEXTLISTBOX", "LIST", box, 220, 220, 360, 100,
           "BACK_COLOR = 42 37 44 230\nTEXT_JUSTIFY = LEFT\n" + TextColumn(360));
  FrontEndButtons(d, box, {{"BOX_OPTIONSSCREEN_PAUSE_CLOSE_BUTTON", "OK"}}, 290, 330);
  d.texts.push_back({"TEXT_SCREENOPTION_RESTARTGAME", "The new settings take effect when the game starts again."});
}

// The front end's screens over the whole layout, in the main frame so that
// they take the screen's size as the in-game panels do, hidden until the
// game screens show one: the main menu (a render view for its 3D scene, with its
// title, its column of buttons and the version), the "more" menu, the
// choice of editor, the credits, the web page, the logo video and the
// options. Each button carries its label.
void FrontEnd(Definitions& d) {
  const std::string main = "MAINSCREEN";
  // The scene's name must equal the section main makes from the file name of Screens/menu.sg,
  // which is menu.sg without its folder.
  d.Widget(main, "RENDER", kMainFrame, 0, 0, 800, 600, "BACK_COLOR = 20 30 45 0\nRV_SCENEGRAPH = menu.sg\n");
  d.Widget("MAINSCREEN_TITLE", "WIDGET", main, 200, 40, 400, 60,
           "BACK_COLOR = 40 30 20 200\nTEXT = LBL_MAINSCREEN_TITLE\nTEXT_COLOR = 255 230 160 255\n");
  d.texts.push_back({"LBL_MAINSCREEN_TITLE", "Wendrel"});
  const std::string buttons = "MAINSCREEN_BACK_BUTTONS";
  // A clear holder for the column: the buttons start at its corner, and eight of them end at 7 *
  // 44 + 36 = 344, inside its 360 pixels. Moving the holder moves the whole column.
  d.Widget(buttons, "WIDGET", main, 290, 130, 220, 360, "BACK_COLOR = 0 0 0 0\n");
  FrontEndButtons(d, buttons,
                  {{"MAINSCREEN_CAMPAIGN", "Campaign"},
                   {"MAINSCREEN_LOAD", "Load a game"},
                   {"MAINSCREEN_SCENAR", "Scenarios"},
                   {"MAINSCREEN_FREEGAME", "Free game"},
                   {"MAINSCREEN_EDITOR", "Landscape editor"},
                   {"MAINSCREEN_OPTION", "Options"},
                   {"MAINSCREEN_CREDITS", "Credits"},
                   {"MAINSCREEN_EXIT", "Exit"}},
                  0, 0);
  d.Widget("MAINSCREEN_VERSION", "WIDGET", main, 700, 570, 90, 20, "BACK_COLOR = 0 0 0 0\n");
  const std::string more = "MORESCREEN";
  d.Widget(more, "WIDGET", kMainFrame, 0, 0, 800, 600, "BACK_COLOR = 30 40 30 255\n");
  FrontEndButtons(d, more,
                  {{"MS_EDITOR", "Editors"},
                   {"MS_WEBFELLOWSHIP", "On the web"},
                   {"MS_CREDIT", "Credits"},
                   {"MS_OPTION", "Options"},
                   {"MS_BACK", "Back"}},
                  290, 160);
  const std::string editors = "MAINEDITORSCREEN";
  d.Widget(editors, "WIDGET", kMainFrame, 0, 0, 800, 600, "BACK_COLOR = 30 30 45 255\n");
  FrontEndButtons(d, editors,
                  {{"ME_LANDSCAPE_EDITOR", "Landscape editor"},
                   {"ME_SCENARIO_EDITOR", "Scenario editor"},
                   {"ME_UNIT_EDITOR", "Unit editor"},
                   {"ME_BACK_MS", "Back"}},
                  290, 180);
  d.Widget("CREDITSSCREEN", "WIDGET", kMainFrame, 0, 0, 800, 600, "BACK_COLOR = 45 30 30 255\n");
  FrontEndButtons(d, "CREDITSSCREEN", {{"CR_BACK", "Back"}}, 290, 520);
  d.Widget("WEBSCREEN", "WIDGET", kMainFrame, 0, 0, 800, 600, "BACK_COLOR = 30 45 45 255\n");
  FrontEndButtons(d, "WEBSCREEN", {{"WEBSCREEN_BACK_MS", "Back"}}, 290, 520);
  d.Widget("VIDEOSCREEN", "WIDGET", kMainFrame, 0, 0, 800, 600, "BACK_COLOR = 0 0 0 255\nVISIBLE = 0\n");
  OptionsScreen(d);
  CampaignScreen(d);
}

// A question over the whole screen, hidden until asked: its text and its
// yes and no buttons.
void Question(Definitions& d, const std::string& back, const std::string& prefix, const char* text) {
  // Three levels again: the back over the screen, the box in it, and the buttons in the box. Only
  // the back is hidden, so switching it shows or hides the question as a whole.
  d.Widget(back, "WIDGET", kMainFrame, 0, 0, 800, 600, "BACK_COLOR = 0 0 0 128\nVISIBLE = 0\nENABLE = 0\n");
  // The prefix gives the names of the box and its buttons, so it must differ between questions.
  // With DELETE2 the box is DELETE2_BOX and its text's key LBL_DELETE2_BOX.
  const std::string box = prefix + "_BOX";
  d.Widget(box, "WIDGET", back, 250, 230, 300, 120,
           "BACK_COLOR = 42 37 44 235\nBORDER_COLOR = 240 220 160 255\nTEXT_COLOR = 255 240 200 255\n"
           "TEXT = LBL_" +
               box + "\n");
  d.texts.push_back({"LBL_" + box, text});
  // The label's key comes from HudBoxes, which pushes the words Yes and No for this and the other
  // yes/no question.
  d.Widget(prefix + "_BOX_SCREEN_PAUSE_YES_BUTTON", "BUTTON", box, 30, 80, 100, 28,
           "BACK_COLOR = 60 90 60 255\nTEXT = OVW_YESNO_BOX_YES\n");
  d.Widget(prefix + "_BOX_SCREEN_PAUSE_NO_BUTTON", "BUTTON", box, 170, 80, 100, 28,
           "BACK_COLOR = 90 60 60 255\nTEXT = OVW_YESNO_BOX_NO\n");
}

// The in-game menu (a column of buttons over a dark back) and the save box
// above every screen, the main menu's included: its title for either mode,
// the list of games (name and date), the picture, the name box, its
// buttons and the loading panel; then the delete and overwrite questions.
// All hidden until used (and disabled: a hidden widget still takes the
// clicks over it).
void SaveBox(Definitions& d) {
  const std::string hidden = "VISIBLE = 0\nENABLE = 0\n";
  const std::string text = "TEXT_JUSTIFY = LEFT\nTEXT_COLOR = 255 240 200 255\n";
  const std::string menu = "MENUINGAME_BLACK";
  d.Widget(menu, "WIDGET", kMainFrame, 0, 0, 800, 600, hidden + "BACK_COLOR = 0 0 0 128\n");
  FrontEndButtons(d, menu,
                  {{"MENUINGAME_CONTINUER", "Continue"},
                   {"MENUINGAME_RECOMMENCER_MISSION", "Restart the mission"},
                   {"MENUINGAME_CHARGER_JEU", "Load a game"},
                   {"MENUINGAME_SAUVEGARDER", "Save the game"},
                   {"MENUINGAME_OBJECTIVES", "Objectives"},
                   {"MENUINGAME_ABANDONNER", "Leave the game"}},
                  290, 160);
  const std::string back = "SAUVEGARDE_ECRAN_BLACK";
  // Unlike the menu's half-clear back, this one is opaque, so the save box hides whatever screen
  // it was opened from.
  d.Widget(back, "WIDGET", kMainFrame, 0, 0, 800, 600, hidden + "BACK_COLOR = 0 0 0 255\n");
  const std::string box = "SAUVEGARDE_ECRAN";
  d.Widget(box, "WIDGET", back, 150, 80, 500, 440, "BACK_COLOR = 42 37 44 240\nBORDER_COLOR = 240 220 160 255\n");
  // The two titles lie in one place. The save title is defined visible and the load title hidden,
  // so changing the mode means switching both.
  d.Widget("LOAD_SAVE_TXT_SAUVEGARDE", "WIDGET", box, 10, 6, 480, 24, text + "TEXT = LBL_LOAD_SAVE_TXT_SAUVEGARDE\n");
  d.Widget("LOAD_SAVE_TXT_CHARGEMENT", "WIDGET", box, 10, 6, 480, 24,
           hidden + text + "TEXT = LBL_LOAD_SAVE_TXT_CHARGEMENT\n");
  d.texts.push_back({"LBL_LOAD_SAVE_TXT_SAUVEGARDE", "Save a game"});
  d.texts.push_back({"LBL_LOAD_SAVE_TXT_CHARGEMENT", "Load a game"});
  // Two columns of 150 fill the list's 300 pixels. The lines are written out here because
  // TextColumn describes lists of a single column.
  d.Widget("LIST_SAUVEGARDE", "LIST", box, 10, 36, 300, 300,
           "BACK_COLOR = 30 25 20 255\n" + text +
               "LB_NB_COLUMNS = 2\nLB_COLUMN0_WIDTH = 150\nLB_COLUMN1_WIDTH = 150\nLB_LINE_HEIGHT = 20\n");
  // The marker is a frame without a fill, as wide as the list and as high as one of its lines, 20
  // pixels. It starts on the first line; a change of LB_LINE_HEIGHT above needs the same change
  // here.
  d.Widget("LIST_SAUVEGARDE_SELECTION", "WIDGET", box, 10, 36, 300, 20,
           hidden + "BACK_COLOR = 0 0 0 0\nBORDER_COLOR = 255 220 0 255\n");
  d.Widget("PICTURE_LEVEL_SAUVEGARDE", "WIDGET", box, 320, 36, 170, 128, "BACK_COLOR = 0 0 0 255\n");
  d.Widget("EDIT_SAUVEGARDE", "EDIT", box, 10, 346, 300, 24, "BACK_COLOR = 60 50 40 255\n" + text);
  const char* buttons[][2] = {{"SAUVEGARDE_VALID", "OK"},
                              {"SAUVEGARDE_DELETE", "Delete"},
                              {"SAUVEGARDE_EXIT", "Back"},
                              {"SAUVEGARDE_EDIT", "Edit"}};
  // Four buttons side by side, 120 apart; the last ends at 10 + 3 * 120 + 110 = 480 in a box of
  // 500. FrontEndButtons cannot be used, as it makes a column of wider ones.
  for (int b = 0; b < 4; ++b) {
    const std::string name = buttons[b][0];
    d.Widget(name, "BUTTON", box, 10 + b * 120, 392, 110, 30,
             "BACK_COLOR = 70 60 50 255\nBORDER_COLOR = 230 210 160 255\nTEXT = LBL_" + name + "\n");
    d.texts.push_back({"LBL_" + name, buttons[b][1]});
  }
  const std::string loading = "SAUVEGARDE_ECRAN_LOADING";
  // A child of the opaque back and not of the box, so it can be shown while the box itself is
  // hidden.
  d.Widget(loading, "WIDGET", back, 200, 250, 400, 100, hidden + "BACK_COLOR = 42 37 44 240\n");
  d.Widget("LOAD_SAVE_PROGRESSBAR", "WIDGET", loading, 10, 70, 380, 16, "BACK_COLOR = 200 180 120 255\n");
  d.Widget("LOADING_LISTBOX2", "LIST", loading, 10, 10, 380, 56, text + TextColumn(380));
  Question(d, "DELETE_SCREEN_PAUSE_BLACK", "DELETE", "Delete this game?");
  Question(d, "DELETE2_SCREEN_PAUSE_BLACK", "DELETE2", "A game of that name exists: replace it?");
}

// The mouse cursor's atlas, 256 x 128 (sides of powers of two, as the
// device takes textures): eight 32 x 32 cells at the places the cursor
// cuts them from, each an arrow of its own colour (its tip at
// the cell's top left corner) on a transparent ground.
bool WriteCursorAtlas(const std::string& path) {
  constexpr int kWidth = 256, kHeight = 128, kCell = 32;
  // The cells' top left corners in pixels, paired by index with the colours below. They follow no
  // regular grid, and the parts of the atlas between them stay transparent. Each corner leaves
  // room for 32 pixels within 256 x 128: the lowest cell ends at 96 + 32 = 128.
  const int origins[8][2] = {{0, 0}, {32, 0}, {160, 0}, {64, 32}, {64, 64}, {0, 96}, {128, 32}, {128, 64}};
  const int colours[8][3] = {{250, 250, 250}, {240, 200, 60}, {220, 60, 60},  {60, 200, 80},
                             {80, 140, 240},  {200, 90, 220}, {60, 220, 220}, {240, 140, 40}};
  // Starts with every pixel at 0, which is fully transparent, so the loop below has to write the
  // arrow's pixels alone.
  std::vector<uint32_t> pixels(static_cast<size_t>(kWidth) * kHeight, 0);
  for (int c = 0; c < 8; ++c)
    for (int y = 0; y < kCell; ++y)
      for (int x = 0; x < kCell; ++x) {
        // The arrow: a triangle along the diagonal, outlined in black.
        const bool inside = x <= y && x + y / 2 < 22 && y < 26;
        // Thickens the slanted lower side and the bottom to about two pixels, while the left side
        // and the diagonal get one. Row 10 has black at x = 0 and x = 10 and the colour in
        // between.
        const bool edge = inside && (x == 0 || x == y || x + y / 2 >= 20 || y >= 24);
        if (!inside) continue;
        const int* rgb = colours[c];
        pixels[static_cast<size_t>(origins[c][1] + y) * kWidth + static_cast<size_t>(origins[c][0] + x)] =
            edge ? Argb(255, 0, 0, 0) : Argb(255, rgb[0], rgb[1], rgb[2]);
      }
  return WriteTga32(path, kWidth, kHeight, pixels);
}

// The minimap's flash: a white spot whose alpha falls from the centre to
// nothing at its rim (the map tints it with the flash's colour).
bool WriteMinimapFlash(const std::string& path) {
  constexpr int kSize = 64;
  constexpr float kRadius = kSize / 2.f;
  std::vector<uint32_t> pixels(static_cast<size_t>(kSize) * kSize, 0);
  for (int y = 0; y < kSize; ++y)
    for (int x = 0; x < kSize; ++x) {
      // Measured from the pixel's middle. With an even size no pixel lies exactly at the centre:
      // the four around it are at 0.5 in both directions, so the spot comes out the same on all
      // sides.
      const float dx = static_cast<float>(x) + 0.5f - kRadius, dy = static_cast<float>(y) + 0.5f - kRadius;
      // 1 at the centre, 0 at a distance of 32 pixels and below 0 in the corners. The four middle
      // pixels are 0.71 away, giving 0.978 and an alpha of 249; a corner is 44.5 away and stays
      // transparent because of the test below, which also keeps a negative alpha from being
      // written.
      const float rim = 1.f - std::sqrt(dx * dx + dy * dy) / kRadius;
      if (rim > 0.f)
        pixels[static_cast<size_t>(y) * kSize + static_cast<size_t>(x)] =
            Argb(static_cast<int>(rim * 255.f), 255, 255, 255);
    }
  return WriteTga32(path, kSize, kSize, pixels);
}

// The selection window, at the top right: the back (the window's
// rectangle), its colour, and its boxes, each hidden until the window
// fills it. Lines are 16 pixels apart; the window stacks the boxes.
void SelectionWindow(Definitions& d) {
  const std::string text = "TEXT_JUSTIFY = LEFT\nTEXT_COLOR = 215 210 225 255\n";
  const std::string hidden = Definitions::kHidden;
  const std::string clear = "BACK_COLOR = 0 0 0 0\n";
  const std::string back = "BOX_SELECTION_ENT_BACK";
  constexpr int kWidth = 200, kLine = 16;
  // Builds the numbered names: n("BOX_ENT_INFO_LINE", 3, "_VALUE") gives BOX_ENT_INFO_LINE3_VALUE.
  // Numbers count from 0 in this window, unlike the editor's tool buttons.
  const auto n = [](const char* base, int i, const char* suffix = "") {
    return std::string(base) + std::to_string(i) + suffix;
  };
  // The boxes below are children of this one, defined at y = 0 or 22. That is where they are
  // parked, not their final place, so several overlap in the layout as it is written. Each is
  // hidden, and Widget disables it along with that.
  d.Widget(back, "WIDGET", kMainFrame, 580, 20, kWidth, 100, hidden + clear);
  // Starts 22 pixels down, below the title, so the title's own colour is not mixed with this
  // half-clear one. 22 + 78 gives the window's 100 pixels.
  d.Widget("BOX_SELECTION_ENT_BACK_COLOR", "WIDGET", back, 0, 22, kWidth, 78, hidden + "BACK_COLOR = 42 37 44 128\n");
  d.Widget("BOX_BUILDING_TITLE", "WIDGET", back, 5, 0, kWidth - 10, 22, hidden + "BACK_COLOR = 100 100 100 255\n");
  d.Widget("BOX_BUILDING_TITLE_TEXT", "WIDGET", "BOX_BUILDING_TITLE", 0, 0, kWidth - 10, 22, clear);
  // The information lines.
  const std::string info = "BOX_ENT_INFO_BACK";
  d.Widget(info, "WIDGET", back, 5, 22, kWidth - 10, 6, hidden + clear);
  for (int i = 0; i < 20; ++i) {
    d.Widget(n("BOX_ENT_INFO_LINE", i, "_BACK"), "WIDGET", info, 0, 3 + i * kLine, kWidth - 10, kLine, hidden + clear);
    d.Widget(n("BOX_ENT_INFO_LINE", i), "WIDGET", info, 4, 3 + i * kLine, 120, kLine, hidden + clear + text);
    d.Widget(n("BOX_ENT_INFO_LINE", i, "_VALUE"), "WIDGET", info, 124, 3 + i * kLine, 62, kLine, hidden + clear + text);
  }
  const std::string bonus = "BOX_FOODBONUS";
  d.Widget(bonus, "WIDGET", back, 5, 0, kWidth - 10, 30, hidden + clear);
  for (int i = 0; i < 9; ++i) {
    d.Widget(n("BOX_FOODBONUS_LINE", i), "WIDGET", bonus, 4, 15 + i * kLine, 100, kLine, hidden + clear + text);
    d.Widget(n("BOX_FOODBONUS_LINE", i, "_VALUE"), "WIDGET", bonus, 104, 15 + i * kLine, 82, kLine,
             hidden + clear + text);
  }
  const std::string impact = "BOX_IMPACT";
  d.Widget(impact, "WIDGET", back, 5, 0, kWidth - 10, 3, hidden + clear);
  for (int i = 0; i < 4; ++i) {
    const int y = 2 + i * 20;
    d.Widget(n("BOX_IMPACT_ICON_LINE", i), "WIDGET", impact, 2, y, 18, 18, hidden + "TEXTURE = BAR_ICON\n");
    d.Widget(n("BOX_IMPACT_TEXT_LINE", i), "WIDGET", impact, 22, y, 70, 18, hidden + clear + text);
    d.Widget(n("BOX_IMPACT_INFO_LINE", i), "WIDGET", impact, 22, y, 60, 18, hidden + clear + text);
    d.Widget(n("BOX_IMPACT_BOUTON_RANGE_LINE", i), "BUTTON", impact, 90, y, 40, 18,
             hidden + "BACK_COLOR = 60 55 70 255\n");
    d.Widget(n("BOX_IMPACT_RANGE_LINE", i), "WIDGET", impact, 132, y, 54, 18, hidden + clear + text);
  }
  // The needs of a house: an icon, a gauge and a value each.
  const std::string needs = "BOX_HOUSE_NEED_BACK";
  d.Widget(needs, "WIDGET", back, 5, 0, kWidth - 10, 64, hidden + clear);
  const char* kinds[] = {"WATER", "FOOD", "FAITH", "HEALTH", "LEISURE", "DEFENSE"};
  for (int i = 0; i < 6; ++i) {
    const std::string base = std::string("BOX_HOUSE_NEED_") + kinds[i];
    // Three needs to a row, two rows. DEFENSE, index 5, stands at x = 2 + 2 * 62 = 126, y = 2 + 30
    // = 32; its value ends at 32 + 9 + 16 = 57, inside the box's 64 pixels.
    const int x = 2 + (i % 3) * 62, y = 2 + (i / 3) * 30;
    d.Widget(base, "WIDGET", needs, x, y, 20, 20, "TEXTURE = BAR_ICON\n");
    d.Widget(base + "_STATE", "WIDGET", needs, x + 22, y, 36, 8, "BACK_COLOR = 80 160 80 255\n");
    d.Widget(base + "_VALUE", "WIDGET", needs, x + 22, y + 9, 36, 16, clear + text);
  }
  // The training camp.
  const std::string camp = "BOX_TRAININGCAMP";
  d.Widget(camp, "WIDGET", back, 5, 0, kWidth - 10, 96, hidden + clear);
  // Name, x, y and width. The numbers are held as text because the table has one type for its
  // columns; std::stoi turns them back and would throw on an entry that is not a number.
  const char* campTexts[][5] = {{"BOX_TRAININGCAMP_COSTROOPS", "4", "4", "60", ""},
                                {"BOX_TRAININGCAMP_COUNTTROOPS", "70", "4", "30", ""},
                                {"BOX_TRAININGCAMP_POOLTROOPS", "110", "4", "30", ""},
                                {"BOX_TRAININGCAMP_CURRENTTROOPS_RECRUIT", "70", "28", "30", ""},
                                {"BOX_TRAININGCAMP_INFORECRUIT", "4", "74", "182", ""}};
  for (const auto& t : campTexts)
    d.Widget(t[0], "WIDGET", camp, std::stoi(t[1]), std::stoi(t[2]), std::stoi(t[3]), 18, clear + text);
  // Name, x, y and label. The label goes through its own key, pushed in the loop below, and the
  // size is the same for the four.
  const char* campButtons[][4] = {{"BOX_TRAININGCAMP_ADDTROOPS_RECRUIT", "4", "24", "+"},
                                  {"BOX_TRAININGCAMP_REMOVETROOPS_RECRUIT", "36", "24", "-"},
                                  {"BOX_TRAININGCAMP_SELECT_TROOPS", "110", "24", "Take"},
                                  {"BOX_TRAININGCAMP_UNSELECT_TROOPS", "150", "24", "Back"}};
  for (const auto& b : campButtons) {
    d.Widget(b[0], "BUTTON", camp, std::stoi(b[1]), std::stoi(b[2]), 30, 22,
             std::string("BACK_COLOR = 70 60 80 255\nTEXT = LBL_") + b[0] + "\n");
    d.texts.push_back({std::string("LBL_") + b[0], b[3]});
  }
  d.Widget("BOX_TRAININGCAMP_ADDTRROPS_PROGRESSBAR", "PROGRESS", camp, 4, 52, 182, 16,
           "BACK_COLOR = 30 30 30 255\nPB_MIN_PROGRESS = 0\nPB_MAX_PROGRESS = 100\nPB_CURRENT_PROGRESS = 0\n");
  // Lies exactly over the progress bar and starts hidden. It is defined after the bar, so the two
  // must keep the same rectangle for it to cover the bar.
  d.Widget("BOX_TRAININGCAMP_ADDTROOPS_PROGRESS_BACK_BLOCK", "WIDGET", camp, 4, 52, 182, 16,
           hidden + "BACK_COLOR = 90 30 30 200\n");
  // The gameplay actions: ten buttons.
  const std::string actions = "BOX_ENT_ACTION_BACK";
  d.Widget(actions, "WIDGET", back, 5, 0, kWidth - 10, 7, hidden + clear);
  for (int i = 0; i < 10; ++i)
    d.Widget(n("BOX_ENT_ACTION_BUTTON", i), "BUTTON", actions, 4, 3 + i * 24, kWidth - 18, 22,
             hidden + "BACK_COLOR = 90 80 100 255\nBORDER_COLOR = 200 190 170 255\n");
  // The edit field.
  const std::string edits = "BOX_ENT_EDITS_BACK";
  d.Widget(edits, "WIDGET", back, 5, 0, kWidth - 10, 22, hidden + clear);
  d.Widget("BOX_ENT_EDITS_VALID", "BUTTON", edits, 160, 0, 26, 22,
           "BACK_COLOR = 60 90 60 255\nTEXT = LBL_BOX_ENT_EDITS_VALID\n");
  d.texts.push_back({"LBL_BOX_ENT_EDITS_VALID", "OK"});
  // Ten rows of a title and an edit field, 22 pixels apart and each hidden separately. The fields
  // end at 64 + 94 = 158, which keeps them clear of the OK button at 160.
  for (int i = 0; i < 10; ++i) {
    d.Widget(n("BOX_ENT_EDIT_TITLE", i), "WIDGET", edits, 4, i * 22, 60, 22, hidden + clear + text);
    d.Widget(n("BOX_ENT_EDIT_LINE", i), "EDIT", edits, 64, i * 22, 94, 22,
             hidden + text + "BACK_COLOR = 60 50 40 255\n");
  }
  // The moral curve of a house.
  const std::string moral = "BOX_CURVE_HOUSE_MORAL";
  d.Widget(moral, "WIDGET", back, 5, 0, kWidth - 10, 106, hidden + clear);
  d.Widget("BOX_CURVE_HOUSE_MORAL_FRAME", "WIDGET", moral, 10, 50, 170, 50, clear);
  // The next level's moral stands right of the moral, or under it (y 34)
  // when the house is about to grow.
  d.Widget("BOX_CURVE_HOUSE_MORAL_TEXT_MORAL", "WIDGET", moral, 4, 2, 70, 16, clear + text);
  d.Widget("BOX_CURVE_HOUSE_MORAL_TEXT_NEXT_MORAL", "WIDGET", moral, 76, 2, 110, 16, clear + text);
  d.Widget("BOX_CURVE_HOUSE_MORAL_TEXT_YEAR", "WIDGET", moral, 4, 34, 60, 16, clear + text);
  // The taxes of a house, full size and for an 800-pixel screen.
  const auto taxes = [&](const std::string& box, const std::string& label, const std::string& buttons,
                         const std::string& effects, int height) {
    d.Widget(box, "WIDGET", back, 5, 0, kWidth - 10, height, hidden + clear);
    // The rates and the three effects take the lowest 86 pixels: a row of 20, then three rows 20
    // apart from 24 down, the last ending at top + 82. What the height has above that is free for
    // headings. A height of 104 leaves 18 pixels, and 124 leaves 38.
    const int top = height - 86;
    d.Widget(label, "WIDGET", box, 4, top, 40, 20, clear + text + "TEXT = LBL_SELECTION_TAX\n");
    // Five rates, 28 pixels apart, the last ending at 48 + 4 * 28 + 26 = 186. Both boxes take
    // their labels from the same keys, LBL_SELECTION_TAX0 to LBL_SELECTION_TAX4, which are pushed
    // once after the two calls.
    for (int i = 0; i < 5; ++i) {
      d.Widget(n(buttons.c_str(), i), "BUTTON", box, 48 + i * 28, top, 26, 20,
               "BACK_COLOR = 70 60 50 255\nBORDER_COLOR = 0 0 0 0\nTEXT = " + n("LBL_SELECTION_TAX", i) + "\n");
    }
    const char* rows[][2] = {{"_SERENITY", "LBL_SELECTION_SERENITY"},
                             {"_LEISURE", "LBL_SELECTION_LEISURE"},
                             {"_GRANARY", "LBL_SELECTION_GRANARY"}};
    for (int r = 0; r < 3; ++r) {
      d.Widget(effects + rows[r][0], "WIDGET", box, 4, top + 24 + r * 20, 110, 18,
               clear + text + "TEXT = " + rows[r][1] + "\n");
      d.Widget(effects + rows[r][0] + "_VALUE", "WIDGET", box, 118, top + 24 + r * 20, 68, 18, clear + text);
    }
  };
  taxes("BOX_HOUSE_INFO_TAX_CATA", "BOX_HOUSE_INFO_TAX_CATA_TEXT_TAX", "BOX_HOUSE_INFO_TAX_CATA_TEXT_TAX_VALUE",
        "BOX_HOUSE_INFO_TAX_CATA_TEXT", 104);
  // Fits into the 18 pixels the first box keeps free above its rates.
  d.Widget("BOX_HOUSE_INFO_TAX_CATA_TITLE", "WIDGET", "BOX_HOUSE_INFO_TAX_CATA", 4, 0, 182, 16,
           clear + text + "TEXT = LBL_SELECTION_TAXES\n");
  // The second box is 20 pixels higher, which leaves 38 above the rates. The two moral lines
  // defined next use them, at y = 2 and y = 18, ending at 34.
  taxes("BOX_HOUSE_INFO_MORAL_800_600", "BOX_HOUSE_INFO_MORAL_800_600_TEXT_TAX",
        "BOX_HOUSE_INFO_MORAL_800_600_TAX_VALUE", "BOX_HOUSE_INFO_MORAL_800_600_TEXT", 124);
  d.Widget("BOX_HOUSE_INFO_MORAL_800_600_TEXT_MORAL", "WIDGET", "BOX_HOUSE_INFO_MORAL_800_600", 4, 2, 182, 16,
           clear + text);
  d.Widget("BOX_HOUSE_INFO_MORAL_800_600_TEXT_NEXT_MORAL", "WIDGET", "BOX_HOUSE_INFO_MORAL_800_600", 4, 18, 182, 16,
           clear + text);
  const char* taxTexts[][2] = {{"LBL_SELECTION_TAX", "Tax"},
                               {"LBL_SELECTION_TAXES", "Taxes"},
                               {"LBL_SELECTION_SERENITY", "Serenity"},
                               {"LBL_SELECTION_LEISURE", "Leisure"},
                               {"LBL_SELECTION_GRANARY", "Granary"}};
  for (const auto& [key, value] : taxTexts) d.texts.push_back({key, value});
  // The numbers in the keys count from 0 and the labels from 1, so LBL_SELECTION_TAX0 reads 1.
  for (int i = 0; i < 5; ++i) d.texts.push_back({n("LBL_SELECTION_TAX", i), std::to_string(i + 1)});
  // The food stock and the food production.
  d.Widget("BOX_CURVE_HOUSE_FOODSTOCK", "WIDGET", back, 5, 0, kWidth - 10, 22, hidden + clear);
  d.Widget("BOX_CURVE_HOUSE_FOODSTOCK_TEXT_FOOD_STOCK", "WIDGET", "BOX_CURVE_HOUSE_FOODSTOCK", 4, 2, 182, 18,
           clear + text);
  const std::string prod = "BOX_CURVE_HOUSE_FOODPROD";
  d.Widget(prod, "WIDGET", back, 5, 0, kWidth - 10, 120, hidden + clear);
  d.Widget("BOX_CURVE_HOUSE_FOODPROD_FRAME", "WIDGET", prod, 24, 40, 156, 60, clear);
  // Name, x, y, width and label. An empty label means that the widget gets no TEXT line and is
  // left to be filled later.
  const char* prodTexts[][5] = {{"BOX_CURVE_HOUSE_FOODPROD_TEXT_0_PERCENT", "2", "92", "20", "0"},
                                {"BOX_CURVE_HOUSE_FOODPROD_TEXT_100_PERCENT", "2", "40", "22", ""},
                                {"BOX_CURVE_HOUSE_FOODPROD_TEXT_JANUARY", "24", "102", "30", "Jan"},
                                {"BOX_CURVE_HOUSE_FOODPROD_TEXT_DECEMBER", "150", "102", "30", "Dec"},
                                {"BOX_CURVE_HOUSE_FOODPROD_TEXT_NOW", "80", "50", "30", "Now"},
                                {"BOX_CURVE_HOUSE_FOODPROD_TEXT_FOOD_PROD", "4", "2", "182", ""},
                                {"BOX_CURVE_HOUSE_FOODPROD_TEXT_FOOD_PROD_MORE", "4", "18", "182", ""}};
  for (const auto& t : prodTexts) {
    std::string extra = clear + text;
    // Tests for an empty string, not for the number: the label "0" begins with the character 0,
    // which is not the end mark, so the 0 percent text does get its label.
    if (t[4][0]) {
      extra += std::string("TEXT = LBL_") + t[0] + "\n";
      d.texts.push_back({std::string("LBL_") + t[0], t[4]});
    }
    d.Widget(t[0], "WIDGET", prod, std::stoi(t[1]), std::stoi(t[2]), std::stoi(t[3]), 16, extra);
  }
  // The repair team.
  const std::string repair = "BOX_SPECIAL_REPAIR";
  d.Widget(repair, "WIDGET", back, 5, 0, kWidth - 10, 70, hidden + clear);
  d.Widget("BOX_SPECIAL_REPAIR_TEXT_NB_RECRUIT", "WIDGET", repair, 4, 2, 40, 18, clear + text);
  d.Widget("BOX_SPECIAL_REPAIR_TEXT_NB_WORWERS", "WIDGET", repair, 110, 2, 76, 18, clear + text);
  const char* repairButtons[][3] = {{"BOX_SPECIAL_REPAIR_ADD_RECRUIT", "44", "+"},
                                    {"BOX_SPECIAL_REPAIR_REMOVE_RECRUIT", "72", "-"},
                                    {"BOX_SPECIAL_REPAIR_FIRE_WORWER", "160", "x"}};
  for (const auto& b : repairButtons) {
    d.Widget(b[0], "BUTTON", repair, std::stoi(b[1]), 24, 26, 20,
             std::string("BACK_COLOR = 70 60 80 255\nTEXT = LBL_") + b[0] + "\n");
    d.texts.push_back({std::string("LBL_") + b[0], b[2]});
  }
  const std::string bar = "BACK_COLOR = 30 30 30 255\nPB_MIN_PROGRESS = 0\nPB_MAX_PROGRESS = 100\n";
  d.Widget("BOX_SPECIAL_REPAIR_PROGRESS_RECRUIT", "PROGRESS", repair, 4, 48, 88, 14, bar);
  d.Widget("BOX_SPECIAL_REPAIR_PROGRESS_REPAIR", "PROGRESS", repair, 98, 48, 88, 14, bar);
  // Takes a key from the list below, so its words are fixed, and it is hidden on its own. It ends
  // at x = 40, just left of the + button at 44.
  d.Widget("BOX_SPECIAL_REPAIR_NOBODY_TOEMPLOY", "WIDGET", repair, 4, 24, 36, 20,
           hidden + clear + "TEXT = BOX_SPECIAL_NOT_ENOUGH\nTEXT_COLOR = 255 0 0 255\n");
  // The window's texts.
  const char* texts[][2] = {{"TEXT_TROOPSINBUILDING", "Troops"},
                            {"SELECTION_NOT_PLAYERCONNECTED", "Not connected"},
                            {"SELECTION_RECOVERING_FROM_LOOT", "Recovering from the loot"},
                            {"BOX_HOUSE_TEXT_STANDING", "Level"},
                            {"TEXT_BOX_HOUSE_TEXT1", "People"},
                            {"TEXT_BOX_HOUSE_TEXT2", "Room for"},
                            {"UNITSELECTION_TAXINCOMES", "Taxes"},
                            {"UNITSELECTION_MONTH", "month"},
                            {"UNITSELECTION_ENEMY_INFANTRY", "Infantry"},
                            {"UNITSELECTION_ENEMY_CAVALRY", "Cavalry"},
                            {"TROOPSMAX", "Troops at most"},
                            {"GRAPHS_WORKERS_TEXT", "Workers"},
                            {"UNITSELECTION_UPKEEPCOST", "Upkeep"},
                            {"UNITSELECTION_STATETROOPS", "Troops"},
                            {"UNITSELECTION_STATEPOINTS", "State"},
                            {"TEXT_BOX_BUILDING_BONUS_FOOD_TARGET", "Raises the fields within"},
                            {"METER", "m"},
                            {"TEXT_DETAIL_POPULATION_CITY_WORKERS", "workers"},
                            {"BOX_HOUSE_TEXT_MORAL", "Moral"},
                            {"TEXT_SELECTION_STANDING_LEVEL_GROW", "The house will grow"},
                            {"UNITSELECTION_FOR_NEXT_STANDING_MORAL", "Next level at"},
                            {"TEXT_BOX_STOCK_CURRENT", "Stock"},
                            {"TEXT_BOX_PROD_FOOD", "Food"},
                            {"TEXT_BOX_PROD_FOOD_MONTH", "month"},
                            {"STOP_BUILDING", "The camp is closed"},
                            {"TEXT_PERCENTTROOPSTOOHIGH", "Too many soldiers"},
                            {"TEXT_NOSOLDIERSTORECRUIT", "Nobody to recruit"},
                            {"SOLDIERS", "soldiers"},
                            {"TEXT_HINT_BOX_TRAININGCAMP_SELECT_TROOPS", "Take a troop"},
                            {"TEXT_HINT_BOX_TRAININGCAMP_UNSELECT_TROOPS", "Give a troop back"},
                            {"TEXT_HINT_BOX_TRAININGCAMP_ADDTROOPS_RECRUIT", "Recruit a troop"},
                            {"TEXT_HINT_BOX_TRAININGCAMP_REMOVETROOPS_RECRUIT", "Cancel a recruit"},
                            {"RECRUITMAXREACHED", "The camp cannot train more troops."},
                            {"BOX_SPECIAL_NOT_ENOUGH", "Nobody"},
                            {"BOX_SPECIAL_REPAIR_RECRUIT", "Hire a worker"},
                            {"GAMEPLAYACTION_DEFAULT", "Action"},
                            {"GAMEPLAYACTION_DESTROY", "Destroy"},
                            {"GAMEPLAYACTION_CLOSE_BUILDING", "Close"},
                            {"GAMEPLAYACTION_OPEN_BUILDING", "Open"},
                            {"GAMEPLAYACTION_REPAIR", "Repair"},
                            {"GAMEPLAYACTION_TEXT_PROFIT", "Refund"}};
  // Goes into the same list as the texts of the other panels. Some of these keys, such as METER,
  // were pushed by ConstructionTexts before, and both entries are written to the file.
  for (const auto& [key, value] : texts) d.texts.push_back({key, value});
}

// The texts as a UTF-16 localisation file.
bool WriteTexts(const std::string& path, const std::vector<std::pair<std::string, std::string>>& texts) {
  // The whole file is first put together as 8-bit text with CR LF line ends, then widened when
  // written. Each entry is a #FIELD_ID line with the key, followed by its text on the next line,
  // so a text must not contain a line break of its own.
  std::string body = "#FILE_VERSION 3\r\n#= Texts of the sample in-game interface (overlay.ini).\r\n";
  body += "#FIELD_ID YEARNAME\r\nyear\r\n";
  const char* months[12] = {"January", "February", "March",     "April",   "May",      "June",
                            "July",    "August",   "September", "October", "November", "December"};
  // Month keys count from 1: A__MONTH1 is January. The loop after this one writes the first three
  // letters under MONTH1 to MONTH12; the shortest name, May, has exactly three, so the fixed
  // length never reads past a name.
  for (int m = 0; m < 12; ++m) body += "#FIELD_ID A__MONTH" + std::to_string(m + 1) + "\r\n" + months[m] + "\r\n";
  // The short names of the harvest months over the fields.
  for (int m = 0; m < 12; ++m)
    body += "#FIELD_ID MONTH" + std::to_string(m + 1) + "\r\n" + std::string(months[m], 3) + "\r\n";
  for (const auto& [key, text] : texts) body += "#FIELD_ID " + key + "\r\n" + text + "\r\n";
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  // The bytes FF FE are the mark of little-endian UTF-16. They must be the first two bytes, before
  // any text.
  bool ok = std::fputc(0xFF, f) != EOF && std::fputc(0xFE, f) != EOF;
  // Each byte becomes a 16-bit unit, low byte first: A is written as 41 00. This is right for
  // plain ASCII, so the labels and hints must stay within it; a letter that takes two bytes in the
  // source would become two wrong characters. After a failure the loop runs on but writes no more.
  for (unsigned char c : body) ok = ok && std::fputc(c, f) != EOF && std::fputc(0, f) != EOF;
  // The close comes first in the test so that it is done even after a failed write. Its result
  // counts too, because buffered bytes may reach the disk only then.
  return std::fclose(f) == 0 && ok;
}

}  // namespace

// Builds everything in memory first: the panel functions fill one Definitions object, and the
// picture entries go into a second string. The images are written as their entries are made, then
// the cursor and the flash, then the two definition files and the texts. One flag carries the
// first failure to the end. Returns 0 on success, 1 when a file could not be written and 2 for a
// wrong call.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: mkpanel <overlay folder>\n");
    return 2;
  }
  namespace fs = std::filesystem;
  const fs::path folder = argv[1];
  std::error_code error;
  // The error is not looked at: an existing folder is fine, and one that cannot be made shows up
  // as soon as the first file in it fails to open. Passing the error object keeps the call from
  // throwing.
  fs::create_directories(folder / "Graphics", error);
  fs::create_directories(folder / "texts", error);
  Definitions d;
  // The defaults must come before the widgets, at the head of the file. The panel functions count
  // on them: a widget is visible, enabled and centred in white unless its own lines say otherwise,
  // which is why they write VISIBLE and ENABLE mostly to switch something off.
  d.ini =
      "; The sample in-game interface, made by mkpanel for an 800 x 600 screen.\n\n[#DEFAULT]\nTYPE = WIDGET\n"
      "PARENT = ROOT\nVISIBLE = 1\nENABLE = 1\nTEXT_FONT = ../Data/debug.fnt\nTEXT_COLOR = 255 255 255 255\n"
      "TEXT_HEIGHT = 0\nTEXT_JUSTIFY = CENTER\n";
  // The order of these calls is the order of the sections. The main frame comes first as the
  // parent of the panels, and the save box last, as it has to lie above every other screen, the
  // main menu's included.
  MainFrame(d);
  EditorPanel(d);
  Navigation(d);
  InfoBar(d);
  ProfilerPanel(d);
  StartGameBox(d);
  AdviserBox(d);
  ScriptMessageBox(d);
  HudBoxes(d);
  MissionBoxes(d);
  ConstructionTexts(d);
  PlacementTexts(d);
  DetailPanels(d);
  SelectionWindow(d);
  EndScreen(d);
  FrontEnd(d);
  SaveBox(d);
  std::string graphics = "; The pictures of overlay.ini: eight frames a button in two rows of four.\n";
  bool ok = true;
  // Writes the image and its section from one Family, so the file's name and the definition cannot
  // drift apart. After a failure no more images are written, but the entries are still put
  // together; that does no harm, since the definition file is behind the same flag.
  const auto picture = [&](const Family& f) {
    const std::string file = std::string(f.image) + ".tga";
    ok = ok && WritePicture((folder / "Graphics" / file).string(), f);
    // The path in the entry is the one the game uses and does not depend on the folder given to
    // this tool. SIZE is that of one frame, and NB_OBJECTS tells that eight of them follow in the
    // picture.
    graphics += "\n[" + std::string(f.image) + "]\nFILENAME = ../Data/Overlay/Graphics/" + file + "\nSIZE = 0 0 " +
                std::to_string(kFrame) + " " + std::to_string(kFrame) + "\nNB_OBJECTS = 8\n";
  };
  for (const Family& f : kFamilies) picture(f);
  // The main menu's, the end screen's and the campaign map's scene entries,
  // named as their scene files.
  for (const char* scene : {"Screens/menu.sg", "Screens/victory.sg", "Screens/defeat.sg", "campaign.sg"})
    graphics +=
        "\n[" + fs::path(scene).filename().string() + "]\nSCENEGRAPH = 1\nFILENAME = ../Data/Mesh/" + scene + "\n";
  // The head is kept out of kFamilies, as AdviserBox uses its image name too. It still goes
  // through the same function, so it gets a full sheet of eight frames.
  picture(kAdviserHead);
  // Writes the bytes as they are. The binary mode keeps the line ends unchanged, so the output
  // does not differ between systems.
  auto write = [&](const fs::path& path, const std::string& text) {
    FILE* f = std::fopen(path.string().c_str(), "wb");
    if (!f) return false;
    const bool written = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    return std::fclose(f) == 0 && written;
  };
  ok = ok && WriteCursorAtlas((folder / "Graphics" / "curseur01.tga").string());
  ok = ok && WriteMinimapFlash((folder / "Graphics" / "FlashMinimap.tga").string());
  // The definitions come after the images, so a failed image leaves them unwritten. Files already
  // written before a failure are not removed.
  ok = ok && write(folder / "overlay.ini", d.ini) && write(folder / "overlay_graphics.ini", graphics) &&
       WriteTexts((folder / "texts" / "overlay_uk.ini").string(), d.texts);
  if (!ok) std::fprintf(stderr, "mkpanel: cannot write into %s\n", argv[1]);
  return ok ? 0 : 1;
}
