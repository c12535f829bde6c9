// The knot sampler: enters into a path's span table exactly what sampling a
// segment step by step would, while computing only a few of its steps.
//
// Why that is exact, in six steps. A segment's coordinate is a cubic f(t)
// with control values p0..p3 in pixels; d0, d1, d2 are their differences.
//  1. Chord bound. Over a parameter interval of length h, a curve with
//     |f''| <= M lies within M h^2 / 8 of its chord, so within that much of
//     the range of its values at the interval's two ends.
//  2. Second derivative. f''(t) = 6 ((1 - t) (d1 - d0) + t (d2 - d1)), so
//     M = 6 max(|d1 - d0|, |d2 - d1|).
//  3. Rounding. Every value in the construction is below 2^15 pixels (see
//     LARGEST_VALUE), and a computed sample is within ROUNDINGS_PER_SAMPLE
//     units in the last place of such a value of the exact cubic through the
//     computed control values at its own t. Two samples (a knot and a step
//     between) differ from it by twice that, far inside ROUNDING_ALLOWANCE.
//     So every sample between two knots lies within `stray` (step 1's bound
//     plus the allowance) of the range of the knots' computed values.
//  4. Monotone truncation. Truncation toward zero never decreases, so when
//     that widened range truncates to the knots' own pixels at both ends,
//     every sample between them falls in the knots' rows and columns.
//  5. Less than a pixel a step. |f'| <= 3 max|di|, and a step is 1 / (4 size)
//     of t: a sample moves by less than a pixel a step (LESS_THAN_A_PIXEL),
//     so samples pass through every row between two knots' rows.
//  6. Convex hull. The curve stays inside the hull of its control values;
//     where their smallest x, less the allowance, is at least 1, no sample
//     falls in column 0, and entering a sample then only lowers first_x and
//     raises last_x of its row: the order of entering no longer matters,
//     and neither does entering a sample twice.
// Hence, between two knots whose bounds hold (step 4): when the knots share
// a row, they hold its smallest and largest column; when they share a column,
// every row between theirs holds that column (step 5), entered as a column
// run; either way the knots enter what the samples would (step 6).
// Nothing above asks knots to be evenly spaced: any two computed samples
// whose steps lie at most h apart bound the samples between them by the
// stray of h, which grows with h. So an unsure interval is split into two
// parts by two neighbouring steps, which are computed and entered as knots
// (no sample lies between them), and each part is classified again with the
// stray of its own length. Most unsure intervals cross one row; they are
// split where the crossing falls if the curve were straight between their
// knots, so that both parts mostly lie in one row each and are settled in
// that one round; the others are split at their middle. Only parts that
// stay unsure and are a few steps short, and parts that find no room in the
// next round, are sampled step by step; in a small picture, every unsure
// interval is (SPLIT_FROM_STEPS).

// Before any other header: strict double arithmetic for all that follows.
#include "driver/strict_fp.h"

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstring>

#include "picture/internal.h"

// The knot sampler has an AVX2 form (four doubles per instruction) beside
// the baseline one, where the platform offers it (driver/wide_vectors.h).
// Each double operation rounds the same in both forms: AVX2 brings no fused
// multiply-add.
#include "driver/wide_vectors.h"

