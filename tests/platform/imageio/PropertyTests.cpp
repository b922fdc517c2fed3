/*
 * Checks the properties, capture dates and thumbnails that CGImageSource reads from JPEG, TIFF,
 * PNG, WebP, GIF and HEIC files, and the type each value takes. The PropertyTest fixture makes a
 * solid-colour image with ImageMagick's convert and writes the metadata under test with exiftool,
 * skipping when either tool is missing. Other tests build their bytes in memory: an XMP packet
 * handed straight to the metadata reader, a HEIC written through libheif, and a Qt-made PNG with
 * text chunks spliced in after its header. Each expectation is read back through
 * copyPropertiesAtIndex, createThumbnailAtIndex or the capture-date helper.
 */
#include "tests/platform/imageio/ImageFixtures.h"
#include "tests/support/TestSupport.h"

#include "platform/graphics/CGColorSpace.h"
#include "platform/graphics/CGImage.h"
#include "platform/imageio/CGImageSource.h"
#include "platform/imageio/MCDateText.h"
#include "platform/imageio/MCImageProperties.h"
#include "platform/imageio/MCMetadataBlocks.h"
#include "platform/imageio/MCMetadataReader.h"

#include <gtest/gtest.h>

#include <libheif/heif.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QtEndian>

#include <cstring>

using testsupport::pngChunk;

namespace {

// Fixture for the tests that need external tools; every test gets its own temporary folder, and
// the images it makes go there.
class PropertyTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Skipping here skips the whole test body. A missing tool therefore reports a skip rather
        // than a string of failed lookups.
        if (!fixtures::haveTools())
            GTEST_SKIP() << "convert and exiftool are needed to make the test images";
        m_folder = testsupport::makeTemporaryFolder(QStringLiteral("properties"));
    }

    // Makes a `size` image of one colour, rgb(200,100,50) at 8 bits a sample, as `name` in the
    // test folder. It then writes `tags` into it as exiftool arguments and returns the path.
    QString image(const QString &name, const QStringList &tags, const QString &size = QStringLiteral("40x20"))
    {
        const QString path = fixtures::make(m_folder, name, {"-size", size, "xc:rgb(200,100,50)", "-depth", "8"});
        // EXPECT rather than ASSERT, because an ASSERT cannot be used in a method that returns a
        // value. An empty path still comes back and fails the caller's later checks.
        EXPECT_FALSE(path.isEmpty());
        // An empty list leaves the file untagged, as the thumbnail test needs for plain.png.
        if (!tags.isEmpty()) {
            EXPECT_TRUE(fixtures::tag(path, tags));
        }
        return path;
    }

    // Reads the properties of the first image. A file that cannot be opened gives an empty map, so
    // each lookup fails by comparison instead of dereferencing a null source.
    static QVariantMap properties(const QString &path)
    {
        const CGImageSourceRef source = CGImageSource::createWithURL(path);
        return source ? source->copyPropertiesAtIndex(0) : QVariantMap();
    }

    // Per-test folder. The GIF test writes behind.gif into it and the HEIC test writes phone.heic.
    QString m_folder;
};

