// The Pohlig-Hellman route's baby walks: each lane walks z * step^s from
// s = 0 and stops at its first value in the table (a walk first meets the
// route's table at s = n mod m_s, so the first hit is the answer; a later one
// can follow where the table's last entry wraps past q). The scalar form is
// here; the eight-lane form is first_hits_wide (wide_kernels.hpp), and
// first_hits_with picks the kernel set's form.
#pragma once
#include <array>

#include "common/types.hpp"
#include "modarith/babystep_table.hpp"
#include "modarith/modmul.hpp"

namespace modarith {
using common::u32;
using common::u64;

// Most lanes of one call: one per slot.
inline constexpr u32 max_first_hit_lanes = common::slot_count;

// For each lane l < count (count <= max_first_hit_lanes): the smallest s <
// m_s at which z[l] * step^s (z[l] < p) is in the table, as log[l] = (b - 1)
// * m_s + s with b = table.first of that value. Returns the lanes that found
// one (bit l); log[l] is left alone for the others.
u32 first_hits(const ModContext& m, const BabyStepTable& table, const ScaledMultiplier& step, u32 m_s, const u64* z,
               u32 count, u32* log);

// A few walks (the route's one to four slots) leave most chains of a kernel
// idle, so each is split into `parts` interleaved parts: part c of walk l
// looks up the positions c, c + parts, c + 2*parts, ... and runs as chain
// l * parts + c, so the chains of one walk sit side by side in ascending c.
// All chains advance together by step^parts, `rounds` times, and cover every
// position below m_s (the last round may pass it: such positions do not
// count). At the first round where some chains of a walk meet the table, the
// lowest of them holds the walk's smallest s, since every earlier round has
// looked up all positions below it: the answers are those of the walks
// unsplit.
struct PartedWalks {
  u32 parts = 1;
  u32 chains = 0;  // walks * parts
  u32 rounds = 0;  // ceil(m_s / parts)
  std::array<u64, max_first_hit_lanes> z{};
  ScaledMultiplier step;
};

// Splits `count` walks into the most parts (a power of two) that keep the
// chains within `max_chains`; walks too short to repay the split's set-up
// stay whole.
inline PartedWalks split_walks(const ModContext& m, const ScaledMultiplier& step, u32 m_s, const u64* z, u32 count,
                               u32 max_chains) {
  // Below this many rounds per part the powers of the set-up cost more than
  // the rounds they save.
  constexpr u32 min_rounds = 8;
  PartedWalks w;
  while (count * w.parts * 2 <= max_chains && m_s >= 2 * w.parts * min_rounds) w.parts *= 2;
  w.chains = count * w.parts;
  w.rounds = (m_s + w.parts - 1) / w.parts;
  u64 power = step.mult;  // step^parts
  for (u32 c = 1; c < w.parts; c *= 2) power = sqrmod(m, power);
  w.step = w.parts == 1 ? step : prepare_scaled(m, power);
  for (u32 l = 0; l < count; ++l) {
    u64 x = z[l];
    for (u32 c = 0; c < w.parts; ++c) {
      w.z[l * w.parts + c] = x;
      if (c + 1 < w.parts) x = mulmod_scaled(m, x, step);
    }
  }
  return w;
}

}  // namespace modarith
