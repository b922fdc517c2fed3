#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <functional>

namespace platform {

// The PNG `png` without the text chunks (tEXt, zTXt, iTXt) whose keyword `removes` answers true
// for; every other byte as it was. Empty when none goes, or when `png` is no PNG or its chunks
// break off before the end of the image (a file that cannot be walked is left alone).
QByteArray pngWithoutTextChunks(const QByteArray &png, const std::function<bool(QByteArrayView keyword)> &removes);

} // namespace platform