TEST_F(PropertyTest, ExifTiffGpsAndAuxWithThePlatformsTypes)
{
    // The EXIF resolution tags are set explicitly because the DPI properties are checked against
    // them below.
    const QString path = image(QStringLiteral("tagged.jpg"),
                               {"-DateTimeOriginal=2024:05:01 12:30:45", "-SubSecTimeOriginal=25",
                                "-CreateDate=2024:05:01 12:30:46", "-ModifyDate=2024:05:02 08:00:00",
                                "-ExposureTime=0.004", "-FNumber=2.8", "-ISO=400", "-FocalLength=35",
                                "-ExposureCompensation=-0.7", "-ExposureProgram=3",
                                "-Make=Quillon", "-Model=Q1", "-Artist=Ada", "-Copyright=(c) Ada",
                                "-Software=Darkroom 2", "-EXIF:XResolution=300", "-EXIF:YResolution=300",
                                "-EXIF:ResolutionUnit=2", "-LensModel=Q 35mm", "-OwnerName=Ada L.",
                                "-LensInfo=24 70 2.8 2.8", "-UserComment=hello there",
                                "-GPSLatitude=33.8568", "-GPSLatitudeRef=S", "-GPSLongitude=151.2153",
                                "-GPSLongitudeRef=E", "-GPSAltitude=58.5", "-GPSAltitudeRef=0",
                                "-GPSTimeStamp=10:20:30", "-GPSDateStamp=2024:05:01"});
    const QVariantMap p = properties(path);
    const QVariantMap exif = p.value(kCGImagePropertyExifDictionary).toMap();
    EXPECT_EQ(exif.value(kCGImagePropertyExifDateTimeOriginal).toString(), QStringLiteral("2024:05:01 12:30:45"));
    EXPECT_EQ(exif.value(kCGImagePropertyExifSubsecTimeOriginal).toString(), QStringLiteral("25"));
    EXPECT_EQ(exif.value(kCGImagePropertyExifDateTimeDigitized).toString(), QStringLiteral("2024:05:01 12:30:46"));
    EXPECT_DOUBLE_EQ(exif.value(kCGImagePropertyExifExposureTime).toDouble(), 0.004);
    // A rational tag must come back as a double, not as a string or a fraction pair.
    EXPECT_EQ(exif.value(kCGImagePropertyExifExposureTime).typeId(), QMetaType::Double);
    EXPECT_DOUBLE_EQ(exif.value(kCGImagePropertyExifFNumber).toDouble(), 2.8);
    EXPECT_NEAR(exif.value(kCGImagePropertyExifExposureBiasValue).toDouble(), -0.7, 0.01);
    // ISO is a list even with one value, and its element is a qint64.
    EXPECT_EQ(exif.value(kCGImagePropertyExifISOSpeedRatings).toList(), QVariantList{qint64(400)});
    // Integer-valued tags such as the exposure program are typed LongLong.
    EXPECT_EQ(exif.value(kCGImagePropertyExifExposureProgram).typeId(), QMetaType::LongLong);
    EXPECT_EQ(exif.value(kCGImagePropertyExifExposureProgram).toInt(), 3);
    EXPECT_DOUBLE_EQ(exif.value(kCGImagePropertyExifFocalLength).toDouble(), 35.0);
    EXPECT_EQ(exif.value(kCGImagePropertyExifUserComment).toString(), QStringLiteral("hello there"));
    EXPECT_EQ(exif.value(kCGImagePropertyExifLensModel).toString(), QStringLiteral("Q 35mm"));

    const QVariantMap tiff = p.value(kCGImagePropertyTIFFDictionary).toMap();
    EXPECT_EQ(tiff.value(kCGImagePropertyTIFFMake).toString(), QStringLiteral("Quillon"));
    EXPECT_EQ(tiff.value(kCGImagePropertyTIFFModel).toString(), QStringLiteral("Q1"));
    EXPECT_EQ(tiff.value(kCGImagePropertyTIFFArtist).toString(), QStringLiteral("Ada"));
    EXPECT_EQ(tiff.value(kCGImagePropertyTIFFCopyright).toString(), QStringLiteral("(c) Ada"));
    EXPECT_EQ(tiff.value(kCGImagePropertyTIFFSoftware).toString(), QStringLiteral("Darkroom 2"));
    EXPECT_EQ(tiff.value(kCGImagePropertyTIFFDateTime).toString(), QStringLiteral("2024:05:02 08:00:00"));
    EXPECT_DOUBLE_EQ(tiff.value(kCGImagePropertyTIFFXResolution).toDouble(), 300.0);
    // With ResolutionUnit 2 (inches), the top-level DPI keys take the EXIF resolution of 300
    // unchanged.
    EXPECT_DOUBLE_EQ(p.value(kCGImagePropertyDPIWidth).toDouble(), 300.0);
    EXPECT_DOUBLE_EQ(p.value(kCGImagePropertyDPIHeight).toDouble(), 300.0);

    const QVariantMap gps = p.value(kCGImagePropertyGPSDictionary).toMap();
    // The latitude stays positive, 33.8568; the southern hemisphere shows only in its Ref "S".
    EXPECT_NEAR(gps.value(kCGImagePropertyGPSLatitude).toDouble(), 33.8568, 1e-4);
    EXPECT_EQ(gps.value(kCGImagePropertyGPSLatitudeRef).toString(), QStringLiteral("S"));
    EXPECT_NEAR(gps.value(kCGImagePropertyGPSLongitude).toDouble(), 151.2153, 1e-4);
    EXPECT_EQ(gps.value(kCGImagePropertyGPSLongitudeRef).toString(), QStringLiteral("E"));
    EXPECT_NEAR(gps.value(kCGImagePropertyGPSAltitude).toDouble(), 58.5, 1e-6);
    EXPECT_EQ(gps.value(kCGImagePropertyGPSAltitudeRef).toInt(), 0);
    // The GPS time stamp is formatted with two decimal places of seconds, so 10:20:30 reads
    // "10:20:30.00".
    EXPECT_EQ(gps.value(kCGImagePropertyGPSTimeStamp).toString(), QStringLiteral("10:20:30.00"));
    EXPECT_EQ(gps.value(kCGImagePropertyGPSDateStamp).toString(), QStringLiteral("2024:05:01"));

    const QVariantMap aux = p.value(kCGImagePropertyExifAuxDictionary).toMap();
    // The lens model set once appears both in the EXIF dictionary and in the Aux one.
    EXPECT_EQ(aux.value(kCGImagePropertyExifAuxLensModel).toString(), QStringLiteral("Q 35mm"));
    EXPECT_EQ(aux.value(kCGImagePropertyExifAuxOwnerName).toString(), QStringLiteral("Ada L."));
    // The four LensInfo numbers come back as doubles in their stored order.
    EXPECT_EQ(aux.value(kCGImagePropertyExifAuxLensInfo).toList(), (QVariantList{24.0, 70.0, 2.8, 2.8}));
}

