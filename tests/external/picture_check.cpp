// Compares what an outside decoder made of one sixmaze output with the picture
// that the outline gives at the output's size, written straight from its format.
//
//   picture_check exact OUTPUT.txt PICTURE.ppm
//     PICTURE must be S x S (S from the raster attributes of OUTPUT) and white
//     (every channel at its maximum) exactly where the reference pixel is set.
//   picture_check screen OUTPUT.txt SCREEN.ppm
//     SCREEN is a screenshot holding the picture somewhere: the white pixels
//     must be the reference picture, shifted to where it was drawn.
//
// Exit status 0 on a match, 1 on a mismatch, 2 on unreadable input.
#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/reference_picture.h"
#include "tests/testkit.h"

namespace {

struct Image {
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint8_t> white;  // 1 where the pixel is pure white
};

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return "";
  std::ostringstream data;
  data << in.rdbuf();
  return data.str();
}

// The size S of "ESC P q " 1 ; 1 ; S ; S", read past spaces and line feeds.
int32_t raster_size(const std::string& text) {
  std::string head;
  for (char c : text) {
    if (c != ' ' && c != '\n') head += c;
    if (head.size() >= 64) break;
  }
  int32_t width = 0;
  int32_t height = 0;
  if (std::sscanf(head.c_str(), "\x1bPq\"1;1;%d;%d", &width, &height) != 2) return 0;
  return width == height ? width : 0;
}

// Binary PPM (P6) with 8- or 16-bit samples.
bool read_ppm(const std::string& path, Image& image) {
  const std::string data = read_file(path);
  size_t at = 0;
  auto next_number = [&]() -> int64_t {
    while (at < data.size()) {
      if (data[at] == '#') {
        while (at < data.size() && data[at] != '\n') ++at;
      } else if (data[at] == ' ' || data[at] == '\t' || data[at] == '\r' || data[at] == '\n') {
        ++at;
      } else {
        break;
      }
    }
    int64_t value = -1;
    for (; at < data.size() && data[at] >= '0' && data[at] <= '9'; ++at)
      value = (value < 0 ? 0 : value * 10) + (data[at] - '0');
    return value;
  };
  if (data.compare(0, 2, "P6") != 0) return false;
  at = 2;
  const int64_t width = next_number();
  const int64_t height = next_number();
  const int64_t maxval = next_number();
  if (width <= 0 || height <= 0 || (maxval != 255 && maxval != 65535)) return false;
  ++at;  // the single white space after maxval
  const size_t sample = maxval == 255 ? 1 : 2;
  const size_t pixels = static_cast<size_t>(width) * static_cast<size_t>(height);
  if (data.size() - at < pixels * 3 * sample) return false;
  image.width = static_cast<int32_t>(width);
  image.height = static_cast<int32_t>(height);
  image.white.assign(pixels, 0);
  const auto* p = reinterpret_cast<const uint8_t*>(data.data() + at);
  for (size_t i = 0; i < pixels; ++i, p += 3 * sample) {
    bool white = true;
    for (size_t s = 0; s < 3 * sample; ++s) white = white && p[s] == 0xFF;
    image.white[i] = white;
  }
  return true;
}

struct Box {
  int32_t left = INT32_MAX, top = INT32_MAX, right = -1, bottom = -1;  // inclusive
  int64_t count = 0;
};

Box white_box(const std::vector<uint8_t>& white, int32_t width, int32_t height) {
  Box box;
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x) {
      if (!white[static_cast<size_t>(y) * width + x]) continue;
      box.left = std::min(box.left, x);
      box.right = std::max(box.right, x);
      box.top = std::min(box.top, y);
      box.bottom = std::max(box.bottom, y);
      ++box.count;
    }
  }
  return box;
}

std::ostream& operator<<(std::ostream& out, const Box& b) {
  if (b.count == 0) return out << "no white pixel";
  return out << (b.right - b.left + 1) << "x" << (b.bottom - b.top + 1) << " at (" << b.left << ","
             << b.top << "), " << b.count << " white pixels";
}

// Counts pixels where `image`, read from (dx, dy) on, differs from the
// reference over the whole image; prints the first few.
int64_t mismatches(const std::vector<uint8_t>& reference, int32_t size, const Image& image,
                   int32_t dx, int32_t dy) {
  int64_t wrong = 0;
  for (int32_t y = 0; y < image.height; ++y) {
    for (int32_t x = 0; x < image.width; ++x) {
      const int32_t rx = x - dx;
      const int32_t ry = y - dy;
      const bool inside = rx >= 0 && ry >= 0 && rx < size && ry < size;
      const bool want = inside && reference[static_cast<size_t>(ry) * size + rx];
      const bool got = image.white[static_cast<size_t>(y) * image.width + x];
      if (want == got) continue;
      if (++wrong <= 10) {
        std::cerr << "pixel (" << x << "," << y << "): expected " << (want ? "white" : "clear")
                  << ", decoded " << (got ? "white" : "clear") << "\n";
      }
    }
  }
  return wrong;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc == 4 ? argv[1] : "";
  if (mode != "exact" && mode != "screen") {
    std::cerr << "usage: picture_check exact|screen OUTPUT.txt PICTURE.ppm\n";
    return 2;
  }
  const int32_t size = raster_size(read_file(argv[2]));
  if (size <= 0) {
    std::cerr << argv[2] << ": no square raster attributes\n";
    return 2;
  }
  Image image;
  if (!read_ppm(argv[3], image)) {
    std::cerr << argv[3] << ": not a readable binary PPM\n";
    return 2;
  }
  const std::vector<uint8_t> reference = sixmaze::test::reference_pixels(size);
  const Box want = white_box(reference, size, size);
  const Box got = white_box(image.white, image.width, image.height);
  std::cout << "size " << size << ": reference " << want << "; decoded " << image.width << "x"
            << image.height << ", " << got << "\n";

  int32_t dx = 0;
  int32_t dy = 0;
  if (mode == "exact") {
    if (image.width != size || image.height != size) {
      std::cerr << "decoded image is " << image.width << "x" << image.height << ", raster says "
                << size << "x" << size << "\n";
      return 1;
    }
  } else {
    if (got.count == 0) {
      std::cerr << "no picture on the screen\n";
      return 1;
    }
    dx = got.left - want.left;
    dy = got.top - want.top;
  }
  const int64_t wrong = mismatches(reference, size, image, dx, dy);
  if (wrong != 0) {
    std::cerr << wrong << " pixels differ from the reference picture\n";
    return 1;
  }
  std::cout << "match"
            << (mode == "screen"
                    ? " at offset (" + std::to_string(dx) + "," + std::to_string(dy) + ")"
                    : std::string())
            << "\n";
  return 0;
}
