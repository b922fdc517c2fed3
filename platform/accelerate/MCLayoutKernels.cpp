/*
 * Copies three colour components of each opaque source pixel into an 8-bit or float destination,
 * either interleaved four to a pixel or split into four planes, following a placement that may
 * turn or mirror the image. MCPlaceOpaquePixels checks the buffers, the offsets and the four
 * destination corners, turns the placement into byte steps held in a Job, and picks one of eight
 * place instantiations. place cuts the destination into bands and runs them on the calling thread
 * or through forEachRowRange. placeRun converts each run of columns with convertSample, using
 * splitRGBRow for packed 8-bit RGB where SSSE3 exists.
 */
#include "platform/accelerate/MCLayoutKernels.h"

#include "platform/accelerate/vImageRows.h"

#include <algorithm>
#include <cstdint>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

using namespace platform::vimage;

namespace {

// One sample converted as the drawing converts it (same operations in the same order, so the
// results are bit for bit those of drawing the image into the bitmap).
template<typename In, typename Out>
inline Out convertSample(In v)
{
    // Only 8-bit to 8-bit reaches this branch, because 16-bit input never matches the size of a
    // float or a byte, so those samples are copied unchanged.
    if constexpr (sizeof(In) == sizeof(Out)) {
        return Out(v);
    } else if constexpr (std::is_same_v<Out, float>) {
        // To float, each sample is divided by the input's full scale, so 255 (8-bit) and 65535
        // (16-bit) both become 1.0.
        constexpr float full = sizeof(In) == 1 ? 255.0f : 65535.0f;
        return float(v) * (1.0f / full);
    } else {
        // The remaining case is 16-bit to 8-bit: scale to 0..1, then to 0..255, clamp, add one
        // half and truncate, which rounds; 32768 gives 127.502 + 0.5, stored as 128.
        const float unit = float(v) * (1.0f / 65535.0f);
        return Out(std::clamp(unit * 255.0f, 0.0f, 255.0f) + 0.5f);
    }
}

template<typename Out>
constexpr Out fullSample()
{
    if constexpr (std::is_same_v<Out, float>)
        return 1.0f;
    else
        return Out(255);
}

// Everything placeRun needs to find the source bytes of any destination pixel, built once by
// MCPlaceOpaquePixels and only read by the bands.
struct Job
{
    const vImage_Buffer *source;
    const vImage_Buffer *destinations;
    // Offsets within a source pixel, counted in samples of the input type, not in bytes.
    size_t offsets[3];
    ptrdiff_t stepX, stepY; // bytes between the source pixels of neighbouring destination pixels
    const uint8_t *origin;  // the source pixel of destination (0, 0)
    bool alongRows;         // a destination row reads one source row
    bool onCallingThread;   // no help from the other processors
};

#if defined(__x86_64__) || defined(__i386__)
// Sixteen RGB pixels at a time into three planes: the common case of an 8-bit photo read in
// order (each output byte is a copied input byte, so the results are those of the loop).
__attribute__((target("ssse3"))) size_t splitRGBRow(const uint8_t *in, uint8_t *r, uint8_t *g, uint8_t *b,
                                                    size_t count)
{
    // Each mask moves one component's bytes from one of the three loaded 16-byte blocks into their
    // final lanes; pshufb zeroes the lanes marked -1, so ORing a component's three shuffles fills
    // all sixteen lanes.
    const __m128i rA = _mm_setr_epi8(0, 3, 6, 9, 12, 15, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1);
    const __m128i rB = _mm_setr_epi8(-1, -1, -1, -1, -1, -1, 2, 5, 8, 11, 14, -1, -1, -1, -1, -1);
    const __m128i rC = _mm_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 1, 4, 7, 10, 13);
    const __m128i gA = _mm_setr_epi8(1, 4, 7, 10, 13, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1);
    const __m128i gB = _mm_setr_epi8(-1, -1, -1, -1, -1, 0, 3, 6, 9, 12, 15, -1, -1, -1, -1, -1);
    const __m128i gC = _mm_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 2, 5, 8, 11, 14);
    const __m128i bA = _mm_setr_epi8(2, 5, 8, 11, 14, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1);
    const __m128i bB = _mm_setr_epi8(-1, -1, -1, -1, -1, 1, 4, 7, 10, 13, -1, -1, -1, -1, -1, -1);
    const __m128i bC = _mm_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 0, 3, 6, 9, 12, 15);
    size_t x = 0;
    // Reads exactly 48 bytes per 16 pixels and stops before a partial group, so nothing past the
    // run's last pixel is read; the count returned is a multiple of 16.
    for (; x + 16 <= count; x += 16, in += 48) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in));
        const __m128i m = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in + 16));
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in + 32));
        const __m128i red = _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(a, rA), _mm_shuffle_epi8(m, rB)),
                                         _mm_shuffle_epi8(c, rC));
        const __m128i green = _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(a, gA), _mm_shuffle_epi8(m, gB)),
                                           _mm_shuffle_epi8(c, gC));
        const __m128i blue = _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(a, bA), _mm_shuffle_epi8(m, bB)),
                                          _mm_shuffle_epi8(c, bC));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(r + x), red);
        _mm_storeu_si128(reinterpret_cast<__m128i *>(g + x), green);
        _mm_storeu_si128(reinterpret_cast<__m128i *>(b + x), blue);
    }
    return x;
}

