#include "weave/weave.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "maze/cave_bits.h"
#include "maze/maze.h"
#include "picture/picture.h"
#include "tests/reference_weave.h"
#include "tests/testkit.h"
#include "weave/internal.h"

namespace sixmaze::weave {
namespace {

using test::Grid;

// A maze text whose wall positions are all WALL_MARK, with the given line
// drawn from '#' (wall) and ' ' (passage) at line 1.
std::string all_wall_text(const RunState& s, const std::string& line1 = "") {
  std::string text;
  for (int32_t y = 0; y < s.height; ++y) text += std::string(s.width, WALL_MARK) + "\n";
  for (size_t x = 0; x < line1.size(); ++x) text[s.stride + x] = line1[x] == ' ' ? ' ' : WALL_MARK;
  return text;
}

void load_text(Grid& run, const std::string& line1 = "") {
  run.load_text(all_wall_text(run.state, line1));
}

// Band text with its zero byte.
std::vector<uint8_t> band_text(const std::string& bands) {
  std::vector<uint8_t> text(bands.begin(), bands.end());
  text.push_back(0);
  return text;
}

std::string line_of(const std::string& whole, const RunState& s, int32_t y) {
  std::string text = whole.substr(y * s.stride, s.width);
  for (char& c : text) c = c == WALL_MARK ? '#' : c;
  return text;
}

// Line y of the woven text.
std::string line(const Grid& run, int32_t y) {
  return line_of(run.woven(), run.state, y);
}

std::string pad(std::string text) {
  return text + std::string(36 - text.size(), '#');
}

// The wall positions of line 0 after a size-6 header, filled without runs so
// that the band text under test starts at line 1, column 0.
const std::string HEADER_LINE_FILL = "|}|}|}|";

// Band text moved into line 1, once by the reference weave's emit_run and
// skip_separators alone, and once by the program's weave (which fills the
// rest with "$").
TEST(EmitRun, TokensAndCopiesInTheWallStretches) {
  const std::string A4 = "AAAA", A9(9, 'A'), A10(10, 'A');
  const struct {
    const char* name;
    std::string bands, layout, expected;
  } cases[] = {
      {"band separators stay single", "----", "", pad("----")},
      {"run of 3 is copied", "???~", "", pad("???~")},
      {"run of 4 in a stretch of 3", A4 + "-", "###  ", pad("!4A  -")},
      {"run of 4 in a stretch of 2", A4, "##  ", pad("AA  AA")},
      {"stretch of 1 copies one by one", "~~~~~~", "# # # #  ", pad("~ ~ ~ ~  ~~")},
      {"run of 9 in a stretch of 3", A9 + "-", "###  ", pad("!9A  -")},
      {"run of 10 in a stretch of 3", A10 + "-", "###  ", pad("!9A  A-")},
      {"run of 10 in a stretch of 4", A10 + "-", "####  ", pad("!10A  -")},
      {"run of 99", std::string(99, 'x'), "", pad("!99x")},
      {"run of 100", std::string(100, 'x'), "", pad("!99xx")},
      {"run of 103", std::string(103, 'x'), "", pad("!99x!4x")},
      {"runs of ? are compressed", "?????@-", "", pad("!5?@-")},
      {"a change of character ends a run", "AAAABBBBB-", "", pad("!4A!5B-")},
      {"runs never cross a band separator", "AAA-AAA", "", pad("AAA-AAA")},
  };
  for (const auto& c : cases) {
    Grid run(36, 12);
    RunState& s = run.state;
    std::string text = all_wall_text(s, c.layout);
    const std::vector<uint8_t> bands = band_text(c.bands);
    auto* grid = reinterpret_cast<uint8_t*>(text.data());
    test::ReferenceWeave reference{s, grid, bands.data(), grid + s.stride};
    while (*reference.read_cursor != 0) {
      reference.emit_run();
      reference.skip_separators();
    }
    EXPECT_EQ(line_of(text, s, 1), c.expected) << c.name;
    EXPECT_EQ(line_of(text, s, 2), std::string(36, '#')) << c.name;

    Grid woven(36, 12);
    load_text(woven, c.layout);
    woven.state.size = 6;
    EXPECT_EQ(test::weave_band_text(woven.state, band_text(HEADER_LINE_FILL + c.bands).data()), 1)
        << c.name;
    std::string filled = c.expected;
    std::replace(filled.begin(), filled.end(), '#', '$');
    EXPECT_EQ(line(woven, 1), filled) << c.name;
  }
}

// The weave of one attempt over an all-wall 36 x 12 text (cells 444).
int32_t weave(Grid& run, int32_t size, const std::string& bands) {
  run.state.size = size;
  return test::weave_band_text(run.state, band_text(bands).data());
}

// Characters without runs, so each takes exactly one position.
std::string no_runs(size_t length) {
  std::string text;
  for (size_t i = 0; i < length; ++i) text += i % 2 ? '@' : 'A';
  return text;
}

// The header is formatted without printf; it must read as printf writes it,
// at every number of digits a size can have.
TEST(WeaveHeader, MatchesPrintfAtEveryDigitCount) {
  for (const int32_t size : {1, 9, 10, 99, 100, 999, 1000, 9999, 10000, 24564, 99999}) {
    char expected[HEADER_ROOM];
    const int expected_length = std::snprintf(expected, sizeof expected, SIXEL_HEADER, size, size);
    char header[HEADER_ROOM];
    const int32_t length = format_header(header, size);
    ASSERT_EQ(length, expected_length) << size;
    EXPECT_EQ(std::string(header, static_cast<size_t>(length)), std::string(expected)) << size;
  }
}

TEST(WeavePicture, FitLimitIsDataEndingAtCellsMinusFive) {
  Grid run(36, 12);
  load_text(run);
  const std::string header = "\x1bPq\"1;1;6;6#1;2;100;100;100#1";
  ASSERT_EQ(header.size(), 29u);
  // 400 wall positions from index 29 through 439: 411 indices less 11 line feeds.
  const std::string fitting = no_runs(400);
  ASSERT_EQ(weave(run, 6, fitting), 1);
  const std::string woven = run.woven();
  EXPECT_EQ(woven.substr(0, 29), header);
  EXPECT_EQ(woven.substr(29, 36 - 29), fitting.substr(0, 7));
  EXPECT_EQ(woven[439], fitting.back());
  EXPECT_EQ(woven[440], '$');
  EXPECT_EQ(woven.substr(441), "\x01\x01\n");  // the terminator's two positions
  EXPECT_EQ(run.state.write_cursor, 430);      // the entry of index 441, after 11 line feeds
  EXPECT_EQ(weave(run, 6, no_runs(401)), 0);   // last byte at index 440
}

// The rule writes the token and then finds no room; the program, which
// counts the token's positions against the fit limit, gives the same verdict.
TEST(WeavePicture, TokenInTheLastFourColumnsIsWrittenButDoesNotFit) {
  const std::string bands = no_runs(399) + std::string(10, '~');  // token from index 439
  Grid run(36, 12);
  load_text(run);
  run.state.size = 6;
  std::vector<uint8_t> text = test::maze_text(run.state);
  EXPECT_EQ(test::reference_weave(run.state, text, band_text(bands).data()), 0);
  EXPECT_EQ(std::string(text.begin() + 439, text.begin() + 444), "!10~\n");
  EXPECT_EQ(weave(run, 6, bands), 0);
}

TEST(WeavePicture, FillsEveryWallPositionUpToCellsMinusFour) {
  Grid run(36, 12);
  load_text(run, "####       ####");
  ASSERT_EQ(weave(run, 6, "?~}|yC-"), 1);
  EXPECT_EQ(line(run, 0), "\x1bPq\"1;1;6;6#1;2;100;100;100#1?~}|yC-");
  EXPECT_EQ(line(run, 1), "$$$$       " + std::string(25, '$'));
  EXPECT_EQ(line(run, 11), std::string(34, '$') + "##");  // and the terminator's two
}

TEST(WeavePicture, ShorterHeaderWritesOverTheLongerOne) {
  Grid run(340, 12);
  load_text(run);
  EXPECT_EQ(weave(run, 10000, no_runs(5000)), 0);
  ASSERT_EQ(weave(run, 6, "?~}|yC-"), 1);
  const std::string expected = std::string("\x1bPq\"1;1;6;6#1;2;100;100;100#1?~}|yC-");
  EXPECT_EQ(run.woven().substr(0, expected.size() + 2), expected + "$$");
  EXPECT_EQ(run.woven().find('A', expected.size()), std::string::npos);
}

TEST(WeavePicture, FourDigitHeaderLeavesOnePositionInTheFirstLine) {
  Grid run(36, 200);
  load_text(run);
  ASSERT_EQ(weave(run, 1000,
                  "???????"
                  "?-"),
            1);
  EXPECT_EQ(line(run, 0), "\x1bPq\"1;1;1000;1000#1;2;100;100;100#1?");
  EXPECT_EQ(line(run, 1).substr(0, 5), "!7?-$");
}

// Many drawn mazes and band texts: the fast weave writes what the weave
// written straight from its rules writes, and the counted verdict agrees.
TEST(WeavePicture, AgreesWithTheReferenceWeaveOnDrawnCases) {
  uint32_t state_bits = 12345;
  const auto draw = [&state_bits](uint32_t n) {
    state_bits = state_bits * 1103515245u + 12345u;
    return (state_bits >> 8) % n;
  };
  for (int32_t round = 0; round < 300; ++round) {
    Grid run(36 + static_cast<int32_t>(draw(30)), 12 + static_cast<int32_t>(draw(10)));
    RunState& s = run.state;
    std::string layout;
    const uint32_t passages = draw(60);
    for (int32_t x = 0; x < s.width; ++x) layout += x > 0 && draw(100) < passages ? ' ' : '#';
    std::string maze = all_wall_text(s, layout);
    for (int32_t y = 2; y < s.height - 1; ++y) {
      for (int32_t x = 1; x < s.width - 1; ++x)
        maze[y * s.stride + x] = draw(100) < passages ? ' ' : WALL_MARK;
    }
    run.load_text(maze);
    std::string bands;
    while (bands.size() < static_cast<size_t>(s.cells)) {
      const uint32_t pick = draw(70);
      bands.append(pick < 6 ? 1 : 1 + draw(120), pick < 6 ? '-' : static_cast<char>('?' + pick));
    }
    bands.resize(draw(static_cast<uint32_t>(s.cells)));
    const std::vector<uint8_t> text = band_text(bands);
    s.size = 6 + static_cast<int32_t>(draw(2000));
    std::vector<uint8_t> expected = test::maze_text(s);
    const int32_t fits = test::reference_weave(s, expected, text.data());
    ASSERT_EQ(test::counted_fit(s, text.data()), fits) << round;
    ASSERT_EQ(test::weave_band_text(s, text.data()), fits) << round;
    if (fits) {
      EXPECT_EQ(test::woven_text(s), expected) << round;
    }
  }
}

// Every eight-position mask in turn, as eight characters each.
std::string every_mask() {
  std::string pattern;
  for (int32_t mask = 0; mask < 256; ++mask) {
    for (int32_t k = 0; k < 8; ++k) pattern += mask >> k & 1 ? '#' : ' ';
  }
  return pattern;
}

// A text of lines `width` wide drawn from `pattern` ('#' a wall, ' ' a
// passage) repeated, a few lines longer than the pattern.
struct CraftedText {
  std::string name;
  int32_t width = 0;
  int32_t height = 0;
  std::string pattern;
};

// Masks of every pattern, stretches of one to five, line ends at every
// offset from the blocks' edges, lines across words of bits, and texts
// not a multiple of any block.
std::vector<CraftedText> crafted_texts() {
  const struct {
    const char* name;
    std::string pattern;
  } patterns[] = {
      {"every mask of eight", every_mask()},
      {"stretches of 1 to 5", "# ## ### #### ##### "},
      {"stretches of 1 to 5, two apart", "#  ##  ###  ####  #####  "},
      {"all walls", "#"},
      {"all passages", " "},
      {"a wall in 17", "#                "},
  };
  std::vector<CraftedText> texts;
  for (const auto& p : patterns) {
    for (const int32_t width : {1, 2, 3, 7, 8, 15, 16, 17, 31, 33, 63, 64, 65, 100, 129}) {
      const int32_t height = static_cast<int32_t>(p.pattern.size()) / width + 3;
      texts.push_back({p.name + (", width " + std::to_string(width)), width, height, p.pattern});
    }
  }
  return texts;
}

// A crafted text, in bytes and as maze bits, with the buffers a run gives
// the byte passes.
struct ByteText {
  RunState state;
  std::vector<uint8_t> text;  // cells bytes
  std::vector<uint64_t> bits;
  std::vector<uint8_t> lines;
  std::vector<uint8_t> table;

