#include "common/bit_count.hpp"

#include <gtest/gtest.h>

namespace {

// Against a count bit by bit: single bits at both ends and in every byte,
// full words and a random-looking one.
TEST(BitCount, CountsEverySetBit) {
  const common::u64 words[] = {0, 1, 0x8000000000000000ULL, 0xfffULL, 0xffffffffffffffffULL,
                               0x0101010101010101ULL, 0x8000000000000001ULL, 0x9e3779b97f4a7c15ULL};
  for (const common::u64 w : words) {
    common::u32 slow = 0;
    for (int b = 0; b < 64; ++b) slow += (w >> b) & 1;
    EXPECT_EQ(common::bit_count(w), slow) << std::hex << w;
  }
}

}  // namespace
