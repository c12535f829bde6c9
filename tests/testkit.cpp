/*
 * Gives the tests several ways to run the maze program and read what it prints. Grid and the run
 * functions drive the stages inside the test process, with seeded or scripted draws; run_program
 * starts the built binary with its streams sent to files, and on Linux a variant reads it through
 * a nearly always full pipe. SampledOutline exposes the picture stage alone. The decoder turns
 * printed text or plain bands back into pixels, so that results from any route can be compared.
 */
#include "tests/testkit.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#ifdef _WIN32
#include <io.h>
#include <process.h>
#include <sys/stat.h>
#else
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;
#endif

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "driver/internal.h"
#include "picture/internal.h"
#include "tests/reference_weave.h"
#include "weave/weave.h"

namespace sixmaze::test {

namespace {

// A file name in the temporary folder, unique to this process and `tag`.
std::string temp_path(const char* tag) {
  const char* dir = std::getenv("TMPDIR");
#ifdef _WIN32
  if (!dir) dir = std::getenv("TEMP");
  const int pid = _getpid();
#else
  const int pid = static_cast<int>(getpid());
#endif
  std::string base = dir ? dir : "/tmp";
  // The process number keeps parallel test processes apart. Within one process a tag always gives
  // the same name, so a file must be finished with before its tag is used again.
  return base + "/sixmaze-test-" + std::to_string(pid) + "-" + tag;
}

}  // namespace

// The dimensions go in first because compute_sizes gets nothing but the state. A failed allocation
// ends the test process, so a constructed Grid has its buffers.
Grid::Grid(int32_t width, int32_t height) {
  state.width = width;
  state.height = height;
  driver::compute_sizes(state);
  if (!driver::allocate_buffers(state)) std::abort();
}

Grid::~Grid() {
  driver::release_buffers(state);
}

// Starting from a fresh generator drops any script set earlier and returns the draw count to zero.
void Grid::seed(uint32_t seed) {
  state.random = rng::Generator{};
  rng::srand(state.random, seed);
}

namespace {

int32_t scripted_draw(void* source) {
  Script& script = *static_cast<Script*>(source);
  if (script.values.empty()) return 0;
  // next stops at the number of values, and from then on the last index is used. With three values
  // the indexes read are 0, 1, 2, 2, 2.
  const size_t at = script.next < script.values.size() ? script.next++ : script.values.size() - 1;
  return script.values[at];
}

}  // namespace

// The generator keeps a pointer to the script, not a copy: the script must outlive it, and draws
// advance the caller's object.
rng::Generator scripted_generator(Script& script) {
  rng::Generator random;
  random.draw = scripted_draw;
  random.source = &script;
  return random;
}

// The script is stored in the Grid before the generator is pointed at it, so the draws depend on
// this Grid staying at its address.
void Grid::use_script(std::vector<int32_t> values) {
  script = Script{std::move(values)};
  state.random = scripted_generator(script);
}

// The text must have this Grid's dimensions, line feeds included, since it is read by row and
// stride without a length check. The walls are measured afterwards because the maze bits have
// changed.
void Grid::load_text(const std::string& text) {
  load_maze_text(state, reinterpret_cast<const uint8_t*>(text.data()));
  weave::measure_walls(state);
}

std::string Grid::text() const {
  const std::vector<uint8_t> bytes = maze_text(state);
  // maze_text adds a zero byte after the cells; it is left out here.
  return std::string(bytes.begin(), bytes.begin() + state.cells);
}

std::string Grid::woven() const {
  const std::vector<uint8_t> bytes = woven_text(state);
  return std::string(bytes.begin(), bytes.begin() + state.cells);
}

namespace {

// Calls `write` with state.out on a file of this process's own (the C
// library's tmpfile() names can collide between processes on Windows);
// returns what it wrote and sets `status` to what it returned.
template <typename Write>
std::string capture_output(RunState& state, int& status, Write write) {
  // Opened empty and in binary mode, so the position after writing is the exact byte count and no
  // line ending is translated.
  const std::string path = temp_path("capture");
  std::FILE* file = std::fopen(path.c_str(), "w+b");
  if (!file) std::abort();
  std::FILE* saved = state.out;
  state.out = file;
  status = write();
  // The caller's stream is put back before the file is closed, so the state never keeps a dead
  // one.
  state.out = saved;
  std::string text(static_cast<size_t>(std::ftell(file)), '\0');
  std::rewind(file);
  const size_t read = std::fread(text.data(), 1, text.size(), file);
  std::fclose(file);
  std::remove(path.c_str());
  if (read != text.size()) status = -1;
  return text;
}

}  // namespace

std::string finish_to_string(RunState& state) {
  int status = 0;
  std::string text =
      capture_output(state, status, [&state] { return driver::finish_output(state); });
  // A failed finish gives an empty text, dropping anything already written.
  return status == 0 ? text : "";
}

InProcessRun run_in_process(const std::vector<std::string>& args) {
  std::vector<std::string> words{"sixmaze"};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // The pointers lead into the strings of words, which must not grow or change from here on.
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  RunState state;
  InProcessRun result;
  result.out = capture_output(state, result.status, [&] {
    return driver::run(state, static_cast<int>(words.size()), argv.data());
  });
  result.seed = state.seed;
  driver::release_buffers(state);
  return result;
}

// Walls are measured from the finished maze, and callers search for a size only after both steps.
void make_maze(RunState& state) {
  driver::generate_maze(state);
  weave::measure_walls(state);
}

namespace {

std::string finish_run(Grid& run) {
  make_maze(run.state);
  driver::search_size(run.state);
  return finish_to_string(run.state);
}

}  // namespace

std::string run_seeded(int32_t width, int32_t height, uint32_t seed) {
  Grid run(width, height);
  run.seed(seed);
  return finish_run(run);
}

std::string run_scripted(int32_t width, int32_t height, const std::vector<int32_t>& script) {
  Grid run(width, height);
  run.use_script(script);
  return finish_run(run);
}

namespace {

// Reads in binary to keep every byte; a file that cannot be opened gives an empty string.
std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream data;
  data << in.rdbuf();
  return data.str();
}

#ifdef _WIN32

// The C runtime joins spawn arguments with spaces: quote each one.
std::string quoted(const std::string& arg) {
  return "\"" + arg + "\"";
}

// Points descriptor fd at `path` ("-": closes it); returns a copy of the old
// descriptor for restore_descriptor.
int redirect_descriptor(int fd, const std::string& path) {
  const int saved = _dup(fd);
  if (path == "-") {
    _close(fd);
    return saved;
  }
  const int file =
      _open(path.c_str(), _O_WRONLY | _O_CREAT | _O_TRUNC | _O_BINARY, _S_IREAD | _S_IWRITE);
  _dup2(file, fd);
  _close(file);
  return saved;
}

void restore_descriptor(int fd, int saved) {
  _dup2(saved, fd);
  _close(saved);
}

int spawn(const char* binary, const std::vector<std::string>& argv, const std::string& out_path,
          const std::string& err_path) {
  std::vector<std::string> words;
  for (const std::string& arg : argv) words.push_back(quoted(arg));
  std::vector<const char*> pointers;
  for (const std::string& word : words) pointers.push_back(word.c_str());
  pointers.push_back(nullptr);
  // Text still buffered by the tests would otherwise land in the child's files once the
  // descriptors are switched.
  std::fflush(stdout);
  std::fflush(stderr);
  const int saved_out = redirect_descriptor(1, out_path);
  const int saved_err = redirect_descriptor(2, err_path);
  const intptr_t status = _spawnv(_P_WAIT, binary, pointers.data());
  // The test process's own descriptors were redirected for the child to inherit, so both are put
  // back once it has ended.
  restore_descriptor(2, saved_err);
  restore_descriptor(1, saved_out);
  return status < 0 ? -1 : static_cast<int>(status);
}

#elif defined(__EMSCRIPTEN__)

// WebAssembly cannot start a process: the wasm build leaves out the tests
// that run the program as one (web/tests/ runs those under node).
int spawn(const char*, const std::vector<std::string>&, const std::string&, const std::string&) {
  // The same -1 that the other versions give when a process cannot be started.
  return -1;
}

#else

// Standard output or error of the child goes to `path`; "-" closes it.
void redirect(posix_spawn_file_actions_t& actions, int fd, const std::string& path) {
  if (path == "-") {
    posix_spawn_file_actions_addclose(&actions, fd);
  } else {
    posix_spawn_file_actions_addopen(&actions, fd, path.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
  }
}

// The command that starts `binary` as `argv0`: on an emulated target, the
// emulator (qemu-user, whose -0 sets the program's argv[0]) comes first.
std::vector<std::string> command_line(const char* binary, const std::vector<std::string>& argv) {
  std::vector<std::string> words;
#ifdef SIXMAZE_EMULATOR
  std::istringstream emulator(SIXMAZE_EMULATOR);
  for (std::string word; emulator >> word;) words.push_back(word);
  words.insert(words.end(), {"-0", argv[0], binary});
#else
  words.push_back(binary);
  // The path to start and the name the program sees are separate words, so a test can choose
  // argv[0] freely.
  words.push_back(argv[0]);
#endif
  words.insert(words.end(), argv.begin() + 1, argv.end());
  return words;
}

int spawn(const char* binary, const std::vector<std::string>& argv, const std::string& out_path,
          const std::string& err_path) {
  std::vector<std::string> words = command_line(binary, argv);
  std::vector<char*> pointers;
  for (std::string& word : words) pointers.push_back(word.data());
  pointers.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  redirect(actions, STDOUT_FILENO, out_path);
  redirect(actions, STDERR_FILENO, err_path);
  // posix_spawn rather than fork: qemu-i386 hangs in a forked child.
#ifdef SIXMAZE_EMULATOR
  char** child_argv = pointers.data();
#else
  // The first word is only the file to start; the child's arguments begin at the second. For the
  // words {binary, "sixmaze", "80"} the child gets {"sixmaze", "80"}. Under an emulator the whole
  // list is the emulator's own argument list.
  char** child_argv = pointers.data() + 1;
#endif
  pid_t child = 0;
  const int failed = posix_spawnp(&child, pointers[0], &actions, nullptr, child_argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  if (failed) return -1;
  int status = 0;
  waitpid(child, &status, 0);
  // A child ended by a signal has no exit status and is reported as -1, like a failed start.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

#endif

}  // namespace

namespace {

// The program under test: SIXMAZE_BIN, or the one built beside the tests.
const char* program_binary() {
  const char* binary = std::getenv("SIXMAZE_BIN");
  return binary ? binary : SIXMAZE_BINARY;
}

}  // namespace

// With an empty stdout_path the output goes through a temporary file into result.out. With a path
// given, or "-" to close the stream, out stays empty and any file is left for the caller. Standard
// error is captured either way.
Process run_program(const std::vector<std::string>& args, const std::string& stdout_path,
                    const std::string& argv0) {
  const char* binary = program_binary();
  Process result;
  const std::string out_path = stdout_path.empty() ? temp_path("out") : stdout_path;
  const std::string err_path = temp_path("err");
  std::vector<std::string> argv{argv0};
  argv.insert(argv.end(), args.begin(), args.end());
  result.status = spawn(binary, argv, out_path, err_path);
  if (stdout_path.empty()) {
    result.out = read_file(out_path);
    std::remove(out_path.c_str());
  }
  result.err = read_file(err_path);
  std::remove(err_path.c_str());
  return result;
}

std::string band_text(const picture::Band& band) {
  std::string text;
  for (int32_t i = 0; i < band.count; ++i) {
    const picture::BandInterval& interval = band.intervals[i];
    for (int32_t x = interval.begin; x < interval.end; ++x) {
      // The choice follows the parity of the column itself, not the offset in the interval:
      // columns 3 to 5 give odd, even, odd.
      text += static_cast<char>(x & 1 ? interval.odd : interval.even);
    }
  }
  return text + static_cast<char>(picture::GRAPHICS_NEW_LINE);
}

#if defined(__linux__) && !defined(SIXMAZE_EMULATOR)

namespace {

// The state letter of process `pid` from /proc (R running, S sleeping, Z
// exited and not yet waited for, ...).
char process_state(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  std::getline(stat, line);
  // The name stands in parentheses and the state letter follows after one space: in "12 (a b) S 1"
  // the last ')' is at 7 and the letter at 9. Text that is too short gives '?', which the reader
  // treats as not ready.
  const size_t name_end = line.rfind(')');  // the name may hold spaces
  return name_end == std::string::npos || name_end + 2 >= line.size() ? '?' : line[name_end + 2];
}

// Reads everything from `fd`, a page at a time, each page only once the
// writer is asleep with bytes in the pipe (the program sleeps only waiting
// for room) or has exited. The pipe is then full, though it may hold less
// than its one page: a write that ends inside the page leaves no room for
// the next.
std::string read_when_full(int fd, pid_t writer) {
  std::string text;
  char page[4096];
  for (;;) {
    int queued = 0;
    ioctl(fd, FIONREAD, &queued);
    const char state = process_state(writer);
    // The child is waited for only after reading ends, so once it exits it stays in state Z and
    // its number cannot pass to another process.
    if (state != 'Z' && !(state == 'S' && queued > 0)) {
      usleep(100);
      continue;
    }
    const ssize_t count = read(fd, page, sizeof page);
    // Zero means end of file: the writer has exited and the pages it left have been read.
    if (count <= 0) return text;
    text.append(page, static_cast<size_t>(count));
  }
}

}  // namespace

Process run_program_on_full_pipe(const std::vector<std::string>& args) {
  Process result;
  int ends[2];
  if (pipe(ends) != 0) return result;
  // Returns the capacity really set, or a negative value on failure, in which case no output is
  // read.
  const int capacity = fcntl(ends[1], F_SETPIPE_SZ, 4096);
  // The flag belongs to the open pipe, not the descriptor, so the child's standard output shares
  // it: a write to a full pipe returns at once with an error instead of blocking.
  fcntl(ends[1], F_SETFL, fcntl(ends[1], F_GETFL) | O_NONBLOCK);
  std::vector<std::string> words{"sixmaze"};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  const std::string err_path = temp_path("err");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, ends[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, ends[0]);
  redirect(actions, STDERR_FILENO, err_path);
  pid_t child = 0;
  const int failed = posix_spawn(&child, program_binary(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent's copy of the write end must go, or the reader would never see end of file after
  // the child exits.
  close(ends[1]);
  if (failed == 0 && capacity > 0) result.out = read_when_full(ends[0], child);
  // Closed before the wait, so that a child whose output was not read meets a broken pipe rather
  // than waiting forever for room.
  close(ends[0]);
  int status = 0;
  if (failed == 0 && waitpid(child, &status, 0) == child && WIFEXITED(status)) {
    result.status = WEXITSTATUS(status);
  }
  result.err = read_file(err_path);
  std::remove(err_path.c_str());
  return result;
}

#endif

// Samples one size without a maze. The store and max_size use the same bound, size + 1, and
// picture_buffer points into the store, so the store must live as long as the state is used. The
// attempt is prepared before sampling.
SampledOutline::SampledOutline(int32_t size)
    : store(static_cast<size_t>(picture::outline_store_words(size + 1))) {
  state.max_size = size + 1;
  state.picture_buffer = store.data();
  picture::prepare_attempt(state, size);
  picture::sample_outline(state);
}

std::string SampledOutline::band(int32_t top) const {
  // band_top is set on a copy, leaving the sampled state's own position alone.
  RunState reader = state;
  reader.band_top = top;
  const picture::Band* band = picture::next_band(reader);
  if (band == nullptr) return "";
  return band_text(*band);
}

std::string SampledOutline::bands() const {
  RunState reader = state;
  picture::begin_bands(reader);
  std::string text;
  // next_band ends the loop with a null pointer; each band is turned into text before the next is
  // asked for.
  while (const picture::Band* band = picture::next_band(reader)) {
    text += band_text(*band);
  }
  return text;
}

std::vector<uint8_t> SampledOutline::pixels() const {
  std::vector<uint8_t> decoded;
  // Bands that do not decode give an empty vector, which cannot pass for a picture of a positive
  // size.
  if (!decode_bands(bands(), state.size, decoded)) decoded.clear();
  return decoded;
}

namespace {

// Paints one sixel character at (x, top); false when a set pixel or the
// column falls outside the picture.
bool paint(uint8_t c, int32_t x, int32_t top, int32_t width, int32_t height,
           std::vector<uint8_t>& pixels) {
  // Even a blank character fails beyond the right edge, while below the bottom only set pixels do,
  // as the last band may be partly outside. At height 10 the band at 6 may use bits 0 to 3; bit 4
  // would be row 10.
  if (x >= width) return false;
  const int32_t bits = c - 63;
  for (int32_t i = 0; i < 6; ++i) {
    if (!(bits >> i & 1)) continue;
    if (top + i >= height) return false;
    // Pixels are only ever set, so a second pass over a band after "$" adds to the first.
    pixels[static_cast<size_t>(top + i) * width + x] = 1;
  }
  return true;
}

bool is_sixel(char c) {
  // The 64 characters from 63 to 126 stand for the 64 patterns of six bits.
  return c >= '?' && c <= '~';
}

// Decodes sixel data with repeat tokens and "$"; returns an error text.
std::string decode_data(std::string_view data, int32_t width, int32_t height,
                        std::vector<uint8_t>& pixels) {
  int32_t x = 0;
  int32_t top = 0;
  for (size_t i = 0; i < data.size(); ++i) {
    const char c = data[i];
    int32_t count = 1;
    char sixel = c;
    if (c == '-') {
      x = 0;
      top += 6;
      continue;
    }
    if (c == '$') {
      x = 0;
      continue;
    }
    if (c == '!') {
      size_t j = i + 1;
      // For "!12~" count becomes 12 and i moves to the '~', so the loop goes on after the token.
      // Without digits the count is 0 and nothing is painted.
      count = 0;
      while (j < data.size() && data[j] >= '0' && data[j] <= '9')
        count = count * 10 + (data[j++] - '0');
      if (j >= data.size() || !is_sixel(data[j])) return "bad repeat token at " + std::to_string(i);
      sixel = data[j];
      i = j;
    } else if (!is_sixel(c)) {
      return "unexpected byte " + std::to_string(static_cast<unsigned char>(c)) + " at " +
             std::to_string(i);
    }
    for (int32_t k = 0; k < count; ++k, ++x) {
      if (!paint(static_cast<uint8_t>(sixel), x, top, width, height, pixels)) {
        return "pixel outside the raster at data offset " + std::to_string(i);
      }
    }
  }
  return "";
}

}  // namespace

bool decode_bands(std::string_view bands, int32_t size, std::vector<uint8_t>& pixels) {
  pixels.assign(static_cast<size_t>(size) * size, 0);
  // Repeat tokens and "$" are refused here although decode_data accepts them: band text must spell
  // out each column.
  for (char c : bands) {
    if (c != '-' && !is_sixel(c)) return false;
  }
  return decode_data(bands, size, size, pixels).empty();
}

Sixel decode_output(const std::string& text) {
  Sixel result;
  std::string stream;
  for (char c : text) {
    // Spaces and line feeds belong to the maze, not the sixel data; removing them also joins
    // tokens that were split across walls.
    if (c != ' ' && c != '\n') stream += c;
  }
  // %n is not counted in the result and is stored only if the text after the two sizes matches
  // too, so a zero here exposes a header that breaks off late.
  int consumed = 0;
  if (std::sscanf(stream.c_str(), "\x1bPq\"1;1;%d;%d#1;2;100;100;100#1%n", &result.width,
                  &result.height, &consumed) != 2 ||
      consumed == 0) {
    result.error = "no sixel header";
    return result;
  }
  if (stream.size() < 2 || stream.compare(stream.size() - 2, 2, "\x1b\\") != 0) {
    result.error = "no string terminator";
    return result;
  }
  result.pixels.assign(static_cast<size_t>(result.width) * result.height, 0);
  // The header ends in '1' and the terminator starts with an escape byte, so the two cannot
  // overlap and the length cannot fall below zero.
  const std::string_view data(stream.data() + consumed, stream.size() - consumed - 2);
  result.error = decode_data(data, result.width, result.height, result.pixels);
  return result;
}

}  // namespace sixmaze::test
