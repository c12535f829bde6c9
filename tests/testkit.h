// Shared helpers of the test suite: a run with its own buffers and generator,
// the program run as a child process, and small test-only decoders.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "driver/sixmaze.h"
#include "picture/picture.h"

namespace sixmaze::test {

// A scripted source of numbers for the generator: plays `values` in order,
// then repeats the last one (so a one-value script is a constant generator).
struct Script {
  std::vector<int32_t> values;
  size_t next = 0;
};
rng::Generator scripted_generator(Script& script);

// A RunState with buffers for width x height, freed on destruction.
struct Grid {
  RunState state;
  Script script;  // the source of state.random when scripted

  Grid(int32_t width, int32_t height);
  ~Grid();
  Grid(const Grid&) = delete;
  Grid& operator=(const Grid&) = delete;

  void seed(uint32_t seed);                      // default generator
  void use_script(std::vector<int32_t> values);  // scripted generator
  // The maze text (`cells` bytes, a space for a passage, any byte but a line
  // feed a wall) into the maze bits and the wall table measured from them.
  void load_text(const std::string& text);
  std::string text() const;   // the maze text of the maze bits, `cells` bytes
  std::string woven() const;  // it with the woven bytes, as a fitting weave leaves them
};

// The maze text and its table of wall positions, as a run makes them before
// its size search.
void make_maze(RunState& state);

// Everything the program wrote for one run of the built binary.
struct Process {
  int status = -1;  // exit status, or -1 when it did not exit normally
  std::string out;
  std::string err;
};

// finish_output into a string instead of standard output.
std::string finish_to_string(RunState& state);

// A whole run in process (maze, size search, output) with the default
// generator and `seed`, or with a scripted generator.
std::string run_seeded(int32_t width, int32_t height, uint32_t seed);
std::string run_scripted(int32_t width, int32_t height, const std::vector<int32_t>& script);

// driver::run in this process with the arguments after the program name:
// its status, what it printed and the seed it used.
struct InProcessRun {
  int status = -1;
  std::string out;
  uint32_t seed = 0;
};
InProcessRun run_in_process(const std::vector<std::string>& args);

// Runs the sixmaze binary (the one built beside the tests, or SIXMAZE_BIN) with `args`. With
// `stdout_path` set, standard output goes to that file instead ("-" closes it).
Process run_program(const std::vector<std::string>& args, const std::string& stdout_path = "",
                    const std::string& argv0 = "sixmaze");

// A band's text from its intervals: each column's sixel, then "-".
std::string band_text(const picture::Band& band);

// Linux, natively: runs the sixmaze binary with standard output on a
// non-blocking pipe of one page whose reader takes a page only once the
// program waits for room or has exited, so that every write after the first
// finds the pipe full.
Process run_program_on_full_pipe(const std::vector<std::string>& args);

// The outline as the program samples it at `size`, with its own store: the
// text of one band or of all, and the picture they decode to.
struct SampledOutline {
  RunState state;
  std::vector<uint64_t> store;

  explicit SampledOutline(int32_t size);
  std::string band(int32_t top) const;
  std::string bands() const;
  std::vector<uint8_t> pixels() const;  // size * size bytes, 0 or 1
};

// Decodes band text ("?".."~" and "-") into a size x size bitmap; false when a
// byte falls outside the picture or is not band text.
bool decode_bands(std::string_view bands, int32_t size, std::vector<uint8_t>& pixels);

// The woven output, decoded: header size and the pixels of the image.
struct Sixel {
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint8_t> pixels;
  std::string error;  // empty when the stream decoded cleanly
};

// Reads a full output text: drops spaces and line feeds, checks the header
// and terminator, expands "!" tokens, skips "$", decodes the bands.
Sixel decode_output(const std::string& text);

}  // namespace sixmaze::test
