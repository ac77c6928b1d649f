// Baby-step giant-step scans for one prime p.
//
// Both scans rest on k*2^(x0+s) = -2^(-G*i) (mod p) <=> p | k*2^n+1 with
// n = G*i + x0 + s: the values -2^(-G*i) of every giant block the n range
// needs go into the table once, then each slot walks k*2^(x0+s) over its own
// baby positions and looks every value up. A giant step that is a multiple of
// the walk's step makes each block continue the slot's classes where the block
// before stopped, so the blocks together cover every n of the classes from the
// first block's start up to n_max.
//
// The hot loops are the giant fill and the baby walks: one multiplication by
// a fixed factor (prepared once) and one table insert or miss test per
// position, several chains side by side. Hits are rare; the walks only note
// where they happened, and the reports are made afterwards in order.
#include "search/scans.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <numeric>
#include <tuple>
#include <utility>

#include "modarith/walks.hpp"
#include "modarith/wide_kernels.hpp"
#include "search/scans_giant_step.hpp"

namespace search {
namespace {

using modarith::ModContext;
using modarith::ScaledMultiplier;

// Giant step of the general scan: 2^5 * 3^2 * 5 * 11, a multiple of the
// n_modulus values the project's data files produce (96, 120, 144, 180, 264,
// 360, 720); the walk below also serves moduli that do not divide it.
inline constexpr u32 general_giant_step = 15840;
// Below this n_min the giant table starts at n = 0: the blocks under n_min
// cost little next to the powering that a later start would need.
inline constexpr u32 zero_start_limit = 500000;
// An n above this cannot be listed in any data file (n is a 32-bit number).
inline constexpr u64 n_ceiling = 0xffffffffULL;

// The first block of a scan with block step G: offset 0 up to n_min =
// 500000, else the multiple of G at or below n_min; the entry for that
// offset has index `first_index`, and the blocks up to the largest multiple
// of G not above n_max are `blocks` (0 when the first offset lies beyond
// n_max, a range with n_min > n_max). Offsets are 64-bit: with n_max near
// 2^32 a 32-bit offset would wrap and a loop over them would never end.
struct Blocks {
  u64 first_offset = 0;
  u64 first_index = 1;
  u64 blocks = 0;
};

Blocks scan_blocks(u64 G, u32 n_min, u32 n_max) {
  Blocks b;
  if (n_min > zero_start_limit) {
    const u64 i0 = n_min / G;
    b.first_offset = G * i0;
    b.first_index = i0 + 1;
  }
  if (b.first_offset <= n_max) b.blocks = (n_max - b.first_offset) / G + 1;
  return b;
}

// Fills ctx.steps with `count` giant entries -2^(-offset) for the offsets
// first_offset, first_offset + step, ...; the entry for first_offset + step*i
// holds index first_index + i. Takes h_first = 2^(-first_offset) and h_step
// = 2^(-step), which the single-class scan computes side by side with its
// walks' powers. The count is known in advance, so the table is sized once.
// step >= 2 keeps every index below 2^32 for any n range.
void fill_giant_table(SearchContext& ctx, const Blocks& from, u64 h_first, u64 h_step, u64 count) {
  const ModContext& mod = ctx.mod;
  modarith::BabyStepTable& table = ctx.steps;
  table.reset(static_cast<u32>(count), static_cast<u32>(from.first_index));
  if (count == 0) return;
  const ScaledMultiplier beta = modarith::prepare_scaled(mod, h_step);
  modarith::fill_geometric_with(ctx.wide(), mod, table, mod.p - h_first, beta, count,
                                static_cast<u32>(from.first_index));
}

// fill_giant_table with its two powers of h = 2^(-1) taken here.
void build_giant_table(SearchContext& ctx, u64 p, const Blocks& from, u64 step, u64 count) {
  const u64 h = (p + 1) / 2;
  const u64 h_first = from.first_offset == 0 ? 1 : modarith::powmod(ctx.mod, h, from.first_offset);
  fill_giant_table(ctx, from, h_first, modarith::powmod(ctx.mod, h, step), count);
}

// Table step of the general scan. Its hits are every n of the walked classes
// in the blocks of 15840 from the first block to n_max, so any table step
// that continues every walk's class (a multiple of every walk step, which
// all divide 15840) finds the same n, once n beyond the last block are
// dropped and the hits are put back in block order; only the cost differs.
// With E giant entries (span / step) and B baby positions (step *
// classes_per_n), the two about equally dear (bench/modarith_bench: within a
// factor 1.5 for every kernel set), the cost E + B is least at step =
// sqrt(span / classes_per_n): for data whose slots keep many classes (n mod 2
// or 4 only) that is far below 15840, which would make the walks about fifty
// times longer than the table, and for the known set's few classes mod 720
// it is about twice 15840, where 15840 itself would fill half again as many
// entries as the walks look up. The table stays within max_general_entries.
inline constexpr u64 max_general_entries = u64{1} << 19;

u64 general_table_step(u64 span, u32 step_lcm, double classes_per_n) {
  if (classes_per_n <= 0) return general_giant_step;
  const double best = std::sqrt(static_cast<double>(span) / classes_per_n);
  u64 c = static_cast<u64>(best / step_lcm + 0.5);
  const u64 least = (span / max_general_entries) / step_lcm + 1;
  c = std::max({c, least, u64{1}});
  // Beyond the span a step buys nothing: one entry covers it all.
  u64 step = std::min(c * step_lcm, std::max<u64>(span / step_lcm, 1) * step_lcm);
  if (step < 2) step = 2;  // step_lcm = 1 and a tiny span
  return step;
}

// Appends one hit per giant entry whose key equals x, in ascending index.
// n = first_offset + G*(v - first_index) + base is formed in 64 bits, and an
// n beyond n_last (the end of the covered blocks, or of the 32-bit n every
// data file's n fit in) is dropped. With class_modulus != 0 only
// n = class_residue (mod class_modulus) are reported (the general scan's
// walk for a modulus that does not divide the giant step passes over other
// classes too).
[[gnu::noinline]] void report_entries(const modarith::BabyStepTable& table, std::vector<u32>& found, std::vector<Hit>& hits, u64 x,
                                      u64 p, u32 slot, const Blocks& from, u64 G, u64 base, u64 n_last, u32 xmod,
                                      u32 class_modulus, u32 class_residue) {
  found.clear();
  table.all(x, found);
  for (const u32 v : found) {
    const u64 n = from.first_offset + G * (v - from.first_index) + base;
    if (n <= n_last && (class_modulus == 0 || n % class_modulus == class_residue)) {
      hits.push_back(Hit{p, slot, static_cast<u32>(n), xmod});
    }
  }
}

// The hits of one class walk in the order of a walk over blocks of 15840:
// by the position in the block (n - first_offset) mod 15840, then by block.
// The n of one walk are distinct, so the order is total. A prime with a small
// order of 2 gives thousands of hits per walk, which arrive in the table
// step's order: a sort, where an insertion would take quadratic time.
void sort_as_blocks(std::vector<Hit>::iterator from, std::vector<Hit>::iterator to, u64 first_offset) {
  std::sort(from, to, [first_offset](const Hit& x, const Hit& y) {
    return std::pair{(x.n - first_offset) % general_giant_step, x.n} <
           std::pair{(y.n - first_offset) % general_giant_step, y.n};
  });
}

// What the single-class scan reports: for each walked slot (class X mod L)
// the n = first_offset + X + G*i + s with i < entries and s = 0, L, ... up
// to s_last, in slot order, and within a slot by s, then by i: the scan with
// giant step G. The table may take another step (sph_table_step); the hits
// are then brought back to this set and order, so the choice of step changes
// the cost and nothing else (n outside [n_min, n_max] that G's blocks reach
// are reported all the same).
struct PlanCover {
  u64 first_offset;
  u64 G;
  u64 entries;
  u64 s_last;
};

// The step the table takes: T, a multiple of every walked class step, and
// its blocks, which with walks over every position below T cover each
// slot's n of the plan from first_offset + X to the plan's last n.
struct TableStep {
  u64 T;
  Blocks blocks;
};

// 1/s for the small class steps S of the single-class scan, so that its
// choice of table step costs no division per slot.
inline constexpr u32 tabled_reciprocals = 1024;
inline constexpr std::array<float, tabled_reciprocals> reciprocals = [] {
  std::array<float, tabled_reciprocals> r{};
  for (u32 s = 1; s < tabled_reciprocals; ++s) r[s] = 1.0f / static_cast<float>(s);
  return r;
}();

// The plan's G fixes which n are reported, but fills about span / G
// entries against sum(G / L) baby positions, balanced for ten walks of the
// common step a. With the slots that actually walk (L = M*S each), T =
// sqrt(span / sum(1 / L)) balances the two (an entry and a position cost
// about the same in every kernel set, bench/modarith_bench); T runs over the
// multiples of a, as G does, and the two multiples around the optimum are
// compared. Walks stay within 2^22 positions, the bound the route checked
// for G.
TableStep sph_table_step(const PlanCover& plan, u64 a, u32 M, const std::array<u32, slot_count>& S,
                         const std::array<u32, slot_count>& X, const u32* slot_of, u32 count) {
  u32 x_last = 0;
  u32 least = ~u32{0};
  float per_m = 0;  // sum(1 / S)
  for (u32 i = 0; i < count; ++i) {
    const u32 j = slot_of[i];
    x_last = std::max(x_last, X[j]);
    least = std::min(least, S[j]);
    per_m += S[j] < tabled_reciprocals ? reciprocals[S[j]] : 1.0f / static_cast<float>(S[j]);
  }
  const u64 last_n = plan.first_offset + plan.G * (plan.entries - 1) + plan.s_last + x_last;
  const double span = static_cast<double>(last_n - plan.first_offset + 1);
  const double per_position = static_cast<double>(per_m) / M;
  const auto cost = [&](u64 T) { return span / static_cast<double>(T) + static_cast<double>(T) * per_position; };
  const u64 most = std::max<u64>(((u64{least} * M) << 22) / a, 1);
  u64 t = static_cast<u64>(std::sqrt(span / per_position) / static_cast<double>(a));
  t = std::clamp<u64>(t, 1, most);
  if (t < most && cost((t + 1) * a) < cost(t * a)) ++t;
  TableStep pick{std::max<u64>(t * a, 2), {}};
  if (plan.first_offset != 0) {
    pick.blocks.first_offset = plan.first_offset / pick.T * pick.T;
    pick.blocks.first_index = pick.blocks.first_offset / pick.T + 1;
  }
  pick.blocks.blocks = (last_n - pick.blocks.first_offset) / pick.T + 1;
  return pick;
}

// Drops the hits from `first` on that the plan does not cover and orders
// the rest as the plan's scan would report them (see PlanCover).
void keep_plan_hits(std::vector<Hit>& hits, std::size_t first, const PlanCover& plan,
                    const std::array<u32, slot_count>& X) {
  const auto from = hits.begin() + static_cast<std::ptrdiff_t>(first);
  const auto covered = [&](const Hit& h) {
    const u64 base = plan.first_offset + X[h.slot];
    if (h.n < base) return false;
    const u64 r = h.n - base;
    return r / plan.G < plan.entries && r % plan.G <= plan.s_last;
  };
  hits.erase(std::remove_if(from, hits.end(), [&](const Hit& h) { return !covered(h); }), hits.end());
  // The walks ran in slot order; within a slot, by s and then by i.
  std::sort(from, hits.end(), [&](const Hit& x, const Hit& y) {
    const u64 sx = (x.n - plan.first_offset - X[x.slot]) % plan.G;
    const u64 sy = (y.n - plan.first_offset - X[y.slot]) % plan.G;
    return std::tuple{x.slot, sx, x.n} < std::tuple{y.slot, sy, y.n};
  });
}

}  // namespace

void check_factors(SearchContext& ctx, const sievedata::SieveTable& table, u64 p, SlotMask slot_mask) {
  const Blocks blocks = scan_blocks(general_giant_step, table.n_min, table.n_max);
  if (blocks.blocks == 0) {
    ctx.steps.reset(0, 1);
    return;
  }
  const ModContext mod = ctx.mod;

  // One walk per residue class of every surviving slot, in report order.
  struct ClassWalk {
    u32 slot;
    u32 x0;
    u32 step;
    u32 filter;
    u32 residue;
  };
  std::array<ClassWalk, slot_count * sievedata::max_residues> classes;
  std::array<modarith::Walk, slot_count * sievedata::max_residues> walks;
  u32 count = 0;
  u32 step_lcm = 1;
  double classes_per_n = 0;
  for_each_slot(slot_mask, [&](u32 j) {
    const u32 modulus = table.n_modulus[j];
    if (modulus == 0) return;  // a slot without n has no classes to walk
    // When n_modulus divides the giant step, walking s = 0, M, 2M, ... below
    // the step continues each class from one block to the next. Otherwise a
    // block boundary falls inside the class's period and those positions
    // would miss n; then the walk takes every position of the coarser class
    // mod g = gcd(n_modulus, giant step), which the blocks do continue, and
    // keeps only the n of the slot's own class.
    const bool continues = general_giant_step % modulus == 0;
    const u32 step = continues ? modulus : std::gcd(modulus, general_giant_step);
    const u32 filter = continues ? 0 : modulus;
    step_lcm = std::lcm(step_lcm, step);  // divides 15840
    const u32 residue_count = table.n_residue_count[j];
    classes_per_n += static_cast<double>(residue_count) / step;
    for (u32 i = 0; i < residue_count; ++i) {
      const u32 r = table.n_residues[j][i];
      classes[count++] = ClassWalk{j, r % step, step, filter, r};  // x0 = r when the modulus divides the step
    }
  });

  // The walks cover n = first_offset + G*i + x0 + step*s for every block i of
  // the table and s < G / step: from the first block's start to the end of
  // the last block of 15840 (n_last), whatever G is.
  const u64 span = general_giant_step * blocks.blocks;
  const u64 n_last = std::min(blocks.first_offset + span - 1, n_ceiling);
  const u64 G = general_table_step(span, step_lcm, classes_per_n);
  build_giant_table(ctx, p, blocks, G, (span + G - 1) / G);
  if (count == 0) return;
  // The walks' starts 2^x0, sixteen side by side; the classes of a slot
  // stand together and share their step, so its factor is made once.
  std::array<u64, slot_count * sievedata::max_residues> starts{};
  for (u32 from = 0; from < count; from += modarith::max_parallel_powers_of_2) {
    const u32 chunk = std::min(count - from, modarith::max_parallel_powers_of_2);
    std::array<u64, modarith::max_parallel_powers_of_2> x0{};
    for (u32 c = 0; c < chunk; ++c) x0[c] = classes[from + c].x0;
    modarith::pow2mod_many_with(ctx.wide(), mod, x0.data(), starts.data() + from, chunk);
  }
  ScaledMultiplier step_factor;
  for (u32 i = 0; i < count; ++i) {
    const ClassWalk& cw = classes[i];
    const u32 k = table.k_values[cw.slot];  // unsigned: k up to 2^32 - 1 is valid
    if (i == 0 || cw.step != classes[i - 1].step) {
      step_factor = modarith::prepare_scaled(mod, modarith::pow2mod(mod, cw.step));
    }
    walks[i] = modarith::Walk{modarith::mulmod(mod, k, starts[i]), step_factor, G / cw.step};
  }
  modarith::run_walks_with(ctx.wide(), mod, ctx.steps, walks.data(), count, ctx.walk_hits);
  std::size_t walk_begin = ctx.hits.size();
  for (std::size_t h = 0; h < ctx.walk_hits.size(); ++h) {
    const modarith::WalkHit& w = ctx.walk_hits[h];
    const ClassWalk& cw = classes[w.walk];
    report_entries(ctx.steps, ctx.found, ctx.hits, w.key, p, cw.slot, blocks, G, u64{cw.x0} + w.position * cw.step,
                   n_last, 1, cw.filter, cw.residue);
    if (h + 1 == ctx.walk_hits.size() || ctx.walk_hits[h + 1].walk != w.walk) {
      sort_as_blocks(ctx.hits.begin() + static_cast<std::ptrdiff_t>(walk_begin), ctx.hits.end(), blocks.first_offset);
      walk_begin = ctx.hits.size();
    }
  }
}

void check_factors_sph(SearchContext& ctx, const sievedata::SieveTable& table, u64 a, u64 p, SlotMask slot_mask,
                       u32 M, const std::array<u32, slot_count>& S, const std::array<u32, slot_count>& X) {
  if (a == 0) return;  // no common step: nothing can be walked
  const u32 n_max = table.n_max;
  u64 G = sph_giant_step(table.n_max - table.n_min, a);
  if (G == 1) G = 2;  // only for a = 1; keeps giant indices below 2^32
  // At least one entry, also for a range with n_min > n_max.
  const Blocks blocks = scan_blocks(G, table.n_min, n_max);
  const PlanCover plan{blocks.first_offset, G, std::max(blocks.blocks, u64{1}), std::min(G - 1, u64{n_max})};

  std::array<u32, slot_count> slot_of{};
  std::array<u64, slot_count> class_step{};
  u32 count = 0;
  for_each_slot(slot_mask, [&](u32 j) {
    if (S[j] == 0) return;
    slot_of[count] = j;
    class_step[count] = u64{S[j]} * M;  // divides a, so below 2^32
    ++count;
  });
  if (count == 0) return;
  const TableStep step = sph_table_step(plan, a, M, S, X, slot_of.data(), count);
  const ModContext mod = ctx.mod;

  // 2^M and 2^X of every walked slot, and the table's 2^(-T) and
  // 2^(-first_offset): independent chains, taken side by side.
  std::array<u64, slot_count + 1> exponents{};
  std::array<u64, slot_count + 1> powers{};
  exponents[0] = M;
  for (u32 i = 0; i < count; ++i) exponents[i + 1] = X[slot_of[i]];
  const std::array<u64, 2> giant_exponents{step.T, step.blocks.first_offset};
  std::array<u64, 2> giant_powers{};
  modarith::pow2mod_many_with(ctx.wide(), mod, exponents.data(), powers.data(), count + 1, giant_exponents.data(),
                              giant_powers.data(), 2);
  fill_giant_table(ctx, step.blocks, giant_powers[1], giant_powers[0], step.blocks.blocks);
  const u64 c = powers[0];
  std::array<modarith::Walk, slot_count> walks;
  for (u32 i = 0; i < count; ++i) {
    const u32 j = slot_of[i];
    // Every position below T: the table's blocks then continue the class
    // without a gap over all that the plan covers.
    walks[i] = modarith::Walk{modarith::mulmod(mod, table.k_values[j], powers[i + 1]),
                              modarith::prepare_scaled(mod, modarith::powmod(mod, c, S[j])),
                              (step.T - 1) / class_step[i] + 1};
  }
  modarith::run_walks_with(ctx.wide(), mod, ctx.steps, walks.data(), count, ctx.walk_hits);
  const std::size_t first_hit = ctx.hits.size();
  for (const modarith::WalkHit& w : ctx.walk_hits) {
    const u32 j = slot_of[w.walk];
    report_entries(ctx.steps, ctx.found, ctx.hits, w.key, p, j, step.blocks, step.T,
                   X[j] + w.position * class_step[w.walk], n_ceiling, static_cast<u32>(class_step[w.walk]), 0, 0);
  }
  keep_plan_hits(ctx.hits, first_hit, plan, X);
}

}  // namespace search
