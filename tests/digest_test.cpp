// Output digests recorded from the straightforward build of the program: any
// change to a stage (for speed or tidiness) must keep every byte.
#include <gtest/gtest.h>

#include <string>
#include <vector>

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

}  // namespace
}  // namespace sixmaze
