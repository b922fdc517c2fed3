/*
 * Checks ColorSyncTransform and the ICC colour spaces it links. A transform is built either from a
 * source space, a destination space, a rendering intent and a black-point compensation flag, or
 * from an explicit chain of steps. It then converts rows of pixels, given each side's depth,
 * layout and row length. Most tests pass a single row through convertPixels and compare the result
 * against measured Lab values, a round trip, or the same pixels in another layout. Other tests
 * check which intents, chains and formats are refused, that built links are cached and counted
 * across transforms, and how unusual ICC header fields and colorant tags behave when a profile is
 * loaded.
 */
#include "platform/color/ColorSyncTransform.h"
#include "platform/graphics/CGColorSpace.h"
#include "tests/support/TestProfiles.h"

#include <QtEndian>

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

namespace {

// Each helper returns whatever CGColorSpace::createWithName gives for that name;
// GenericCMYKShipsAndLoads is the test that checks the CMYK one is not null.
CGColorSpaceRef srgb() { return CGColorSpace::createWithName(kCGColorSpaceSRGB); }
CGColorSpaceRef cmyk() { return CGColorSpace::createWithName(kCGColorSpaceGenericCMYK); }
CGColorSpaceRef lab() { return CGColorSpace::createWithName(kCGColorSpaceGenericLab); }
CGColorSpaceRef gray() { return CGColorSpace::createWithName(kCGColorSpaceGenericGrayGamma2_2); }

// Converts one row of width pixels and returns the destination as a zero-filled vector of width ×
// outComponents values. The row byte counts passed are the byte sizes of the two vectors, so the
// input must hold exactly one row. A refused conversion is recorded as a test failure, but the
// zeros are still returned, so the caller's own checks fail too.
template<typename Out, typename In>
std::vector<Out> convertPixels(const ColorSyncTransformRef &t, const std::vector<In> &in, size_t width,
                               ColorSyncDataDepth inDepth, ColorSyncDataLayout inLayout, size_t outComponents,
                               ColorSyncDataDepth outDepth, ColorSyncDataLayout outLayout)
{
    std::vector<Out> out(width * outComponents, Out(0));
    EXPECT_TRUE(t->convert(width, 1, out.data(), outDepth, outLayout, out.size() * sizeof(Out), in.data(), inDepth,
                           inLayout, in.size() * sizeof(In)));
    return out;
}

} // namespace

TEST(ColorSyncTransform, GenericCMYKShipsAndLoads)
{
    CGColorSpaceRef space = cmyk();
    ASSERT_TRUE(space) << "resources/ColorProfiles/GenericCMYK.icc must load";
    EXPECT_EQ(space->model(), kCGColorSpaceModelCMYK);
    EXPECT_EQ(space->profileDescription(), QStringLiteral("Generic CMYK Profile"));
}

TEST(ColorSyncTransform, GenericCMYKPrintsLikeTheMeasuredPress)
{
    // Patches of the coated offset characterisation the profile is made from, with the Lab
    // values measured on paper (D50, 2°). Absolute colorimetric gives back what was measured,
    // paper tint included. The profile's small tables stay within 1.5 ΔE*ab of every patch.
    struct Patch { double c, m, y, k; double L, a, b; };
    // Each row gives ink percentages from 0 to 100, followed by the expected L*, a* and b*.
    const Patch patches[] = {
        {0, 0, 0, 0, 95.00, 0.00, -2.00},       // paper
        {100, 0, 0, 0, 55.00, -37.00, -50.00},  // cyan
        {0, 100, 0, 0, 48.00, 74.00, -3.00},    // magenta
        {0, 0, 100, 0, 89.00, -5.00, 93.00},    // yellow
        {0, 0, 0, 50, 61.82, 0.00, -1.16},      // half black
        {100, 100, 0, 0, 24.00, 22.00, -46.00}, // blue overprint
        {10, 40, 40, 0, 71.22, 18.85, 17.25},   // skin
        {40, 40, 40, 0, 61.53, 5.42, 3.75},     // three-colour gray
        {100, 100, 100, 100, 8.71, -0.07, 2.06}, // all inks
    };
    constexpr double kMaximumDeltaE = 2.0;
    auto t = ColorSyncTransform::create(cmyk(), lab(), kCGRenderingIntentAbsoluteColorimetric, false);
    ASSERT_TRUE(t);
    for (const Patch &p : patches) {
        // Percentages become 16-bit ink: 40% gives 0.4 × 65535 = 26214, and 10% gives 6553.5,
        // which lround takes to 6554.
        const std::vector<uint16_t> ink = {uint16_t(std::lround(p.c / 100 * 65535)),
                                           uint16_t(std::lround(p.m / 100 * 65535)),
                                           uint16_t(std::lround(p.y / 100 * 65535)),
                                           uint16_t(std::lround(p.k / 100 * 65535))};
        // The destination is requested as floats, so L*, a* and b* come back in their own units,
        // as in the table.
        const auto out = convertPixels<float>(t, ink, 1, kColorSync16BitInteger, kCGImageAlphaNone, 3,
                                              kColorSync32BitFloat, kCGImageAlphaNone);
        // ΔE*ab is the plain Euclidean distance in Lab, which the three-argument std::hypot
        // computes directly; the paper patch, for example, must land that close to L 95, a 0, b
        // -2.
        const double dE = std::hypot(out[0] - p.L, out[1] - p.a, out[2] - p.b);
        EXPECT_LT(dE, kMaximumDeltaE) << "C" << p.c << " M" << p.m << " Y" << p.y << " K" << p.k << " gives L "
                                      << out[0] << " a " << out[1] << " b " << out[2];
    }
}

