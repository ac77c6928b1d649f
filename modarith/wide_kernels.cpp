// Eight-lane (AVX-512 IFMA) giant-table fill and baby walks; see the header.
#include "modarith/wide_kernels.hpp"

#include <algorithm>
#include <array>
#include <bit>

#include "modarith/lane_source.hpp"
#include "modarith/lanes52.hpp"
#include "modarith/geometric_fill.hpp"

namespace modarith {

#if QUARROW_LANES52

namespace {

using modarith::lanes_double;
using modarith::lanes_montgomery;
using modarith::lanes_reduce;
using modarith::lanes_shoup;
using modarith::low_52_bits;
using modarith::shoup_52;

constexpr u32 lanes = 8;
static_assert(max_parallel_powers <= 2 * lanes, "powers side by side fit two vectors");

// The 52-bit Shoup constant of a lane's factor: from the walk's prepared
// step without a division, else one division.
struct Shoup52Factor {
  static u64 of(const modarith::ModContext&, const modarith::ScaledMultiplier& step) { return shoup_52(step); }
  static u64 of(const modarith::ModContext& m, u64 mult) { return shoup_52(m, mult); }
};
// Parts of at least 32 positions (BM_run_walks, single-class shape: 1.18 ns
// per position against 1.38 with 16 and with 4).
using LaneSource = modarith::LaneSource<lanes, Shoup52Factor, 32>;

template <LaneLinks links>
QUARROW_LANES52_TARGET void fill_wide(const modarith::ModContext& m, BabyStepTable& table, u64 x,
                            const modarith::ScaledMultiplier& f, u64 count, u32 first_index) {
  alignas(64) u64 start[lanes];
  start[0] = x;
  for (u32 c = 1; c < lanes; ++c) start[c] = modarith::mulmod_scaled(m, start[c - 1], f);
  u64 f8 = f.mult;
  for (int i = 0; i < 3; ++i) f8 = modarith::sqrmod(m, f8);
  const __m512i mult = _mm512_set1_epi64(static_cast<long long>(f8));
  const __m512i w = _mm512_set1_epi64(
      static_cast<long long>(shoup_52(m, f8)));
  const __m512i p = _mm512_set1_epi64(static_cast<long long>(m.p));
  const __m512i mask = _mm512_set1_epi64(static_cast<long long>(low_52_bits));
  __m512i v = _mm512_load_si512(start);

  const BabyStepTable::Inserter fill = table.inserter();
  alignas(64) u64 keys[lanes];
  alignas(64) u64 homes[lanes];
  alignas(64) u64 tag_bits[lanes];
  const __m512i home_mask = _mm512_set1_epi64(static_cast<long long>(fill.home_mask));
  const __m512i five_bits = _mm512_set1_epi64(BabyStepTable::tag_key_mask);
  const __m512i one = _mm512_set1_epi64(1);
  const u64 full = count / lanes * lanes;
  u64 i = 0;
  // Eight entries at a time: the keys go to their (consecutive) positions in
  // one store, homes and tag bits are formed in the lanes, and only the
  // chain links are made one by one.
  const __m512i lane_offsets = _mm512_set_epi64(7, 6, 5, 4, 3, 2, 1, 0);
  const __m512i low_half = _mm512_set1_epi64(static_cast<long long>(BabyStepTable::tag_bits_mask));
  for (; i < full; i += lanes) {
    const __m512i key = lanes_reduce(v, p);
    v = lanes_shoup(v, mult, w, p, mask);
    const u32 b = static_cast<u32>(first_index + i) - fill.base;
    _mm512_storeu_si512(fill.keys + b, key);
    const __m512i home = _mm512_and_si512(_mm512_srli_epi64(key, BabyStepTable::tag_key_bits), home_mask);
    const __m512i tag = _mm512_sllv_epi64(one, _mm512_and_si512(key, five_bits));
    // Two of the eight in one home (the lanes compared with the vector
    // turned by one to four lanes meet every pair) must be linked in turn;
    // that is rare, a few groups in a hundred for the smallest tables.
    if (links == LaneLinks::one_by_one ||
        (_mm512_cmpeq_epi64_mask(home, _mm512_alignr_epi64(home, home, 1)) |
         _mm512_cmpeq_epi64_mask(home, _mm512_alignr_epi64(home, home, 2)) |
         _mm512_cmpeq_epi64_mask(home, _mm512_alignr_epi64(home, home, 3)) |
         _mm512_cmpeq_epi64_mask(home, _mm512_alignr_epi64(home, home, 4))) != 0) {
      _mm512_store_si512(homes, home);
      _mm512_store_si512(tag_bits, tag);
      for (u32 c = 0; c < lanes; ++c) fill.link(homes[c], tag_bits[c], b + c);
      continue;
    }
    // Otherwise all eight links at once: each entry takes its home's old
    // head as its successor (eight consecutive positions of the chain
    // array), and each home word gets its tag and the entry's index.
    const __m512i old = _mm512_i64gather_epi64(home, fill.homes, 8);
    const __m512i old_heads = _mm512_srli_epi64(old, BabyStepTable::head_shift);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(fill.next + b), _mm512_cvtepi64_epi32(old_heads));
    const __m512i index = _mm512_add_epi64(_mm512_set1_epi64(b), lane_offsets);
    _mm512_i64scatter_epi64(fill.homes, home,
                            _mm512_or_si512(_mm512_or_si512(_mm512_and_si512(old, low_half), tag),
                                            _mm512_slli_epi64(index, BabyStepTable::head_shift)),
                            8);
  }
  _mm512_store_si512(keys, lanes_reduce(v, p));
  for (u32 c = 0; i < count; ++i, ++c) fill.insert(keys[c], static_cast<u32>(first_index + i));
}

// The table's miss test for eight keys at once: a lane of `open` is in the
// result when its key's tag bit is set in its home word. The tag bits are
// the low half of each home word (little-endian), so one 32-bit gather
// reads them.
struct LaneFilter {
  const u64* homes;
  __m512i home_mask;
  __m512i tag_bits;
  __m256i one;
};

QUARROW_LANES52_TARGET inline LaneFilter lane_filter(const BabyStepTable& table) {
  const BabyStepTable::Filter filter = table.filter();
  return LaneFilter{filter.homes, _mm512_set1_epi64(static_cast<long long>(filter.home_mask)),
                    _mm512_set1_epi64(BabyStepTable::tag_key_mask), _mm256_set1_epi32(1)};
}

QUARROW_LANES52_TARGET inline __mmask8 lanes_maybe(const LaneFilter& f, __m512i key, __mmask8 open) {
  const __m512i home = _mm512_and_si512(_mm512_srli_epi64(key, BabyStepTable::tag_key_bits), f.home_mask);
  const __m256i bit = _mm512_cvtepi64_epi32(_mm512_and_si512(key, f.tag_bits));
  const __m256i tags = _mm512_mask_i64gather_epi32(_mm256_setzero_si256(), open, home, f.homes, 8);
  return _mm256_mask_test_epi32_mask(open, _mm256_srlv_epi32(tags, bit), f.one);
}

// The parts of a run of walks in the order LaneSource hands them out, one
// array per field: a masked expand-load gives the next parts to the lanes
// that have finished, in one instruction per field, where a loop over the
// lanes with a test and a hand-out per lane cost about as much per round as
// a dozen rounds of the walk. Walks of fewer than eight split into fewer
// than sixteen parts and more walks are not split, so `capacity` walks
// never make more than `capacity` parts.
struct PartList {
  static constexpr u32 capacity = 128;
  alignas(64) u64 x[capacity];
  alignas(64) u64 mult[capacity];
  alignas(64) u64 w[capacity];
  alignas(64) u64 left[capacity];
  u64 position[capacity];
  u64 stride[capacity];
  u32 walk[capacity];
  u32 count = 0;

