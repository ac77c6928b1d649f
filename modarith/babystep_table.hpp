// The table of giant (or baby) steps of one discrete-logarithm search: maps a
// residue mod p to the 1-based indices b of the steps that produced it.
//
// Built for the search's access pattern: the number of entries is known
// before the fill, entries come with dense indices 1..count, and almost every
// lookup misses. So:
// - the keys sit in an array indexed by b, and entries whose keys share their
//   home (the bits above the key's five lowest) are chained through a second
//   array (an insert is one load and three stores, no probing);
// - every home (two to four per entry: a tag bit set by chance, which costs
//   a chain walk, stays rare) has one 64-bit word: 32 tag bits, one per
//   value of the key's five lowest bits, and the index of the home's newest
//   entry; the key bits above those five choose the home. (Tag bits from the
//   low bits keep the scalar test free of a shift by a run-time count, which
//   the baseline x86-64 processor takes only from one register: a walk of
//   six chains then reloaded that count for every key.) A lookup tests its
//   tag bit (at most one in 32 is set), which answers almost every miss with
//   one load and a well-predicted branch; an insert touches one word of the
//   home array;
// - only the home words are cleared per search (16 to 32 bytes per entry).
// Equal keys are returned in ascending index (their insertion order in a
// fill that runs the indices upwards), whatever order they were inserted in.
#pragma once
#include <algorithm>
#include <cstring>
#include <vector>

#include "common/types.hpp"

namespace modarith {
using common::u32;
using common::u64;

class BabyStepTable {
 public:
  // Empties the table and makes room for the indices first_index ..
  // first_index + entries - 1 (first_index >= 1).
  void reset(u32 entries, u32 first_index = 1) {
    base_ = first_index - 1;
    u64 homes = min_homes;
    while (homes < 2 * u64{entries}) homes *= 2;
    home_mask_ = homes - 1;
    if (homes_.size() < homes) homes_.resize(homes);
    if (keys_.size() < u64{entries} + 1) {
      keys_.resize(u64{entries} + 1);
      next_.resize(u64{entries} + 1);
    }
    std::memset(homes_.data(), 0, homes * sizeof(u64));
    count_ = entries;
  }

  // One word per home: 32 tag bits below, the position of the home's newest
  // entry from bit 32 up (0: none). Named here for the lane fills, which
  // link eight entries in one gather and one scatter and must write the
  // same words as Inserter::link.
  static constexpr u64 tag_bits_mask = 0xffffffffULL;
  static constexpr u32 head_shift = 32;
  // The key's low bits that pick its tag bit; the home is the key shifted
  // right by as many, masked with home_mask.
  static constexpr u32 tag_key_bits = 5;
  static constexpr u64 tag_key_mask = 31;
  static u64 home_of(u64 key, u64 home_mask) { return (key >> tag_key_bits) & home_mask; }

  // Stores key with an index of the reset's range, each index once.
  void insert(u64 key, u32 index) { inserter().insert(key, index); }

  // The insert with the table's fields copied into locals: a fill loop that
  // keeps one in a local variable holds them in registers, where the stores
  // into the arrays cannot make the compiler reload them.
  struct Inserter {
    u64* homes;
    u64* keys;
    u32* next;
    u64 home_mask;
    u32 base;
    void insert(u64 key, u32 index) const {
      const u32 b = index - base;
      link(home_of(key, home_mask), u64{1} << (key & tag_key_mask), b);
      keys[b] = key;
    }
    // The chain and tag part of an insert, for a fill that has stored the
    // key at position b itself and computed its home and tag bit. One load
    // and one store per home: the cleared word reads as no tag and no chain,
    // so the old head needs no test.
    void link(u64 home, u64 tag_bit, u32 b) const {
      const u64 word = homes[home];
      next[b] = static_cast<u32>(word >> head_shift);
      homes[home] = ((word & tag_bits_mask) | tag_bit) | (u64{b} << head_shift);
    }
  };
  Inserter inserter() {
    return Inserter{homes_.data(), keys_.data(), next_.data(), home_mask_, base_};
  }

  // The miss test with the table's fields in locals (see Inserter).
  struct Filter {
    const u64* homes;
    u64 home_mask;
    bool maybe(u64 key) const {
      return (static_cast<u32>(homes[home_of(key, home_mask)]) >> (key & tag_key_mask)) & 1;
    }
  };
  Filter filter() const { return Filter{homes_.data(), home_mask_}; }

  // False when key is certainly not in the table.
  bool maybe(u64 key) const { return filter().maybe(key); }

  // The smallest index stored with key, or 0.
  u32 first(u64 key) const {
    if (!maybe(key)) return 0;
    u32 best = 0;
    for (u32 b = head(key); b != 0; b = next_[b]) {
      // The chain runs from the newest entry down, which in an upward fill is
      // already descending; the compare keeps the smallest for any order.
      if (keys_[b] == key && (best == 0 || b < best)) best = b;
    }
    return best == 0 ? 0 : best + base_;
  }

  // Every index stored with key, ascending, appended to `out`.
  void all(u64 key, std::vector<u32>& out) const {
    if (!maybe(key)) return;
    const std::size_t from = out.size();
    for (u32 b = head(key); b != 0; b = next_[b]) {
      if (keys_[b] == key) out.push_back(b + base_);
    }
    std::sort(out.begin() + static_cast<std::ptrdiff_t>(from), out.end());
  }

  // The (skip+1)-th smallest index stored with key, or 0 (for tests).
  u32 lookup(u64 key, u32 skip) const {
    std::vector<u32> found;
    all(key, found);
    return skip < found.size() ? found[skip] : 0;
  }

  // The number of entries the reset made room for (a fill stores them all).
  u32 size() const { return count_; }

 private:
  static constexpr u64 min_homes = 64;

  // Newest entry of the key's home (valid only when the home has a tag).
  u32 head(u64 key) const { return static_cast<u32>(homes_[home_of(key, home_mask_)] >> head_shift); }

  // The home words (see tag_bits_mask).
  std::vector<u64> homes_;
  std::vector<u64> keys_;
  std::vector<u32> next_;
  u64 home_mask_ = 0;
  u32 base_ = 0;  // index = position in keys_ + base_
  u32 count_ = 0;
};

}  // namespace modarith