TEST_F(PropertyTest, OrientationOneToEightInEveryTaggableFormat)
{
    for (const char *extension : {"jpg", "tif", "png", "webp"}) {
        for (int orientation = 1; orientation <= 8; ++orientation) {
            SCOPED_TRACE(std::string(extension) + " " + std::to_string(orientation));
            // Each extension and orientation pair gets its own file name, so no case overwrites
            // another.
            const QString path = image(QStringLiteral("o%1.%2").arg(orientation).arg(QLatin1String(extension)),
                                       {QStringLiteral("-Orientation=%1").arg(orientation)});
            const QVariantMap p = properties(path);
            EXPECT_EQ(p.value(kCGImagePropertyOrientation).toInt(), orientation);
            // Orientations 5 to 8 rotate by a quarter turn. The width staying 40 rather than 20
            // shows the reported size is the stored one.
            EXPECT_EQ(p.value(kCGImagePropertyPixelWidth).toInt(), 40); // stored size, not turned
        }
    }
}

TEST_F(PropertyTest, IptcRecordAndXmpFallback)
{
    const QString iptc = image(QStringLiteral("iptc.jpg"),
                               {"-IPTC:Keywords=alpine", "-IPTC:Keywords=lake", "-IPTC:City=Zermatt",
                                "-IPTC:Country-PrimaryLocationName=Switzerland", "-IPTC:ObjectName=Matterhorn",
                                "-IPTC:Caption-Abstract=Morning light", "-IPTC:CopyrightNotice=Ada",
                                "-IPTC:DateCreated=2024:05:01", "-IPTC:By-line=Ada", "-XMP:Subject=Lake",
                                "-XMP:Subject=summit", "-XMP:Rating=4"});
    // The file carries IPTC keywords and XMP subjects that overlap only by case ("lake" and
    // "Lake").
    const QVariantMap record = properties(iptc).value(kCGImagePropertyIPTCDictionary).toMap();
    // The keywords of both places: IPTC's, then those only the XMP has (whatever their case).
    EXPECT_EQ(record.value(kCGImagePropertyIPTCKeywords).toStringList(), (QStringList{"alpine", "lake", "summit"}));
    EXPECT_EQ(record.value(kCGImagePropertyIPTCCity).toString(), QStringLiteral("Zermatt"));
    EXPECT_EQ(record.value(kCGImagePropertyIPTCCountryPrimaryLocationName).toString(), QStringLiteral("Switzerland"));
    EXPECT_EQ(record.value(kCGImagePropertyIPTCObjectName).toString(), QStringLiteral("Matterhorn"));
    EXPECT_EQ(record.value(kCGImagePropertyIPTCCaptionAbstract).toString(), QStringLiteral("Morning light"));
    EXPECT_EQ(record.value(kCGImagePropertyIPTCCopyrightNotice).toString(), QStringLiteral("Ada"));
    // The IPTC date given as 2024:05:01 comes back in IPTC's CCYYMMDD form, "20240501".
    EXPECT_EQ(record.value(kCGImagePropertyIPTCDateCreated).toString(), QStringLiteral("20240501"));
    // By-line is a repeatable field and comes back as a list even with one name.
    EXPECT_EQ(record.value(kCGImagePropertyIPTCByline).toStringList(), QStringList{"Ada"});
    // The star rating comes from XMP:Rating, since the IPTC record here holds none.
    EXPECT_EQ(record.value(kCGImagePropertyIPTCStarRating).toInt(), 4);

    // Only XMP: dc:subject fills the keywords, dc:title the object name.
    const QString xmp = image(QStringLiteral("xmp.tif"), {"-XMP:Subject=snow", "-XMP:Subject=ridge",
                                                          "-XMP:Title=North face", "-XMP:City=Sion"});
    // A TIFF with no IPTC record still yields an IPTC dictionary, built from the XMP alone.
    const QVariantMap fromXmp = properties(xmp).value(kCGImagePropertyIPTCDictionary).toMap();
    EXPECT_EQ(fromXmp.value(kCGImagePropertyIPTCKeywords).toStringList(), (QStringList{"snow", "ridge"}));
    EXPECT_EQ(fromXmp.value(kCGImagePropertyIPTCObjectName).toString(), QStringLiteral("North face"));
    EXPECT_EQ(fromXmp.value(kCGImagePropertyIPTCCity).toString(), QStringLiteral("Sion"));
}