  void take_all(LaneSource& source) {
    Lane lane;
    count = 0;
    while (count < capacity && source.next(lane)) {
      x[count] = lane.x;
      mult[count] = lane.mult;
      w[count] = lane.w;
      left[count] = lane.left;
      position[count] = lane.position;
      stride[count] = lane.stride;
      walk[count] = lane.walk;
      ++count;
    }
  }
};

// 0, 1, 2, ...: expand-loaded from the list's next part on, each lane's
// part.
alignas(64) constexpr std::array<u64, PartList::capacity> part_numbers = [] {
  std::array<u64, PartList::capacity> numbers{};
  for (u32 i = 0; i < PartList::capacity; ++i) numbers[i] = i;
  return numbers;
}();

// The walks of one part list; hits are appended with walk indices offset by
// `first_walk`.
QUARROW_LANES52_TARGET void walk_parts(const modarith::ModContext& m, const BabyStepTable& table,
                                       const PartList& parts, u32 first_walk, std::vector<WalkHit>& hits) {
  alignas(64) u64 keys[lanes];
  alignas(64) u64 ids[lanes];
  alignas(64) u64 starts[lanes];
  const __m512i p = _mm512_set1_epi64(static_cast<long long>(m.p));
  const __m512i mask = _mm512_set1_epi64(static_cast<long long>(low_52_bits));
  const LaneFilter filter = lane_filter(table);
  // Each lane's value, factor, constant, positions left, part and the step
  // its part began at, all in registers. A lane without a part keeps stale
  // values outside the mask: no tag test reads it and no hit comes from it.
  __m512i v = _mm512_setzero_si512();
  __m512i vm = _mm512_setzero_si512();
  __m512i vw = _mm512_setzero_si512();
  __m512i vleft = _mm512_setzero_si512();
  __m512i vid = _mm512_setzero_si512();
  __m512i vstart = _mm512_setzero_si512();
  __mmask8 active = 0;
  u32 taken = 0;
  u64 done = 0;  // steps taken by the lanes so far
  for (;;) {
    const auto idle = static_cast<__mmask8>(~active);
    const u32 left = parts.count - taken;
    if (idle != 0 && left != 0) {
      // The next parts, in lane order, to as many idle lanes as there are
      // parts left.
      const u32 wanted = static_cast<u32>(std::popcount(static_cast<u32>(idle)));
      u32 take_bits = idle;
      for (u32 c = wanted; c > left; --c) take_bits ^= 1u << (31 - std::countl_zero(take_bits));
      const auto take = static_cast<__mmask8>(take_bits);
      v = _mm512_mask_expandloadu_epi64(v, take, parts.x + taken);
      vm = _mm512_mask_expandloadu_epi64(vm, take, parts.mult + taken);
      vw = _mm512_mask_expandloadu_epi64(vw, take, parts.w + taken);
      vleft = _mm512_mask_expandloadu_epi64(vleft, take, parts.left + taken);
      vid = _mm512_mask_expandloadu_epi64(vid, take, part_numbers.data() + taken);
      vstart = _mm512_mask_set1_epi64(vstart, take, static_cast<long long>(done));
      active = static_cast<__mmask8>(active | take);
      taken += static_cast<u32>(std::popcount(static_cast<u32>(take)));
    }
    if (active == 0) break;
    // `run` positions of every active lane: none finishes inside.
    const u64 run = _mm512_mask_reduce_min_epu64(active, vleft);
    for (u64 step = 0; step < run; ++step) {
      const __m512i key = lanes_reduce(v, p);
      const __mmask8 maybe = lanes_maybe(filter, key, active);
      if (maybe != 0) [[unlikely]] {
        _mm512_store_si512(keys, key);
        _mm512_store_si512(ids, vid);
        _mm512_store_si512(starts, vstart);
        for (u32 bits = maybe; bits != 0; bits &= bits - 1) {
          const u32 l = static_cast<u32>(std::countr_zero(bits));
          if (table.first(keys[l]) == 0) continue;
          const u64 part = ids[l];
          const u64 position = parts.position[part] + (done + step - starts[l]) * parts.stride[part];
          hits.push_back(WalkHit{first_walk + parts.walk[part], position, keys[l]});
        }
      }
      v = lanes_shoup(v, vm, vw, p, mask);
    }
    done += run;
    vleft = _mm512_mask_sub_epi64(vleft, active, vleft, _mm512_set1_epi64(static_cast<long long>(run)));
    active = static_cast<__mmask8>(active & ~_mm512_cmpeq_epi64_mask(vleft, _mm512_setzero_si512()));
  }
}

QUARROW_LANES52_TARGET void walks_wide(const modarith::ModContext& m, const BabyStepTable& table, const Walk* walks, u32 count,
                             std::vector<WalkHit>& hits) {
  hits.clear();
  PartList parts;
  for (u32 first = 0; first < count; first += PartList::capacity) {
    const u32 chunk = std::min(count - first, PartList::capacity);
    LaneSource source(m, walks + first, chunk);
    parts.take_all(source);
    walk_parts(m, table, parts, first, hits);
  }
  // Lanes and parts finish out of order.
  sort_walk_hits(hits);
}

// Up to eight chains of first-hit walks (see first_hits_wide), the parts of
// the walks split_walks made; returns the solved walks.
QUARROW_LANES52_TARGET u32 first_hits_group(const modarith::ModContext& m, const BabyStepTable& table,
                                            const PartedWalks& walks, u32 m_s, u32* log) {
  const auto lanes_used = static_cast<__mmask8>((1u << walks.chains) - 1);
  const __m512i p = _mm512_set1_epi64(static_cast<long long>(m.p));
  const __m512i mask = _mm512_set1_epi64(static_cast<long long>(low_52_bits));
  const __m512i mult = _mm512_set1_epi64(static_cast<long long>(walks.step.mult));
  const __m512i w = _mm512_set1_epi64(static_cast<long long>(shoup_52(walks.step)));
  const LaneFilter filter = lane_filter(table);
  const u32 parts = walks.parts;
  const u32 part_lanes = (1u << parts) - 1;
  alignas(64) u64 keys[lanes];
  __m512i v = _mm512_maskz_loadu_epi64(lanes_used, walks.z.data());
  __mmask8 open = lanes_used;
  u32 solved = 0;
  for (u32 t = 0; t < walks.rounds; ++t) {
    const __m512i key = lanes_reduce(v, p);
    const __mmask8 maybe = lanes_maybe(filter, key, open);
    // A tag bit is rarely set; a set one is mostly a false alarm.
    if (maybe != 0) {
      _mm512_store_si512(keys, key);
      // The lanes of a walk sit in ascending part: the first of them that
      // meets the table this round holds the walk's smallest position.
      for (u32 bits = maybe; bits != 0; bits &= bits - 1) {
        const u32 l = static_cast<u32>(std::countr_zero(bits));
        const u32 walk = l / parts;
        const u32 s = l % parts + t * parts;
        if (s >= m_s || ((solved >> walk) & 1) != 0) continue;
        const u32 b = table.first(keys[l]);
        if (b == 0) continue;
        log[walk] = (b - 1) * m_s + s;
        solved |= 1u << walk;
        open = static_cast<__mmask8>(open & ~(part_lanes << (walk * parts)));
      }
      if (open == 0) break;
    }
    v = lanes_shoup(v, mult, w, p, mask);
  }
  return solved;
}

// Right-to-left powering of vectors*8 lanes with one exponent e > 0, the
// vectors' chains interleaved.
template <u32 vectors>
QUARROW_LANES52_TARGET void powmod_vectors(const modarith::ModContext& m, const u64* bases, u64* out, u32 count, u64 e) {
  alignas(64) u64 lanes_in[vectors * lanes] = {};
  for (u32 i = 0; i < count; ++i) lanes_in[i] = bases[i] < m.p ? bases[i] : bases[i] % m.p;
  const u64 r2 = modarith::lanes_entry_factor(m);
  const __m512i p = _mm512_set1_epi64(static_cast<long long>(m.p));
  const __m512i p_inv = _mm512_set1_epi64(static_cast<long long>(m.mont_p_inv & low_52_bits));
  const __m512i to_form = _mm512_set1_epi64(static_cast<long long>(r2));
  __m512i base[vectors];
  __m512i acc[vectors];
  for (u32 v = 0; v < vectors; ++v) {
    base[v] = lanes_montgomery(_mm512_load_si512(lanes_in + v * lanes), to_form, p, p_inv);
  }
  for (; (e & 1) == 0; e >>= 1) {
    for (u32 v = 0; v < vectors; ++v) base[v] = lanes_montgomery(base[v], base[v], p, p_inv);
  }
  for (u32 v = 0; v < vectors; ++v) acc[v] = base[v];
  for (e >>= 1; e != 0; e >>= 1) {
    for (u32 v = 0; v < vectors; ++v) base[v] = lanes_montgomery(base[v], base[v], p, p_inv);
    if (e & 1) {
      for (u32 v = 0; v < vectors; ++v) acc[v] = lanes_montgomery(acc[v], base[v], p, p_inv);
    }
  }
  // Out of the 2^52 form (a product with 1 lands in (0, p]) and reduced.
  const __m512i one = _mm512_set1_epi64(1);
  alignas(64) u64 lanes_out[vectors * lanes];
  for (u32 v = 0; v < vectors; ++v) {
    _mm512_store_si512(lanes_out + v * lanes, lanes_reduce(lanes_montgomery(acc[v], one, p, p_inv), p));
  }
  for (u32 i = 0; i < count; ++i) out[i] = lanes_out[i];
}

// Fewest chains pow2mod_many_wide takes to the lanes.
constexpr u32 min_wide_pow2_chains = 7;

// Powers of 2 (and, in the lanes from `half_from` on, of 2^(-1)) with each
// lane's own exponent, vectors*8 lanes, left to right. The top five bits of
// the longest exponent enter in one product: 2^t (t < 32) in the 2^52 form
// is 2^t times the entry factor, and 2^(-t) is 2^(52-t) times 1 in that form
// (for t = 0 the form's 1 itself, 2^52 not fitting a lane). Then each bit
// squares, and where it is set doubles (2x below 4p, less 2p where that
// does not wrap: below 2p again) or halves (x + p when x is odd, then half:
// below 1.5p). `exps` and `out` hold vectors*8 lanes (64-byte aligned), the
// exponents past the last chain 0.
template <u32 vectors>
QUARROW_LANES52_TARGET void pow2_vectors(const modarith::ModContext& m, const u64* exps, u32 half_from, u64* out) {
  u64 all_bits = 0;
  for (u32 i = 0; i < vectors * lanes; ++i) all_bits |= exps[i];
  const int top = 63 - std::countl_zero(all_bits | 1);
  const int head = top >= 4 ? top - 4 : 0;
  const __m512i p = _mm512_set1_epi64(static_cast<long long>(m.p));
  const __m512i two_p = _mm512_add_epi64(p, p);
  const __m512i p_inv = _mm512_set1_epi64(static_cast<long long>(m.mont_p_inv & low_52_bits));
  const __m512i unit = _mm512_set1_epi64(1);
  const __m512i one = _mm512_set1_epi64(static_cast<long long>(modarith::reduce_barrett(m, u128{1} << 52)));
  const __m512i entry = _mm512_set1_epi64(static_cast<long long>(modarith::lanes_entry_factor(m)));
  const __m512i fifty_two = _mm512_set1_epi64(52);
  const __m512i lane_numbers = _mm512_set_epi64(7, 6, 5, 4, 3, 2, 1, 0);
  __m512i x[vectors];
  __m512i e[vectors];
  __mmask8 halves[vectors];
  for (u32 v = 0; v < vectors; ++v) {
    e[v] = _mm512_load_si512(exps + v * lanes);
    halves[v] = _mm512_cmpge_epu64_mask(_mm512_add_epi64(lane_numbers, _mm512_set1_epi64(v * lanes)),
                                        _mm512_set1_epi64(half_from));
    const __m512i t = _mm512_srli_epi64(e[v], static_cast<unsigned>(head));
    const __m512i shift = _mm512_mask_sub_epi64(t, halves[v], fifty_two, t);
    const __m512i factor = _mm512_mask_mov_epi64(entry, halves[v], one);
    x[v] = lanes_montgomery(_mm512_sllv_epi64(unit, shift), factor, p, p_inv);
    x[v] = _mm512_mask_mov_epi64(x[v], halves[v] & _mm512_cmpeq_epu64_mask(t, _mm512_setzero_si512()), one);
  }
  for (int b = head - 1; b >= 0; --b) {
    const __m512i bit = _mm512_set1_epi64(static_cast<long long>(u64{1} << b));
    for (u32 v = 0; v < vectors; ++v) {
      x[v] = lanes_montgomery(x[v], x[v], p, p_inv);
      const __mmask8 set = _mm512_test_epi64_mask(e[v], bit);
      const __mmask8 odd = _mm512_test_epi64_mask(x[v], unit);
      const __m512i halved = _mm512_srli_epi64(_mm512_mask_add_epi64(x[v], odd, x[v], p), 1);
      x[v] = lanes_double(x[v], set & static_cast<__mmask8>(~halves[v]), two_p);
      x[v] = _mm512_mask_mov_epi64(x[v], set & halves[v], halved);
    }
  }
  // Out of the 2^52 form (a product with 1 lands in (0, p]) and reduced.
  for (u32 v = 0; v < vectors; ++v) {
    _mm512_store_si512(out + v * lanes, lanes_reduce(lanes_montgomery(x[v], unit, p, p_inv), p));
  }
}

}  // namespace