  explicit ByteText(const CraftedText& c) {
    state.width = c.width;
    state.height = c.height;
    state.stride = c.width + 1;
    state.cells = state.stride * c.height;
    state.cave_row_words = maze::row_words_for(state.stride);
    state.chunk_lines = 1;
    text.assign(static_cast<size_t>(state.cells), 0);
    bits.assign(static_cast<size_t>(maze::maze_bit_words(state)), 0);
    lines.assign(static_cast<size_t>(maze::text_lines_bytes(state)), 0);
    table.assign(static_cast<size_t>(wall_table_bytes(state)), 0);
    for (int32_t y = 0, next = 0; y < c.height; ++y) {
      uint8_t* line = &text[static_cast<size_t>(y * state.stride)];
      for (int32_t x = 0; x < c.width; ++x, ++next)
        line[x] = c.pattern[static_cast<size_t>(next) % c.pattern.size()] == ' ' ? ' ' : WALL_MARK;
      line[c.width] = '\n';
    }
    state.maze_bits = bits.data();
    state.text_lines = lines.data();
    state.wall_stretches = table.data();
    test::load_maze_text(state, text.data());
  }
};

bool is_wall(uint8_t c) {
  return c != ' ' && c != '\n';
}

// Each wall position's room, straight from the text: its stretch counted
// up to four, where two counts as one (neither holds a token).
std::vector<uint8_t> stretches_of(const std::vector<uint8_t>& text) {
  std::vector<uint8_t> stretches;
  const auto cells = static_cast<int32_t>(text.size());
  for (int32_t at = 0; at < cells; ++at) {
    if (!is_wall(text[at])) continue;
    uint8_t run = 0;
    while (run < 4 && at + run < cells && is_wall(text[at + run])) ++run;
    stretches.push_back(run == 2 ? 1 : run);
  }
  return stretches;
}

std::vector<Form> forms_here() {
  std::vector<Form> forms = {Form::PORTABLE};
  if (has_byte_lanes()) forms.push_back(Form::BYTE_LANES);
  return forms;
}

// The maze text of the maze bits, written `chunk` lines at a time.
std::vector<uint8_t> text_in_chunks(const RunState& s, int32_t chunk, maze::TextForm form) {
  std::vector<uint8_t> text(static_cast<size_t>(s.cells + maze::TEXT_LINES_SLACK), '?');
  for (int32_t row = 0; row < s.height; row += chunk) {
    const int32_t rows = std::min(chunk, s.height - row);
    maze::write_text_lines(s, row, rows, &text[static_cast<size_t>(row * s.stride)], form);
  }
  text.resize(static_cast<size_t>(s.cells));
  return text;
}

// Each crafted text comes back from its maze bits, by every form this
// build runs, line by line and in chunks of lines.
TEST(MazeText, EveryFormWritesTheLinesOfTheBits) {
  std::vector<maze::TextForm> forms = {maze::TextForm::TABLE};
  if (has_byte_lanes()) forms.push_back(maze::TextForm::BYTE_LANES);
  for (const CraftedText& c : crafted_texts()) {
    const ByteText bytes(c);
    for (const maze::TextForm form : forms) {
      for (const int32_t chunk : {1, 2, bytes.state.height}) {
        EXPECT_EQ(text_in_chunks(bytes.state, chunk, form), bytes.text)
            << c.name << ", chunks of " << chunk;
      }
    }
  }
}

// The wall table of each crafted text, by every form this build runs, is
// the one counted from the text position by position.
TEST(MeasureWalls, EveryFormCountsEachStretch) {
  for (const CraftedText& c : crafted_texts()) {
    ByteText bytes(c);
    const std::vector<uint8_t> expected = stretches_of(bytes.text);
    for (const Form form : forms_here()) {
      measure_walls(bytes.state, form);
      const auto end = bytes.table.begin() + bytes.state.wall_count;
      EXPECT_EQ(std::vector<uint8_t>(bytes.table.begin(), end), expected) << c.name;
    }
  }
}

// A text with the first `count` woven bytes on its first wall positions,
// placed one by one.
std::vector<uint8_t> placed_in_order(const ByteText& maze, const std::vector<uint8_t>& woven,
                                     int32_t count) {
  std::vector<uint8_t> text = maze.text;
  for (int32_t at = 0, taken = 0; taken < count; ++at) {
    uint8_t& c = text[static_cast<size_t>(at)];
    if (is_wall(c)) c = woven[static_cast<size_t>(taken++)];
  }
  return text;
}

// Byte counts around the block sizes, and up to every wall position.
std::vector<int32_t> counts_up_to(int32_t walls) {
  std::vector<int32_t> counts;
  for (const int32_t count : {0, 1, 7, 8, 9, 16, 17, 33, walls / 2, walls - 2, walls}) {
    if (count >= 0 && count <= walls) counts.push_back(count);
  }
  return counts;
}

// Placing `count` woven bytes, by every form this build runs, puts them into
// the first `count` wall positions in order and leaves every other byte,
// whether the text comes whole or in two pieces of whole lines, the second
// going on from the entry the first returns.
void expect_placed_in_order(const CraftedText& c, const std::vector<uint8_t>& woven,
                            int32_t count) {
  const std::vector<uint8_t> expected = placed_in_order(ByteText(c), woven, count);
  for (const Form form : forms_here()) {
    for (const int32_t first_lines : {c.height, c.height / 2}) {
      ByteText bytes(c);
      const auto split = static_cast<size_t>(first_lines * bytes.state.stride);
      const std::span<uint8_t> text(bytes.text);
      int32_t entry = place_woven_bytes(text.first(split), woven.data(), 0, count, form);
      entry = place_woven_bytes(text.subspan(split), woven.data(), entry, count, form);
      EXPECT_EQ(bytes.text, expected) << c.name << ", count " << count << ", " << first_lines;
      EXPECT_EQ(entry, count) << c.name << ", count " << count << ", " << first_lines;
    }
  }
}

TEST(PlaceWovenBytes, EveryFormFillsTheWallPositionsInOrder) {
  for (const CraftedText& c : crafted_texts()) {
    const ByteText maze(c);
    std::vector<uint8_t> woven(static_cast<size_t>(maze.state.cells) + 1);
    for (size_t i = 0; i < woven.size(); ++i) woven[i] = static_cast<uint8_t>('?' + i % 63);
    const int32_t walls = static_cast<int32_t>(stretches_of(maze.text).size());
    for (const int32_t count : counts_up_to(walls)) expect_placed_in_order(c, woven, count);
  }
}

}  // namespace
}  // namespace sixmaze::weave
