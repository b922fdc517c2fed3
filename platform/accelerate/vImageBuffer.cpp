/*
 * Allocates pixel memory, tunes how the C library and the kernel back it, and copies pixels
 * between vImage buffers and CGImage. Both allocation entry points go through pixelMemory.
 * Requests of 1 MB and more first take the closest-fitting block from a mutex-guarded pool;
 * otherwise they get a fresh 64-byte-aligned block that is either pre-mapped or given large-page
 * advice only. MCReleasePixelMemory pools blocks only while an MCPixelMemoryReuse scope lives,
 * evicting the oldest past kMCKeptPixelMemory, and the last scope to end frees them all.
 */
#include "platform/accelerate/vImageBuffer.h"

#include "platform/graphics/CGColorSpace.h"
#include "platform/graphics/CGImage.h"
#include "platform/imageio/ImageDecoder.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <mutex>
#include <vector>

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

namespace {

constexpr uintptr_t kLargePage = uintptr_t(2) << 20;

// Applies `advice` to the whole pages of `alignment` bytes inside [memory, memory + bytes).
void adviseWholePages(void *memory, size_t bytes, uintptr_t alignment, int advice)
{
    // Start rounds up and end rounds down to the alignment, so only whole pages are advised; 5 MB
    // from address 1 MB with 2 MB pages advises [2 MB, 6 MB), and a range holding no whole page is
    // left alone.
    const uintptr_t start = (reinterpret_cast<uintptr_t>(memory) + alignment - 1) & ~(alignment - 1);
    const uintptr_t end = (reinterpret_cast<uintptr_t>(memory) + bytes) & ~(alignment - 1);
    if (end > start)
        madvise(reinterpret_cast<void *>(start), end - start, advice);
}

} // namespace

void MCMapFreshMemory(void *memory, size_t bytes)
{
    if (!memory || bytes < (size_t(1) << 20))
        return;
    // Large-page advice starts at two large pages, 4 MB. Population uses the system page size, so
    // every whole page in the block is covered.
    if (bytes >= 2 * kLargePage)
        adviseWholePages(memory, bytes, kLargePage, MADV_HUGEPAGE);
#if defined(MADV_POPULATE_WRITE)
    // Kernels before 5.14 refuse the advice; the pages then come one fault at a time.
    adviseWholePages(memory, bytes, uintptr_t(sysconf(_SC_PAGESIZE)), MADV_POPULATE_WRITE);
#endif
}

void MCReturnLargeBlocksToTheSystem()
{
#if defined(__GLIBC__)
    mallopt(M_MMAP_THRESHOLD, 4 * 1024 * 1024);
    mallopt(M_TRIM_THRESHOLD, 8 * 1024 * 1024);
    // The arena count is the number of online processors clamped to 2..64, so one processor still
    // gets 2 arenas and 128 processors get 64.
    mallopt(M_ARENA_MAX, int(std::clamp<long>(sysconf(_SC_NPROCESSORS_ONLN), 2, 64)));
#endif
}

void MCReturnFreeMemoryToTheSystem()
{
#if defined(__GLIBC__)
    // Pad 0 keeps no extra free space at the top of the main heap.
    malloc_trim(0);
#endif
}

namespace {

// Blocks below 1 MB are never put into the pool, nor looked for in it.
constexpr size_t kKeptMinimum = size_t(1) << 20;

struct KeptBlock
{
    void *memory;
    size_t capacity;
};

// Blocks given back and not yet handed out again, oldest first.
struct PixelMemoryPool
{
    std::mutex lock;
    std::vector<KeptBlock> kept;
    // The sum of the capacities in kept, compared against kMCKeptPixelMemory on each release.
    size_t keptBytes = 0;
    int reuses = 0; // living MCPixelMemoryReuse scopes
};

PixelMemoryPool &pixelMemoryPool()
{
    // Never destroyed: threads may still give blocks back while the program ends.
    static auto *pool = new PixelMemoryPool;
    return *pool;
}

size_t capacityOf(void *memory)
{
#if defined(__GLIBC__)
    // The usable size may exceed the request, and later requests are matched against that
    // capacity.
    return malloc_usable_size(memory);
#else
    (void)memory;
    // Zero is below kKeptMinimum, so every release frees the block at once.
    return 0; // nothing is kept
#endif
}

} // namespace

