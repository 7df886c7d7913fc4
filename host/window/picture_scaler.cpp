// The page as a screen shows it: fitted to the window in its aspect, and scaled "sharp
// bilinear": each page pixel made a whole number of pixels wide and tall with nearest
// neighbour, then linearly filtered to the picture's size. Only output pixels that straddle
// the edge between two page pixels are blended, so pixels stay crisp and all rows (and
// columns) come out the same size within one output pixel.
#include <algorithm>
#include <cstring>
#include <iterator>
#include <utility>

#include "host/window/window.h"

namespace {

constexpr int page_w = 320, page_h = 200;

// How one output pixel along an axis is made from the page: page pixel a, blended with page
// pixel b with weight (of 256) when weight > 0.
struct Tap {
    uint16_t a, b, weight;
};

// The taps for an output of n pixels from a page axis of src pixels. The page axis is first
// prescaled by k = ceil(n / src) with nearest neighbour, then sampled linearly at the centre
// of each output pixel; texels of one prescaled block are equal, so only a sample between two
// blocks blends, and when n = src * k every sample falls on a texel centre.
std::vector<Tap> taps_for(int n, int src) {
    std::vector<Tap> taps(static_cast<std::size_t>(n));
    if (n <= 0) return taps;
    const int64_t k = (n + src - 1) / src;
    const int64_t texels = src * k;
    const int64_t den = 2 * int64_t{n};
    for (int i = 0; i < n; ++i) {
        // The sample in prescaled texels: (i + 0.5) * texels / n - 0.5 = num / den.
        const int64_t num = (2 * int64_t{i} + 1) * texels - n;
        Tap& tap = taps[static_cast<std::size_t>(i)];
        if (num <= 0) {
            tap = {0, 0, 0};
            continue;
        }
        const int64_t t0 = num / den;
        const int64_t t1 = std::min(t0 + 1, texels - 1);
        const auto a = static_cast<uint16_t>(t0 / k), b = static_cast<uint16_t>(t1 / k);
        const auto weight = static_cast<uint16_t>(((num % den) * 256 + den / 2) / den);
        if (a == b || weight == 0)
            tap = {a, a, 0};
        else if (weight >= 256)
            tap = {b, b, 0};
        else
            tap = {a, b, weight};
    }
    return taps;
}

// Byte p and byte q mixed with weight b (of 256) on q, rounded.
inline uint8_t mix(uint8_t p, uint8_t q, uint16_t b) {
    return static_cast<uint8_t>(
        static_cast<uint16_t>(p * static_cast<uint16_t>(256 - b) + q * b + 128) >> 8);
}

// one(i) for i = 0..n-1, in blocks of 16 so that the compiler turns each block into vector
// code at -O2.
template <class One>
inline void in_blocks_of_16(int n, One one) {
    int i = 0;
    for (; i + 16 <= n; i += 16)
        for (int j = 0; j < 16; ++j)
            one(i + j);
    for (; i < n; ++i)
        one(i);
}

// dst = p and q mixed with weight wq (of 256) on q, byte by byte (kept out of line, where the
// pointers are known not to overlap).
[[gnu::noinline]] void mix_rows(uint32_t* __restrict dst, const uint32_t* __restrict p,
                                const uint32_t* __restrict q, int w, uint32_t wq) {
    auto* d8 = reinterpret_cast<uint8_t*>(dst);
    const auto* p8 = reinterpret_cast<const uint8_t*>(p);
    const auto* q8 = reinterpret_cast<const uint8_t*>(q);
    const auto b = static_cast<uint16_t>(wq);
    in_blocks_of_16(4 * w, [&](int i) { d8[i] = mix(p8[i], q8[i], b); });
}

// A row of 320 page colours, each k times (k = 1..8), into dst: four page pixels at a time,
// each output vector a shuffle of them, so that it costs about one vector store per four
// output pixels (the widths of the whole-factor windows).
using Pixels4 = uint32_t __attribute__((vector_size(16)));
template <int K, int... J>
void store_widened(uint32_t* dst, Pixels4 v, std::integer_sequence<int, J...>) {
    (
        [&] {
            const Pixels4 part = __builtin_shufflevector(v, v, 4 * J / K, (4 * J + 1) / K,
                                                         (4 * J + 2) / K, (4 * J + 3) / K);
            std::memcpy(dst + 4 * J, &part, sizeof part);
        }(),
        ...);
}
template <int K>
void widen_by(uint32_t* __restrict dst, const uint32_t* __restrict src) {
    for (int s = 0; s < page_w; s += 4) {
        Pixels4 v;
        std::memcpy(&v, src + s, sizeof v);
        store_widened<K>(dst + s * K, v, std::make_integer_sequence<int, K>{});
    }
}
using WidenBy = void (*)(uint32_t* __restrict, const uint32_t* __restrict);
constexpr WidenBy widen_by_factor[] = {nullptr,     widen_by<1>, widen_by<2>,
                                       widen_by<3>, widen_by<4>, widen_by<5>,
                                       widen_by<6>, widen_by<7>, widen_by<8>};

// The picture's columns: runs of columns that show one page column, and the columns that
// straddle two; or, when the picture is a whole number (up to 8) of page widths, that
// factor's own widening.
struct Columns {
    WidenBy by_factor = nullptr;
    struct Run {
        int x, n, a;
        bool whole_stores;  // stored four pixels at a time without passing the picture's edge
    };
    std::vector<Run> runs;
    struct Blend {
        int x;
        Tap tap;
    };
    std::vector<Blend> blends;
    std::vector<uint8_t> blend_weights;  // each blend's weight, once for each of its bytes
};

// dst[i] = p[i] and q[i] mixed with the weights (of 256) on q in weights, one for each byte;
// as mix_rows.
[[gnu::noinline]] void mix_each(uint32_t* __restrict dst, const uint32_t* __restrict p,
                                const uint32_t* __restrict q, const uint8_t* __restrict weights,
                                int count) {
    auto* d8 = reinterpret_cast<uint8_t*>(dst);
    const auto* p8 = reinterpret_cast<const uint8_t*>(p);
    const auto* q8 = reinterpret_cast<const uint8_t*>(q);
    in_blocks_of_16(4 * count, [&](int i) { d8[i] = mix(p8[i], q8[i], weights[i]); });
}

// A row of 320 page colours widened to the picture's width in dst. A run is stored four
// pixels at a time (one vector store), spilling into the pixels after it, which the next run
// or a blended column then stores; at the picture's right edge a run is stored exactly.
[[gnu::noinline]] void widen(uint32_t* __restrict dst, const uint32_t* __restrict src,
                             const Columns& columns) {
    if (columns.by_factor) return columns.by_factor(dst, src);
    for (const auto& run : columns.runs) {
        const uint32_t v = src[run.a];
        uint32_t* d = dst + run.x;
        if (run.whole_stores) {
            int k = 0;
            do {
                for (int j = 0; j < 4; ++j)
                    d[k + j] = v;
                k += 4;
            } while (k < run.n);
        } else {
            std::fill(d, d + run.n, v);
        }
    }
    // The blended columns in batches: their two page colours side by side, mixed in vector
    // code, then put in place.
    constexpr int batch = 64;
    uint32_t p[batch], q[batch], mixed[batch];
    const int count = static_cast<int>(columns.blends.size());
    for (int first = 0; first < count; first += batch) {
        const int n = std::min(batch, count - first);
        const Columns::Blend* blends = columns.blends.data() + first;
        for (int i = 0; i < n; ++i) {
            p[i] = src[blends[i].tap.a];
            q[i] = src[blends[i].tap.b];
        }
        mix_each(mixed, p, q, columns.blend_weights.data() + 4 * first, n);
        for (int i = 0; i < n; ++i)
            dst[blends[i].x] = mixed[i];
    }
}

}  // namespace