TEST(ColorSyncTransform, LabOfSRGBWhiteAndRed)
{
    auto t = ColorSyncTransform::create(srgb(), lab(), kCGRenderingIntentRelativeColorimetric, false);
    ASSERT_TRUE(t);
    // Three packed 8-bit RGB pixels: white, pure red and black.
    const std::vector<uint8_t> rgb = {255, 255, 255, 255, 0, 0, 0, 0, 0};
    const auto out = convertPixels<float>(t, rgb, 3, kColorSync8BitInteger, kCGImageAlphaNone, 3,
                                          kColorSync32BitFloat, kCGImageAlphaNone);
    // Reference Lab values for those three pixels, each component allowed 0.6 of slack.
    const float expected[3][3] = {{100.0f, 0.0f, 0.0f}, {54.29f, 80.81f, 69.89f}, {0.0f, 0.0f, 0.0f}};
    for (int p = 0; p < 3; ++p)
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(out[p * 3 + c], expected[p][c], 0.6) << "pixel " << p << " component " << c;
}

TEST(ColorSyncTransform, SRGBThroughCMYKAndBack)
{
    auto there = ColorSyncTransform::create(srgb(), cmyk(), kCGRenderingIntentRelativeColorimetric, false);
    auto back = ColorSyncTransform::create(cmyk(), srgb(), kCGRenderingIntentRelativeColorimetric, false);
    ASSERT_TRUE(there && back);
    // Colours a press can print: skin, sky, foliage, grays.
    const std::vector<uint8_t> rgb = {200, 150, 120, 110, 150, 200, 90, 130, 70, 128, 128, 128, 235, 235, 235,
                                      40, 40, 40};
    const size_t n = rgb.size() / 3;
    // The first leg writes four 16-bit inks per pixel and the second reads them back, so inks
    // holds n × 4 values with black ink at index 4p + 3.
    const auto inks = convertPixels<uint16_t>(there, rgb, n, kColorSync8BitInteger, kCGImageAlphaNone, 4,
                                              kColorSync16BitInteger, kCGImageAlphaNone);
    const auto round = convertPixels<uint8_t>(back, inks, n, kColorSync16BitInteger, kCGImageAlphaNone, 3,
                                              kColorSync8BitInteger, kCGImageAlphaNone);
    // After passing through the press gamut both ways, each 8-bit component must come back within
    // 6 of where it started.
    for (size_t i = 0; i < rgb.size(); ++i)
        EXPECT_NEAR(round[i], rgb[i], 6) << "component " << i;
    // Neutral highlights carry no black; deep neutrals do.
    EXPECT_LT(inks[4 * 4 + 3], 2000);
    // Index 4 × 4 + 3 is the black ink of the fifth pixel, gray 235, and 5 × 4 + 3 is that of the
    // sixth, gray 40; on the 0..65535 scale the first must stay under 2000 and the second must
    // exceed 20000.
    EXPECT_GT(inks[5 * 4 + 3], 20000);
}