bool wide_kernels_supported() {
  // The compiler's CPU check also asks the system whether it saves the
  // AVX-512 registers; it is set up here in case this runs before the
  // runtime's own start-up has done it.
  static const bool supported = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vl") &&
           __builtin_cpu_supports("avx512ifma");
  }();
  return supported;
}

LaneLinks lane_links_choice() {
  // AMD's processors with AVX-512 (Zen 4 and 5) run a scatter as a long
  // microcoded sequence: there eight links one by one cost less than the
  // scatter's one instruction.
  static const LaneLinks links = [] {
    __builtin_cpu_init();
    return __builtin_cpu_is("amd") ? LaneLinks::one_by_one : LaneLinks::scatter;
  }();
  return links;
}

void fill_geometric_wide(const modarith::ModContext& m, BabyStepTable& table, u64 x, const modarith::ScaledMultiplier& f,
                         u64 count, u32 first_index, LaneLinks links) {
  // Short fills do not repay the eight starting values.
  if (count < 8 * lanes) {
    fill_geometric(m, table, x, f, count, first_index);
    return;
  }
  // One loop for each form, so that the one-by-one form tests no homes.
  if (links == LaneLinks::one_by_one) {
    fill_wide<LaneLinks::one_by_one>(m, table, x, f, count, first_index);
  } else {
    fill_wide<LaneLinks::scatter>(m, table, x, f, count, first_index);
  }
}