PictureRect fit_picture(int out_w, int out_h, Aspect aspect) {
    out_w = std::max(out_w, 0);
    out_h = std::max(out_h, 0);
    const int64_t aw = 320, ah = aspect == Aspect::square ? 200 : 240;
    int w, h;
    if (out_w * ah <= out_h * aw) {
        w = out_w;
        h = static_cast<int>((out_w * ah * 2 + aw) / (aw * 2));  // rounded to nearest
    } else {
        h = out_h;
        w = static_cast<int>((out_h * aw * 2 + ah) / (ah * 2));
    }
    return {(out_w - w) / 2, (out_h - h) / 2, w, h};
}

void window_size_for(int factor, Aspect aspect, int& w, int& h) {
    w = 320 * factor;
    h = (aspect == Aspect::square ? 200 : 240) * factor;
}

int largest_factor(int w, int h, Aspect aspect) {
    int k = 1;
    while (true) {
        int fw, fh;
        window_size_for(k + 1, aspect, fw, fh);
        if (fw > w || fh > h) return k;
        ++k;
    }
}

struct PictureScaler::Tables {
    int out_w = 0, out_h = 0;
    Aspect aspect = Aspect::four_by_three;
    PictureRect rect{0, 0, 0, 0};
    Columns columns;
    std::vector<Tap> rows;                   // each picture row's taps
    int first_row[page_h], end_row[page_h];  // the picture rows each page row feeds
};

