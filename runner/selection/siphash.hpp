#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace runner {

/// Incremental SipHash over a byte stream with a 128-bit key and configurable round counts.
/// The shuffled run order depends on it bit for bit, so it is written out here rather than
/// borrowed from a standard library whose hashes differ between implementations.
class SipHasher {
 public:
  /// A hasher with key (`k0`, `k1`) doing `compression_rounds` rounds per 8-byte block and
  /// `finalization_rounds` rounds at the end.
  SipHasher(std::uint64_t k0, std::uint64_t k1, int compression_rounds, int finalization_rounds);

  /// SipHash-1-3 with both keys zero: the hash behind the shuffled order.
  static SipHasher sip13_zero_key() { return SipHasher(0, 0, 1, 3); }

  /// Appends raw bytes to the message.
  void write(std::span<const std::byte> bytes);
  /// Appends the bytes of `text`.
  void write(std::string_view text);
  /// Appends one byte.
  void write_u8(std::uint8_t value);
  /// Appends `value` as 8 bytes, least significant first.
  void write_u64_le(std::uint64_t value);

  /// The hash of everything written so far; the hasher can keep taking bytes afterwards.
  std::uint64_t finish() const;

 private:
  struct State {
    std::uint64_t v0, v1, v2, v3;
  };
  static void round(State& s);
  void compress(std::uint64_t block);

  State state_;
  int compression_rounds_;
  int finalization_rounds_;
  std::uint64_t tail_ = 0;       // pending bytes of the unfinished block, little-endian
  std::size_t tail_length_ = 0;  // how many bytes `tail_` holds (0 to 7)
  std::uint64_t total_length_ = 0;
};

}  // namespace runner
