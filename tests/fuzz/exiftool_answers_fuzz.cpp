// Feeds arbitrary bytes to the parsers of the metadata tool's answers (its -php tag lists, its
// verbose listing of where each value is stored).
#include "app/metadata/ExifTool.h"
#include "app/metadata/MCStoredFields.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    ExifTool::parsePHPTagList(bytes);
    for (const metadataplan::StoredField &field : metadataplan::storedFields(bytes, {"SensorSerialNumber", "SerialNumber", "Sony_0x2024"}, false))
        metadataplan::hiddenText(field);
    return 0;
}