void run_walks_wide(const modarith::ModContext& m, const BabyStepTable& table, const Walk* walks, u32 count,
                    std::vector<WalkHit>& hits) {
  walks_wide(m, table, walks, count, hits);
}

u32 first_hits_wide(const modarith::ModContext& m, const BabyStepTable& table, const modarith::ScaledMultiplier& step,
                    u32 m_s, const u64* z, u32 count, u32* log) {
  // Up to eight walks in one group of lanes, split into parts where they
  // are few; more in groups of eight.
  u32 solved = 0;
  for (u32 from = 0; from < count; from += lanes) {
    const u32 group = std::min(lanes, count - from);
    const PartedWalks walks = split_walks(m, step, m_s, z + from, group, lanes);
    solved |= first_hits_group(m, table, walks, m_s, log + from) << from;
  }
  return solved;
}

void powmod_many_wide(const modarith::ModContext& m, const u64* bases, u64* out, u32 count, u64 e) {
  if (e == 0) {
    for (u32 i = 0; i < count; ++i) out[i] = 1;
  } else if (count <= lanes) {
    powmod_vectors<1>(m, bases, out, count, e);
  } else {
    powmod_vectors<2>(m, bases, out, count, e);
  }
}

void pow2mod_many_wide(const modarith::ModContext& m, const u64* exps, u64* out, u32 count, const u64* half_exps,
                       u64* half_out, u32 half_count) {
  // A few chains take the scalar form: its chains are shorter in latency
  // than a lane's (one Montgomery step against one and a select), and a few
  // of them do not fill its multiplier.
  if (count + half_count < min_wide_pow2_chains) {
    pow2mod_many(m, exps, out, count, half_exps, half_out, half_count);
    return;
  }
  // One array of exponents, the halving lanes after the doubling ones.
  alignas(64) u64 all[2 * modarith::max_parallel_powers_of_2] = {};
  alignas(64) u64 result[2 * modarith::max_parallel_powers_of_2];
  for (u32 i = 0; i < count; ++i) all[i] = exps[i];
  for (u32 i = 0; i < half_count; ++i) all[count + i] = half_exps[i];
  const u32 total = count + half_count;
  if (total <= lanes) {
    pow2_vectors<1>(m, all, count, result);
  } else if (total <= 2 * lanes) {
    pow2_vectors<2>(m, all, count, result);
  } else if (total <= 3 * lanes) {
    pow2_vectors<3>(m, all, count, result);
  } else {
    pow2_vectors<4>(m, all, count, result);
  }
  for (u32 i = 0; i < count; ++i) out[i] = result[i];
  for (u32 i = 0; i < half_count; ++i) half_out[i] = result[count + i];
}

