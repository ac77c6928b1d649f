// The number of set bits of a word. The baseline x86-64 processor has no
// POPCNT instruction, and there std::popcount becomes a call into the
// compiler's run-time library; the per-prime code counts a few slot masks
// for every prime, so the count stays inline: three masked sums and one
// multiplication. Elsewhere (POPCNT known at compile time, other processors)
// std::popcount is already a single instruction or a short inline sequence.
#pragma once
#include <bit>

#include "common/types.hpp"

namespace common {

inline u32 bit_count(u64 x) {
#if defined(__x86_64__) && !defined(__POPCNT__)
  x -= (x >> 1) & 0x5555555555555555ULL;
  x = (x & 0x3333333333333333ULL) + ((x >> 2) & 0x3333333333333333ULL);
  x = (x + (x >> 4)) & 0x0f0f0f0f0f0f0f0fULL;
  return static_cast<u32>((x * 0x0101010101010101ULL) >> 56);
#else
  return static_cast<u32>(std::popcount(x));
#endif
}

}  // namespace common