// A capture date kept only in the XMP is read as the wall-clock reading of its first date
// (original, digitised, photoshop's creation date, the file's creation date), whatever form
// the date takes; a year or month alone, or no date, gives none.
TEST(XmpCaptureDate, ReadInEveryFormItTakes)
{
    // Wraps `properties`, a string of attributes, into one rdf:Description that declares the exif,
    // photoshop and xmp namespaces the cases use.
    auto packet = [](const QString &properties) {
        return QStringLiteral("<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF "
                              "xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\"><rdf:Description "
                              "xmlns:exif=\"http://ns.adobe.com/exif/1.0/\" "
                              "xmlns:photoshop=\"http://ns.adobe.com/photoshop/1.0/\" "
                              "xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\" %1/></rdf:RDF></x:xmpmeta>")
            .arg(properties)
            .toUtf8();
    };
    // Cases are ordered by what they prove. The first shows photoshop:DateCreated outranks
    // xmp:CreateDate and that the +02:00 offset is dropped, not applied. Later ones drop a
    // fraction and Z, fill missing seconds or a missing time with zeros, and rank digitised above
    // photoshop and original above digitised. QVariant() marks cases that must give no date: an
    // hour of 25 beside a year-month, a year or year-month alone, February 30, and xmp:ModifyDate,
    // which is not among the dates read.
    const struct { const char *properties; QVariant expected; } cases[] = {
        {R"(photoshop:DateCreated="2003-08-30T10:20:30+02:00" xmp:CreateDate="2003-09-01T00:00:00")",
         "2003:08:30 10:20:30"},
        {R"(xmp:CreateDate="2003-08-30T10:20:30.25Z")", "2003:08:30 10:20:30"},
        {R"(xmp:CreateDate="2003-08-30T10:20")", "2003:08:30 10:20:00"},
        {R"(photoshop:DateCreated="2003-08-30")", "2003:08:30 00:00:00"},
        {R"(exif:DateTimeDigitized="2001-02-03T04:05:06" photoshop:DateCreated="2003-08-30")", "2001:02:03 04:05:06"},
        {R"(exif:DateTimeOriginal="1999-12-31T23:59:59-05:00" exif:DateTimeDigitized="2001-02-03T04:05:06")",
         "1999:12:31 23:59:59"},
        // The EXIF form, as photo managers write it into the exif namespace.
        {R"(exif:DateTimeOriginal="2014:04:29 14:25:26" xmp:CreateDate="2003-09-01T00:00:00")", "2014:04:29 14:25:26"},
        {R"(exif:DateTimeDigitized="2014:04:29 14:25:26.5+02:00")", "2014:04:29 14:25:26"},
        {R"(exif:DateTimeOriginal="2014:04:29 25:25:26" exif:DateTimeDigitized="2014:04")", QVariant()},
        {R"(photoshop:DateCreated="2003" xmp:CreateDate="2003-08")", QVariant()},
        {R"(photoshop:DateCreated="2003-02-30" xmp:ModifyDate="2008-05-09T14:03:06")", QVariant()},
        {R"(xmp:ModifyDate="2008-05-09T14:03:06")", QVariant()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.properties);
        // Only the XMP packet is passed to the reader, so any date found must come from it.
        const QVariantMap read = platform::readImageMetadataFromBlocks({}, packet(QString::fromUtf8(c.properties)));
        EXPECT_EQ(platform::recordedCaptureDateText(read), c.expected.toString());
    }
}