namespace sixmaze::picture {

namespace {

// Step 3's premises. Sizes stay below the largest maze's max_size, which is
// at most PICTURE_SIDE_PER_CELL * MAX_DIMENSION (that side lies on the sizing
// rule's grid of 12, 18, 24, ... and its square is the largest area needed),
// and no value exceeds the outline's largest.
constexpr int32_t LARGEST_SIZE = PICTURE_SIDE_PER_CELL * MAX_DIMENSION;
static_assert(LARGEST_SIZE >= 12 && (LARGEST_SIZE - 12) % 6 == 0);
constexpr double LARGEST_VALUE = OUTLINE_VALUES.largest * double{LARGEST_SIZE} / OUTLINE_UNITS;
constexpr double VALUE_BOUND = 32768.0;  // 2^15
static_assert(LARGEST_VALUE < VALUE_BOUND, "values below 2^15 bound the rounding");
// A unit in the last place of values below 2^15 is at most this.
constexpr double UNIT_IN_LAST_PLACE = VALUE_BOUND * DBL_EPSILON;
// The first level's difference, its product with t and the sum, then the
// difference, product and sum of each of the two further levels: nine
// roundings, each at most half a unit in the last place, and each lerp
// carries the errors of its ends on with a weight of at most one.
constexpr double ROUNDINGS_PER_SAMPLE = 9.0;
constexpr double ROUNDING_ALLOWANCE = 1e-6;
static_assert(2.0 * ROUNDINGS_PER_SAMPLE * UNIT_IN_LAST_PLACE * 1000.0 < ROUNDING_ALLOWANCE,
              "the allowance covers a knot's and a sample's rounding a thousand times over");

// Step 5's premise: a step moves a sample by at most 3 max|di| / (4 size)
// pixels, and every |di| is below the outline's value range scaled.
constexpr bool LESS_THAN_A_PIXEL =
    3 * (OUTLINE_VALUES.largest - OUTLINE_VALUES.smallest) < SAMPLES_PER_PIXEL * OUTLINE_UNITS;
static_assert(LESS_THAN_A_PIXEL, "a sample moves by less than a pixel a step");

// Steps 1 to 3: the most a sample between two knots a parameter step h apart
// can stray beyond the knots' values, enlarged a little for the few
// roundings of this estimate itself.
constexpr double ESTIMATE_MARGIN = 1.0 + 1e-9;

// Step 2's M of one coordinate.
double curvature_of(const Curve& c) {
  const double first = std::fabs(c.d[1] - c.d[0]);
  const double second = std::fabs(c.d[2] - c.d[1]);
  return 6.0 * (first > second ? first : second);
}

// What a segment's strays are worked out from: each coordinate's M, and
// its number of steps, which turns a distance in steps into one in t.
struct Curvatures {
  double x;
  double y;
  double steps;
};

Curvatures curvatures_of(const Segment& segment) {
  return {curvature_of(segment.x), curvature_of(segment.y), static_cast<double>(segment.steps)};
}

// Value is double, or DoubleLanes for four intervals at a time.
template <typename Value>
SIXMAZE_INLINE Value stray_between_knots(double curvature, Value h) {
  return curvature * h * h / 8.0 * ESTIMATE_MARGIN + ROUNDING_ALLOWANCE;
}

// The strays of both coordinates between samples at most `steps` apart,
// the same for every interval between knots.
struct KnotStrays {
  double x;
  double y;
};

KnotStrays strays_within(const Curvatures& c, int32_t steps) {
  const double h = static_cast<double>(steps) / c.steps;
  return {stray_between_knots(c.x, h), stray_between_knots(c.y, h)};
}

// The strays of both coordinates, of four intervals at a time.
struct Strays {
  DoubleLanes x;
  DoubleLanes y;
};

// The strays between samples `steps` apart, in each lane.
SIXMAZE_INLINE Strays strays_within(const Curvatures& c, IntLanes steps) {
  const DoubleLanes h = __builtin_convertvector(steps, DoubleLanes) / c.steps;
  return {stray_between_knots(c.x, h), stray_between_knots(c.y, h)};
}

// Step 6: whether the smallest control value, less the allowance, is at
// least 1.
bool avoids_column_zero(const Curve& xs) {
  const double p3 = xs.p[2] + xs.d[2];
  double smallest = xs.p[0];
  for (const double p : {xs.p[1], xs.p[2], p3}) smallest = p < smallest ? p : smallest;
  return smallest - ROUNDING_ALLOWANCE >= 1.0;
}

// Splitting an unsure interval pays where a segment's strays are small
// against a pixel: they shrink as 1 / size. In a small picture more parts
// stay unsure round after round, and the rounds cost more than they save:
// there unsure intervals are sampled step by step at once (whole processes
// measured against splitting everywhere: 2 to 4 % less time at 80 x 24,
// probe sizes 103 to 267; no steady difference at 160 x 60, sizes up to
// 298; from 300 on, splitting computes ever fewer samples).
constexpr int32_t SPLIT_FROM_STEPS = SAMPLES_PER_PIXEL * 300;

SIXMAZE_INLINE bool splits_unsure(const Segment& segment) {
  return segment.steps >= SPLIT_FROM_STEPS;
}

// Knots are spaced by how far the segment travels: the length of its
// control polygon in x plus that in y bounds the pixel edges the curve
// crosses, so at least steps / travel samples come to a crossing. Knots
// closer than that leave few intervals with crossings in both x and y;
// where splitting settles those in two samples, knots somewhat further
// apart compute fewer samples in all (measured: 1.4 crossings apart as fast
// as 1.2 or 1.7, and faster than 0.7); without it, 0.7 is faster than 1.4.
// Either spacing is a property of the outline alone, the same at every size.
constexpr double KNOT_SHARE_SPLITTING = 1.4;
constexpr double KNOT_SHARE_STEPPING = 0.7;
constexpr int32_t MAX_KNOT_SPACING = 64;

int32_t knot_spacing(const Segment& segment) {
  double travel = 0.0;
  for (const Curve* c : {&segment.x, &segment.y}) {
    for (const double d : c->d) travel += std::fabs(d);
  }
  const double share = splits_unsure(segment) ? KNOT_SHARE_SPLITTING : KNOT_SHARE_STEPPING;
  const double spacing = share * static_cast<double>(segment.steps) / travel;
  return spacing < MAX_KNOT_SPACING ? static_cast<int32_t>(spacing) : MAX_KNOT_SPACING;
}

// What the samples strictly between two knots need.
constexpr int32_t KNOTS_SUFFICE = 0;  // nothing: the knots enter all they would
constexpr int32_t COLUMN_RUN = 1;     // the knots' column in every row between theirs
constexpr int32_t EVERY_STEP = 2;     // the samples themselves

// Loops over knots run in whole groups of KNOT_LANES (a vector's worth and
// more), so that they need no remainder code with branches of its own: the
// knots past `count` repeat the last one, whose pixel it already enters.
// A batch of 256 knots covers most segments of a splitting size in one or
// two, so that their unsure intervals are split in fewer phases (measured
// against 128: 1.4 % fewer instructions and 2.5 to 3.7 % less time at
// 300 x 200; 512 is slower, its scratch faulting 16 pages more).
constexpr int32_t KNOT_BATCH = 256;  // intervals between knots per batch
constexpr int32_t KNOT_LANES = 8;
constexpr int32_t KNOT_ROOM = KNOT_BATCH + 1 + 2 * KNOT_LANES;
// The knots of a batch in whole groups, and one group more that the values'
// loop computes.
static_assert((KNOT_BATCH + KNOT_LANES) / KNOT_LANES * KNOT_LANES + KNOT_LANES <= KNOT_ROOM);
constexpr int32_t SAMPLE_BATCH = 512;  // steps computed one by one per batch

// Unsure intervals longer than this are split in two parts, each classified
// again with its own, smaller stray; shorter ones are sampled step by step.
constexpr int32_t LONGEST_UNSPLIT = 5;
// Unsure intervals waiting to be split, per round of splitting; the parts
// that find no room are sampled step by step. Room for one batch's intervals
// is as fast as more, and keeps the lists to a few pages.
constexpr int32_t SPLIT_ROOM = KNOT_BATCH;

// Computed samples: sample k's values and their truncations.
template <int32_t Room>
struct Samples {
  int32_t k[Room];
  double x[Room];
  double y[Room];
  int32_t ix[Room];
  int32_t iy[Room];
};

// A batch of knots: knot i is sample first + i * spacing, or the segment's
// last sample.
struct Knots {
  int32_t spacing;
  int32_t first;
  int32_t count;
  int32_t lanes;  // count rounded up to whole groups
  Samples<KNOT_ROOM> at;
  int32_t between[KNOT_ROOM];  // KNOTS_SUFFICE, COLUMN_RUN or EVERY_STEP
};

// The ends of intervals waiting to be split: their samples without the
// truncations, which classifying them computes again.
struct Ends {
  int32_t k[SPLIT_ROOM + LANES];
  double x[SPLIT_ROOM + LANES];
  double y[SPLIT_ROOM + LANES];
};

// Unsure intervals between two knots each, in whole groups of lanes like
// the knots.
struct Splits {
  int32_t count;
  Ends from;
  Ends to;
};

// Steps waiting to be computed one by one, by their numbers k.
struct StepQueue {
  int32_t k[SAMPLE_BATCH + MAX_KNOT_SPACING];
  int32_t count;
};

}  // namespace

// The sampler's working arrays, in PictureBuffer.
struct KnotScratch {
  int32_t max_row;        // the largest row entered in this segment
  Curvatures curvatures;  // the segment's, which the parts' strays are worked out from
  Knots knots;
  StepQueue queue;
  int32_t x[SAMPLE_BATCH];  // computed steps
  int32_t y[SAMPLE_BATCH];
  int32_t more[SPLIT_ROOM];              // intervals that need more than their knots
  Splits splits[2];                      // this round's intervals and the next round's parts
  Samples<SPLIT_ROOM + LANES> split_at;  // the two steps that split each interval
  Samples<SPLIT_ROOM + LANES> split_after;
  int32_t first_part[SPLIT_ROOM + LANES];  // what each part needs
  int32_t second_part[SPLIT_ROOM + LANES];
};
static_assert(KNOT_BATCH <= SPLIT_ROOM);

int64_t knot_scratch_words() {
  return (sizeof(KnotScratch) + sizeof(uint64_t) - 1) / sizeof(uint64_t);
}

namespace {

// Where the samples' numbers and values of an array start, from an offset
// on.
struct SampleRefs {
  int32_t* k;
  double* x;
  double* y;
};

template <typename Array>
SIXMAZE_INLINE SampleRefs refs_of(Array& samples, int32_t offset) {
  return {samples.k + offset, samples.x + offset, samples.y + offset};
}

// Whether every value within `stray` of the range of a and b truncates to
// a value between their truncations ia and ib (step 4), in each lane: all
// bits set where it does.
SIXMAZE_INLINE IntLanes within(DoubleLanes a, DoubleLanes b, IntLanes ia, IntLanes ib,
                               DoubleLanes stray) {
  const DoubleLanes low = (a < b ? a : b) - stray;
  const DoubleLanes high = (a > b ? a : b) + stray;
  return (truncate_lanes(low) == (ia < ib ? ia : ib)) &
         (truncate_lanes(high) == (ia > ib ? ia : ib));
}

// Computes the samples 0 .. count - 1 (whole groups of lanes) by their k;
// returns their largest row.
template <int32_t Room>
SIXMAZE_INLINE int32_t compute_samples(const Segment& segment, Samples<Room>& s, int32_t count) {
  IntLanes rows{};
  for (int32_t i = 0; i < count; i += LANES) {
    const DoubleLanes t = parameter(load_lanes(&s.k[i]), segment.divisor);
    const DoubleLanes x = casteljau(segment.x, t);
    const DoubleLanes y = casteljau(segment.y, t);
    const IntLanes iy = truncate_lanes(y);
    store_lanes(&s.x[i], x);
    store_lanes(&s.y[i], y);
    store_lanes(&s.ix[i], truncate_lanes(x));
    store_lanes(&s.iy[i], iy);
    rows = rows > iy ? rows : iy;
  }
  int32_t max_row = 0;
  for (int32_t lane = 0; lane < LANES; ++lane)
    max_row = rows[lane] > max_row ? rows[lane] : max_row;
  return max_row;
}

// The strays of the intervals from samples i .. i + LANES - 1 of `from` to
// those of `to`: the same for all where none is longer than the knots'
// spacing, else by each one's own length.
SIXMAZE_INLINE Strays strays_at(KnotStrays knot_strays, SampleRefs, SampleRefs, int32_t) {
  return {DoubleLanes{} + knot_strays.x, DoubleLanes{} + knot_strays.y};
}

SIXMAZE_INLINE Strays strays_at(const Curvatures& c, SampleRefs from, SampleRefs to, int32_t i) {
  return strays_within(c, load_lanes(&to.k[i]) - load_lanes(&from.k[i]));
}

// Classifies the intervals from sample i of `from` to sample i of `to`,
// i = 0 .. count - 1 (whole groups of lanes), by their strays (strays_at).
template <typename StraySource>
SIXMAZE_INLINE void classify_intervals(SampleRefs from, SampleRefs to, int32_t count,
                                       const StraySource& source, int32_t* between) {
  for (int32_t i = 0; i < count; i += LANES) {
    const Strays strays = strays_at(source, from, to, i);
    const DoubleLanes x = load_lanes(&from.x[i]);
    const DoubleLanes next_x = load_lanes(&to.x[i]);
    const DoubleLanes y = load_lanes(&from.y[i]);
    const DoubleLanes next_y = load_lanes(&to.y[i]);
    const IntLanes ix = truncate_lanes(x);
    const IntLanes next_ix = truncate_lanes(next_x);
    const IntLanes iy = truncate_lanes(y);
    const IntLanes next_iy = truncate_lanes(next_y);
    const IntLanes sure =
        within(x, next_x, ix, next_ix, strays.x) & within(y, next_y, iy, next_iy, strays.y);
    const IntLanes one_column = ix == next_ix;
    const IntLanes rows_apart = iy > next_iy ? iy - next_iy : next_iy - iy;
    const IntLanes suffices = sure & (rows_apart <= 1) & (one_column | (rows_apart == 0));
    const IntLanes column_run = sure & (rows_apart > 1) & one_column;
    const IntLanes every_step = IntLanes{} + EVERY_STEP;
    const IntLanes column_or_every = column_run ? IntLanes{} + COLUMN_RUN : every_step;
    store_lanes(&between[i], suffices ? IntLanes{} + KNOTS_SUFFICE : column_or_every);
  }
}

// Enters samples in any order (step 6): first_x the smallest, last_x the
// largest x of the row (every x at least 1). Less one and unsigned, a first_x
// of 0 (no span) is the largest value, so that one minimum replaces the test
// for it. Neighbouring samples mostly share a row, whose pair is kept in
// registers until the row changes.
SIXMAZE_INLINE void enter_unordered(SpanEnd* __restrict spans, const int32_t* x, const int32_t* y,
                                    int32_t count) {
  if (count == 0) return;
  int32_t row = y[0];
  uint32_t first = static_cast<uint32_t>(spans[SPAN_ROW_INTS * row]) - 1;
  int32_t last = spans[SPAN_ROW_INTS * row + 1];
  for (int32_t i = 0; i < count; ++i) {
    if (y[i] != row) {
      spans[SPAN_ROW_INTS * row] = static_cast<SpanEnd>(first + 1);
      spans[SPAN_ROW_INTS * row + 1] = static_cast<SpanEnd>(last);
      row = y[i];
      first = static_cast<uint32_t>(spans[SPAN_ROW_INTS * row]) - 1;
      last = spans[SPAN_ROW_INTS * row + 1];
    }
    const uint32_t column = static_cast<uint32_t>(x[i]) - 1;
    first = first < column ? first : column;
    last = last > x[i] ? last : x[i];
  }
  spans[SPAN_ROW_INTS * row] = static_cast<SpanEnd>(first + 1);
  spans[SPAN_ROW_INTS * row + 1] = static_cast<SpanEnd>(last);
}

void add_column_run(SpanEnd* __restrict spans, int32_t x, int32_t row_a, int32_t row_b) {
  const int32_t low = row_a < row_b ? row_a : row_b;
  const int32_t high = row_a > row_b ? row_a : row_b;
  for (int32_t row = low + 1; row < high; ++row) enter_unordered(spans, &x, &row, 1);
}

SIXMAZE_INLINE void raise_max_row(KnotScratch& scratch, int32_t row) {
  scratch.max_row = row > scratch.max_row ? row : scratch.max_row;
}

// Computes and enters the queued steps.
SIXMAZE_INLINE void sample_queue(const Segment& segment, KnotScratch& scratch,
                                 SpanEnd* __restrict spans) {
  StepQueue& queue = scratch.queue;
  const int32_t count = queue.count;  // a local, as in queue_steps
  // Whole groups of lanes: the steps past `count` repeat the last one.
  const int32_t repeated = count > 0 ? queue.k[count - 1] : 0;
  for (int32_t i = count; i < count + LANES; ++i) queue.k[i] = repeated;
  IntLanes rows{};
  for (int32_t i = 0; i < count; i += LANES) {
    const DoubleLanes t = parameter(load_lanes(&queue.k[i]), segment.divisor);
    const IntLanes iy = truncate_lanes(casteljau(segment.y, t));
    store_lanes(&scratch.x[i], truncate_lanes(casteljau(segment.x, t)));
    store_lanes(&scratch.y[i], iy);
    rows = rows > iy ? rows : iy;
  }
  for (int32_t lane = 0; lane < LANES; ++lane) raise_max_row(scratch, rows[lane]);
  enter_unordered(spans, scratch.x, scratch.y, count);
  queue.count = 0;
}

// Queues the steps strictly between steps `from` and `to` (fewer than
// MAX_KNOT_SPACING).
SIXMAZE_INLINE void queue_steps(const Segment& segment, KnotScratch& scratch,
                                SpanEnd* __restrict spans, int32_t from, int32_t to) {
  StepQueue& queue = scratch.queue;
  if (queue.count + MAX_KNOT_SPACING > SAMPLE_BATCH) sample_queue(segment, scratch, spans);
  // A whole block of numbers, of which the first `to - from - 1` count. The
  // count is held in a local (stores to queue.k may alias it as the compiler
  // sees them, and clang would load it again after each), and the block is
  // stored through a pointer that aliases nothing (GCC would test for
  // overlap).
  const int32_t count = queue.count;
  int32_t* __restrict const block = queue.k + count;
  for (int32_t j = 0; j < MAX_KNOT_SPACING; ++j) block[j] = from + 1 + j;
  queue.count = count + to - from - 1;
}

// Lists the intervals that need more than their knots; returns their
// number. A word of bits, a group of lanes at a time, marks them, so that
// the work follows their number rather than that of all intervals.
SIXMAZE_INLINE int32_t list_unsure(const int32_t* between, int32_t intervals, int32_t* more) {
  constexpr int32_t WORD_BITS = 64;
  int32_t count = 0;
  for (int32_t start = 0; start < intervals; start += WORD_BITS) {
    const int32_t end = start + WORD_BITS < intervals ? start + WORD_BITS : intervals;
    uint64_t bits = 0;
    for (int32_t i = start; i < end; i += LANES) {
      const IntLanes unsure = load_lanes(&between[i]) != IntLanes{} + KNOTS_SUFFICE;
      bits |= uint64_t{lane_bits(unsure)} << (i - start);
    }
    // Only the intervals before `end` count: the groups' last may pass it.
    const int32_t valid = end - start;
    bits &= valid == WORD_BITS ? ~uint64_t{0} : (uint64_t{1} << valid) - 1;
    for (; bits != 0; bits &= bits - 1) more[count++] = start + std::countr_zero(bits);
  }
  return count;
}

SIXMAZE_INLINE void copy_sample(SampleRefs source, int32_t i, Ends& target, int32_t j) {
  target.k[j] = source.k[i];
  target.x[j] = source.x[i];
  target.y[j] = source.y[i];
}

// Leaves the unsure interval from sample i of `from` to sample i of `to` to
// the next round of splitting, or else to the step queue.
SIXMAZE_INLINE void settle_unsure(const Segment& segment, KnotScratch& scratch,
                                  SpanEnd* __restrict spans, Splits& next, SampleRefs from,
                                  SampleRefs to, int32_t i, int32_t need) {
  if (need == COLUMN_RUN) {
    // The truncations, as classifying computed them.
    add_column_run(spans, static_cast<int32_t>(from.x[i]), static_cast<int32_t>(from.y[i]),
                   static_cast<int32_t>(to.y[i]));
    return;
  }
  if (to.k[i] - from.k[i] <= LONGEST_UNSPLIT || next.count == SPLIT_ROOM) {
    queue_steps(segment, scratch, spans, from.k[i], to.k[i]);
    return;
  }
  copy_sample(from, i, next.from, next.count);
  copy_sample(to, i, next.to, next.count);
  ++next.count;
}
// Pads the intervals to whole groups of lanes by repeating the last one;
// returns the padded count.
SIXMAZE_INLINE int32_t pad_splits(Splits& splits) {
  const int32_t lanes = (splits.count + LANES - 1) / LANES * LANES;
  const SampleRefs from = refs_of(splits.from, 0);
  const SampleRefs to = refs_of(splits.to, 0);
  for (int32_t i = splits.count; i < lanes; ++i) {
    copy_sample(from, i - 1, splits.from, i);
    copy_sample(to, i - 1, splits.to, i);
  }
  return lanes;
}

// Settles the intervals that need more than their knots.
SIXMAZE_INLINE void settle_all(const Segment& segment, KnotScratch& scratch,
                               SpanEnd* __restrict spans, Splits& next, SampleRefs from,
                               SampleRefs to, const int32_t* between, int32_t count) {
  const int32_t unsure = list_unsure(between, count, scratch.more);
  for (int32_t m = 0; m < unsure; ++m) {
    const int32_t i = scratch.more[m];
    settle_unsure(segment, scratch, spans, next, from, to, i, between[i]);
  }
}

// Where each interval of `current` is split: at the last step before its
// row changes where it crosses one row, if the curve ran straight between
// its ends, else at its middle; split_after takes the step after. Both
// steps lie strictly inside the interval (which is longer than
// LONGEST_UNSPLIT).
SIXMAZE_INLINE void place_splits(const Splits& current, int32_t lanes, KnotScratch& scratch) {
  for (int32_t i = 0; i < lanes; i += LANES) {
    const IntLanes from = load_lanes(&current.from.k[i]);
    const IntLanes to = load_lanes(&current.to.k[i]);
    const DoubleLanes from_y = load_lanes(&current.from.y[i]);
    const DoubleLanes to_y = load_lanes(&current.to.y[i]);
    const IntLanes from_row = truncate_lanes(from_y);
    const IntLanes to_row = truncate_lanes(to_y);
    const DoubleLanes rows_apart = __builtin_convertvector(to_row - from_row, DoubleLanes);
    const auto one_row = rows_apart * rows_apart == 1.0;
    // The edge between the two rows, and the share of the interval before it.
    const DoubleLanes edge =
        __builtin_convertvector(from_row > to_row ? from_row : to_row, DoubleLanes);
    const DoubleLanes rise = one_row ? from_y - to_y : DoubleLanes{} + 1.0;
    const DoubleLanes crossing = (from_y - edge) / rise;
    // The edge lies between the ends, so the share is in [0, 1] however the
    // two differences round.
    const DoubleLanes share = one_row ? crossing : DoubleLanes{} + 0.5;
    const IntLanes length = to - from;
    IntLanes at = from + truncate_lanes(share * __builtin_convertvector(length, DoubleLanes));
    at = at > from + 1 ? at : from + 1;
    at = at < to - 2 ? at : to - 2;
    store_lanes(&scratch.split_at.k[i], at);
    store_lanes(&scratch.split_after.k[i], at + 1);
  }
}

// Splits every interval of `current` in two parts by two neighbouring
// steps, enters their samples, and classifies both parts by their own
// lengths: the unsure ones go to `next`.
SIXMAZE_INLINE void split_round(const Segment& segment, KnotScratch& scratch,
                                SpanEnd* __restrict spans, Splits& current, Splits& next) {
  const int32_t lanes = pad_splits(current);
  place_splits(current, lanes, scratch);
  Samples<SPLIT_ROOM + LANES>& at = scratch.split_at;
  Samples<SPLIT_ROOM + LANES>& after = scratch.split_after;
  raise_max_row(scratch, compute_samples(segment, at, lanes));
  raise_max_row(scratch, compute_samples(segment, after, lanes));
  enter_unordered(spans, at.ix, at.iy, current.count);
  enter_unordered(spans, after.ix, after.iy, current.count);
  next.count = 0;
  const Curvatures curvatures = scratch.curvatures;
  const SampleRefs from = refs_of(current.from, 0);
  const SampleRefs first_end = refs_of(at, 0);
  const SampleRefs second_start = refs_of(after, 0);
  const SampleRefs to = refs_of(current.to, 0);
  classify_intervals(from, first_end, lanes, curvatures, scratch.first_part);
  classify_intervals(second_start, to, lanes, curvatures, scratch.second_part);
  settle_all(segment, scratch, spans, next, from, first_end, scratch.first_part, current.count);
  settle_all(segment, scratch, spans, next, second_start, to, scratch.second_part, current.count);
}

// Splits the waiting intervals, round by round, until none is left.
SIXMAZE_INLINE void split_unsure(const Segment& segment, KnotScratch& scratch,
                                 SpanEnd* __restrict spans) {
  Splits* current = &scratch.splits[0];
  Splits* next = &scratch.splits[1];
  while (current->count > 0) {
    split_round(segment, scratch, spans, *current, *next);
    current->count = 0;
    Splits* const done = current;
    current = next;
    next = done;
  }
}

// Sets the knot numbers of the batch that starts at knots.first.
SIXMAZE_INLINE void place_knots(Knots& knots, int32_t last) {
  const int32_t remaining = (last - knots.first + knots.spacing - 1) / knots.spacing;
  knots.count = (remaining < KNOT_BATCH ? remaining : KNOT_BATCH) + 1;
  knots.lanes = (knots.count + KNOT_LANES - 1) / KNOT_LANES * KNOT_LANES;
  // The fields are read into locals once: the stores below may alias them
  // as the compiler sees them.
  const int32_t first = knots.first;
  const int32_t spacing = knots.spacing;
  const int32_t end = first + (knots.count - 1) * spacing;
  const int32_t final_knot = end < last ? end : last;
  const int32_t numbered = knots.lanes + KNOT_LANES;
  for (int32_t i = 0; i < numbered; ++i) {
    const int32_t k = first + i * spacing;
    knots.at.k[i] = k < final_knot ? k : final_knot;
  }
}

// Computes, classifies and enters a batch of knots; the unsure intervals
// between them wait for splitting.
SIXMAZE_INLINE void sample_knot_batch(const Segment& segment, KnotScratch& scratch,
                                      SpanEnd* __restrict spans, KnotStrays strays) {
  Knots& knots = scratch.knots;
  const SampleRefs from = refs_of(knots.at, 0);
  const SampleRefs to = refs_of(knots.at, 1);
  raise_max_row(scratch, compute_samples(segment, knots.at, knots.lanes + KNOT_LANES));
  classify_intervals(from, to, knots.lanes, strays, knots.between);
  enter_unordered(spans, knots.at.ix, knots.at.iy, knots.count);
  settle_all(segment, scratch, spans, scratch.splits[0], from, to, knots.between, knots.count - 1);
}

SIXMAZE_INLINE int32_t sample_between_knots(const Segment& segment, KnotScratch& scratch,
                                            SpanEnd* __restrict spans) {
  Knots& knots = scratch.knots;
  knots.spacing = knot_spacing(segment);
  scratch.curvatures = curvatures_of(segment);
  // No interval between knots is longer than their spacing.
  const KnotStrays strays = strays_within(scratch.curvatures, knots.spacing);
  const int32_t last = segment.steps - 1;
  scratch.queue.count = 0;
  scratch.max_row = 0;
  // Without splitting, the first list stands full, so that every unsure
  // interval goes to the step queue, and the lists' further pages stay
  // untouched: a small picture's run never faults them in.
  const bool splitting = splits_unsure(segment);
  scratch.splits[0].count = splitting ? 0 : SPLIT_ROOM;
  if (splitting) scratch.splits[1].count = 0;
  for (knots.first = 0; knots.first < last; knots.first += knots.spacing * KNOT_BATCH) {
    if (splitting && scratch.splits[0].count + KNOT_BATCH > SPLIT_ROOM) {
      split_unsure(segment, scratch, spans);
    }
    place_knots(knots, last);
    sample_knot_batch(segment, scratch, spans, strays);
  }
  if (splitting) split_unsure(segment, scratch, spans);
  sample_queue(segment, scratch, spans);
  return scratch.max_row;
}

int32_t sample_baseline(const Segment& segment, KnotScratch& scratch, SpanEnd* __restrict spans) {
  return sample_between_knots(segment, scratch, spans);
}

#ifdef SIXMAZE_WIDE_VECTORS
SIXMAZE_AVX2 int32_t sample_avx2(const Segment& segment, KnotScratch& scratch,
                                 SpanEnd* __restrict spans) {
  return sample_between_knots(segment, scratch, spans);
}
#endif

}  // namespace

bool knots_apply(const Segment& segment) {
  return knot_spacing(segment) >= 2 && avoids_column_zero(segment.x);
}

// Step 6 for the whole outline: every computed control value is at least
// the smallest x value scaled (the last point, reached as p[2] + d[2], to a
// few units in the last place), far inside the allowance.
bool outline_avoids_column_zero(double scale) {
  return static_cast<double>(OUTLINE_SMALLEST_X) * scale - ROUNDING_ALLOWANCE >= 1.0;
}

int32_t sample_by_knots(KnotScratch& scratch, const Segment& segment, SpanEnd* __restrict spans) {
#ifdef SIXMAZE_WIDE_VECTORS
  if (has_avx2()) return sample_avx2(segment, scratch, spans);
#endif
  return sample_baseline(segment, scratch, spans);
}

}  // namespace sixmaze::picture