TEST(ColorSyncTransform, GrayAndRGBBothWays)
{
    auto toRGB = ColorSyncTransform::create(gray(), srgb(), kCGRenderingIntentPerceptual, false);
    auto toGray = ColorSyncTransform::create(srgb(), gray(), kCGRenderingIntentPerceptual, false);
    ASSERT_TRUE(toRGB && toGray);
    // Gray with alpha last, 16-bit: colour spreads to three equal components, alpha is kept.
    const std::vector<uint16_t> ga = {32768, 1000, 65535, 65535, 0, 300};
    const auto rgba = convertPixels<uint16_t>(toRGB, ga, 3, kColorSync16BitInteger, kCGImageAlphaLast, 4,
                                              kColorSync16BitInteger, kCGImageAlphaLast);
    for (int p = 0; p < 3; ++p) {
        EXPECT_NEAR(rgba[p * 4], rgba[p * 4 + 1], 2);
        EXPECT_NEAR(rgba[p * 4], rgba[p * 4 + 2], 2);
        // ga holds gray and alpha pairs, so alpha is read at p × 2 + 1 and must reappear unchanged
        // at p × 4 + 3: 1000, 65535 and 300.
        EXPECT_EQ(rgba[p * 4 + 3], ga[p * 2 + 1]);
    }
    EXPECT_NEAR(rgba[0], 32768, 1200); // gamma 2.2 and the sRGB curve nearly agree at mid gray
    // Index 4 is the red of the white pixel and index 8 the red of the black one; both must stay
    // at their ends of the 16-bit range.
    EXPECT_GE(rgba[4], 65500);
    EXPECT_LE(rgba[8], 40);
    // Two 8-bit pixels, a neutral gray of 100 and pure red, each reduced to a single gray byte.
    const std::vector<uint8_t> rgb = {100, 100, 100, 255, 0, 0};
    const auto g = convertPixels<uint8_t>(toGray, rgb, 2, kColorSync8BitInteger, kCGImageAlphaNone, 1,
                                          kColorSync8BitInteger, kCGImageAlphaNone);
    EXPECT_NEAR(g[0], 100, 3);
    EXPECT_NEAR(g[1], 127, 12); // pure red is about a fifth of white's luminance
}

TEST(ColorSyncTransform, BlackPointCompensationLiftsOrKeepsTheDeepestInk)
{
    // Full coverage of all four inks, as floats on 0..1.
    const std::vector<float> fullInk = {1, 1, 1, 1};
    std::array<float, 2> blacks{};
    for (int bpc = 0; bpc < 2; ++bpc) {
        // bpc 0 builds the transform without black-point compensation and bpc 1 with it; blacks
        // keeps only the first (red) output component of each.
        auto t = ColorSyncTransform::create(cmyk(), srgb(), kCGRenderingIntentRelativeColorimetric, bpc == 1);
        ASSERT_TRUE(t);
        blacks[bpc] = convertPixels<float>(t, fullInk, 1, kColorSync32BitFloat, kCGImageAlphaNone, 3,
                                           kColorSync32BitFloat, kCGImageAlphaNone)[0];
    }
    EXPECT_GT(blacks[0], 0.05f); // paper and ink cannot reach screen black...
    EXPECT_LT(blacks[1], 0.01f); // ...unless the black points are mapped onto each other
}

TEST(ColorSyncTransform, RefusesUnusableChains)
{
    // Intents outside 0..4 are refused whatever the spaces, as is a null destination; the loop at
    // the end accepts every intent from 0 to 4 with compensation on.
    EXPECT_FALSE(ColorSyncTransform::create(srgb(), cmyk(), CGColorRenderingIntent(7), false));
    EXPECT_FALSE(ColorSyncTransform::create(srgb(), cmyk(), CGColorRenderingIntent(-1), false));
    EXPECT_FALSE(ColorSyncTransform::create(srgb(), nullptr, kCGRenderingIntentPerceptual, false));
    // One chain has a single device-to-PCS step, so it ends in the connection space; the other
    // starts with PCS-to-device, so it begins there. Neither yields a transform.
    EXPECT_FALSE(ColorSyncTransform::create({{srgb(), kCGRenderingIntentPerceptual, kColorSyncTransformDeviceToPCS}}));
    EXPECT_FALSE(ColorSyncTransform::create({{srgb(), kCGRenderingIntentPerceptual, kColorSyncTransformPCSToDevice},
                                             {cmyk(), kCGRenderingIntentPerceptual, kColorSyncTransformDeviceToPCS}}));
    for (int intent = 0; intent <= 4; ++intent)
        EXPECT_TRUE(ColorSyncTransform::create(srgb(), cmyk(), CGColorRenderingIntent(intent), true)) << intent;
}

