/*
 * Checks Z85 encoding against fixed vectors, then the generated bridge keys and the comparison
 * that accepts them.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdint>

#include "z85.h"

using namespace brivan;

TEST(Z85, EncodesTheRfc32Vector) {
  const std::array<std::uint8_t, 8> bytes = {0x86, 0x4F, 0xD2, 0x6F, 0xB5, 0x59, 0xF7, 0x5B};
  EXPECT_EQ(z85_encode(bytes), "HelloWorld");
}

TEST(Z85, EncodesExtremesAndRejectsPartialGroups) {
  EXPECT_EQ(z85_encode(std::array<std::uint8_t, 4>{0, 0, 0, 0}), "00000");
  // Four bytes form one big-endian number written as five base-85 digits: 4294967295 / 85^4 gives
  // 82, the digit %.
  EXPECT_EQ(z85_encode(std::array<std::uint8_t, 4>{0xff, 0xff, 0xff, 0xff}), "%nSc0");
  EXPECT_THROW(z85_encode(std::array<std::uint8_t, 3>{1, 2, 3}), std::invalid_argument);
}

TEST(Z85, BridgeKeysAreTwentyAlphabetCharactersAndDiffer) {
  const std::string a = make_bridge_key();
  const std::string b = make_bridge_key();
  ASSERT_EQ(a.size(), 20u);
  EXPECT_EQ(a.find_first_not_of(kZ85Alphabet), std::string::npos);
  EXPECT_NE(a, b);
}

TEST(Z85, KeyCheckAcceptsOnlyTheExactKey) {
  const std::string key = make_bridge_key();
  EXPECT_TRUE(key_matches(key, key));
  std::string wrong = key;
  // Changes only the last character, so a comparison that stops early would be caught.
  wrong.back() = wrong.back() == 'a' ? 'b' : 'a';
  EXPECT_FALSE(key_matches(key, wrong));
  EXPECT_FALSE(key_matches(key, ""));
  EXPECT_FALSE(key_matches(key, key + "x"));
  // Equal but empty strings must not match, so an empty key admits nothing.
  EXPECT_FALSE(key_matches("", ""));
}
