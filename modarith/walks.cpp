// The baby walks of the scans, scalar form: six chains side by side.
#include "modarith/walks.hpp"

#include <algorithm>

#include "modarith/lane_source.hpp"

namespace modarith {
namespace {

constexpr u32 chains = 6;
// Parts of at least this many positions (BM_run_walks: 16 and 32 alike).
constexpr u32 min_part = 16;

// The Shoup constant of a chain's factor: the walk's own, or one division
// for a power made to split a walk into parts.
struct ShoupFactor {
  static u64 of(const ModContext&, const ScaledMultiplier& step) { return step.w_int; }
  static u64 of(const ModContext& m, u64 mult) { return prepare_scaled(m, mult).w_int; }
};

// The look-up behind a set tag bit, out of the walk's loop.
[[gnu::noinline]] void note_hit(const BabyStepTable& table, const Lane& lane, bool active, u64 step, u64 key,
                                std::vector<WalkHit>& hits) {
  if (active && table.first(key) != 0) hits.push_back(WalkHit{lane.walk, lane.position + step * lane.stride, key});
}

}  // namespace

void run_walks(const ModContext& m, const BabyStepTable& table, const Walk* walks, u32 count,
               std::vector<WalkHit>& hits) {
  hits.clear();
  LaneSource<chains, ShoupFactor, min_part> source(m, walks, count);
  Lane lane[chains];
  const u64 p = m.p;
  const BabyStepTable::Filter filter = table.filter();
  u64 x[chains] = {};
  u64 mult[chains] = {};
  u64 w_int[chains] = {};
  bool more = true;
  for (;;) {
    // Chains that have finished take the next part of a walk; one with
    // nothing left multiplies by 0 and is left out of the run.
    u32 active = 0;
    u64 run = ~u64{0};
    for (u32 c = 0; c < chains; ++c) {
      if (lane[c].left == 0) {
        if (!(more && source.next(lane[c]))) {
          more = false;
          mult[c] = 0;
          w_int[c] = 0;
          continue;
        }
        x[c] = lane[c].x;
        mult[c] = lane[c].mult;
        w_int[c] = lane[c].w;
      }
      active |= 1u << c;
      run = std::min(run, lane[c].left);
    }
    if (active == 0) break;
    // `run` positions of every active chain: none finishes inside, so the
    // loop holds no test but the table's.
    for (u64 step = 0; step < run; ++step) {
      for (u32 c = 0; c < chains; ++c) {
        const u64 key = reduce_once(p, x[c]);
        x[c] = shoup_lazy(x[c], mult[c], w_int[c], p);
        // A tag bit is rarely set, and a set one is mostly a false alarm:
        // the test is a branch per key, so no key is kept for later.
        if (filter.maybe(key)) [[unlikely]] {
          note_hit(table, lane[c], ((active >> c) & 1) != 0, step, key, hits);
        }
      }
    }
    advance_lanes(lane, chains, active, run);
  }
  // Chains and parts finish out of walk order.
  sort_walk_hits(hits);
}

}  // namespace modarith