// exiv2 reads no metadata of a GIF: the packet of its XMP application extension is read here,
// before the frames (where exiftool writes it) or behind them, for the photo's properties and
// for the blocks a conversion carries.
TEST_F(PropertyTest, GifXmpExtensionBeforeOrBehindTheFrames)
{
    // exiftool puts the XMP application extension ahead of the frames; the moved copy made below
    // covers the other placement.
    const QString before = image(QStringLiteral("xmp.gif"),
                                 {"-XMP-exif:DateTimeOriginal=2003:08:30 10:20:30", "-XMP-dc:Subject=snow"});
    QFile file(before);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    // The extension runs from its introducer to the end of the trailer that closes the packet
    // (1, 255, 254, ..., 1, 0 and the terminating empty block).
    QByteArray trailer(1, '\x01');
    for (int value = 255; value >= 0; --value)
        trailer += char(value);
    trailer += '\0';
    // The GIF extension introducer, the application label, a block size of 11, then the "XMP
    // DataXMP" identifier.
    const qsizetype start = bytes.indexOf(QByteArray("\x21\xff\x0bXMP DataXMP"));
    // The search for the trailer starts at the extension, so an earlier match of the same bytes
    // elsewhere is not taken.
    const qsizetype end = bytes.indexOf(trailer, start) + trailer.size();
    ASSERT_GT(start, 0);
    ASSERT_GT(end, start);
    // A GIF ends with the ';' trailer byte; the extension is reinserted just before it, after the
    // last frame.
    ASSERT_TRUE(bytes.endsWith(';'));
    QByteArray moved = bytes;
    // Removing the extension before inserting it keeps the file to one packet.
    moved.remove(start, end - start);
    moved.insert(moved.size() - 1, bytes.mid(start, end - start));
    const QString behind = m_folder + QStringLiteral("/behind.gif");
    QFile out(behind);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(moved);
    out.close();

    // Both placements must give the same date and keyword. The pixel width checks that moving the
    // extension left the frames decodable.
    for (const QString &path : {before, behind}) {
        SCOPED_TRACE(path.toStdString());
        const QVariantMap p = properties(path);
        EXPECT_EQ(platform::recordedCaptureDateText(p), QStringLiteral("2003:08:30 10:20:30"));
        EXPECT_EQ(p.value(kCGImagePropertyIPTCDictionary).toMap().value(kCGImagePropertyIPTCKeywords).toStringList(),
                  QStringList{"snow"});
        EXPECT_EQ(p.value(kCGImagePropertyPixelWidth).toInt(), 40);
        QFile read(path);
        ASSERT_TRUE(read.open(QIODevice::ReadOnly));
        platform::MetadataBlocks blocks;
        // The raw-bytes path used by conversions must find the packet too, not only the properties
        // reader.
        EXPECT_TRUE(platform::readMetadataBlocks(read.readAll(), &blocks));
        EXPECT_EQ(platform::recordedCaptureDateText(blocks.properties), QStringLiteral("2003:08:30 10:20:30"));
    }
}

TEST_F(PropertyTest, PngTextAndResolution)
{
    const QString path = image(QStringLiteral("text.png"),
                               {"-PNG:Author=Ada", "-PNG:Copyright=(c) Ada", "-PNG:Title=Lake",
                                "-PNG:Description=Evening", "-PNG:Software=Darkroom",
                                "-PNG:CreationTime=2024:05:01 12:30:45"});
    // A second file at 150 pixels per inch. PNG stores pixels per metre, so 150 dpi is kept as
    // about 5906 per metre and reads back near 150.01, hence the 0.1 tolerance.
    ASSERT_TRUE(fixtures::run(QStringLiteral("convert"), {path, "-units", "PixelsPerInch", "-density", "150", path + ".dpi.png"}));
    const QVariantMap p = properties(path);
    const QVariantMap png = p.value(kCGImagePropertyPNGDictionary).toMap();
    EXPECT_EQ(png.value(kCGImagePropertyPNGAuthor).toString(), QStringLiteral("Ada"));
    EXPECT_EQ(png.value(kCGImagePropertyPNGCopyright).toString(), QStringLiteral("(c) Ada"));
    EXPECT_EQ(png.value(kCGImagePropertyPNGTitle).toString(), QStringLiteral("Lake"));
    EXPECT_EQ(png.value(kCGImagePropertyPNGDescription).toString(), QStringLiteral("Evening"));
    // The creation time comes back as the text it was written, not reformatted.
    EXPECT_EQ(png.value(kCGImagePropertyPNGCreationTime).toString(), QStringLiteral("2024:05:01 12:30:45"));
    const QVariantMap dpi = properties(path + ".dpi.png");
    EXPECT_NEAR(dpi.value(kCGImagePropertyDPIWidth).toDouble(), 150.0, 0.1);
}

TEST_F(PropertyTest, HeicAndWebPCarryTheirExif)
{
    for (const char *name : {"meta.heic", "meta.webp"}) {
        SCOPED_TRACE(name);
        // Both formats get the same EXIF and GPS tags; the test shows each keeps its EXIF in the
        // file.
        const QString path = image(QString::fromLatin1(name), {"-DateTimeOriginal=2023:12:24 18:00:00", "-Make=Quillon",
                                                                "-GPSLatitude=48.85", "-GPSLatitudeRef=N"});
        const QVariantMap p = properties(path);
        EXPECT_EQ(p.value(kCGImagePropertyExifDictionary).toMap().value(kCGImagePropertyExifDateTimeOriginal).toString(),
                  QStringLiteral("2023:12:24 18:00:00"));
        EXPECT_NEAR(p.value(kCGImagePropertyGPSDictionary).toMap().value(kCGImagePropertyGPSLatitude).toDouble(), 48.85, 1e-6);
    }
}

