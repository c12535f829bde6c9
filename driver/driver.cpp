// Run driver: checks the command line, sizes and allocates the buffers, seeds
// the generator, runs the maze generator once, bisects the picture size and
// prints the woven text.
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#ifndef _WIN32
#include <poll.h>
#include <unistd.h>  // write; getentropy under emscripten
#endif
#ifdef __linux__
#include <sys/mman.h>  // madvise
#endif

#include "driver/internal.h"
#include "maze/maze.h"
#include "picture/picture.h"
#include "weave/weave.h"

namespace sixmaze::driver {

namespace {

// What isspace accepts in the C locale, the program's only one.
bool is_space(char c) {
  return c == ' ' || (c >= '\t' && c <= '\r');
}

}  // namespace

int32_t parse_int(const char* text) {
  while (is_space(*text)) ++text;
  const bool negative = *text == '-';
  if (*text == '-' || *text == '+') ++text;
  int64_t magnitude = 0;
  for (; *text >= '0' && *text <= '9'; ++text) {
    magnitude = magnitude * 10 + (*text - '0');
    if (magnitude > static_cast<int64_t>(INT32_MAX) + 1) break;  // saturated either way
  }
  if (negative) return magnitude > INT32_MAX ? INT32_MIN : static_cast<int32_t>(-magnitude);
  return magnitude > INT32_MAX ? INT32_MAX : static_cast<int32_t>(magnitude);
}

bool read_dimensions(RunState& state, int argc, char** argv) {
  if (argc <= 2) return false;
  state.width = parse_int(argv[1]);
  if (state.width < MIN_WIDTH) return false;
  state.height = parse_int(argv[2]);
  if (state.height < MIN_HEIGHT) return false;
  return (state.width | state.height) <= MAX_DIMENSION;
}

// The woven text is printed a chunk of whole lines at a time, as many as fit
// in OUTPUT_CHUNK bytes (one at least): the whole text of a small maze, and
// a buffer that stays in the cache, not the text of a large one.
constexpr int32_t OUTPUT_CHUNK = 64 * 1024;

// The sizing loop's square, side * side, stays within 32 bits: its last value
// is the largest max_size squared, 144 * 2047 * 2047.
constexpr int64_t LARGEST_NEEDED = PIXELS_PER_CELL * int64_t{MAX_DIMENSION} * MAX_DIMENSION;
static_assert(LARGEST_NEEDED == int64_t{24564} * 24564 && LARGEST_NEEDED <= INT32_MAX);
static_assert(int64_t{MAX_DIMENSION + 1} * MAX_DIMENSION * 2 <= INT32_MAX);  // 2 * cells

// max_size: the first of 12, 18, 24, ... whose square is at least
// 144 * width * height, so the picture could cover every text cell.
void compute_sizes(RunState& state) {
  state.stride = state.width + 1;
  state.cells = state.stride * state.height;
  state.cave_row_words = maze::row_words_for(state.stride);
  const int32_t needed = (state.cells - state.height) * PIXELS_PER_CELL;
  int32_t side = 12;
  while (side * side < needed) side += 6;
  state.max_size = side;
  const int32_t lines = OUTPUT_CHUNK / state.stride;
  state.chunk_lines = lines < 1 ? 1 : (lines < state.height ? lines : state.height);
}

namespace {

// The wall table, a byte per text cell, is large. Where the system offers
// transparent huge pages on request, whole 2 MB pages of it are asked for:
// one first-touch fault instead of 512. A table of two huge pages or more
// (filled only as far as the text has walls) takes the huge pages inside
// it; a shorter one takes one whole where it fills at least a quarter of
// it: its faults cost more time than the rest of the page costs memory (at
// 1000 x 1000, 120 faults for about 1.5 MB). The request is a hint, and its
// failure changes nothing.
#if defined(__linux__) && defined(MADV_HUGEPAGE)
constexpr size_t HUGE_PAGE = size_t{2} << 20;
constexpr size_t SMALLEST_HUGE_BUFFER = HUGE_PAGE / 4;

// The bytes from the buffer's start that go on huge pages.
size_t huge_page_bytes(size_t bytes) {
  if (bytes < HUGE_PAGE) return bytes >= SMALLEST_HUGE_BUFFER ? HUGE_PAGE : 0;
  return bytes / HUGE_PAGE * HUGE_PAGE;
}

void* allocate_cell_buffer(size_t bytes) {
  const size_t huge_bytes = huge_page_bytes(bytes);
  if (huge_bytes == 0) return std::malloc(bytes);
  void* buffer = nullptr;
  if (posix_memalign(&buffer, HUGE_PAGE, huge_bytes > bytes ? huge_bytes : bytes) != 0) {
    return nullptr;
  }
  madvise(buffer, huge_bytes, MADV_HUGEPAGE);
  return buffer;
}

// The buffer that the cave and then the picture share: the cave fills its
// start, and the picture's tables spread over the rest. Where it fills at
// least a quarter of a huge page but not a whole one, it takes one, like
// the wall table (at 1000 x 1000, 100 faults fewer for 1.7 MB more, 2.5 %
// less time; at 700 x 700, 70 fewer, 2 %); a longer one keeps small pages,
// since most of its span tables stay untouched.
void* allocate_shared_buffer(size_t bytes) {
  const bool one_huge_page = bytes >= SMALLEST_HUGE_BUFFER && bytes < HUGE_PAGE;
  return one_huge_page ? allocate_cell_buffer(bytes) : std::malloc(bytes);
}
#else
void* allocate_cell_buffer(size_t bytes) {
  return std::malloc(bytes);
}

void* allocate_shared_buffer(size_t bytes) {
  return std::malloc(bytes);
}
#endif

}  // namespace

// Every buffer is requested before any is tested. The flood's waiting rows
// start clear (calloc), and every flood leaves them so.
bool allocate_buffers(RunState& state) {
  const size_t flood_entries = static_cast<size_t>(maze::flood_stack_entries(state));
  const size_t text_lines_bytes = static_cast<size_t>(maze::text_lines_bytes(state));
  const auto table_bytes = static_cast<size_t>(weave::wall_table_bytes(state));
  state.wall_stretches = static_cast<uint8_t*>(allocate_cell_buffer(table_bytes));
  state.text_lines = static_cast<uint8_t*>(std::malloc(text_lines_bytes));
  // The cave is done with once the maze text is written, before the first
  // attempt draws: the maze bits take the start of its memory and
  // PictureBuffer the rest, so that the run touches the larger of the two
  // and not both. PictureBuffer then holds each chunk of the printed text.
  const int64_t cave_words = maze::cave_bit_words(state);
  const int64_t maze_words = (maze::maze_bit_words(state) + 7) / 8 * 8;  // whole cache lines
  const int64_t picture_words = picture::outline_store_words(state.max_size);
  const int64_t chunk_words = (maze::text_chunk_bytes(state) + 7) / 8;
  const int64_t after_maze =
      maze_words + (picture_words > chunk_words ? picture_words : chunk_words);
  const int64_t shared_words = cave_words > after_maze ? cave_words : after_maze;
  state.cave_bits = static_cast<uint64_t*>(
      allocate_shared_buffer(static_cast<size_t>(shared_words) * sizeof(uint64_t)));
  state.maze_bits = state.cave_bits;
  state.picture_buffer = state.cave_bits ? state.cave_bits + maze_words : nullptr;
  state.flood_stack = static_cast<int32_t*>(std::malloc(flood_entries * sizeof(int32_t)));
  state.flood_pending = static_cast<uint64_t*>(std::calloc(flood_entries, sizeof(uint64_t)));
  if (state.text_lines && state.maze_bits && state.picture_buffer && state.wall_stretches &&
      state.cave_bits && state.flood_stack && state.flood_pending) {
    return true;
  }
  release_buffers(state);
  return false;
}

void release_buffers(RunState& state) {
  std::free(state.wall_stretches);
  std::free(state.text_lines);
  std::free(state.cave_bits);
  std::free(state.flood_stack);
  std::free(state.flood_pending);
  state.text_lines = nullptr;
  state.maze_bits = nullptr;
  state.picture_buffer = nullptr;
  state.wall_stretches = nullptr;
  state.cave_bits = nullptr;
  state.flood_stack = nullptr;
  state.flood_pending = nullptr;
}

void generate_maze(RunState& state) {
  maze::build_cave(state);
  maze::link_regions(state);
  maze::write_maze_text(state);
  picture::forget_buffer(state);
}

// An attempt's verdict only: the picture is sampled and its weave counted,
// and the wall table keeps its rooms.
int32_t try_size(RunState& state, int32_t size) {
  picture::prepare_attempt(state, size);
  return weave::weave_picture(state, weave::Output::COUNT);
}

// Bisection between a size known to fit (low) and one known not to (high);
// 0 once they are adjacent. The size returned lies strictly between the
// bounds, so every verdict narrows them and the search ends.
int32_t next_size(const RunState& state) {
  if (state.high_size - state.low_size <= 1) return 0;
  return (state.low_size + state.high_size) / 2;
}

void take_verdict(RunState& state, int32_t fits) {
  if (fits) {
    state.low_size = state.size;
  } else {
    state.high_size = state.size;
  }
}

int32_t weave_fitting_size(RunState& state) {
  picture::prepare_attempt(state, state.low_size);
  const int32_t fits = weave::weave_picture(state, weave::Output::WRITE);
  check_invariant(fits == 1, "the largest size found to fit must fit when woven");
  return fits;
}

// The probes only count; the largest size that fitted is then woven once,
// from the spans its probe left.
void search_size(RunState& state) {
  state.low_size = MIN_PICTURE_SIZE;
  state.high_size = state.max_size;
  for (int32_t size = next_size(state); size != 0; size = next_size(state)) {
    take_verdict(state, try_size(state, size));
  }
  weave_fitting_size(state);
}

namespace {

int32_t report_write_failure() {
  std::fprintf(stderr, "sixmaze: cannot write output: %s\n", std::strerror(errno));
  return EXIT_WRITE_FAILED;
}

#ifndef _WIN32

bool would_block(int error) {
  return error == EAGAIN || error == EWOULDBLOCK;
}

// Waits until descriptor fd takes more bytes (or has failed, which the next
// write reports); false with errno set when it cannot wait.
bool wait_writable(int fd) {
  pollfd entry{fd, POLLOUT, 0};
  int ready = 0;
  do {
    ready = poll(&entry, 1, -1);
  } while (ready < 0 && errno == EINTR);
  return ready > 0;
}

// write(2) until all `length` bytes are out. A non-blocking descriptor that
// is full (EAGAIN) is waited on, as a blocking one would make the program
// wait, and a write interrupted by a signal goes on: only a real failure
// loses output.
bool write_descriptor(int fd, const uint8_t* bytes, size_t length) {
  while (length > 0) {
    const ssize_t count = ::write(fd, bytes, length);
    if (count > 0) {
      bytes += count;
      length -= static_cast<size_t>(count);
    } else if (count == 0) {
      errno = EIO;
      return false;
    } else if (errno != EINTR && (!would_block(errno) || !wait_writable(fd))) {
      return false;
    }
  }
  return true;
}

#endif

// Writes all `length` bytes to `out`; false with errno set when that fails.
// A stream on a descriptor is written through the descriptor itself (on
// POSIX systems), a stream without one (in memory) through stdio.
bool write_all(std::FILE* out, const uint8_t* bytes, size_t length) {
#ifndef _WIN32
  const int fd = fileno(out);
  if (fd >= 0) return std::fflush(out) == 0 && write_descriptor(fd, bytes, length);
#endif
  return std::fwrite(bytes, 1, length, out) == length && std::fflush(out) == 0;
}

}  // namespace

uint8_t* text_chunk(RunState& state) {
  picture::forget_buffer(state);
  return reinterpret_cast<uint8_t*>(state.picture_buffer);
}

// The string terminator takes the last two wall positions, which end the
// last line (all wall) before its line feed; then the text goes out a chunk
// of lines at a time, each line built from the maze bits with the woven
// bytes on its wall positions. Everything is checked before the first byte
// is printed.
int32_t finish_output(RunState& state) {
  const int32_t last_row = state.height - 1;
  const bool last_line_all_wall = maze::passages_in_line(state, last_row) == 0;
  check_invariant(
      state.write_cursor == weave::fit_limit(state) && last_line_all_wall,
      "the weave must leave its cursor on the entry of the last line's third-last column");
  std::memcpy(state.wall_stretches + state.write_cursor, weave::STRING_TERMINATOR,
              weave::TERMINATOR_POSITIONS);
  uint8_t* const chunk = text_chunk(state);
  int32_t entry = 0;
  for (int32_t row = 0; row < state.height; row += state.chunk_lines) {
    const int32_t rows =
        state.height - row < state.chunk_lines ? state.height - row : state.chunk_lines;
    const size_t length = static_cast<size_t>(rows) * static_cast<size_t>(state.stride);
    maze::write_text_lines(state, row, rows, chunk);
    entry = weave::place_woven_bytes(state, {chunk, length}, entry);
    if (!write_all(state.out, chunk, length)) return report_write_failure();
  }
  return 0;
}

namespace {

// The usage line's length is the status; a usage line that cannot be
// written is reported like any other write failure.
int usage(RunState& state, const char* program) {
  const size_t name_length = std::strlen(program);
  const size_t tail_length = sizeof USAGE_TAIL - 1;
  const bool written =
      write_all(state.out, reinterpret_cast<const uint8_t*>(program), name_length) &&
      write_all(state.out, reinterpret_cast<const uint8_t*>(USAGE_TAIL), tail_length);
  if (!written) return report_write_failure();
  const size_t count = name_length + tail_length;
  return (count & 0xFF) == 0 ? EXIT_USAGE_FALLBACK : static_cast<int>(count);
}

// A build whose doubles round otherwise than written would print other
// pixels and cells without knowing it: it prints nothing instead.
int refuse_inexact_build() {
  std::fputs(
      "sixmaze: this build rounds double arithmetic otherwise than its source is written "
      "(fast or unsafe math, or contraction into fused multiply-add); build it without such "
      "flags\n",
      stderr);
  return EXIT_INEXACT_ARITHMETIC;
}

// Without a seed argument: the negated address of the caller's argc, shifted
// right by two, which differs between runs under address-space randomisation.
// WebAssembly has none (every run lays out its stack alike), so there the
// host's random source gives the per-run value instead.
uint32_t fallback_seed(const int* argc_address) {
#ifdef __EMSCRIPTEN__
  uint32_t seed = 0;
  if (getentropy(&seed, sizeof seed) == 0) return seed;
#endif
  const int64_t address = static_cast<int64_t>(reinterpret_cast<intptr_t>(argc_address));
  return 0u - static_cast<uint32_t>(address >> 2);
}

}  // namespace

int run(RunState& state, int argc, char** argv) {
  if (!picture::arithmetic_as_written()) return refuse_inexact_build();
  if (!read_dimensions(state, argc, argv)) return usage(state, argc > 0 ? argv[0] : "sixmaze");
  compute_sizes(state);
  if (!allocate_buffers(state)) return EXIT_ALLOCATION_FAILED;
  state.seed = argc > 3 ? static_cast<uint32_t>(parse_int(argv[3])) : fallback_seed(&argc);
  rng::srand(state.random, state.seed);
  generate_maze(state);
  weave::measure_walls(state);
  search_size(state);
  return finish_output(state);
}

}  // namespace sixmaze::driver

namespace sixmaze {

void invariant_failed(const char* what) {
  std::fprintf(stderr, "sixmaze: internal error: %s\n", what);
  std::exit(EXIT_INTERNAL_ERROR);
}

}  // namespace sixmaze
