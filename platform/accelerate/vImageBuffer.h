#pragma once

// Buffers of pixel kernels and their exchange with CGImage.
#include "platform/accelerate/vImageTypes.h"

// Maps a block of fresh memory of 1 MB or more that is about to be written whole: its pages
// are mapped in one call instead of one page fault for every 4 kB as it is first written (a
// fault costs several times what mapping the page in the call does, and batches of photos
// spend a sixth of their time in them), and from 4 MB on its whole 2 MB ranges are backed
// with 2 MB pages where the system offers them on request. Smaller blocks are left alone.
void MCMapFreshMemory(void *memory, size_t bytes);

// Makes blocks of 4 MB and more come straight from the system and go back to it when freed.
// Left to itself the C library raises that limit once such a block is freed and keeps later
// ones in its per-thread arenas, where a batch of photos leaves several full-size photos'
// worth of freed memory held. Smaller blocks (rows and bands of the kernels, small planes)
// stay in the arenas up to 8 MB at their top instead of going back at 128 kB: every
// kernel call would otherwise fault its scratch memory in anew. The arenas are as many as
// the processors, threads beyond them sharing one: the C library gives every thread that
// allocates an arena of its own (up to eight for each processor), reserves 64 MB of address
// space for each and never gives one back, so threads started for a while (the decoders of a
// batch that decode ahead) would leave that reserved for the rest of the run, and a photo
// tried again alone under a limit on address space would find it taken. Programs that
// convert call it once at start.
void MCReturnLargeBlocksToTheSystem();

// Hands the memory the C library holds free (at the top of its arenas and in their free
// blocks) back to the system: before work that needs all the memory it can have, such as a
// photo tried again alone after memory ran out.
void MCReturnFreeMemoryToTheSystem();

// Pixel memory that is used again. A batch decodes, places, resamples and writes photo after
// photo through blocks of the same few sizes; fresh blocks from the system come as untouched
// pages that the kernel clears and maps one fault at a time, which cost a conversion more
// than a third of its time. While an MCPixelMemoryReuse lives (a batch holds one), blocks of
// 1 MB and more given back with MCReleasePixelMemory are kept (up to kMCKeptPixelMemory
// bytes) and handed out again for a request of about their size, already mapped; when the
// last one ends they go back to the system, so an idle program holds none. Outside such a
// scope a block given back is freed at once. Every block is one of the C library's (64-byte
// aligned, 2 MB pages for large ones): free() remains a correct way to release one, it only
// bypasses the reuse. All of these are safe from any thread.
inline constexpr size_t kMCKeptPixelMemory = size_t(64) << 20;
void *MCAllocatePixelMemory(size_t bytes);
// The same, its fresh pages not mapped yet (a kept block may come already mapped): for a
// writer that fills the block from the start as its data arrives and maps each part with
// MCMapFreshMemory as it gets there, so the part it never reaches (the rows a damaged file
// never delivers) is never taken from the system.
void *MCReservePixelMemory(size_t bytes);
void MCReleasePixelMemory(void *memory);

class MCPixelMemoryReuse
{
public:
    MCPixelMemoryReuse();
    ~MCPixelMemoryReuse();
    MCPixelMemoryReuse(const MCPixelMemoryReuse &) = delete;
    MCPixelMemoryReuse &operator=(const MCPixelMemoryReuse &) = delete;
};

// Allocates height rows of width pixels of `bitsPerPixel` (row length rounded up to 16 bytes)
// and fills `buffer` (large buffers in 2 MB pages, see above); the memory is released with
// MCReleasePixelMemory (or free()). With kvImageNoAllocate only the fields are filled. Zero sides or bits per pixel
// are −21773, a failed allocation −21771.
vImage_Error vImageBuffer_Init(vImage_Buffer *buffer, vImagePixelCount height, vImagePixelCount width,
                               uint32_t bitsPerPixel, vImage_Flags flags);

// Decodes `image` into a new buffer (released with MCReleasePixelMemory) in `format`. A format whose bits
// per pixel are 0 is filled in with the image's own format first. Images already in the
// format (same component and pixel sizes, bitmap info and an equivalent colour space) are
// copied row by row; any other format is −21778. `backgroundColor` is not used.
vImage_Error vImageBuffer_InitWithCGImage(vImage_Buffer *buffer, vImage_CGImageFormat *format,
                                          const double *backgroundColor, const CGImageRef &image,
                                          vImage_Flags flags);

// The format of an image as a vImage format record (no decode array).
vImage_CGImageFormat vImageFormatOfImage(const CGImage &image);

// A new image with a copy of the buffer's pixels in `format`; nullptr (and *error, when given,
// set) when the buffer or format is missing or inconsistent.
CGImageRef vImageCreateCGImageFromBuffer(const vImage_Buffer *buffer, const vImage_CGImageFormat *format,
                                         vImage_Flags flags, vImage_Error *error);
