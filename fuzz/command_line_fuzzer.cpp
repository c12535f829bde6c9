// libFuzzer target for the command line: the input, split at zero bytes, is
// the argument list after the program name. Every input must either give the
// usage line with its status, or a full run whose text has `cells` bytes;
// parse_int must agree with strtol clamped to 32 bits.
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "driver/internal.h"

namespace {

using sixmaze::RunState;
namespace driver = sixmaze::driver;

[[noreturn]] void fail(const std::string& what, const std::vector<std::string>& args) {
  std::fprintf(stderr, "command line check failed: %s; arguments:", what.c_str());
  for (const std::string& arg : args) std::fprintf(stderr, " [%s]", arg.c_str());
  std::fprintf(stderr, "\n");
  std::abort();
}

// atoi's grammar with saturation, as the C library reads base-10 longs.
int32_t expected_int(const char* text) {
  const long value = std::strtol(text, nullptr, 10);
  if (value > INT32_MAX) return INT32_MAX;
  if (value < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(value);
}

// One run of driver::run with output captured; the buffers are released
// afterwards (the real program leaves that to the process exit).
int run_captured(std::vector<char*>& argv, std::string& out, RunState& state) {
  char* data = nullptr;
  size_t length = 0;
  std::FILE* memory = open_memstream(&data, &length);
  if (!memory) std::abort();
  state.out = memory;
  const int status = driver::run(state, static_cast<int>(argv.size()) - 1, argv.data());
  std::fclose(memory);
  out.assign(data, length);
  std::free(data);
  driver::release_buffers(state);
  return status;
}

// Runs larger than this are only parsed, not generated, to keep each input
// fast; mazes of tens of thousands of cells still run whole.
constexpr int32_t MAX_RUN_CELLS = 256 * 256;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::string> args{"sixmaze"};
  std::string current;
  for (size_t i = 0; i < size && args.size() < 6; ++i) {
    if (data[i] == 0) {
      args.push_back(current);
      current.clear();
    } else {
      current += static_cast<char>(data[i]);
    }
  }
  if (args.size() < 6 && !current.empty()) args.push_back(current);
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  const int argc = static_cast<int>(args.size());

  for (int i = 1; i < argc; ++i) {
    if (driver::parse_int(argv[i]) != expected_int(argv[i])) fail("parse_int", args);
  }

  const int32_t width = argc > 2 ? expected_int(argv[1]) : 0;
  const int32_t height = argc > 2 ? expected_int(argv[2]) : 0;
  const bool valid = argc > 2 && width >= sixmaze::MIN_WIDTH && height >= sixmaze::MIN_HEIGHT &&
                     width <= sixmaze::MAX_DIMENSION && height <= sixmaze::MAX_DIMENSION;
  RunState checked;
  if (driver::read_dimensions(checked, argc, argv.data()) != valid) fail("read_dimensions", args);

  if (valid && (width + 1) * height > MAX_RUN_CELLS) return 0;
  RunState state;
  std::string out;
  const int status = run_captured(argv, out, state);
  if (!valid) {
    const std::string usage = std::string("sixmaze") + driver::USAGE_TAIL;
    const auto length = static_cast<int>(usage.size());
    if (out != usage) fail("usage line", args);
    if (status != ((length & 0xFF) == 0 ? driver::EXIT_USAGE_FALLBACK : length)) {
      fail("usage status " + std::to_string(status), args);
    }
    return 0;
  }
  if (status != 0) fail("run status " + std::to_string(status), args);
  if (out.size() != static_cast<size_t>((width + 1) * height)) fail("output length", args);
  if (out.compare(0, 3, "\x1bPq") != 0 || out.compare(out.size() - 3, 3, "\x1b\\\n") != 0) {
    fail("sixel introducer or terminator", args);
  }
  return 0;
}
