#include "render/blur.h"

#include <gtest/gtest.h>

#include <cmath>

namespace murafel {
namespace {

// Fraction of a unit step that a Gaussian of `sigma` carries `distance` pixels past it.
double stepResponse(double distance, double sigma) {
    return 0.5 * std::erfc(distance / (sigma * std::sqrt(2.0)));
}

// The largest difference, in 8-bit levels, between a blurred step and the analytic one.
struct StepError {
    int horizontal = 0, vertical = 0;
};

StepError blurredStepError(double sigma) {
    const int size = 400, step = 200;
    StepError error;
    for (bool vertical : {false, true}) {
        QImage mask(size, size, QImage::Format_Alpha8);
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x)
                mask.scanLine(y)[x] = (vertical ? y : x) < step ? 255 : 0;
        gaussianBlur(mask, vertical ? 0 : sigma, vertical ? sigma : 0, BlurEdge::Clamp);
        int worst = 0;
        for (int i = 0; i < size; ++i) {
            int got = vertical ? mask.scanLine(i)[size / 2] : mask.scanLine(size / 2)[i];
            double expected = 255 * stepResponse(i + 0.5 - step, sigma);
            worst = std::max(worst, int(std::ceil(std::abs(got - expected))));
        }
        (vertical ? error.vertical : error.horizontal) = worst;
    }
    return error;
}

class GaussianAccuracy : public ::testing::TestWithParam<double> {};

// Small sigmas use the exact kernel, larger ones three boxes (at reduced resolution when very
// large): all stay within 2 % of the analytic Gaussian along both axes.
TEST_P(GaussianAccuracy, MatchesTheAnalyticStepResponse) {
    StepError error = blurredStepError(GetParam());
    EXPECT_LE(error.horizontal, 5) << "sigma " << GetParam();
    EXPECT_LE(error.vertical, 5) << "sigma " << GetParam();
}

INSTANTIATE_TEST_SUITE_P(Sigmas, GaussianAccuracy,
                         ::testing::Values(0.7, 1.5, 2.5, 3.9, 4.0, 5.0, 6.5, 12.0, 16.0, 17.0,
                                           25.0, 50.0, 120.0));

TEST(GaussianBlur, ClampKeepsAUniformImageUniformToItsBorders) {
    QImage image(64, 48, QImage::Format_ARGB32_Premultiplied);
    image.fill(qPremultiply(qRgba(200, 40, 90, 180)));
    const QImage before = image;
    for (double sigma : {1.0, 5.0, 30.0}) {
        gaussianBlur(image, sigma, sigma, BlurEdge::Clamp);
        EXPECT_EQ(image, before) << "sigma " << sigma;
    }
}

TEST(GaussianBlur, TransparentEdgesFadeOut) {
    QImage mask(101, 101, QImage::Format_Alpha8);
    mask.fill(255);
    gaussianBlur(mask, 10, 10, BlurEdge::Transparent);
    EXPECT_EQ(mask.scanLine(50)[50], 255);
    // Half of the Gaussian falls outside an edge, three quarters outside a corner (less the
    // half pixel between the edge and the first pixel centre).
    EXPECT_NEAR(mask.scanLine(50)[0], 255 * (1 - stepResponse(0.5, 10)), 3);
    EXPECT_NEAR(mask.scanLine(0)[0], 255 * std::pow(1 - stepResponse(0.5, 10), 2), 3);
}

TEST(GaussianBlur, ClampExtendsTheEdgePixels) {
    // A red first column next to blue: past the left edge the signal stays red.
    QImage image(80, 8, QImage::Format_ARGB32_Premultiplied);
    image.fill(qRgb(0, 0, 255));
    for (int y = 0; y < image.height(); ++y) image.setPixel(0, y, qRgb(255, 0, 0));
    const double sigma = 6;
    gaussianBlur(image, sigma, 0, BlurEdge::Clamp);
    for (int x : {0, 3, 10}) {
        double redShare = 1 - stepResponse(0.5 - x, sigma);
        EXPECT_NEAR(qRed(image.pixel(x, 4)), 255 * redShare, 5) << "x " << x;
        EXPECT_EQ(qAlpha(image.pixel(x, 4)), 255);
    }
}

TEST(GaussianBlur, EachAxisHasItsOwnSigma) {
    QImage mask(60, 60, QImage::Format_Alpha8);
    mask.fill(0);
    for (int y = 20; y < 40; ++y)
        for (int x = 20; x < 40; ++x) mask.scanLine(y)[x] = 255;
    gaussianBlur(mask, 5, 0, BlurEdge::Transparent);
    EXPECT_EQ(mask.scanLine(19)[30], 0);  // nothing spread vertically
    EXPECT_EQ(mask.scanLine(20)[30], mask.scanLine(39)[30]);
    EXPECT_NEAR(mask.scanLine(30)[17], 255 * (stepResponse(2.5, 5) - stepResponse(22.5, 5)), 5);
}

TEST(GaussianBlur, NegligibleSigmaChangesNothing) {
    QImage mask(10, 10, QImage::Format_Alpha8);
    mask.fill(0);
    mask.scanLine(5)[5] = 255;
    const QImage before = mask;
    gaussianBlur(mask, 0.001, 0, BlurEdge::Transparent);
    EXPECT_EQ(mask, before);
}

TEST(GaussianBlur, RefusesFormatsItCannotBlur) {
    QImage rgb(4, 4, QImage::Format_RGB888);
    EXPECT_FALSE(gaussianBlur(rgb, 2, 2, BlurEdge::Clamp));
}

}  // namespace
}  // namespace murafel
