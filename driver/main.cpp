// sixmaze WIDTH HEIGHT [SEED]: a random maze whose walls carry a sixel picture.
#include <cstdio>

#include "driver/driver.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#endif

namespace {

// The one piece of platform code. On Windows, standard output is put in binary
// mode, so that a line feed stays one byte as on every other system, and a
// console is asked to interpret escape sequences (virtual-terminal
// processing), without which it shows the sixel stream as text. A console
// that refuses, or output that is no console, is fine: the bytes are the same.
void prepare_standard_output() {
#ifdef _WIN32
  _setmode(_fileno(stdout), _O_BINARY);
  const HANDLE console = GetStdHandle(STD_OUTPUT_HANDLE);
  DWORD mode = 0;
  if (GetConsoleMode(console, &mode)) {
    SetConsoleMode(console, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
  }
#endif
}

// The run's state lives until the process exits, which releases its buffers.
// At namespace scope it needs no guard against concurrent first use, so the
// program needs nothing of the C++ runtime library.
sixmaze::RunState state;

}  // namespace

int main(int argc, char** argv) {
  prepare_standard_output();
  // The program writes its output as one block (or one usage line), so a
  // stream buffer would only be a copy and one more page of memory.
  std::setvbuf(stdout, nullptr, _IONBF, 0);
  return sixmaze::driver::run(state, argc, argv);
}
