// sixmaze WIDTH HEIGHT [SEED]: a random maze whose walls carry a sixel picture.
#include "driver/driver.h"

int main(int argc, char** argv) {
  // Static: the buffers live until the process exits, which releases them.
  static sixmaze::RunState state;
  return sixmaze::driver::run(state, argc, argv);
}