bool hasSSSE3()
{
    // The check runs on the first call only, and the function-local static shares its answer with
    // every thread.
    static const bool has = __builtin_cpu_supports("ssse3");
    return has;
}
#endif

// Destination columns [x0, x1) of row y.
template<typename In, typename Out, bool Planar>
inline void placeRun(const Job &job, size_t y, size_t x0, size_t x1)
{
    // Byte address of the source pixel of destination (x0, y); either step may be negative for
    // mirrored or turned placements.
    const uint8_t *p = job.origin + ptrdiff_t(y) * job.stepY + ptrdiff_t(x0) * job.stepX;
    const size_t o0 = job.offsets[0], o1 = job.offsets[1], o2 = job.offsets[2];
    const ptrdiff_t step = job.stepX;
    constexpr Out full = fullSample<Out>();
    if constexpr (Planar) {
        // The plane pointers are row starts indexed by absolute column x, whereas the interleaved
        // pointer below is already advanced by 4·x0.
        Out *r = reinterpret_cast<Out *>(rowOf(&job.destinations[0], y));
        Out *g = reinterpret_cast<Out *>(rowOf(&job.destinations[1], y));
        Out *b = reinterpret_cast<Out *>(rowOf(&job.destinations[2], y));
        Out *a = reinterpret_cast<Out *>(rowOf(&job.destinations[3], y));
        size_t x = x0;
#if defined(__x86_64__) || defined(__i386__)
        if constexpr (std::is_same_v<In, uint8_t> && std::is_same_v<Out, uint8_t>) {
            // The vector path needs pixels of exactly three bytes read forward, with red, green
            // and blue in that order; a 37-column run does 32 columns here and 5 in the loop
            // below.
            if (step == 3 && o0 == 0 && o1 == 1 && o2 == 2 && hasSSSE3()) {
                const size_t done = splitRGBRow(p, r + x, g + x, b + x, x1 - x);
                x += done;
                p += ptrdiff_t(done) * step;
            }
        }
#endif
        for (; x < x1; ++x, p += step) {
            const In *s = reinterpret_cast<const In *>(p);
            r[x] = convertSample<In, Out>(s[o0]);
            g[x] = convertSample<In, Out>(s[o1]);
            b[x] = convertSample<In, Out>(s[o2]);
        }
        std::fill(a + x0, a + x1, full);
    } else {
        Out *out = reinterpret_cast<Out *>(rowOf(&job.destinations[0], y)) + 4 * x0;
        for (size_t x = x0; x < x1; ++x, p += step, out += 4) {
            const In *s = reinterpret_cast<const In *>(p);
            out[0] = convertSample<In, Out>(s[o0]);
            out[1] = convertSample<In, Out>(s[o1]);
            out[2] = convertSample<In, Out>(s[o2]);
            out[3] = full;
        }
    }
}

template<typename In, typename Out, bool Planar>
void place(const Job &job)
{
    const vImage_Buffer &first = job.destinations[0];
    const size_t width = first.width, height = first.height;
    // Along a source row the reads are sequential; a turned placement walks source columns,
    // so it goes in tiles whose source rows stay in the cache.
    const bool sequential = job.alongRows;
    constexpr size_t kTile = 64;
    // For height 100 turned, this gives (100 + 63) / 64 = 2 bands, rows 0..63 and 64..99; read
    // along rows, it gives 100 bands of one row each.
    const size_t bands = sequential ? height : (height + kTile - 1) / kTile;
    const size_t bandRows = sequential ? 1 : kTile;
    const auto placeBands = [&](size_t firstBand, size_t endBand) {
        for (size_t band = firstBand; band < endBand; ++band) {
            const size_t y0 = band * bandRows, y1 = std::min(height, y0 + bandRows);
            if (sequential) {
                placeRun<In, Out, Planar>(job, y0, 0, width);
                continue;
            }
            // Within a band the work goes tile by tile across the columns, each tile row by row,
            // so successive runs read neighbouring source pixels while those source rows are still
            // cached.
            for (size_t x0 = 0; x0 < width; x0 += kTile)
                for (size_t y = y0; y < y1; ++y)
                    placeRun<In, Out, Planar>(job, y, x0, std::min(width, x0 + kTile));
        }
    };
    if (job.onCallingThread)
        placeBands(0, bands);
    else
        platform::forEachRowRange(bands, width * bandRows * 4 * sizeof(Out), placeBands);
}

