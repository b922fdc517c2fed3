/*
 * Holds three bitmap stages. The mask stage loads a picture chosen by path and applies it as the
 * bitmap's alpha. The two colour stages share an RGB colour built from three double parameters and
 * either flatten transparency onto that colour or turn that colour into transparency. The mask's
 * path is saved as a bookmark and decoded back into a path, and dictionaries carrying a plain path
 * are still accepted. m_lock guards the mask's path and cached picture and the colour components;
 * conversion copies them under the lock and then works outside it.
 */
#include "app/stages/MCConvertAlpha.h"

#include "app/engine/bitmap/MCBitmap.h"
#include "app/stages/MCAdjustmentStage.h"
#include "halvard/imageio/MCImageFunctions.h"
#include "halvard/system/MCSandboxHelper.h"
#include "platform/core/MCBundle.h"
#include "platform/graphics/CGImage.h"

#include <QCoreApplication>
#include <QDir>

#include <algorithm>
#include <cmath>

const QString MCConvertAlphaMask::kImageURLKey = QStringLiteral("imageURL");
// This key is written and read only as a plain-text fallback for the mask location in
// dictionaries.
const QString MCConvertAlphaMask::kImagePathKey = QStringLiteral("imagePath");
const QString MCAlphaColorStage::kRedKey = QStringLiteral("red");
const QString MCAlphaColorStage::kGreenKey = QStringLiteral("green");
const QString MCAlphaColorStage::kBlueKey = QStringLiteral("blue");

// ---------------------------------------------------------------- Alpha Mask

MCConvertAlphaMask::MCConvertAlphaMask() { assignParameterValue(kImageURLKey, defaultMaskURL()); }

const MCStageParameters &MCConvertAlphaMask::parameters() const
{
    // The path is compared and hashed as text; it is stored as a bookmark (encodeParameter).
    static const MCStageParameters table = {
        {.name = kImageURLKey, .type = MCStageParameterType::String, .defaultValue = QString(), .hashFactor = 1,
         .storedKind = MCPropertyListKind::Data}, // a bookmark
    };
    return table;
}

QStringList MCConvertAlphaMask::maskURLs()
{
    // Only .jpg files in the resources' "Masks" folder are listed, sorted by name.
    const QDir folder(platform::pathForResource(QStringLiteral("Masks")));
    QStringList paths;
    for (const QString &name : folder.entryList({QStringLiteral("*.jpg")}, QDir::Files, QDir::Name))
        paths.append(folder.absoluteFilePath(name));
    return paths;
}

QString MCConvertAlphaMask::defaultMaskURL()
{
    const QStringList paths = maskURLs();
    // This is empty when that folder holds no .jpg file; an empty path then makes conversion leave
    // the alpha unchanged.
    return paths.isEmpty() ? QString() : paths.first();
}

CGImageRef MCConvertAlphaMask::imageLocked() const
{
    // The caller must hold m_lock. A picture that fails to load or has a zero width or height is
    // not cached, so each later call tries again.
    if (!m_image && !m_path.isEmpty()) {
        CGImageRef image = MCCreateImageWithURL(m_path);
        if (image && image->width() > 0 && image->height() > 0)
            m_image = std::move(image); // a failure keeps nothing and is tried again
    }
    return m_image;
}

CGImageRef MCConvertAlphaMask::image() const
{
    std::lock_guard<std::mutex> locked(m_lock);
    return imageLocked();
}

void MCConvertAlphaMask::releaseImage()
{
    // The next image() call reloads the picture from m_path.
    std::lock_guard<std::mutex> locked(m_lock);
    m_image.reset();
}

void MCConvertAlphaMask::parameterDidChange(const QString &name)
{
    if (name != kImageURLKey)
        return;
    std::lock_guard<std::mutex> locked(m_lock);
    // The path and the cache are reset together under one lock, so a conversion never pairs the
    // new path with the old picture.
    m_path = imageURL();
    m_image.reset();
}

QVariant MCConvertAlphaMask::encodeParameter(const MCStageParameter &parameter, const QVariant &value) const
{
    if (parameter.name != kImageURLKey)
        return MCConvertStage::encodeParameter(parameter, value);
    return bookmarkOfPath(value);
}

std::optional<QVariant> MCConvertAlphaMask::decodeParameter(const MCStageParameter &parameter,
                                                            const QVariant &stored) const
{
    if (parameter.name != kImageURLKey)
        return MCConvertStage::decodeParameter(parameter, stored);
    if (!stored.isValid())
        return std::nullopt; // no key: "imagePath" or the default
    // A bookmark replaces the default even when it names nothing. The path of a file that is
    // gone is kept, so converting fails and names it instead of dropping the mask unnoticed.
    if (stored.typeId() != QMetaType::QByteArray)
        return QVariant(QString());
    return QVariant(MCURLExtensions::URLPathFromSecurityScopedBookmark(stored.toByteArray()));
}

QVariantMap MCConvertAlphaMask::dictionaryRepresentation() const
{
    QVariantMap dictionary = MCConvertStage::dictionaryRepresentation();
    const QString path = imageURL();
    // The plain path is added only when the base dictionary lacks the bookmark key, so a
    // dictionary carries one form of the mask location, not both.
    if (!path.isEmpty() && !dictionary.contains(kImageURLKey))
        dictionary.insert(kImagePathKey, path);
    return dictionary;
}