TEST_F(PropertyTest, ThumbnailsPreferALargeEnoughEmbeddedOne)
{
    // A red 400 × 300 photo whose EXIF thumbnail is green 160 × 120.
    const QString thumb = fixtures::make(m_folder, QStringLiteral("thumb.jpg"), {"-size", "160x120", "xc:lime"});
    const QString path = fixtures::make(m_folder, QStringLiteral("photo.jpg"), {"-size", "400x300", "xc:red"});
    // The embedded thumbnail is green and the photo red, so the colour tells which one a case
    // read. Orientation 6 lets the transform case show a swap of sides.
    ASSERT_TRUE(fixtures::tag(path, {QStringLiteral("-ThumbnailImage<=%1").arg(thumb), "-Orientation=6"}));
    const CGImageSourceRef source = CGImageSource::createWithURL(path);
    // A maxSize of 0 leaves the size key out entirely, which is the last case's "no size asked".
    auto make = [&](qint64 maxSize, bool ifAbsent, bool always, bool transform) {
        QVariantMap options{{kCGImageSourceCreateThumbnailFromImageIfAbsent, ifAbsent},
                            {kCGImageSourceCreateThumbnailFromImageAlways, always},
                            {kCGImageSourceCreateThumbnailWithTransform, transform}};
        if (maxSize)
            options.insert(kCGImageSourceThumbnailMaxPixelSize, maxSize);
        return source->createThumbnailAtIndex(0, options);
    };
    // Lime has a high byte 1 and a low byte 0 in the first pixel. Red has a low byte 1 whichever
    // of red or blue sits in byte 0, so it never counts as green.
    auto isGreen = [](const CGImageRef &image) { return image->row(0)[1] > 200 && image->row(0)[0] < 60; };
    // Worked sizes: 100 fits inside the 160 × 120 thumbnail, which scales to 100 × 75. At 300 the
    // thumbnail is too small, so the 400 × 300 photo scales to 300 × 225, unless making one is not
    // allowed, in which case the thumbnail comes back at 160 × 120. With the transform,
    // orientation 6 turns 100 × 75 into 75 × 100. With no size, the photo's own 400 × 300 is
    // returned.
    const struct { qint64 maxSize; bool ifAbsent, always, transform; size_t width, height; bool green; } cases[] = {
        {100, true, false, false, 100, 75, true},    // embedded is large enough
        {300, true, false, false, 300, 225, false},  // too small: made from the image
        {300, false, false, false, 160, 120, true},  // too small, but making one was not allowed
        {100, false, true, false, 100, 75, false},   // always from the image
        {100, true, false, true, 75, 100, true},     // turned upright (orientation 6)
        {0, true, false, false, 400, 300, false},    // no size asked: the image's own size
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.maxSize);
        const CGImageRef thumbnail = make(c.maxSize, c.ifAbsent, c.always, c.transform);
        ASSERT_TRUE(thumbnail);
        EXPECT_EQ(thumbnail->width(), c.width);
        EXPECT_EQ(thumbnail->height(), c.height);
        EXPECT_EQ(thumbnail->bitsPerComponent(), 8u);
        EXPECT_EQ(isGreen(thumbnail), c.green);
    }
    // A file without an embedded thumbnail gives one only when allowed to make it.
    const CGImageSourceRef plain = CGImageSource::createWithURL(image(QStringLiteral("plain.png"), {}));
    // Without permission to make a thumbnail, a file holding none gives a null image.
    EXPECT_FALSE(plain->createThumbnailAtIndex(0, {{kCGImageSourceThumbnailMaxPixelSize, 16}}));
    EXPECT_TRUE(plain->createThumbnailAtIndex(0, {{kCGImageSourceThumbnailMaxPixelSize, 16},
                                                   {kCGImageSourceCreateThumbnailFromImageIfAbsent, true}}));
}