bool inside(long value, size_t size)
{
    return value >= 0 && value < long(size);
}

} // namespace

// Every check runs before any write, so a rejected call leaves all destinations untouched.
vImage_Error MCPlaceOpaquePixels(const vImage_Buffer &source, size_t sourceBitsPerComponent, size_t stride,
                                 const int colourOffsets[3], const MCPixelPlacement &placement,
                                 const vImage_Buffer *destinations, bool planar, bool floatDestination,
                                 bool onCallingThread)
{
    if (!source.data || !destinations || !colourOffsets)
        return kvImageNullPointerArgument;
    const size_t outBytes = floatDestination ? sizeof(float) : 1;
    // Four planes are checked when planar, otherwise only the one interleaved buffer; each must
    // match the first one's size and hold a full row of its components.
    for (size_t k = 0; k < (planar ? 4u : 1u); ++k) {
        const vImage_Buffer &d = destinations[k];
        if (!d.data || d.width == 0 || d.height == 0 || d.rowBytes < d.width * outBytes * (planar ? 1 : 4) ||
            d.width != destinations[0].width || d.height != destinations[0].height)
            return kvImageInvalidParameter;
    }
    if ((sourceBitsPerComponent != 8 && sourceBitsPerComponent != 16) || stride == 0)
        return kvImageInvalidParameter;
    for (int c = 0; c < 3; ++c)
        if (colourOffsets[c] < 0 || size_t(colourOffsets[c]) >= stride)
            return kvImageInvalidParameter;
    const size_t inBytes = sourceBitsPerComponent / 8;
    // A source row must hold width pixels of stride samples; 100 pixels of four 16-bit samples
    // need 800 bytes.
    if (source.rowBytes < source.width * stride * inBytes)
        return kvImageInvalidRowBytes;
    // Every destination pixel reads inside the source: the four corners do, and the steps are
    // straight lines between them.
    const long w = long(destinations[0].width) - 1, h = long(destinations[0].height) - 1;
    // For example, a 2×3 source turned into a 3×2 destination with u0 = 0, v0 = 2, dux = 0, dvx =
    // −1, duy = 1 and dvy = 0 maps the corners to (0,2), (0,0), (1,2) and (1,0), all inside.
    for (long cy : {0L, h})
        for (long cx : {0L, w})
            if (!inside(placement.u0 + cx * placement.dux + cy * placement.duy, source.width) ||
                !inside(placement.v0 + cx * placement.dvx + cy * placement.dvy, source.height))
                return kvImageRoiLargerThanInputBuffer;

    Job job;
    job.source = &source;
    job.destinations = destinations;
    for (int c = 0; c < 3; ++c)
        job.offsets[c] = size_t(colourOffsets[c]);
    const ptrdiff_t pixelBytes = ptrdiff_t(stride * inBytes), rowBytes = ptrdiff_t(source.rowBytes);
    // Each destination column moves dux source pixels and dvx source rows; in the turn above,
    // stepX is −rowBytes and stepY is one pixel's bytes.
    job.stepX = placement.dux * pixelBytes + placement.dvx * rowBytes;
    job.stepY = placement.duy * pixelBytes + placement.dvy * rowBytes;
    job.alongRows = placement.dvx == 0;
    job.onCallingThread = onCallingThread;
    job.origin = static_cast<const uint8_t *>(source.data) + placement.v0 * rowBytes + placement.u0 * pixelBytes;

    // Bits of kind: 4 for 16-bit input, 2 for float output and 1 for planes; 16-bit input into
    // float planes is 7, the default case.
    const int kind = (inBytes == 2 ? 4 : 0) + (floatDestination ? 2 : 0) + (planar ? 1 : 0);
    switch (kind) {
    case 0: place<uint8_t, uint8_t, false>(job); break;
    case 1: place<uint8_t, uint8_t, true>(job); break;
    case 2: place<uint8_t, float, false>(job); break;
    case 3: place<uint8_t, float, true>(job); break;
    case 4: place<uint16_t, uint8_t, false>(job); break;
    case 5: place<uint16_t, uint8_t, true>(job); break;
    case 6: place<uint16_t, float, false>(job); break;
    default: place<uint16_t, float, true>(job); break;
    }
    return kvImageNoError;
}