#else  // no eight-lane kernels on this processor family

bool wide_kernels_supported() { return false; }

u32 first_hits_wide(const modarith::ModContext& m, const BabyStepTable& table, const modarith::ScaledMultiplier& step,
                    u32 m_s, const u64* z, u32 count, u32* log) {
  return first_hits(m, table, step, m_s, z, count, log);
}

LaneLinks lane_links_choice() { return LaneLinks::one_by_one; }

void fill_geometric_wide(const modarith::ModContext& m, BabyStepTable& table, u64 x, const modarith::ScaledMultiplier& f,
                         u64 count, u32 first_index, LaneLinks) {
  fill_geometric(m, table, x, f, count, first_index);
}

void run_walks_wide(const modarith::ModContext& m, const BabyStepTable& table, const Walk* walks, u32 count,
                    std::vector<WalkHit>& hits) {
  run_walks(m, table, walks, count, hits);
}

void powmod_many_wide(const modarith::ModContext& m, const u64* bases, u64* out, u32 count, u64 e) {
  powmod_many(m, bases, out, count, e);
}

void pow2mod_many_wide(const modarith::ModContext& m, const u64* exps, u64* out, u32 count, const u64* half_exps,
                       u64* half_out, u32 half_count) {
  pow2mod_many(m, exps, out, count, half_exps, half_out, half_count);
}

#endif

}  // namespace modarith