void MCConvertAlphaMask::initWithDictionary(const QVariantMap &dictionary)
{
    MCConvertStage::initWithDictionary(dictionary);
    // A bookmark key wins over a plain path. A non-string "imagePath" is ignored, and the value is
    // left as the base initialisation set it.
    if (!dictionary.contains(kImageURLKey) && dictionary.value(kImagePathKey).typeId() == QMetaType::QString)
        assignParameterValue(kImageURLKey, dictionary.value(kImagePathKey).toString());
}

std::shared_ptr<MCConvertStage> MCConvertAlphaMask::copy() const
{
    std::shared_ptr<MCConvertStage> stage = MCConvertStage::copy();
    auto &copied = static_cast<MCConvertAlphaMask &>(*stage);
    // scoped_lock takes both mutexes without an order-dependent deadlock. Sharing the cached
    // picture means the copy does not reload it.
    std::scoped_lock locked(m_lock, copied.m_lock);
    copied.m_image = m_image; // the loaded mask is shared
    return stage;
}

bool MCConvertAlphaMask::convertBitmap(MCBitmap *bitmap, QVariantMap &, const MCFile *file, MCError *error)
{
    if (!isActive())
        return true;
    QString path;
    CGImageRef mask;
    {
        std::lock_guard<std::mutex> locked(m_lock);
        path = m_path;
        mask = imageLocked();
    }
    // This check comes before the bitmap check, so an empty path succeeds even for a null bitmap.
    if (path.isEmpty())
        return true; // no mask chosen: the alpha stays as it is
    if (!mask) {
        MCError failure = stageFailureError(file);
        failure.setLocalizedFailureReason(
            QCoreApplication::translate("MCConvertStage", "The mask picture “%1” cannot be read.").arg(path));
        failure.setLocalizedRecoverySuggestion(
            QCoreApplication::translate("MCConvertStage", "Choose another mask in the action, and then try again."));
        failure.setUserInfoValue(MCFilePathErrorKey, path);
        return MCSetError(error, failure);
    }
    // A null bitmap with a readable mask returns false without setting `error`.
    if (!bitmap)
        return false;
    return bitmap->applyAlphaMask(mask, error);
}

// ---------------------------------------------------------------- Alpha to Color, Color to Alpha

const MCStageParameters &MCAlphaColorStage::parameters() const
{
    using MCAdjustmentStage::doubleParameter;
    // Hash mix: lround(7 × red) XOR lround(11 × green) XOR lround(17 × blue).
    static const MCStageParameters table = {
        doubleParameter(kRedKey, 0.5, 0.0, 1.0, 7.0, 1),
        doubleParameter(kGreenKey, 0.5, 0.0, 1.0, 11.0, 1),
        doubleParameter(kBlueKey, 0.5, 0.0, 1.0, 17.0, 1),
    };
    return table;
}

void MCAlphaColorStage::parameterDidChange(const QString &name)
{
    // The parameter's name selects its slot: "green" gives 1, and any other name is ignored.
    const int index = name == kRedKey ? 0 : name == kGreenKey ? 1 : name == kBlueKey ? 2 : -1;
    if (index < 0)
        return;
    const double value = doubleValue(name);
    std::lock_guard<std::mutex> locked(m_lock);
    m_components[index] = value;
}

std::optional<QColor> MCAlphaColorStage::color() const
{
    double components[3];
    {
        std::lock_guard<std::mutex> locked(m_lock);
        // The components are copied under the lock so all three come from one consistent state.
        std::copy(std::begin(m_components), std::end(m_components), components);
    }
    for (double c : components) {
        // A NaN or infinite component gives no colour, and the converters then return false.
        if (!std::isfinite(c))
            return std::nullopt;
    }
    // Each component is clamped into 0–1: 1.3 becomes 1.0 and −0.2 becomes 0.0.
    return QColor::fromRgbF(float(std::clamp(components[0], 0.0, 1.0)), float(std::clamp(components[1], 0.0, 1.0)),
                            float(std::clamp(components[2], 0.0, 1.0)), 1.0f);
}

bool MCConvertAlphaToColor::convertBitmap(MCBitmap *bitmap, QVariantMap &, const MCFile *, MCError *error)
{
    if (!isActive())
        return true;
    const std::optional<QColor> backdrop = color();
    // An inactive stage has already returned success above. From here, a null bitmap or a
    // non-finite colour fails without setting `error`.
    if (!bitmap || !backdrop)
        return false;
    return bitmap->alphaToColor(*backdrop, error);
}

bool MCConvertColorToAlpha::convertBitmap(MCBitmap *bitmap, QVariantMap &, const MCFile *, MCError *error)
{
    if (!isActive())
        return true;
    const std::optional<QColor> key = color();
    // This follows the same rules as the alpha-to-colour stage; the colour is the one made
    // transparent.
    if (!bitmap || !key)
        return false;
    return bitmap->colorToAlpha(*key, error);
}