// A HEIC as phones write them, with a small copy of the photo embedded: here a green 320 × 240
// thumbnail of a red photo, so the result tells which was read. The thumbnail is taken
// whenever it reaches the asked size; a larger size is made from the photo.
TEST_F(PropertyTest, HeicThumbnailsPreferALargeEnoughEmbeddedOne)
{
    heif_context *context = heif_context_alloc();
    ASSERT_TRUE(context);
    heif_encoder *encoder = nullptr;
    ASSERT_EQ(heif_context_get_encoder_for_format(context, heif_compression_HEVC, &encoder).code, heif_error_Ok);
    // Lossy quality on libheif's 0 to 100 scale, shared by the photo and its thumbnail.
    heif_encoder_set_lossy_quality(encoder, 90);
    // An image of one colour; null when libheif cannot make it.
    auto filled = [](int width, int height, const uint8_t (&rgb)[3]) -> heif_image * {
        heif_image *image = nullptr;
        // The second call runs only if creation succeeded; either failure returns null, which the
        // ASSERT below catches.
        if (heif_image_create(width, height, heif_colorspace_RGB, heif_chroma_interleaved_RGB, &image).code !=
                heif_error_Ok ||
            heif_image_add_plane(image, heif_channel_interleaved, width, height, 8).code != heif_error_Ok)
            return nullptr;
        int stride = 0;
        // Rows are `stride` bytes apart, which may exceed 3 × width, so each pixel is addressed
        // through the stride.
        uint8_t *pixels = heif_image_get_plane(image, heif_channel_interleaved, &stride);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                std::memcpy(pixels + y * stride + 3 * x, rgb, 3);
        return image;
    };
    // Both images are 640 × 480; only the thumbnail's encoding shrinks the green one.
    heif_image *red = filled(640, 480, {220, 20, 20}), *green = filled(640, 480, {20, 220, 20});
    ASSERT_TRUE(red && green);
    heif_image_handle *photo = nullptr, *thumbnail = nullptr;
    ASSERT_EQ(heif_context_encode_image(context, red, encoder, nullptr, &photo).code, heif_error_Ok);
    // The thumbnail is made from the green image, scaled into 320 × 320, and attached to the photo.
    ASSERT_EQ(heif_context_encode_thumbnail(context, green, photo, encoder, nullptr, 320, &thumbnail).code,
              heif_error_Ok);
    heif_image_release(red);
    heif_image_release(green);
    // The red photo is made primary, so it is image 0 for the source below.
    heif_context_set_primary_image(context, photo);
    const QString path = QDir(m_folder).filePath(QStringLiteral("phone.heic"));
    ASSERT_EQ(heif_context_write_to_file(context, QFile::encodeName(path).constData()).code, heif_error_Ok);
    // The handles and encoder are released only after writing, since the context uses them until
    // the file is out.
    heif_image_handle_release(thumbnail);
    heif_image_handle_release(photo);
    heif_encoder_release(encoder);
    heif_context_free(context);

    const CGImageSourceRef source = CGImageSource::createWithURL(path);
    ASSERT_TRUE(source);
    // Worked sizes: the 320 × 240 thumbnail scales to 200 × 150 for 200 and is used as it is for
    // 320. At 400 it is too small, so the 640 × 480 photo scales to 400 × 300.
    const struct { qint64 maxSize; size_t width, height; bool green; } cases[] = {
        {200, 200, 150, true},  // the embedded one, scaled down
        {320, 320, 240, true},  // the embedded one as it is
        {400, 400, 300, false}, // too small: made from the photo
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.maxSize);
        const CGImageRef made = source->createThumbnailAtIndex(
            0, {{kCGImageSourceThumbnailMaxPixelSize, c.maxSize}, {kCGImageSourceCreateThumbnailFromImageIfAbsent, true}});
        ASSERT_TRUE(made);
        EXPECT_EQ(made->width(), c.width);
        EXPECT_EQ(made->height(), c.height);
        // The middle pixel, with bitsPerPixel / 8 bytes per pixel, is tested in place of the
        // first, so edge effects of lossy coding do not decide the colour.
        const uint8_t *middle = made->row(made->height() / 2) + (made->width() / 2) * (made->bitsPerPixel() / 8);
        EXPECT_EQ(middle[1] > 150 && middle[0] < 80, c.green);
    }
}

// A zlib stream of `data`, as zTXt and compressed iTXt chunks hold it.
QByteArray zlibStream(const QByteArray &data)
{
    // qCompress puts a 4-byte big-endian length in front of the zlib stream; PNG chunks hold the
    // bare stream.
    return qCompress(data).mid(4); // without Qt's length in front
}

