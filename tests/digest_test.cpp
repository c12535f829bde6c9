// Output digests recorded from the straightforward build of the program: any
// change to a stage (for speed or tidiness) must keep every byte.
#include <gtest/gtest.h>

#include <cstdint>
#include <ios>
#include <sstream>
#include <string>
#include <vector>

#include "picture/internal.h"
#include "tests/sha256.h"
#include "tests/testkit.h"

namespace sixmaze {
namespace {

TEST(Sha256, KnownVectors) {
  EXPECT_EQ(test::sha256_hex(""),
            "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(test::sha256_hex("abc"),
            "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(test::sha256_hex(std::string(1000000, 'a')),
            "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
}

struct DigestCase {
  int32_t width, height;
  uint32_t seed;
  std::vector<int32_t> script;  // a scripted generator instead of the seed
  const char* digest;
};

const DigestCase CASES[] = {
    {36, 12, 1, {}, "03d045c426f974c74240e9558b2dce650a7c84010b34ad421f79ed990090b711"},
    {36, 12, 0xFFFFFFFF, {}, "64266708c81457ba6f9d65e79f0e11435f36d1a65e85330fd5f243446036af28"},
    {37, 13, 0, {}, "87dd1ea7ba16d06ee6c6891f82ffcaeab503ca9e9528836f305136ff3bf4052a"},
    {80, 24, 1, {}, "4f0e88a3dabbb64369c4f688b332719b69d68aa44b600953a90b6abc68747889"},
    {80, 24, 2, {}, "62fe0a2cdc2b23d77ad6f2b46b295e37352114f31834b764cd6f5bd68d7a5f38"},
    {80, 24, 12345, {}, "3c644569096c8ea4359502e3fb2640b61793fa4cbe5731bb02b9ec9e6df6b66a"},
    {132, 43, 7, {}, "d3b1548a4ee7521d133a2e024568d59b803429e6a7d730af42d212c02cf65560"},
    {300, 200, 42, {}, "d48cd5937b2554ec61c96342312fe015ee9ae7a334dbe7d1e3468ecada1c4ae8"},
    {640, 480, 5, {}, "fc2498f3e347869695fcb6db11d2d963484f1d593cb7fd74801b6f24d4c81ea7"},
    {1000, 1000, 3, {}, "de3d3c354a0af006af52329054f2c58a64ebb7b51336a822a5eec597d9418617"},
    {1500, 800, 11, {}, "d2a9637a08dbd7929f9929d0b620600860c63c7981616b14f31ce9c4b3b4fa75"},
    {2047, 12, 1, {}, "05197c349b772b2d73be866c90f562d86c2bb5b595ac195372e1606faa3a45b5"},
    {36, 2047, 1, {}, "18d8f463f520fe9a0b0d172823186c8a73706676d298ec4f4d1e41e57d10dbd3"},
    {2047, 2047, 1, {}, "ceccd6b00ce4327a5f4b1d4beb5a8e1ea0e90557d8a47a2657b69364ba15e649"},
    {36, 12, 0, {0}, "651eca85f6e72a23d671c3c011c314707fa921cec209bf6cdb5ca8fb04b0f866"},
    {36, 12, 0, {32767}, "c7e8eb82ca17f46307a16eefee03e93a7f4326c7a894e1f03e9d3a80b745c7f1"},
    {2047, 12, 0, {0}, "bd8b03ecb0eb70a3bcffffe857c5b7c8548661d2c52f05cb940c163bbd2ca5e7"},
    {500, 500, 0, {32767}, "4d819b583901ed78f4d4263d6d1f9aba058b4265d7193098935f99b2617e3622"},
    {200,
     150,
     0,
     {0, 32767, 15400, 15401, 9000, 20000, 31000, 100},
     "0e7080984f049d12fb0976472311193dde49574787d4012c9579de114e75e89f"},
};

TEST(OutputDigest, EveryRecordedCaseIsByteIdentical) {
  for (const DigestCase& c : CASES) {
    const std::string text = c.script.empty() ? test::run_seeded(c.width, c.height, c.seed)
                                              : test::run_scripted(c.width, c.height, c.script);
    EXPECT_EQ(test::sha256_hex(text), c.digest)
        << c.width << "x" << c.height << " seed " << c.seed << " script " << c.script.size();
  }
}

// The band text that the program weaves for the outline at `size`.
std::string band_text(int32_t size) {
  return test::SampledOutline(size).bands();
}

struct PictureCase {
  int32_t size;
  const char* digest;
};

// Sizes where some samples fall so close to a pixel edge that their pixels
// move when the sampler evaluates a + (b - a) * t any other way than one
// rounded double operation at a time. The marks say which evaluation moved
// them in the sampler these digests were recorded with: "fma" (contraction
// into fused multiply-add, x86-64 -mfma), "x87" (80-bit scalar x87 code on
// x86-64), "i686" (32-bit x86 with x87 math); "ordinary" sizes kept their
// pixels under all three. Which sizes an evaluation moves depends on how the
// sampler groups its operations; the table as a whole still catches each.
const PictureCase PICTURE_CASES[] = {
    {6, "87a90d72e5839c9bb453295702d3357a3b55c65b5d35e53a004445b9012b498a"},      // ordinary
    {7, "849978f0820ca4f46d74fe10c321fef0b2922c7f5252da91fe7dbaecc9312e29"},      // ordinary
    {60, "11cc96f99730b24cb6bcada01ea2852b3a83ac8fc71af45644915d7f62046e98"},     // i686
    {81, "206b492006403c54eb0dd7cda2cdd4388fcd539b4ed91c79da4298ea12204da2"},     // fma, x87
    {90, "b48fa7ac1b628a8d5410d070f777a1e4ca5bfce1a9472df38d30f41227cc8d4b"},     // ordinary
    {100, "58f48ac3d41e0243b36988d8cc70b55a04cb041b5eccc556f2cf2b26dab29eaa"},    // ordinary
    {108, "2d60e335587de0f97591ff7a0c1175b802fdba5dbedbc052f24c8668e48533ba"},    // i686
    {126, "7475a0b8ca28d796ec7166a1f3175ef007dcf9c0c018b5d06b11c0a85a7eb60e"},    // i686
    {162, "aa3f1ecf41ddbc922be6c66f6f0fc29fef897bb588223da9cd5900c1b4b2b2d5"},    // fma, x87
    {216, "378c1feff0c515c69fb04200f846ecb764ab9956bd18923f98dfb82d9d91b393"},    // i686
    {252, "d47a85cb70aeac99519973e859b5180781098c01db2b29fda0615d2abad29606"},    // i686
    {324, "5e76c6685237dd104a33841ae49850c2843504ca68572c96fdf5ebca124dc766"},    // fma, x87
    {500, "d678ff2047a894b9c14221a653bb60996ea73d95a77b5257014e54975ef46731"},    // ordinary
    {648, "a472f74dda350907714b5078f8d6072d9363c82e84d3ba617293d708c1441ed3"},    // fma, x87
    {729, "5a816cda897278ca8ba6e2f3c6f9b23913ccc60a51a00c4f23e439c800b82dc5"},    // x87, i686
    {900, "6dd68781f7545ba5e853654b26ec43137b52c207fa6cdaa2b46f53158d547977"},    // x87
    {954, "2b23a32092afa9d7171026e8a9c3cfa24c965a5ad3248dc81dea4b660ef4bfde"},    // x87, i686
    {960, "3b5282485cd027271227ebaf03312cf5cb55a0a21b0238cbeb3715d0fc931714"},    // x87, i686
    {1125, "6126542db7d46a7fc9bec05a89bd2416724435b6c148df2d3b73a565d7929179"},   // x87
    {1215, "940ed3039387cc79bb98eda12aefe043e46d82248af32da93573110afaa13823"},   // x87, i686
    {1296, "258f961a5ba5cbd10727cd1566af106f01e375d41a162c5dfdce81a2bf493d75"},   // fma, x87
    {1521, "e9aca27a2e01cf78b98b9bcbb1b3055190186ad488b703ea98494c676fb6eb29"},   // fma, x87, i686
    {1656, "16ee21371303be5e3dfdcab1b709bfa9f6e3a6738e74aca840606559119f5611"},   // fma, i686
    {2047, "1eaef0526163ad0761a7a0405f28727df665f63cb17c466f4cbb56eed4b9ca40"},   // ordinary
    {2592, "36402f873ba349d3088b8b5703b7f534fdd3d9061676b114c7ede552d00cef0c"},   // fma, x87
    {2601, "4c8d8b95e81dc3bb3b7e708748ce09010a07b132d96d77e93982308d4a1a2984"},   // fma, i686
    {2646, "090cc620a0cbeeab6bde1caa41136cf9c7c396586d760ad3be856558fd4ae40f"},   // fma, x87, i686
    {3483, "52f55a21f1f1de5ea690040e25cc1b8e00615c27c39ca804821ecfac3ef48c92"},   // fma, i686
    {4131, "31d927c9baae2e7d6ca57870ec204cf3df71ac79d89a99886f98066b8b16c165"},   // fma, x87, i686
    {5184, "2e1b0bec9589f22c03b5f7b2586b1c9f7a7e70c0b72f7704a97abc664eab086b"},   // fma, x87
    {5751, "208853834146f0c33f20e108f19e351c8893cc6c5fac450ebff679cd7da963c8"},   // fma
    {8064, "f838833211d131ef0150bb3397a4827a90a9d53064efc6a2e5b779036c446a94"},   // fma, x87, i686
    {11097, "5fb8fd0528871a41341822e27c502e07ca6f02994c5b972c585716f58dbe2b21"},  // fma
    {15129, "02f541b8b2b379b787d12a0655e7d0550b49a81e3d19cf4bc35e5e323140b8f1"},  // fma, x87, i686
    {20736, "2d9865386c09ad2cbc94fa487759daa2bdf26ee9ec619eb65a8d7373753ac043"},  // fma, x87
    {23004, "b34b88c3141d49092960113001e06ea003e76f56c14de0f3924fb10ff79fe5c5"},  // fma, i686
    {24336, "9b74f01bbcb54753e140f39c3ddbb666949b5eb236ecb731329d729526947b8b"},  // fma, x87, i686
    {24543, "0f5a20a9aee963bf7f770e05e3487db1f0fe03eca426712353795fd1613c1f44"},  // i686
    {24563, "5ea3f3325349dca6cb378a693d6c47f9ca97cc64de36678d91e4cfb2aa4d1142"},  // ordinary
};

TEST(PictureDigest, BandTextOfRecordedSizes) {
  for (const PictureCase& c : PICTURE_CASES) {
    EXPECT_EQ(test::sha256_hex(band_text(c.size)), c.digest) << "size " << c.size;
  }
}

// A double in hexadecimal floating point, every bit shown.
std::string hex_float(double value) {
  std::ostringstream text;
  text << std::hexfloat << value;
  return text.str();
}

// a + (b - a) * t at a sample of the outline at size 81: a = 0.9 and b = 67.5
// (outline values 1 and 75), t = 144 / 324, exactly 30.5. Rounded an operation
// at a time it is two units in the last place below 30.5; a fused
// multiply-add gives one below, 80-bit intermediates round to 30.5 itself.
TEST(LerpRounding, EachOperationRoundsToDouble) {
  constexpr double A = 0x1.ccccccccccccdp-1;
  constexpr double B = 0x1.0ep+6;
  constexpr double T = 0x1.c71c71c71c71cp-2;
  constexpr double SEPARATE = 0x1.e7ffffffffffep+4;
  constexpr double FUSED = 0x1.e7fffffffffffp+4;
  constexpr double WIDE = 0x1.e8p+4;
  static_assert(A == 81 / 90.0 && B == 75 * (81 / 90.0) && T == 144 / (81 * 4.0));
  static_assert(SEPARATE == A + (B - A) * T);  // constant evaluation rounds each operation

  const double value = picture::lerp(A, B, T);
  const char* how = value == FUSED  ? "was contracted into a fused multiply-add"
                    : value == WIDE ? "kept 80-bit intermediates"
                                    : "was rounded differently";
  EXPECT_EQ(hex_float(value), hex_float(SEPARATE))
      << "picture::lerp " << how
      << ": the sampler's pixels depend on each double operation rounding on its own";
}

}  // namespace
}  // namespace sixmaze
