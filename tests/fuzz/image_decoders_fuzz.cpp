// Feeds arbitrary bytes to every image decoder, the image source, the property reader and the
// maker-note writer.
// Build the whole tree with -DQUILLON_SANITIZE=ON as well so the codec glue is instrumented.
#include "platform/imageio/CGImageSource.h"
#include "platform/imageio/ImageDecoder.h"
#include "platform/imageio/MCMakerNote.h"
#include "platform/imageio/MCMetadataReader.h"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // A private copy, so reads past the end hit the sanitizer's red zone.
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    for (auto &decoder : platform::createAllDecoders()) {
        if (!decoder->open(bytes))
            continue;
        const size_t count = std::min<size_t>(decoder->count(), 4);
        for (size_t i = 0; i < count; ++i) {
            decoder->info(i);
            decoder->decode(i, 0);
            decoder->decode(i, 32);
            decoder->embeddedThumbnail(i, 0);
            decoder->formatProperties(i);
            if (auto rows = decoder->reducedRowReader(i, 32)) {
                std::vector<uint8_t> row(rows->width() * rows->components() * (rows->bitsPerComponent() / 8));
                for (size_t y = 0; y < rows->height() && rows->readRows(row.data(), row.size(), 1); ++y) {
                }
            }
        }
        decoder->exifBlock();
        decoder->xmpPacket();
    }
    platform::readImageMetadata(bytes);
    platform::readImageMetadataFromBlocks(bytes, bytes);
    platform::embeddedPreview(bytes, 0);
    // The maker note's own dates written as no date or moved, as a conversion that removes or
    // shifts the capture date writes them; its first entry given a value of its own, as a value
    // set that does not fit its field is.
    if (const std::optional<platform::StoredMakerNote> note = platform::findMakerNote(platform::exifTiffOf(bytes)))
        if (const std::optional<platform::MakerNoteLayout> layout = platform::makerNoteLayout(note->bytes, note->offset)) {
            QByteArray written = note->bytes;
            for (const char *make : {"SONY", "Canon"}) {
                platform::changeNoteClocks(written, note->offset, *layout, make, "ILCE-6000 EOS-1D Mark III",
                                           {platform::ClockChange::Blank, 0});
                written = note->bytes;
                platform::changeNoteClocks(written, note->offset, *layout, make, "ILCE-6000 EOS-1D Mark III",
                                           {platform::ClockChange::Move, 3600});
                written = note->bytes;
            }
            const std::vector<platform::MakerNoteEntry> entries = platform::makerNoteEntries(note->bytes, note->offset, *layout);
            if (!entries.empty()) {
                written = note->bytes;
                platform::makerNoteValueShared(entries, entries.front());
                platform::growMakerNoteEntryValue(written, note->offset, *layout, entries.front().entryAt, QByteArray(40, 'x'));
            }
        }
    const CGImageSourceRef source = CGImageSource::createWithData(bytes);
    source->copyPropertiesAtIndex(0);
    source->createThumbnailAtIndex(0, {{kCGImageSourceCreateThumbnailFromImageIfAbsent, true},
                                       {kCGImageSourceThumbnailMaxPixelSize, 64},
                                       {kCGImageSourceCreateThumbnailWithTransform, true}});
    return 0;
}