// A PNG's IPTC as image editors store it: a text chunk "Raw profile type iptc" (or "8bim")
// whose text names the profile, gives its length and then its bytes as hexadecimal digits.
// exiv2 reads the times in it as UTC and throws on a damaged profile; the IPTC is read as it
// was stored, a damaged profile as none, and the photo's other metadata stays readable.
TEST(PngRawProfile, IptcIsReadAsStoredAndADamagedOneAsNone)
{
    // An IPTC record of four datasets. The last three carry the date and times the readable cases
    // expect back unchanged.
    const QByteArray record = QByteArray("\x1c\x02\x00\x00\x02\x00\x04", 7) + QByteArray("\x1c\x02\x37\x00\x08", 5) +
                              "20240506" + QByteArray("\x1c\x02\x3c\x00\x06", 5) + "154444" +
                              QByteArray("\x1c\x02\x3f\x00\x0b", 5) + "154445+0200";
    // The record among Photoshop resources: "8BIM", resource 0x0404, no name, its length.
    QByteArray resources = QByteArray("8BIM\x04\x04\0\0", 8) + QByteArray(4, '\0') + record;
    // The resource's 4-byte length is written big-endian after the type, ID and empty name, 8
    // bytes in.
    qToBigEndian(quint32(record.size()), resources.data() + 8);
    // Resource data is padded to an even length; the pad byte is not counted in the length.
    if (record.size() % 2)
        resources += '\0';
    // Builds the profile text: a header line, the length right-aligned in 8 columns, then the hex
    // digits in lines of 72. Passing `hex` lets a case put in damaged digits while keeping a true
    // length.
    const auto profile = [](const QByteArray &bytes, qsizetype length, QByteArray hex = {}) {
        if (hex.isEmpty())
            hex = bytes.toHex();
        QByteArray text = "\nIPTC profile\n" + QByteArray::number(length).rightJustified(8, ' ') + '\n';
        for (qsizetype at = 0; at < hex.size(); at += 72)
            text += hex.mid(at, 72) + '\n';
        return text;
    };
    // The resources' own length, so its digits and its length agree.
    const QByteArray good = profile(resources, resources.size());
    // Each keyword is 22 bytes including the NUL that ends a PNG text keyword.
    const QByteArray iptc("Raw profile type iptc\0", 22), eightBim("Raw profile type 8bim\0", 22);
    QByteArray badHex = resources.toHex();
    // One digit in the middle becomes 'z', which is no hexadecimal digit.
    badHex[40] = 'z';
    // A minimal big-endian Exif block whose one tag is the make "Ace".
    const QByteArray exif("MM\0\x2a\0\0\0\x08\0\x01\x01\x0f\0\x02\0\0\0\x04" "Ace\0\0\0\0\0", 26);

    // The chunk layouts follow PNG. zTXt takes a method byte of 0 after the keyword's NUL. iTXt
    // takes a compression flag, a method and two empty text fields, so four zero bytes when plain,
    // or "\1\0\0\0" when compressed. The damaged cases claim 10 bytes more or fewer than their
    // digits hold, give no length, or cut the zlib stream after 30 bytes.
    const struct
    {
        const char *name;
        QByteArray chunk;
        bool read; // false: a damaged profile, read as no IPTC
    } cases[] = {
        {"compressed text, as exiftool and ImageMagick write it", pngChunk("zTXt", iptc + '\0' + zlibStream(good)), true},
        {"plain text, the bare record", pngChunk("tEXt", iptc + profile(record, record.size())), true},
        {"international text", pngChunk("iTXt", iptc + QByteArray(4, '\0') + good), true},
        {"compressed international text, Photoshop resources",
         pngChunk("iTXt", eightBim + QByteArray("\1\0\0\0", 4) + zlibStream(good)), true},
        {"plain text, Photoshop resources", pngChunk("tEXt", eightBim + good), true},
        {"a digit that is no hexadecimal one", pngChunk("tEXt", iptc + profile(resources, resources.size(), badHex)), false},
        {"longer than its digits", pngChunk("tEXt", iptc + profile(resources, resources.size() + 10)), false},
        {"shorter than its digits", pngChunk("tEXt", iptc + profile(resources, resources.size() - 10)), false},
        {"no length", pngChunk("tEXt", iptc + "\nIPTC profile\n"), false},
        {"a broken stream", pngChunk("zTXt", iptc + '\0' + zlibStream(good).left(30)), false},
    };
    // A 4 × 4 PNG made by Qt, with no metadata of its own, into which each case's chunks are
    // spliced.
    QImage pixels(4, 4, QImage::Format_RGB32);
    pixels.fill(QColor(200, 100, 50));
    QByteArray png;
    QBuffer buffer(&png);
    ASSERT_TRUE(pixels.save(&buffer, "PNG"));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // After the header chunk: the signature (8) and the header (25).
        const QByteArray data = QByteArray(png).insert(33, pngChunk("eXIf", exif) + c.chunk);
        const QVariantMap p = CGImageSource::createWithData(data)->copyPropertiesAtIndex(0);
        // The make from the eXIf chunk must read as "Ace" in every case, showing a damaged profile
        // does not stop the other metadata.
        EXPECT_EQ(p.value(kCGImagePropertyTIFFDictionary).toMap().value(kCGImagePropertyTIFFMake).toString().toStdString(), "Ace");
        const QVariantMap read = p.value(kCGImagePropertyIPTCDictionary).toMap();
        if (c.read) {
            // The date and times come back exactly as stored, the time with its +0200 offset left
            // as text rather than shifted to UTC.
            EXPECT_EQ(read.value(kCGImagePropertyIPTCDateCreated).toString().toStdString(), "20240506");
            EXPECT_EQ(read.value(kCGImagePropertyIPTCTimeCreated).toString().toStdString(), "154444");
            EXPECT_EQ(read.value(kCGImagePropertyIPTCDigitalCreationTime).toString().toStdString(), "154445+0200");
        } else {
            // A damaged profile gives an empty IPTC dictionary rather than partial fields.
            EXPECT_TRUE(read.isEmpty());
        }
    }
}

} // namespace
