#include "runner/selection/siphash.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace runner {
namespace {

std::string bytes_up_to(int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += static_cast<char>(i);
  return s;
}

std::uint64_t sip13(const std::string& message) {
  SipHasher hasher = SipHasher::sip13_zero_key();
  hasher.write(message);
  return hasher.finish();
}

// The published 2-4 example: key 00..0f, message 00..0e. It pins the round function, the key
// setup and the length byte of the last block; the 1-3 variant differs only in round counts.
TEST(SipHash, TwoFourVariantMatchesThePublishedExample) {
  SipHasher hasher(0x0706050403020100ULL, 0x0f0e0d0c0b0a0908ULL, 2, 4);
  hasher.write(bytes_up_to(15));
  EXPECT_EQ(hasher.finish(), 0xa129ca6149be45e5ULL);
}

// Reference values computed with a separate, minimal implementation in Python written from the
// algorithm's description (whole message padded with zeros and the length byte, then hashed
// block by block), and cross-checked against the published 2-4 example above.
TEST(SipHash, OneThreeWithZeroKeysMatchesIndependentReferenceValues) {
  struct KnownAnswer {
    std::string message;
    std::uint64_t hash;
  };
  const std::vector<KnownAnswer> answers = {
      {"", 0xd1fba762150c532cULL},
      {"a", 0x407448d2b89b1813ULL},
      {bytes_up_to(7), 0x2f098ab0c751325aULL},
      {bytes_up_to(8), 0xead411e67ebe2eeaULL},
      {bytes_up_to(15), 0xf30eb725bb91c9eaULL},
      {bytes_up_to(16), 0x8972188433a5c5b7ULL},
      {"golden_setup", 0x7731dc2010f08fffULL},
      {bytes_up_to(64), 0x75e05fd5bbc870c6ULL},
  };
  for (const KnownAnswer& answer : answers) {
    SCOPED_TRACE(answer.message.size());
    EXPECT_EQ(sip13(answer.message), answer.hash);
  }
}

TEST(SipHash, HashDoesNotDependOnHowTheBytesAreSplitIntoWrites) {
  const std::string message = bytes_up_to(23);
  SipHasher pieces = SipHasher::sip13_zero_key();
  pieces.write(message.substr(0, 3));
  pieces.write_u8(static_cast<std::uint8_t>(message[3]));
  pieces.write(message.substr(4, 9));
  pieces.write(message.substr(13));
  EXPECT_EQ(pieces.finish(), sip13(message));
}

TEST(SipHash, IntegersAreWrittenLeastSignificantByteFirst) {
  SipHasher as_integer = SipHasher::sip13_zero_key();
  as_integer.write_u64_le(0x0706050403020100ULL);
  EXPECT_EQ(as_integer.finish(), sip13(bytes_up_to(8)));
}

TEST(SipHash, FinishLeavesTheHasherUsable) {
  SipHasher hasher = SipHasher::sip13_zero_key();
  hasher.write(bytes_up_to(8).substr(0, 5));
  const std::uint64_t early = hasher.finish();
  hasher.write(bytes_up_to(8).substr(5));
  EXPECT_EQ(early, sip13(bytes_up_to(5)));
  EXPECT_EQ(hasher.finish(), sip13(bytes_up_to(8)));
}

}  // namespace
}  // namespace runner
