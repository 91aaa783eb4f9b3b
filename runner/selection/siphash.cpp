/*
 * Hashes a message one byte at a time: the write methods all end in `write_u8`, which gathers
 * eight bytes into a block and has `compress` mix it into the four-word state. How a message is
 * split over calls therefore makes no difference to the hash.
 */
#include "runner/selection/siphash.hpp"

#include <bit>

namespace runner {

SipHasher::SipHasher(std::uint64_t k0, std::uint64_t k1, int compression_rounds,
                     int finalization_rounds)
    : state_{k0 ^ 0x736f6d6570736575ULL, k1 ^ 0x646f72616e646f6dULL, k0 ^ 0x6c7967656e657261ULL,
             k1 ^ 0x7465646279746573ULL},
      compression_rounds_(compression_rounds),
      finalization_rounds_(finalization_rounds) {}

void SipHasher::round(State& s) {
  s.v0 += s.v1;
  s.v1 = std::rotl(s.v1, 13);
  s.v1 ^= s.v0;
  s.v0 = std::rotl(s.v0, 32);
  s.v2 += s.v3;
  s.v3 = std::rotl(s.v3, 16);
  s.v3 ^= s.v2;
  s.v0 += s.v3;
  s.v3 = std::rotl(s.v3, 21);
  s.v3 ^= s.v0;
  s.v2 += s.v1;
  s.v1 = std::rotl(s.v1, 17);
  s.v1 ^= s.v2;
  s.v2 = std::rotl(s.v2, 32);
}

void SipHasher::compress(std::uint64_t block) {
  state_.v3 ^= block;
  for (int i = 0; i < compression_rounds_; ++i) round(state_);
  state_.v0 ^= block;
}

void SipHasher::write_u8(std::uint8_t value) {
  // The first byte takes the lowest bits: 0x01 then 0x02 leave 0x0201. The length is at most 7
  // here, so the shift never passes 56.
  tail_ |= static_cast<std::uint64_t>(value) << (8 * tail_length_);
  ++tail_length_;
  ++total_length_;
  if (tail_length_ == 8) {
    compress(tail_);
    tail_ = 0;
    tail_length_ = 0;
  }
}

void SipHasher::write(std::span<const std::byte> bytes) {
  for (std::byte b : bytes) write_u8(static_cast<std::uint8_t>(b));
}

void SipHasher::write(std::string_view text) {
  for (char c : text) write_u8(static_cast<std::uint8_t>(c));
}

void SipHasher::write_u64_le(std::uint64_t value) {
  for (int i = 0; i < 8; ++i) write_u8(static_cast<std::uint8_t>(value >> (8 * i)));
}

std::uint64_t SipHasher::finish() const {
  // The last block carries the leftover bytes and, in its top byte, the message length.
  const std::uint64_t last = tail_ | (total_length_ << 56);
  // Finalizing works on a copy, which leaves the running state and the pending tail untouched.
  State s = state_;
  s.v3 ^= last;
  for (int i = 0; i < compression_rounds_; ++i) round(s);
  s.v0 ^= last;
  s.v2 ^= 0xff;
  for (int i = 0; i < finalization_rounds_; ++i) round(s);
  return s.v0 ^ s.v1 ^ s.v2 ^ s.v3;
}

}  // namespace runner