TEST(ColorSyncTransform, RefusesFormatsItCannotServe)
{
    auto t = ColorSyncTransform::create(srgb(), srgb(), kCGRenderingIntentPerceptual, false);
    ASSERT_TRUE(t);
    // Every case converts into the same valid destination, four 8-bit RGBA pixels in 16 bytes, so
    // only the source description differs.
    std::vector<uint8_t> buffer(64, 0), other(64, 0);
    struct Case { ColorSyncDataDepth depth; ColorSyncDataLayout layout; size_t rowBytes; const char *why; };
    // Four 8-bit RGBA pixels need 16 bytes, so a 15-byte source row is too short. The byte-order
    // cases each pair an order with a depth it does not fit, and the depth-5 case, labelled 32-bit
    // integers, is refused as well.
    const Case cases[] = {
        {kColorSync8BitInteger, kCGImageAlphaLast | kCGBitmapByteOrder16Little, 16, "16-bit order on 8-bit data"},
        {kColorSync8BitInteger, kCGImageAlphaNone | kCGBitmapByteOrder32Little, 12, "reversing three components"},
        {kColorSync32BitFloat, kCGImageAlphaLast | kCGBitmapByteOrder32Big, 64, "foreign float byte order"},
        {kColorSync16BitInteger, kCGImageAlphaLast | kCGBitmapByteOrder32Little, 32, "32-bit order on 16-bit data"},
        {kColorSync8BitInteger, kCGImageAlphaOnly, 16, "alpha only"},
        {ColorSyncDataDepth(5), kCGImageAlphaLast, 64, "32-bit integers"},
        {kColorSync8BitInteger, kCGImageAlphaLast, 15, "row shorter than four pixels"},
    };
    for (const Case &c : cases)
        EXPECT_FALSE(t->convert(4, 1, other.data(), kColorSync8BitInteger, kCGImageAlphaLast, 16, buffer.data(),
                                c.depth, c.layout, c.rowBytes))
            << c.why;
    // A null destination and a zero width are refused even with formats that the cases above use
    // as a valid destination.
    EXPECT_FALSE(t->convert(4, 1, nullptr, kColorSync8BitInteger, kCGImageAlphaLast, 16, buffer.data(),
                            kColorSync8BitInteger, kCGImageAlphaLast, 16));
    EXPECT_FALSE(t->convert(0, 1, other.data(), kColorSync8BitInteger, kCGImageAlphaLast, 16, buffer.data(),
                            kColorSync8BitInteger, kCGImageAlphaLast, 16));
}

TEST(ColorSyncTransform, LayoutsAgreeAndAlphaIsCarried)
{
    auto t = ColorSyncTransform::create(srgb(), CGColorSpace::createWithName(kCGColorSpaceAdobeRGB1998),
                                        kCGRenderingIntentRelativeColorimetric, false);
    ASSERT_TRUE(t);
    const std::vector<uint8_t> rgba = {250, 20, 30, 255, 20, 200, 40, 128};
    // reference is the plain RGBA result that the other layouts are measured against; its alphas
    // 255 and 128 pass through unchanged.
    const auto reference = convertPixels<uint8_t>(t, rgba, 2, kColorSync8BitInteger, kCGImageAlphaLast, 4,
                                                  kColorSync8BitInteger, kCGImageAlphaLast);
    EXPECT_EQ(reference[3], 255);
    EXPECT_EQ(reference[7], 128);
    // The same pixels as BGRA in memory (alpha first, 32-bit little endian).
    const std::vector<uint8_t> bgra = {30, 20, 250, 255, 40, 200, 20, 128};
    // With alpha first and 32-bit little-endian order, each pixel sits in memory as blue, green,
    // red, alpha, so red is at byte 2 and blue at byte 0.
    const ColorSyncDataLayout little = kCGImageAlphaFirst | kCGBitmapByteOrder32Little;
    const auto swapped = convertPixels<uint8_t>(t, bgra, 2, kColorSync8BitInteger, little, 4,
                                                kColorSync8BitInteger, little);
    // swapped[p × 4 + 2 − c] mirrors component c of the reference, so c 0, red, is compared with
    // byte 2.
    for (int p = 0; p < 2; ++p)
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(swapped[p * 4 + 2 - c], reference[p * 4 + c]);
    EXPECT_EQ(swapped[7], 128);
    // Premultiplied 16-bit output: the colour scales with alpha.
    const auto premultiplied = convertPixels<uint16_t>(t, rgba, 2, kColorSync8BitInteger, kCGImageAlphaLast, 4,
                                                       kColorSync16BitInteger, kCGImageAlphaPremultipliedLast);
    // Alpha 128 widened to 16 bits is 128 × 257 = 32896, since multiplying by 257 takes 255 to
    // 65535.
    EXPECT_EQ(premultiplied[7], 128 * 257);
    // The expected premultiplied green of the second pixel is its 8-bit reference widened by 257
    // and scaled by 128/255, in integer arithmetic: a reference of 200 gives 200 × 257 × 128 / 255
    // = 25800, with 400 of slack.
    EXPECT_NEAR(premultiplied[5], reference[5] * 257 * 128 / 255, 400);
    // An opaque destination from a source without alpha gets full alpha, a padding byte is kept apart.
    const std::vector<uint8_t> rgbx = {250, 20, 30, 7};
    // Under kCGImageAlphaNoneSkipLast the fourth source byte, 7, is padding, so it must not reach
    // the float alpha, which comes out as 1.0.
    const auto opaque = convertPixels<float>(t, rgbx, 1, kColorSync8BitInteger, kCGImageAlphaNoneSkipLast, 4,
                                             kColorSync32BitFloat, kCGImageAlphaLast);
    EXPECT_FLOAT_EQ(opaque[3], 1.0f);
}

