// SHA-256 of a byte string, as lowercase hex: digests pin the exact output.
#pragma once

#include <string>
#include <string_view>

namespace sixmaze::test {

std::string sha256_hex(std::string_view data);

}  // namespace sixmaze::test
