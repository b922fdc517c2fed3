/*
 * Writes ICC profiles through lcms2 from a named colour space's ICC data with a new description
 * and an optional device class, and overwrites the XYZ numbers of chosen tags in raw ICC bytes.
 */
#include "tests/support/TestProfiles.h"

#include <QtEndian>

#include "platform/graphics/CGColorSpace.h"

#include <QFile>

#include <lcms2.h>

namespace testsupport {

bool writeProfile(const QString &path, const QString &spaceName, const QString &description, uint32_t profileClass)
{
    const CGColorSpaceRef space = CGColorSpace::createWithName(spaceName);
    if (!space)
        return false;
    const QByteArray data = space->iccData();
    cmsHPROFILE profile = cmsOpenProfileFromMem(data.constData(), cmsUInt32Number(data.size()));
    if (!profile)
        return false;
    cmsMLU *text = cmsMLUalloc(nullptr, 1);
    const std::wstring wide = description.toStdWString();
    bool ok = cmsMLUsetWide(text, "en", "US", wide.c_str()) && cmsWriteTag(profile, cmsSigProfileDescriptionTag, text);
    cmsMLUfree(text);
    if (profileClass != 0)
        cmsSetDeviceClass(profile, cmsProfileClassSignature(profileClass));
    ok = ok && cmsSaveProfileToFile(profile, QFile::encodeName(path).constData());
    cmsCloseProfile(profile);
    return ok;
}

QByteArray withColorant(QByteArray icc, const char *signature, const std::array<qint32, 3> &xyz)
{
    if (icc.size() < 132)
        return icc;
    const auto *bytes = reinterpret_cast<const uchar *>(icc.constData());
    const quint32 count = qFromBigEndian<quint32>(bytes + 128);
    // After the 128-byte header and the 4-byte count come 12-byte entries (signature, offset,
    // size); the loop stops before any entry that would run past the end.
    for (quint32 i = 0; i < count && 132 + 12 * qsizetype(i + 1) <= icc.size(); ++i) {
        const qsizetype entry = 132 + 12 * qsizetype(i);
        const qsizetype data = qFromBigEndian<quint32>(bytes + entry + 4);
        // An XYZ tag holds its type and reserved bytes, then three 4-byte numbers, so 20 bytes
        // must fit; a tag at offset 400 gets them at 408, 412 and 416.
        if (icc.mid(entry, 4) != signature || data + 20 > icc.size())
            continue;
        for (int k = 0; k < 3; ++k)
            qToBigEndian<qint32>(xyz[size_t(k)], icc.data() + data + 8 + 4 * k);
    }
    return icc;
}

} // namespace testsupport