// Premultiplied floats (an OpenEXR photo's pixels) into another space, at every depth: the
// colour is taken out of alpha before the tone curve and put back only where the destination
// is premultiplied. Linear 0.18 at alpha 0.5 is 0.09 stored; sRGB encodes 0.18 as 0.4613.
TEST(ColorSyncTransform, PremultipliedFloatsConvertAtEveryDepth)
{
    auto t = ColorSyncTransform::create(CGColorSpace::createWithName(kCGColorSpaceLinearSRGB), srgb(),
                                        kCGRenderingIntentRelativeColorimetric, false);
    ASSERT_TRUE(t);
    // The first pixel is 0.09 premultiplied at alpha 0.5, that is straight linear 0.18; the second
    // is fully transparent black.
    const std::vector<float> pixels = {0.09f, 0.09f, 0.09f, 0.5f, 0.0f, 0.0f, 0.0f, 0.0f};
    const double straight = 0.4613, half = 0.5;
    struct Case
    {
        ColorSyncDataDepth depth;
        CGImageAlphaInfo alpha;
        double scale;  // the destination's 1.0
        double colour; // expected, in 0..1
    } cases[] = {
        {kColorSync8BitInteger, kCGImageAlphaLast, 255, straight},
        {kColorSync8BitInteger, kCGImageAlphaPremultipliedLast, 255, straight * half},
        {kColorSync16BitInteger, kCGImageAlphaLast, 65535, straight},
        {kColorSync16BitInteger, kCGImageAlphaPremultipliedLast, 65535, straight * half},
        {kColorSync32BitFloat, kCGImageAlphaLast, 1, straight},
        {kColorSync32BitFloat, kCGImageAlphaPremultipliedLast, 1, straight * half},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(int(c.depth)) + " alpha " + std::to_string(int(c.alpha)));
        std::vector<double> got;
        // take copies the result of any depth into doubles, so one set of checks serves all six
        // cases.
        auto take = [&](const auto &out) { got.assign(out.begin(), out.end()); };
        switch (c.depth) {
        case kColorSync8BitInteger:
            take(convertPixels<uint8_t>(t, pixels, 2, kColorSync32BitFloat, kCGImageAlphaPremultipliedLast, 4, c.depth, c.alpha));
            break;
        case kColorSync16BitInteger:
            take(convertPixels<uint16_t>(t, pixels, 2, kColorSync32BitFloat, kCGImageAlphaPremultipliedLast, 4, c.depth, c.alpha));
            break;
        default:
            take(convertPixels<float>(t, pixels, 2, kColorSync32BitFloat, kCGImageAlphaPremultipliedLast, 4, c.depth, c.alpha));
            break;
        }
        ASSERT_EQ(got.size(), 8u);
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(got[size_t(k)] / c.scale, c.colour, 0.004) << k;
        // Alpha 0.5 is kept at every depth and in both alpha modes; at 8 bits, 128 of 255 reads
        // back as 0.502.
        EXPECT_NEAR(got[3] / c.scale, half, 0.003);
        for (int k = 4; k < 8; ++k)
            EXPECT_EQ(got[size_t(k)], 0.0) << "transparent black stays so: " << k;
    }
}