namespace {

// A kept block of about `bytes`, else a fresh one, mapped at once when `map`.
void *pixelMemory(size_t bytes, bool map)
{
    if (bytes == 0)
        return nullptr;
    if (bytes >= kKeptMinimum) {
        // The smallest kept block that fits and wastes at most a quarter of the request.
        PixelMemoryPool &pool = pixelMemoryPool();
        std::lock_guard guard(pool.lock);
        // An 8 MB request takes the smallest kept block between 8 and 10 MB; a 12 MB block stays
        // in the pool and a fresh block is allocated instead.
        const size_t most = bytes + bytes / 4;
        auto best = pool.kept.end();
        for (auto it = pool.kept.begin(); it != pool.kept.end(); ++it)
            if (it->capacity >= bytes && it->capacity <= most && (best == pool.kept.end() || it->capacity < best->capacity))
                best = it;
        if (best != pool.kept.end()) {
            void *memory = best->memory;
            pool.keptBytes -= best->capacity;
            pool.kept.erase(best);
            // A reused block gets no advice here, whatever map asks.
            return memory;
        }
    }
    void *memory = nullptr;
    // The allocation is 64-byte aligned; a failure is reported through noteOutOfMemory and returns
    // null.
    if (posix_memalign(&memory, 64, bytes) != 0) {
        // Told apart from broken data where a decoder or a bitmap gives up for want of it.
        platform::noteOutOfMemory();
        return nullptr;
    }
    if (map)
        MCMapFreshMemory(memory, bytes);
    else if (bytes >= 2 * kLargePage)
        adviseWholePages(memory, bytes, kLargePage, MADV_HUGEPAGE);
    return memory;
}

} // namespace

void *MCAllocatePixelMemory(size_t bytes) { return pixelMemory(bytes, true); }

void *MCReservePixelMemory(size_t bytes) { return pixelMemory(bytes, false); }

void MCReleasePixelMemory(void *memory)
{
    if (!memory)
        return;
    const size_t capacity = capacityOf(memory);
    // Only blocks between 1 MB and kMCKeptPixelMemory can be pooled; a larger one alone would
    // exceed the limit.
    if (capacity < kKeptMinimum || capacity > kMCKeptPixelMemory) {
        std::free(memory);
        return;
    }
    std::vector<void *> surplus;
    {
        PixelMemoryPool &pool = pixelMemoryPool();
        std::unique_lock guard(pool.lock);
        // With no reuse scope alive, the block is freed after unlocking, so free never runs under
        // the pool lock.
        if (pool.reuses == 0) {
            guard.unlock();
            std::free(memory);
            return;
        }
        pool.kept.push_back({memory, capacity});
        pool.keptBytes += capacity;
        // The oldest blocks go first: sizes of an earlier kind of work are the least likely asked again.
        size_t drop = 0;
        // The new block sits at the back and its capacity is at most the limit, so eviction from
        // the front stops before reaching it; evicted blocks are freed after the lock is released.
        while (pool.keptBytes > kMCKeptPixelMemory) {
            pool.keptBytes -= pool.kept[drop].capacity;
            surplus.push_back(pool.kept[drop++].memory);
        }
        pool.kept.erase(pool.kept.begin(), pool.kept.begin() + long(drop));
    }
    for (void *block : surplus)
        std::free(block);
}

MCPixelMemoryReuse::MCPixelMemoryReuse()
{
    PixelMemoryPool &pool = pixelMemoryPool();
    std::lock_guard guard(pool.lock);
    // Scopes may nest or overlap across threads; only the count matters.
    ++pool.reuses;
}

MCPixelMemoryReuse::~MCPixelMemoryReuse()
{
    std::vector<KeptBlock> kept;
    {
        PixelMemoryPool &pool = pixelMemoryPool();
        std::lock_guard guard(pool.lock);
        // Only the last scope to end empties the pool; the list is swapped out under the lock and
        // its blocks are freed outside it.
        if (--pool.reuses > 0)
            return;
        kept.swap(pool.kept);
        pool.keptBytes = 0;
    }
    for (const KeptBlock &block : kept)
        std::free(block.memory);
}

