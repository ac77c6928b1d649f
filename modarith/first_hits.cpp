// The Pohlig-Hellman route's baby walks, scalar form: up to twelve chains,
// each a part of a walk (split_walks), side by side.
#include "modarith/first_hits.hpp"

#include <array>
#include <utility>

namespace modarith {
namespace {

// What every chain of a baby walk shares: the table, its filter, p and the
// step (Shoup form) from one round to the next, the parts of each walk, the
// rounds and the walks' length m_s.
struct WalkShared {
  const BabyStepTable& babies;
  BabyStepTable::Filter filter;
  u64 p;
  u64 mult;
  u64 w_int;
  u32 parts;
  u32 rounds;
  u32 m_s;
};

// The chains still open: v[i] is the value of chain i, a part part[i] of
// walk walk[i].
struct OpenChains {
  std::array<u64, max_first_hit_lanes> v{};
  std::array<u32, max_first_hit_lanes> walk{};
  std::array<u32, max_first_hit_lanes> part{};
};

u32 walk_open_chains(const WalkShared& w, u32 count, u32 t, OpenChains& open, u32* log);

// The look-up behind a set tag bit, out of the walks' loop: chain i at round
// t solves its walk (returns the walk's bit, its logarithm in log) when its
// position is inside the walk, the walk is not solved yet and the key is in
// the table.
[[gnu::noinline]] u32 solve_chain(const WalkShared& w, const OpenChains& open, u32 i, u32 t, u64 key, u32 solved,
                                  u32* log) {
  const u32 s = open.part[i] + t * w.parts;
  if (s >= w.m_s || ((solved >> open.walk[i]) & 1) != 0) return 0;
  const u32 b = w.babies.first(key);
  if (b == 0) return 0;
  log[open.walk[i]] = (b - 1) * w.m_s + s;
  return u32{1} << open.walk[i];
}

// `count` open chains from round t on. The values stay in registers while
// no walk is solved (the count is fixed, so every loop over the chains
// unrolls); the chains of a solved walk leave and the rest go on with fewer.
// Returns the solved walks (bit walk[i]).
template <u32 count>
u32 walk_fixed(const WalkShared& w, u32 t, OpenChains& open, u32* log) {
  u64 x[count];
#pragma GCC unroll 12
  for (u32 i = 0; i < count; ++i) x[i] = open.v[i];
  for (; t < w.rounds; ++t) {
    // A tag bit is rarely set, and a set one is mostly a false alarm: the
    // test is a branch per key, so no key is kept for later. The chains of
    // a walk sit in ascending part, so the first of them that meets the
    // table this round holds the walk's smallest position.
    u32 solved = 0;
#pragma GCC unroll 12
    for (u32 i = 0; i < count; ++i) {
      const u64 key = reduce_once(w.p, x[i]);
      x[i] = shoup_lazy(x[i], w.mult, w.w_int, w.p);
      if (w.filter.maybe(key)) [[unlikely]] solved |= solve_chain(w, open, i, t, key, solved, log);
    }
    if (solved == 0) continue;
    u32 left = 0;
    for (u32 i = 0; i < count; ++i) {
      if ((solved >> open.walk[i]) & 1) continue;
      open.v[left] = x[i];
      open.walk[left] = open.walk[i];
      open.part[left] = open.part[i];
      ++left;
    }
    return solved | walk_open_chains(w, left, t + 1, open, log);
  }
  return 0;
}

template <u32... counts>
u32 walk_by_count(const WalkShared& w, u32 count, u32 t, OpenChains& open, u32* log,
                  std::integer_sequence<u32, counts...>) {
  using Walker = u32 (*)(const WalkShared&, u32, OpenChains&, u32*);
  static constexpr Walker walkers[] = {walk_fixed<counts + 1>...};
  return walkers[count - 1](w, t, open, log);
}

u32 walk_open_chains(const WalkShared& w, u32 count, u32 t, OpenChains& open, u32* log) {
  if (count == 0 || t >= w.rounds) return 0;
  return walk_by_count(w, count, t, open, log, std::make_integer_sequence<u32, max_first_hit_lanes>{});
}

}  // namespace

u32 first_hits(const ModContext& m, const BabyStepTable& table, const ScaledMultiplier& step, u32 m_s, const u64* z,
               u32 count, u32* log) {
  // Eight chains keep the multiplier busy; more walks than that run whole.
  constexpr u32 max_chains = 8;
  const PartedWalks parted = split_walks(m, step, m_s, z, count, max_chains);
  const WalkShared w{table, table.filter(), m.p, parted.step.mult, parted.step.w_int, parted.parts, parted.rounds, m_s};
  OpenChains open;
  for (u32 i = 0; i < parted.chains; ++i) {
    open.v[i] = parted.z[i];
    open.walk[i] = i / parted.parts;
    open.part[i] = i % parted.parts;
  }
  return walk_open_chains(w, parted.chains, 0, open, log);
}

}  // namespace modarith