TEST(ColorSyncTransform, FloatInkCountsFromZeroToOne)
{
    auto t = ColorSyncTransform::create(srgb(), cmyk(), kCGRenderingIntentRelativeColorimetric, false);
    ASSERT_TRUE(t);
    // White, then black, as float RGB.
    const std::vector<float> rgb = {1, 1, 1, 0, 0, 0};
    const auto inks = convertPixels<float>(t, rgb, 2, kColorSync32BitFloat, kCGImageAlphaNone, 4,
                                           kColorSync32BitFloat, kCGImageAlphaNone);
    // White needs no ink at all; black, the second pixel, must carry most of the black ink (index
    // 4 + 3) but no more than full coverage.
    for (int c = 0; c < 4; ++c)
        EXPECT_NEAR(inks[c], 0.0f, 0.01f) << c;
    EXPECT_GT(inks[4 + 3], 0.8f);
    EXPECT_LE(inks[4 + 3], 1.0f);
}

TEST(ColorSyncTransform, SoftProofShowsThePressGamut)
{
    // The proof takes RGB in and gives RGB out, as the three-component output shows, so colours
    // the press cannot print come back changed.
    auto proof = ColorSyncTransform::createProof(srgb(), cmyk(), kCGRenderingIntentRelativeColorimetric, false);
    ASSERT_TRUE(proof);
    const std::vector<uint8_t> rgb = {0, 0, 255, 128, 128, 128};
    const auto out = convertPixels<uint8_t>(proof, rgb, 2, kColorSync8BitInteger, kCGImageAlphaNone, 3,
                                            kColorSync8BitInteger, kCGImageAlphaNone);
    // The distance is the sum of absolute differences from the input blue 0, 0, 255; above 40
    // means the proof moved it visibly, while the mid gray at components 3..5 stays within 5 of
    // 128.
    EXPECT_GT(std::abs(int(out[0]) - 0) + std::abs(int(out[1]) - 0) + std::abs(int(out[2]) - 255), 40)
        << "screen blue is outside what ink prints";
    for (int c = 3; c < 6; ++c)
        EXPECT_NEAR(out[c], 128, 5);
}

TEST(ColorSyncTransform, CachedTransformsAreReused)
{
    // Clearing first keeps links cached by earlier tests from being reused, and builds are read as
    // a difference from before, so only this test's builds count.
    ColorSyncTransform::clearCache();
    const size_t before = ColorSyncTransform::transformBuildCount();
    auto t = ColorSyncTransform::create(srgb(), cmyk(), kCGRenderingIntentPerceptual, true);
    ASSERT_TRUE(t);
    std::vector<uint8_t> in(3 * 8, 90), out(4 * 8);
    // Three identical 8-bit conversions; the expected count of two shows the repeats reuse the
    // link made by the first.
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(t->convert(8, 1, out.data(), kColorSync8BitInteger, kCGImageAlphaNone, 32, in.data(),
                               kColorSync8BitInteger, kCGImageAlphaNone, 24));
    const size_t built = ColorSyncTransform::transformBuildCount() - before;
    EXPECT_EQ(built, 2u); // the float link made on creation and the 8-bit one
    // An equal chain made anew finds both in the cache.
    auto again = ColorSyncTransform::create(srgb(), cmyk(), kCGRenderingIntentPerceptual, true);
    // The new transform's conversion leaves the build count where it was, and the cache still
    // holds just the two links.
    ASSERT_TRUE(again->convert(8, 1, out.data(), kColorSync8BitInteger, kCGImageAlphaNone, 32, in.data(),
                               kColorSync8BitInteger, kCGImageAlphaNone, 24));
    EXPECT_EQ(ColorSyncTransform::transformBuildCount() - before, built);
    EXPECT_EQ(ColorSyncTransform::cachedTransformCount(), 2u);
}