void PictureScaler::resize(int out_w, int out_h, Aspect aspect) {
    full_ = true;
    out_w = std::max(out_w, 0);
    out_h = std::max(out_h, 0);
    if (tables_ && tables_->out_w == out_w && tables_->out_h == out_h && tables_->aspect == aspect)
        return;
    auto t = std::make_shared<Tables>();
    t->out_w = out_w;
    t->out_h = out_h;
    t->aspect = aspect;
    t->rect = fit_picture(out_w, out_h, aspect);
    auto& runs = t->columns.runs;
    for (int x = 0; const Tap& tap : taps_for(t->rect.w, page_w)) {
        if (tap.weight) {
            t->columns.blends.push_back({x, tap});
            t->columns.blend_weights.insert(t->columns.blend_weights.end(), 4,
                                            static_cast<uint8_t>(tap.weight));
        } else if (!runs.empty() && runs.back().a == tap.a && runs.back().x + runs.back().n == x)
            ++runs.back().n;
        else
            runs.push_back({x, 1, tap.a, false});
        ++x;
    }
    for (auto& run : runs)
        run.whole_stores = run.x + (run.n + 3) / 4 * 4 <= t->rect.w;
    const int factor = t->rect.w / page_w;
    if (t->rect.w % page_w == 0 && factor < static_cast<int>(std::size(widen_by_factor)))
        t->columns.by_factor = widen_by_factor[factor];
    t->rows = taps_for(t->rect.h, page_h);
    std::fill(std::begin(t->first_row), std::end(t->first_row), 0);
    std::fill(std::begin(t->end_row), std::end(t->end_row), 0);
    for (int y = t->rect.h - 1; y >= 0; --y) {
        const Tap& tap = t->rows[static_cast<std::size_t>(y)];
        for (const int r : {int{tap.a}, int{tap.b}}) {
            if (t->end_row[r] == 0) t->end_row[r] = y + 1;
            t->first_row[r] = y;
        }
    }
    tables_ = std::move(t);
}

std::vector<PictureScaler::Band> PictureScaler::draw(const uint8_t* page,
                                                     const uint32_t colours[256], uint32_t* out,
                                                     int pitch_bytes) {
    std::vector<Band> bands;
    if (!tables_) return bands;
    const Tables& t = *tables_;
    const PictureRect& rect = t.rect;
    auto out_row = [&](int y) {
        return reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(out) +
                                           static_cast<std::ptrdiff_t>(y) * pitch_bytes);
    };

    // The page through the colours, and which of its rows differ from the picture drawn last.
    last_.resize(page_w * page_h);
    bool changed[page_h];
    for (int r = 0; r < page_h; ++r) {
        uint32_t line[page_w];
        const uint8_t* src = page + r * page_w;
        for (int x = 0; x < page_w; ++x)
            line[x] = colours[src[x]];
        uint32_t* last = &last_[static_cast<std::size_t>(r) * page_w];
        changed[r] = full_ || std::memcmp(line, last, sizeof line) != 0;
        if (changed[r]) std::memcpy(last, line, sizeof line);
    }

    const bool full = full_;
    if (full) {
        for (int y = 0; y < t.out_h; ++y) {
            uint32_t* row = out_row(y);
            if (y < rect.y || y >= rect.y + rect.h) {
                std::fill(row, row + t.out_w, 0u);
            } else {
                std::fill(row, row + rect.x, 0u);
                std::fill(row + rect.x + rect.w, row + t.out_w, 0u);
            }
        }
        full_ = false;
        if (t.out_h > 0 && t.out_w > 0) bands.push_back({0, t.out_h});
    }

    // The picture rows to draw, in bands of picture rows.
    std::vector<Band> rows;
    for (int r = 0; r < page_h; ++r) {
        if (!changed[r] || t.first_row[r] >= t.end_row[r]) continue;
        if (!rows.empty() && t.first_row[r] <= rows.back().y1)
            rows.back().y1 = std::max(rows.back().y1, t.end_row[r]);
        else
            rows.push_back({t.first_row[r], t.end_row[r]});
    }

    // A row of one page row is that row widened, or a copy of the row above it when that
    // shows the same page row. A blended row is the mix of its two page rows, widened: the
    // same colours as a mix of the two widened rows (but for rounding where it crosses a
    // blended column), for a mix of 320 pixels instead of the picture's width.
    const std::size_t row_bytes = static_cast<std::size_t>(rect.w) * sizeof(uint32_t);
    auto colour_row = [&](int r) { return &last_[static_cast<std::size_t>(r) * page_w]; };
    for (const Band& band : rows) {
        int above = -1;  // the page row that the row above shows unblended, if drawn now
        for (int y = band.y0; y < band.y1; ++y) {
            const Tap& tap = t.rows[static_cast<std::size_t>(y)];
            uint32_t* dst = out_row(rect.y + y) + rect.x;
            if (tap.weight != 0) {
                uint32_t line[page_w];
                mix_rows(line, colour_row(tap.a), colour_row(tap.b), page_w, tap.weight);
                widen(dst, line, t.columns);
                above = -1;
            } else if (above == tap.a) {
                std::memcpy(dst, out_row(rect.y + y - 1) + rect.x, row_bytes);
            } else {
                widen(dst, colour_row(tap.a), t.columns);
                above = tap.a;
            }
        }
        if (!full) bands.push_back({rect.y + band.y0, rect.y + band.y1});
    }
    return bands;
}