vImage_Error vImageBuffer_Init(vImage_Buffer *buffer, vImagePixelCount height, vImagePixelCount width,
                               uint32_t bitsPerPixel, vImage_Flags flags)
{
    if (!buffer)
        return kvImageNullPointerArgument;
    if (height == 0 || width == 0 || bitsPerPixel == 0)
        return kvImageInvalidParameter;
    // Rejects sizes whose width × bits × height would not fit in size_t.
    if (width > std::numeric_limits<size_t>::max() / bitsPerPixel / height)
        return kvImageMemoryAllocationError;
    // Bits round up to whole bytes, then bytes round up to a multiple of 16: 3 pixels of 24 bits
    // are 9 bytes, stored in rows of 16.
    const size_t rowBytes = ((size_t(width) * bitsPerPixel + 7) / 8 + 15) & ~size_t(15);
    buffer->height = height;
    buffer->width = width;
    buffer->rowBytes = rowBytes;
    // Even without allocation the geometry is set, so a caller can size its own memory as rowBytes
    // × height.
    if (flags & kvImageNoAllocate) {
        buffer->data = nullptr;
        return kvImageNoError;
    }
    void *memory = MCAllocatePixelMemory(rowBytes * height);
    if (!memory) {
        buffer->data = nullptr;
        return kvImageMemoryAllocationError;
    }
    buffer->data = memory;
    return kvImageNoError;
}

vImage_CGImageFormat vImageFormatOfImage(const CGImage &image)
{
    vImage_CGImageFormat format;
    format.bitsPerComponent = uint32_t(image.bitsPerComponent());
    format.bitsPerPixel = uint32_t(image.bitsPerPixel());
    format.colorSpace = image.colorSpace();
    format.bitmapInfo = image.bitmapInfo();
    format.version = 0;
    format.decode = nullptr;
    format.renderingIntent = image.renderingIntent();
    return format;
}

vImage_Error vImageBuffer_InitWithCGImage(vImage_Buffer *buffer, vImage_CGImageFormat *format, const double *,
                                          const CGImageRef &image, vImage_Flags flags)
{
    if (!buffer || !format || !image)
        return kvImageNullPointerArgument;
    // A zero bitsPerPixel marks an empty format record, which is replaced with the image's own
    // format before the comparison.
    if (format->bitsPerPixel == 0)
        *format = vImageFormatOfImage(*image);
    // No conversion is done: any difference in sizes, bitmap info or colour space, or a decode
    // array, is refused.
    if (format->bitsPerComponent != image->bitsPerComponent() || format->bitsPerPixel != image->bitsPerPixel() ||
        format->bitmapInfo != image->bitmapInfo() ||
        !CGColorSpaceEqualToColorSpace(format->colorSpace, image->colorSpace()) || format->decode)
        return kvImageInvalidImageFormat;
    const vImage_Error status = vImageBuffer_Init(buffer, image->height(), image->width(), format->bitsPerPixel,
                                                  flags & ~kvImageNoAllocate);
    if (status != kvImageNoError)
        return status;
    // Only each row's pixel bytes are copied; the padding up to rowBytes is left as allocated.
    const size_t rowLength = (image->width() * image->bitsPerPixel() + 7) / 8;
    auto *out = static_cast<uint8_t *>(buffer->data);
    for (size_t y = 0; y < image->height(); ++y)
        std::memcpy(out + y * buffer->rowBytes, image->row(y), rowLength);
    return kvImageNoError;
}

CGImageRef vImageCreateCGImageFromBuffer(const vImage_Buffer *buffer, const vImage_CGImageFormat *format,
                                         vImage_Flags, vImage_Error *error)
{
    // Each failure returns a null image and sets *error when it is given.
    auto fail = [error](vImage_Error code) {
        if (error)
            *error = code;
        return CGImageRef();
    };
    if (!buffer || !format || !buffer->data)
        return fail(kvImageNullPointerArgument);
    if (buffer->width == 0 || buffer->height == 0 || format->bitsPerPixel == 0)
        return fail(kvImageInvalidParameter);
    const size_t rowLength = (size_t(buffer->width) * format->bitsPerPixel + 7) / 8;
    if (buffer->rowBytes < rowLength)
        return fail(kvImageInvalidRowBytes);
    // The image gets rows packed to rowLength, without the buffer's padding.
    QByteArray pixels;
    pixels.resize(qsizetype(rowLength * buffer->height));
    // The copy goes ahead only if the array holds exactly the packed size; otherwise the call
    // reports an allocation failure.
    if (size_t(pixels.size()) != rowLength * buffer->height)
        return fail(kvImageMemoryAllocationError);
    const auto *in = static_cast<const uint8_t *>(buffer->data);
    for (size_t y = 0; y < buffer->height; ++y)
        std::memcpy(pixels.data() + y * rowLength, in + y * buffer->rowBytes, rowLength);
    CGImageRef image = CGImage::create(buffer->width, buffer->height, format->bitsPerComponent, format->bitsPerPixel,
                                       rowLength, format->colorSpace, format->bitmapInfo, pixels,
                                       format->renderingIntent);
    if (!image)
        return fail(kvImageInvalidImageFormat);
    if (error)
        *error = kvImageNoError;
    return image;
}