TEST(ColorSyncTransform, LargeBuffersConvertEveryRowAlikeAndInPlace)
{
    auto t = ColorSyncTransform::create(srgb(), CGColorSpace::createWithName(kCGColorSpaceDisplayP3),
                                        kCGRenderingIntentPerceptual, false);
    ASSERT_TRUE(t);
    // Each row carries 16 bytes of padding after its 6000 pixel bytes, so conversion must step by
    // rowBytes rather than by width × 4.
    const size_t w = 1500, h = 400, rowBytes = w * 4 + 16;
    std::vector<uint8_t> pixels(rowBytes * h);
    // The values depend only on x, so every row starts with the same bytes as the single row built
    // below.
    for (size_t y = 0; y < h; ++y)
        for (size_t x = 0; x < w * 4; ++x)
            pixels[y * rowBytes + x] = uint8_t((x * 7) % 251);
    // Source and destination are the same buffer, so the whole image converts in place.
    ASSERT_TRUE(t->convert(w, h, pixels.data(), kColorSync8BitInteger, kCGImageAlphaPremultipliedLast, rowBytes,
                           pixels.data(), kColorSync8BitInteger, kCGImageAlphaPremultipliedLast, rowBytes));
    std::vector<uint8_t> single(w * 4);
    for (size_t x = 0; x < w * 4; ++x)
        single[x] = uint8_t((x * 7) % 251);
    ASSERT_TRUE(t->convert(w, 1, single.data(), kColorSync8BitInteger, kCGImageAlphaPremultipliedLast, w * 4,
                           single.data(), kColorSync8BitInteger, kCGImageAlphaPremultipliedLast, w * 4));
    // Every 37th row of the large in-place result must equal the single-row conversion byte for
    // byte.
    for (size_t y = 0; y < h; y += 37)
        ASSERT_EQ(0, std::memcmp(pixels.data() + y * rowBytes, single.data(), w * 4)) << "row " << y;
}

// A profile whose header names no rendering intent the ICC knows (the number in the field's
// upper half) converts as perceptual rather than not at all; an RGB matrix profile whose
// colorants make no colour space (a JP2 camera's, all but one zero) is no colour space.
TEST(ColorSyncTransform, UnusualHeaderIntentsConvertAndDegenerateColorantsMakeNoSpace)
{
    // Starts from the named space's ICC bytes; more than 132 bytes covers the 128-byte header and
    // the tag count that follows it.
    const QByteArray adobe = CGColorSpace::createWithName(kCGColorSpaceAdobeRGB1998)->iccData();
    ASSERT_GT(adobe.size(), 132);
    QByteArray unusualIntent = adobe;
    // Offset 64 is the header's rendering intent field, a big-endian 32-bit value in the ICC
    // layout; 0x00010000 sets a bit in its upper half and leaves the lower half zero.
    qToBigEndian<quint32>(0x00010000, unusualIntent.data() + 64);
    const CGColorSpaceRef space = CGColorSpace::createWithICCData(unusualIntent);
    ASSERT_TRUE(space);
    // With the altered header the transform still builds, and converting white yields exactly 255,
    // 255, 255.
    const ColorSyncTransformRef t = ColorSyncTransform::create(space, srgb(), kCGRenderingIntentDefault, false);
    ASSERT_TRUE(t);
    const std::vector<uint8_t> white = convertPixels<uint8_t>(t, std::vector<uint8_t>{255, 255, 255}, 1,
                                                              kColorSync8BitInteger, kCGImageAlphaNone, 3,
                                                              kColorSync8BitInteger, kCGImageAlphaNone);
    EXPECT_EQ(white, (std::vector<uint8_t>{255, 255, 255}));

    // Each withColorant call rewrites one colorant tag's three values; nesting three calls zeroes
    // red and blue and gives green a nonzero first value only.
    const QByteArray degenerate = testsupport::withColorant(testsupport::withColorant(testsupport::withColorant(adobe, "rXYZ", {0, 0, 0}), "gXYZ",
                                                            {qint32(0x80000000), 0, 0}),
                                               "bXYZ", {0, 0, 0});
    // Checking that the bytes changed ensures withColorant really altered the profile, so the
    // refusal below tests the colorants and not an unchanged copy.
    ASSERT_NE(degenerate, adobe);
    EXPECT_FALSE(CGColorSpace::createWithICCData(degenerate));
    // Zeroing the blue colorant alone is also refused, while the unaltered profile still loads.
    EXPECT_FALSE(CGColorSpace::createWithICCData(testsupport::withColorant(adobe, "bXYZ", {0, 0, 0})));
    EXPECT_TRUE(CGColorSpace::createWithICCData(adobe));
}
