// SHA-1 and base64 against the published test vectors.
#include <gtest/gtest.h>

#include <string>

#include "websocket/base64.h"
#include "websocket/sha1.h"

namespace Murmurel::test {

namespace {

// The digits are upper case because the expected strings in KnownDigests are, and the comparison
// there is exact. The high nibble goes first, so a byte of 0xA9 becomes "A9".
std::string hex(const ws::sha1Digest& digest) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string out;
  for (uint8_t byte : digest) {
    out += kDigits[byte >> 4];
    out += kDigits[byte & 15];
  }
  return out;
}

TEST(Sha1, KnownDigests) {
  struct {
    std::string input;
    int repeat;
    const char* digest;
  } const cases[] = {
      {"abc", 1, "A9993E364706816ABA3E25717850C26C9CD0D89D"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", 1,
       "84983E441C3BD26EBAAE4AA1F95129E5E54670F1"},
      {"a", 1000000, "34AA973CD4C4DAA4F61EEB2BDBAD27316534016F"},
      {"0123456701234567012345670123456701234567012345670123456701234567", 10,
       "DEA356A2CDDD90C7A7ECEDC5EBB563934F460452"},
      {"", 1, "DA39A3EE5E6B4B0D3255BFEF95601890AFD80709"},
  };
  for (const auto& c : cases) {
    ws::sha1 hash;
    // All repeats go into one hash object, so the message of a million bytes needs only a string
    // of one byte.
    for (int i = 0; i < c.repeat; ++i) hash.update(c.input);
    EXPECT_EQ(hex(hash.finish()), c.digest) << c.input << " x" << c.repeat;
  }
}

TEST(Sha1, InputSplitAnywhereGivesTheSameDigest) {
  const std::string text(200, 'q');
  const std::string whole = hex(ws::sha1::of(text));
  // SHA-1 works on 64-byte blocks and ends with a padding byte and an 8-byte length. The cuts lie
  // on both sides of a full block and of 55, the longest tail that still leaves room for both.
  for (size_t cut : {1u, 55u, 56u, 63u, 64u, 65u, 128u, 199u}) {
    ws::sha1 hash;
    hash.update(text.substr(0, cut));
    hash.update(text.substr(cut));
    EXPECT_EQ(hex(hash.finish()), whole) << cut;
  }
}

TEST(Base64, Rfc4648Vectors) {
  const std::pair<std::string, std::string> cases[] = {
      {"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},         {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"},
      {std::string("\xff\xfe\x00\x01", 4), "//4AAQ=="},
  };
  for (const auto& [plain, encoded] : cases) {
    EXPECT_EQ(ws::base64Encode(plain), encoded);
    auto decoded = ws::base64Decode(encoded);
    // A failed decode must end the test here, because the next line dereferences the optional.
    ASSERT_TRUE(decoded.has_value()) << encoded;
    EXPECT_EQ(*decoded, plain);
  }
}

TEST(Base64, RefusesWhatIsNotCanonical) {
  // "Zh==" and "Zm9=" have the right shape but leave bits over: 'h' is 33, binary 100001, and one
  // byte of output uses only its top two bits.
  for (const char* bad : {"Zg", "Zg=", "Z===", "Zh==", "Zm9=", "Zm 9v", "Zm9v\n", "Zg==Zg==",
                          "Zm-v", "=Zm9"}) {
    EXPECT_FALSE(ws::base64Decode(bad).has_value()) << bad;
  }
}

}  // namespace

}  // namespace Murmurel::test
