// Teaching keypoints and recognising the taught fiducial in frames.
#include <gtest/gtest.h>

#include <cstdio>
#include <opencv2/features2d.hpp>
#include <opencv2/imgcodecs.hpp>

#include "drvx/drvx_prcg.h"
#include "skrvtest/paths.h"
#include "vision_rules.h"
#include "vision_test_support.h"

namespace {

// Drives the library's keypoint teaching and recognition calls with generated pictures and one
// pair of photos. A picture becomes a block, teach() turns it into keypoints, a count and flags,
// and these go with the same template into drvx_prcg_create_recogniser. drvx_prcg_start_recogniser
// then reports through a prcgResult, where status has to be looked at before the shift and angle
// mean anything. The flags run through the whole chain: teaching replaces their detector bits with
// its choice, and the recogniser reads detector, matcher and wanted corrections from them. The
// smart pointers hand arrays and recognisers back through the library's own release functions.
struct KeypointsDeleter {
    void operator()(prcgKeypoint *k) const { drvx_prcg_release_keypoints(k); }
};
using Keypoints = std::unique_ptr<prcgKeypoint, KeypointsDeleter>;
struct RecogniserDeleter {
    void operator()(prcgRecogniser *r) const { drvx_prcg_release_recogniser(r); }
};
using Recogniser = std::unique_ptr<prcgRecogniser, RecogniserDeleter>;

const cv::Size kTemplateSize(320, 240);

// The arguments are fixed because some tests call this a second time to build the scene and rely
// on getting the picture they taught.
cv::Mat templatePicture() { return vt::randomTexture(kTemplateSize, 7, 200); }

// The scene: clutter, and the template turned by degrees about its own
// origin and placed at `at`. Returns the picture.
cv::Mat scenePicture(const cv::Mat &tmpl, double degrees, cv::Point2d at) {
    // Drawn with other arguments than the template, so that the clutter is not a second copy of
    // it.
    cv::Mat scene = vt::randomTexture(cv::Size(560, 420), 99, 300);
    const double t = degrees * M_PI / 180.0;
    // Maps a template point (x, y) to (x cos t - y sin t + at.x, x sin t + y cos t + at.y). Since
    // y grows downwards, positive degrees turn the template clockwise on the screen: at 90 degrees
    // the point (1, 0) lands one pixel below `at`.
    cv::Matx33d h(std::cos(t), -std::sin(t), at.x, std::sin(t), std::cos(t), at.y, 0, 0, 1);
    // BORDER_TRANSPARENT leaves scene pixels that the template does not reach as they were, which
    // keeps the clutter. That works because scene already has the size asked for and the
    // template's type; otherwise OpenCV would allocate a new picture and the clutter would be
    // lost.
    cv::warpPerspective(tmpl, scene, cv::Mat(h), scene.size(), cv::INTER_CUBIC, cv::BORDER_TRANSPARENT);
    return scene;
}

struct Taught {
    Keypoints keypoints;
    // Starts at -1, so a call that returns without writing the count cannot pass for one that
    // found 0 points.
    int32_t count = -1;
    // Goes in as the request and comes back with the detector bits replaced by the detector
    // chosen.
    int32_t flags = 0;
};

// Teaches on the rectangle r, which the library takes as two corners: Rect(30, 20, 120, 100) is
// passed as 30, 20, 150, 120. The keypoints may come back null, so tests that go on to use them
// check the pointer or the count.
Taught teach(const ruvoBinHead *tmpl, int32_t flags, cv::Rect r) {
    Taught t;
    t.flags = flags;
    t.keypoints.reset(drvx_prcg_gen_keypoints(tmpl, &t.count, &t.flags, r.x, r.y, r.x + r.width, r.y + r.height));
    return t;
}

// Gives a name for printed and failure texts. The whole detector field is compared, so no bit, or
// two bits such as 0x300, gives "?".
const char *detectorName(int32_t flags) {
    switch (flags & PRCG_DETECTOR_MASK) {
        case PRCG_DETECTOR_SIFT:
            return "SIFT";
        case PRCG_DETECTOR_SURF:
            return "KAZE";
        case PRCG_DETECTOR_ORB:
            return "ORB";
    }
    return "?";
}

}  // namespace

TEST(PrcgKeypoints, AllocAndReleaseKeypointArrays) {
    Keypoints k(drvx_prcg_alloc_keypoints(5));
    ASSERT_TRUE(k);
    // Seven 32-bit fields. HostileKeypointsNeverCrash fills a record by stepping over seven
    // integers from x, so a change of layout must reach that loop too.
    static_assert(sizeof(prcgKeypoint) == 28, "keypoint record is 28 bytes");
    static_assert(sizeof(prcgResult) == 16, "result record is 16 bytes");
    for (int i = 0; i < 5; ++i) EXPECT_EQ(k.get()[i].classId, 0);
    // An empty array is not handed out: a count of 0 gives null, and releasing null is accepted.
    EXPECT_EQ(drvx_prcg_alloc_keypoints(0), nullptr);
    drvx_prcg_release_keypoints(nullptr);
}

TEST(PrcgKeypoints, TeachingKeepsPointsWhollyInsideTheRectangle) {
    vt::Block tmpl = vt::makeBlock(templatePicture());
    const cv::Rect rect(30, 20, 120, 100);
    // No detector bit is set here, which leaves the choice to the library; the checks below accept
    // any of the three but want exactly one, with the correction flag kept.
    Taught t = teach(tmpl.get(), PRCG_CORRECT_TRANSLATION, rect);
    ASSERT_TRUE(t.keypoints);
    ASSERT_GT(t.count, 10);
    const int32_t bit = t.flags & PRCG_DETECTOR_MASK;
    EXPECT_TRUE(bit == PRCG_DETECTOR_SIFT || bit == PRCG_DETECTOR_SURF || bit == PRCG_DETECTOR_ORB);
    EXPECT_EQ(t.flags & ~PRCG_DETECTOR_MASK, PRCG_CORRECT_TRANSLATION);
    for (int32_t i = 0; i < t.count; ++i) {
        const prcgKeypoint &k = t.keypoints.get()[i];
        // Stored values are thousandths of a pixel and size is a diameter, so dividing by 2000
        // gives the half width: 31000 becomes 15.5 pixels.
        const double x = k.x / 1000.0, y = k.y / 1000.0, h = k.size / 2000.0;
        // The tolerance covers the rounding to thousandths: up to 0.0005 in the position and
        // 0.00025 in the half width, 0.00075 together.
        EXPECT_GE(x - h, rect.x - 0.001);
        EXPECT_LE(x + h, rect.x + rect.width + 0.001);
        EXPECT_GE(y - h, rect.y - 0.001);
        EXPECT_LE(y + h, rect.y + rect.height + 0.001);
    }
    std::printf("taught %d keypoints with %s\n", t.count, detectorName(t.flags));
}

TEST(PrcgKeypoints, EachDetectorBitRestrictsTheChoice) {
    vt::Block tmpl = vt::makeBlock(templatePicture());
    for (int32_t bit : {PRCG_DETECTOR_SIFT, PRCG_DETECTOR_SURF, PRCG_DETECTOR_ORB}) {
        Taught t = teach(tmpl.get(), bit | PRCG_MODE_PRECISE, cv::Rect(0, 0, 200, 150));
        // Compares the complete flags, so a changed mode bit would fail here as well as a changed
        // detector.
        EXPECT_EQ(t.flags, bit | PRCG_MODE_PRECISE);
        EXPECT_GT(t.count, 10) << detectorName(bit);
    }
}

TEST(PrcgKeypoints, NoDetectorOrNoPointInside) {
    vt::Block tmpl = vt::makeBlock(templatePicture());
    // 0x800 and two detector bits exclude every detector.
    for (int32_t flags : {0x800, 0x300, 0x500, 0x600 | PRCG_CORRECT_ROTATION}) {
        Taught t = teach(tmpl.get(), flags, cv::Rect(0, 0, 200, 150));
        EXPECT_EQ(t.keypoints, nullptr);
        EXPECT_EQ(t.count, 0);
        // The detector field is overwritten even though no detector ran: 0x600 with the rotation
        // flag comes back as PRCG_DETECTOR_SURF with the rotation flag. The count of 0 is what
        // tells a caller that nothing was taught.
        EXPECT_EQ(t.flags, (flags & ~PRCG_DETECTOR_MASK) | PRCG_DETECTOR_SURF);
    }
    // A rectangle too small for any neighbourhood: all counts are 0, so the
    // Hessian detector is chosen; it found points elsewhere, so the array
    // exists and holds none.
    Taught t = teach(tmpl.get(), 0, cv::Rect(100, 70, 1, 1));
    EXPECT_NE(t.keypoints, nullptr);
    EXPECT_EQ(t.count, 0);
    EXPECT_EQ(t.flags, PRCG_DETECTOR_SURF);
    // The same with only ORB allowed: the Hessian detector did not run.
    t = teach(tmpl.get(), PRCG_DETECTOR_ORB, cv::Rect(100, 70, 1, 1));
    EXPECT_EQ(t.keypoints, nullptr);
    EXPECT_EQ(t.count, 0);
    EXPECT_EQ(t.flags, PRCG_DETECTOR_SURF);
    // A flat picture has no keypoint anywhere: the Hessian detector is the choice.
    vt::Block flat = vt::makeBlock(cv::Mat(150, 200, CV_8UC1, cv::Scalar(90)));
    t = teach(flat.get(), 0, cv::Rect(0, 0, 200, 150));
    EXPECT_EQ(t.keypoints, nullptr);
    EXPECT_EQ(t.count, 0);
    EXPECT_EQ(t.flags, PRCG_DETECTOR_SURF);
}

TEST(PrcgKeypoints, UnusableImagesFail) {
    // The flags are set once and must still be 0x30 after each refusal, while count is set to 5
    // before each call to show that -1 was really written.
    int32_t count = 5, flags = 0x30;
    // Each block has one defect: no pixels, 10000 bytes where RGB needs 30000, the format 2 with
    // bytes enough for three channels, and a block type other than image.
    vt::Block bad[] = {
        vt::rawBlock(RUVO_BIN_TYPE_IMAGE, vt::kGrey, 0, 0, 0),
        vt::rawBlock(RUVO_BIN_TYPE_IMAGE, vt::kRgb, 100, 100, 100 * 100),
        vt::rawBlock(RUVO_BIN_TYPE_IMAGE, 2, 100, 100, 100 * 100 * 3),
        vt::rawBlock(9, vt::kGrey, 100, 100, 100 * 100),
    };
    for (auto &b : bad) {
        count = 5;
        EXPECT_EQ(drvx_prcg_gen_keypoints(b.get(), &count, &flags, 0, 0, 100, 100), nullptr);
        EXPECT_EQ(count, -1);
        EXPECT_EQ(flags, 0x30);
    }
    EXPECT_EQ(drvx_prcg_gen_keypoints(nullptr, &count, &flags, 0, 0, 100, 100), nullptr);
    vt::Block tmpl = vt::makeBlock(templatePicture());
    // Both result pointers are required; without either one the call returns null although the
    // picture is good.
    EXPECT_EQ(drvx_prcg_gen_keypoints(tmpl.get(), nullptr, &flags, 0, 0, 100, 100), nullptr);
    EXPECT_EQ(drvx_prcg_gen_keypoints(tmpl.get(), &count, nullptr, 0, 0, 100, 100), nullptr);
}

// Template turned by 0, 3 and -7.5 degrees and moved by (12.5, -7.25)
// pixels; the placement of the template in the scene is the offset.
TEST(PrcgRecognition, FindsTurnAndShiftWithEveryDetector) {
    const cv::Mat tmplPicture = templatePicture();
    vt::Block tmpl = vt::makeBlock(tmplPicture);
    // The recogniser is told this offset and reports what is left over. The template's origin lies
    // at (122.5, 82.75) in the scene, so the expected result is (12.5, -7.25).
    const cv::Point offset(110, 90);
    const cv::Point2d shift(12.5, -7.25);
    // SIFT runs in both modes because the mode picks the matcher for float descriptors: a k-d tree
    // for fast, brute force for precise. ORB's binary descriptors are compared by Hamming distance
    // in either mode.
    struct Run {
        int32_t detector, mode;
    } runs[] = {{PRCG_DETECTOR_SIFT, PRCG_MODE_PRECISE},
                {PRCG_DETECTOR_SIFT, PRCG_MODE_FAST},
                {PRCG_DETECTOR_SURF, PRCG_MODE_PRECISE},
                {PRCG_DETECTOR_ORB, PRCG_MODE_FAST}};
    for (const Run &run : runs) {
        Taught t = teach(tmpl.get(), run.detector | run.mode | PRCG_CORRECT_TRANSLATION | PRCG_CORRECT_ROTATION,
                         cv::Rect(0, 0, kTemplateSize.width, kTemplateSize.height));
        ASSERT_GT(t.count, 3);
        // One recogniser serves the three frames below, so a run must leave nothing behind that
        // disturbs the next. The flags are the ones teaching returned, with mode and corrections
        // still in them.
        Recogniser r(drvx_prcg_create_recogniser(t.keypoints.get(), t.count, t.flags, tmpl.get(), offset.x, offset.y));
        ASSERT_TRUE(r);
        for (double degrees : {0.0, 3.0, -7.5}) {
            vt::Block frame = vt::makeBlock(scenePicture(tmplPicture, degrees, cv::Point2d(offset) + shift));
            prcgResult res{};
            drvx_prcg_start_recogniser(r.get(), frame.get(), &res);
            // Stops the test on a failure, since the errors computed below would say nothing
            // without a found template.
            ASSERT_EQ(res.status, RUVO_OK) << detectorName(run.detector) << " " << degrees;
            const double shiftErr = std::hypot(res.dx - shift.x, res.dy - shift.y);
            // The reported angle has the opposite sign to the turn given to scenePicture: a scene
            // turned by 3 degrees should report -3, and one turned by -7.5 should report 7.5.
            const double angleErr = std::abs(res.angle - (-degrees));
            std::printf("%-4s mode %d turn %5.1f: angle %8.4f (off %.4f deg), shift (%.3f, %.3f) (off %.3f px)\n",
                        detectorName(run.detector), run.mode, degrees, res.angle, angleErr, res.dx, res.dy, shiftErr);
            // ORB places its points on the pixel grid of coarse pyramid
            // levels; the float-descriptor detectors reach sub-pixel figures.
            const bool orb = run.detector == PRCG_DETECTOR_ORB;
            EXPECT_LT(angleErr, orb ? 1.0 : 0.1) << detectorName(run.detector) << " " << degrees;
            EXPECT_LT(shiftErr, orb ? 2.0 : 0.3) << detectorName(run.detector) << " " << degrees;
        }
    }
}

TEST(PrcgRecognition, AutomaticChoiceReachesTheFigures) {
    const cv::Mat tmplPicture = templatePicture();
    vt::Block tmpl = vt::makeBlock(tmplPicture);
    // The request names no detector, so the recogniser depends on the returned flags for the one
    // that was chosen. The limits below are those of the float-descriptor detectors, 0.1 degrees
    // and 0.3 pixels.
    Taught t = teach(tmpl.get(), PRCG_MODE_PRECISE | PRCG_CORRECT_TRANSLATION | PRCG_CORRECT_ROTATION,
                     cv::Rect(0, 0, kTemplateSize.width, kTemplateSize.height));
    ASSERT_GT(t.count, 3);
    Recogniser r(drvx_prcg_create_recogniser(t.keypoints.get(), t.count, t.flags, tmpl.get(), 0, 0));
    ASSERT_TRUE(r);
    // With an offset of (0, 0) given above, the reported shift is the template's full position in
    // the scene, 110 + 12.5 and 90 - 7.25.
    vt::Block frame = vt::makeBlock(scenePicture(tmplPicture, 3.0, {122.5, 82.75}));
    prcgResult res{};
    drvx_prcg_start_recogniser(r.get(), frame.get(), &res);
    ASSERT_EQ(res.status, RUVO_OK);
    std::printf("automatic choice %s (%d keypoints): angle %.4f, shift (%.3f, %.3f)\n", detectorName(t.flags), t.count,
                res.angle, res.dx, res.dy);
    EXPECT_NEAR(res.angle, -3.0, 0.1);
    EXPECT_LT(std::hypot(res.dx - 122.5, res.dy - 82.75), 0.3);
}

// A quarter of the template is covered in the scene and shown again far
// away: its keypoints match that copy, a consistent set of wrong pairs that
// a least-squares fit over all pairs would follow.
TEST(PrcgRecognition, WrongPairsDoNotPullTheEstimate) {
    const cv::Mat tmplPicture = templatePicture();
    vt::Block tmpl = vt::makeBlock(tmplPicture);
    cv::Mat scene = scenePicture(tmplPicture, 0.0, {110, 90});
    const cv::Rect quarter(0, 0, kTemplateSize.width / 2, kTemplateSize.height / 2);
    // Indexing scene by a rectangle gives a view on its pixels, so copyTo writes into the scene
    // itself. The rectangles have to match in size and type; otherwise copyTo would fill a fresh
    // picture and leave the scene unchanged.
    vt::randomTexture(quarter.size(), 5, 30).copyTo(scene(quarter + cv::Point(110, 90)));
    // The copy is 160 x 120 and ends exactly at the scene's corner (560, 420). It lies (290, 210)
    // away from the quarter's true place, which is where its wrong pairs pull, and it also hides
    // 30 x 30 pixels of the template's lower right corner.
    tmplPicture(quarter).copyTo(scene(quarter + cv::Point(400, 300)));
    vt::Block frame = vt::makeBlock(scene);
    for (int32_t detector : {PRCG_DETECTOR_SIFT, PRCG_DETECTOR_SURF}) {
        Taught t = teach(tmpl.get(), detector | PRCG_MODE_PRECISE | PRCG_CORRECT_TRANSLATION | PRCG_CORRECT_ROTATION,
                         cv::Rect(0, 0, kTemplateSize.width, kTemplateSize.height));
        Recogniser r(drvx_prcg_create_recogniser(t.keypoints.get(), t.count, t.flags, tmpl.get(), 110, 90));
        ASSERT_TRUE(r);
        prcgResult res{};
        drvx_prcg_start_recogniser(r.get(), frame.get(), &res);
        ASSERT_EQ(res.status, RUVO_OK);
        std::printf("%s with a displaced quarter: angle %.4f, shift (%.3f, %.3f)\n", detectorName(detector), res.angle,
                    res.dx, res.dy);
        EXPECT_NEAR(res.angle, 0.0, 0.1);
        // The true shift is 0 because the recogniser was given the template's place as its offset.
        // The limits are as tight as in an undisturbed scene, so even a slight pull by the copy
        // would show.
        EXPECT_LT(std::hypot(res.dx, res.dy), 0.3);
    }
}

TEST(PrcgRecognition, WithoutCorrectionFlagsOnlyTheStatus) {
    const cv::Mat tmplPicture = templatePicture();
    vt::Block tmpl = vt::makeBlock(tmplPicture);
    Taught t = teach(tmpl.get(), PRCG_DETECTOR_SIFT, cv::Rect(0, 0, kTemplateSize.width, kTemplateSize.height));
    Recogniser r(drvx_prcg_create_recogniser(t.keypoints.get(), t.count, t.flags, tmpl.get(), 0, 0));
    ASSERT_TRUE(r);
    vt::Block frame = vt::makeBlock(scenePicture(tmplPicture, -7.5, {120, 100}));
    // Filled with values other than 0 to show that the call clears the shift and angle instead of
    // leaving them alone. With corrections requested, this scene would give an angle near 7.5 and
    // a shift near (120, 100).
    prcgResult res{1.0f, 2.0f, 3.0f, 0};
    drvx_prcg_start_recogniser(r.get(), frame.get(), &res);
    EXPECT_EQ(res.status, RUVO_OK);
    EXPECT_EQ(res.dx, 0.0f);
    EXPECT_EQ(res.dy, 0.0f);
    EXPECT_EQ(res.angle, 0.0f);
}

TEST(PrcgRecognition, CreationNeedsThreeKeypointsAndATemplate) {
    vt::Block tmpl = vt::makeBlock(templatePicture());
    Taught t = teach(tmpl.get(), PRCG_DETECTOR_ORB, cv::Rect(0, 0, kTemplateSize.width, kTemplateSize.height));
    ASSERT_GT(t.count, 3);
    // The array itself is good and long enough, so the count of 2 is the reason for the refusal.
    EXPECT_EQ(drvx_prcg_create_recogniser(t.keypoints.get(), 2, t.flags, tmpl.get(), 0, 0), nullptr);
    EXPECT_EQ(drvx_prcg_create_recogniser(t.keypoints.get(), -1, t.flags, tmpl.get(), 0, 0), nullptr);
    EXPECT_EQ(drvx_prcg_create_recogniser(nullptr, 10, t.flags, tmpl.get(), 0, 0), nullptr);
    EXPECT_EQ(drvx_prcg_create_recogniser(t.keypoints.get(), t.count, t.flags, nullptr, 0, 0), nullptr);
    // Size and data fit a 320 x 240 grey picture, which leaves the block type 7 as the reason for
    // the refusal.
    vt::Block notImage = vt::rawBlock(7, vt::kGrey, 320, 240, 320 * 240);
    EXPECT_EQ(drvx_prcg_create_recogniser(t.keypoints.get(), t.count, t.flags, notImage.get(), 0, 0), nullptr);

    // Without one detector bit the recogniser describes with ORB: ORB
    // keypoints taught under flags 0 or 0x300 are recognised.
    vt::Block frame = vt::makeBlock(scenePicture(templatePicture(), 0.0, {110, 90}));
    for (int32_t flags : {0, 0x300}) {
        // These flags replace the ones from teaching, which would have named ORB. The offset
        // equals the template's place in the frame, so the shift should be 0, within ORB's wider
        // limit of 2 pixels.
        Recogniser r(drvx_prcg_create_recogniser(t.keypoints.get(), t.count, flags | PRCG_CORRECT_TRANSLATION,
                                                 tmpl.get(), 110, 90));
        ASSERT_TRUE(r) << flags;
        prcgResult res{};
        drvx_prcg_start_recogniser(r.get(), frame.get(), &res);
        EXPECT_EQ(res.status, RUVO_OK);
        EXPECT_LT(std::hypot(res.dx, res.dy), 2.0);
    }
}

// Taught keypoints that the extractor drops (ORB: too near the border) or
// that no extractor can describe (a stored level outside its pyramid) sit in
// front of the good ones; the pairs must still take their positions from
// the keypoints that were described.
TEST(PrcgRecognition, PairsComeFromTheDescribedKeypoints) {
    const cv::Mat tmplPicture = templatePicture();
    vt::Block tmpl = vt::makeBlock(tmplPicture);
    vt::Block frame = vt::makeBlock(scenePicture(tmplPicture, 3.0, {122.5, 82.75}));
    struct Case {
        int32_t detector;
        // Written in stored units: 3000 is 3 pixels from the border. The other three lie at (100,
        // 100), well inside the template, so that their level in the sixth or seventh field is
        // what rules them out.
        prcgKeypoint bad;
        double angleTol, shiftTol;
    } cases[] = {
        {PRCG_DETECTOR_ORB, {3000, 3000, 31000, 0, 0, 0, -1}, 1.0, 2.0},
        {PRCG_DETECTOR_ORB, {100000, 100000, 31000, 0, 0, 1000000000, -1}, 1.0, 2.0},
        {PRCG_DETECTOR_SURF, {100000, 100000, 8000, 0, 0, 0, 999}, 0.1, 0.3},
        {PRCG_DETECTOR_SIFT, {100000, 100000, 8000, 0, 0, 0x7F, -1}, 0.1, 0.3},
    };
    for (const Case &c : cases) {
        Taught t = teach(tmpl.get(), c.detector | PRCG_MODE_PRECISE | PRCG_CORRECT_TRANSLATION | PRCG_CORRECT_ROTATION,
                         cv::Rect(0, 0, kTemplateSize.width, kTemplateSize.height));
        // With 40 unusable entries in front, the first described keypoint is entry 40 of the list.
        // Code that used a descriptor's row as an index into this list would take row 0 for entry
        // 0 and pair it with the wrong position.
        std::vector<prcgKeypoint> list(40, c.bad);
        list.insert(list.end(), t.keypoints.get(), t.keypoints.get() + t.count);
        Recogniser r(drvx_prcg_create_recogniser(list.data(), int32_t(list.size()), t.flags, tmpl.get(), 0, 0));
        ASSERT_TRUE(r) << detectorName(c.detector);
        prcgResult res{};
        drvx_prcg_start_recogniser(r.get(), frame.get(), &res);
        ASSERT_EQ(res.status, RUVO_OK) << detectorName(c.detector);
        // The limits are those used without bad entries: the extra keypoints may cost nothing in
        // accuracy.
        EXPECT_NEAR(res.angle, -3.0, c.angleTol) << detectorName(c.detector);
        EXPECT_LT(std::hypot(res.dx - 122.5, res.dy - 82.75), c.shiftTol) << detectorName(c.detector);
    }
}

TEST(PrcgRecognition, HostileKeypointsNeverCrash) {
    vt::Block tmpl = vt::makeBlock(templatePicture());
    vt::Block frame = vt::makeBlock(scenePicture(templatePicture(), 0.0, {110, 90}));
    // A fixed seed gives the same keypoints on each run, so a failure can be repeated.
    std::mt19937 rng(4);
    for (int32_t flags : {0x100, 0x200, 0x400, 0x101, 0x201}) {
        for (int round = 0; round < 4; ++round) {
            std::vector<prcgKeypoint> list(25);
            for (auto &k : list) {
                int32_t *f = &k.x;
                // Fills the whole record with arbitrary bits, so coordinates, sizes and levels can
                // be negative or huge.
                for (int i = 0; i < 7; ++i) f[i] = int32_t(rng());
                if (round % 2) {  // plausible positions, hostile levels
                    // The remainder is taken while the number is still unsigned, which keeps the
                    // result from being negative. The limits are in thousandths: x below 320
                    // pixels, y below 240 and size below 40, with the other four fields left
                    // arbitrary.
                    k.x = int32_t(rng() % 320000);
                    k.y = int32_t(rng() % 240000);
                    k.size = int32_t(rng() % 40000);
                }
            }
            // Creation may refuse the list or accept it, and the test allows both; what counts is
            // that no success is reported for keypoints that describe nothing.
            Recogniser r(drvx_prcg_create_recogniser(list.data(), int32_t(list.size()), flags, tmpl.get(), 0, 0));
            prcgResult res{};
            drvx_prcg_start_recogniser(r.get(), frame.get(), &res);  // a NULL recogniser reports 9
            EXPECT_NE(res.status, 0);
        }
    }
}

TEST(PrcgRecognition, FailureStatuses) {
    const cv::Mat tmplPicture = templatePicture();
    vt::Block tmpl = vt::makeBlock(tmplPicture);
    Taught t = teach(tmpl.get(), PRCG_DETECTOR_SIFT | PRCG_MODE_FAST | PRCG_CORRECT_TRANSLATION,
                     cv::Rect(0, 0, kTemplateSize.width, kTemplateSize.height));
    Recogniser fast(drvx_prcg_create_recogniser(t.keypoints.get(), t.count, t.flags, tmpl.get(), 0, 0));
    // Swaps the mode in the low four bits and keeps the rest, so the two recognisers share
    // keypoints and detector and cover both matchers for float descriptors.
    Recogniser precise(drvx_prcg_create_recogniser(t.keypoints.get(), t.count, (t.flags & ~0xF) | PRCG_MODE_PRECISE,
                                                   tmpl.get(), 0, 0));
    ASSERT_TRUE(fast && precise);
    prcgResult res{};

    drvx_prcg_start_recogniser(nullptr, tmpl.get(), &res);
    EXPECT_EQ(res.status, RUVO_ERROR_UNDEFINED);
    drvx_prcg_start_recogniser(fast.get(), tmpl.get(), nullptr);  // nowhere to report: nothing happens

    // The last block is one byte short of the 100 * 100 * 3 = 30000 that RGB needs; the second has
    // no width.
    vt::Block bad[] = {vt::rawBlock(RUVO_BIN_TYPE_IMAGE, 33, 100, 100, 30000),
                       vt::rawBlock(RUVO_BIN_TYPE_IMAGE, vt::kGrey, 0, 100, 0),
                       vt::rawBlock(RUVO_BIN_TYPE_IMAGE, vt::kRgb, 100, 100, 29999)};
    for (auto &b : bad) {
        res.status = 0;
        drvx_prcg_start_recogniser(fast.get(), b.get(), &res);
        // An unusable frame and a null frame share this status, so a caller cannot tell them apart
        // by it.
        EXPECT_EQ(res.status, RUVO_ERROR_NO_MEMORY);
    }
    drvx_prcg_start_recogniser(fast.get(), nullptr, &res);
    EXPECT_EQ(res.status, RUVO_ERROR_NO_MEMORY);

    // A flat frame has no keypoint: no match lists.
    vt::Block flat = vt::makeBlock(cv::Mat(240, 320, CV_8UC1, cv::Scalar(128)));
    drvx_prcg_start_recogniser(fast.get(), flat.get(), &res);
    // The same status as for a null recogniser; a frame with keypoints but no usable match gets
    // PRCG_STATUS_NO_GOOD_MATCH instead, as shown below.
    EXPECT_EQ(res.status, RUVO_ERROR_UNDEFINED);

    // A frame with a single keypoint gives every taught keypoint only one
    // neighbour: nothing passes the ratio test, in either matcher.
    cv::RNG rng(1);
    cv::Mat single;
    // Tries small random pictures with one or two discs (the upper bound of uniform is exclusive)
    // until SIFT finds exactly one keypoint. The limit of 5000 ends the search, and the assertion
    // after it reports a search without success.
    for (int it = 0; it < 5000 && single.empty(); ++it) {
        const int side = rng.uniform(16, 48);
        cv::Mat m(side, side, CV_8UC1, cv::Scalar(rng.uniform(0, 256)));
        const int n = rng.uniform(1, 3);
        for (int k = 0; k < n; ++k)
            cv::circle(m, {rng.uniform(0, side), rng.uniform(0, side)}, rng.uniform(2, 10), rng.uniform(0, 256), -1,
                       cv::LINE_AA);
        std::vector<cv::KeyPoint> kp;
        cv::Mat d;
        cv::SIFT::create(0, 3, 0.04, 10, 1.6)->detectAndCompute(m, cv::noArray(), kp, d);
        if (kp.size() == 1 && d.rows == 1) single = m;
    }
    ASSERT_FALSE(single.empty());
    vt::Block one = vt::makeBlock(single);
    for (prcgRecogniser *r : {fast.get(), precise.get()}) {
        res.status = 0;
        drvx_prcg_start_recogniser(r, one.get(), &res);
        EXPECT_EQ(res.status, PRCG_STATUS_NO_GOOD_MATCH);
    }

    // An unrelated frame: matches may pass the ratio test, but a homography
    // either fails or nothing sensible is claimed; the call always reports.
    vt::Block other = vt::makeBlock(vt::randomTexture(cv::Size(320, 240), 4242, 60));
    // The loop above left a failure status in res. Without this reset the check below would pass
    // even if the call wrote nothing.
    res.status = 0;
    drvx_prcg_start_recogniser(precise.get(), other.get(), &res);
    EXPECT_NE(res.status, 0);
}

TEST(PrcgRecognition, RealBoxInScene) {
    cv::Mat box = cv::imread(skrvtest::dataDir() + "/opencv/box.png", cv::IMREAD_GRAYSCALE);
    cv::Mat scene = cv::imread(skrvtest::dataDir() + "/opencv/box_in_scene.png", cv::IMREAD_COLOR);
    // imread returns an empty picture for a file it cannot read and does not throw, so missing
    // test data is caught here.
    ASSERT_FALSE(box.empty());
    ASSERT_FALSE(scene.empty());
    vt::Block tmpl = vt::makeBlock(box);
    vt::Block frame = vt::makeBlock(scene);  // an RGB camera frame
    std::vector<float> angles;
    // The 0 leaves the choice of detector to the library; the others force one each.
    for (int32_t detector : {0, PRCG_DETECTOR_SIFT, PRCG_DETECTOR_SURF, PRCG_DETECTOR_ORB}) {
        Taught t = teach(tmpl.get(), detector | PRCG_MODE_PRECISE | PRCG_CORRECT_TRANSLATION | PRCG_CORRECT_ROTATION,
                         cv::Rect(0, 0, box.cols, box.rows));
        ASSERT_GT(t.count, 3);
        Recogniser r(drvx_prcg_create_recogniser(t.keypoints.get(), t.count, t.flags, tmpl.get(), 0, 0));
        ASSERT_TRUE(r);
        prcgResult res{};
        drvx_prcg_start_recogniser(r.get(), frame.get(), &res);
        // Printed before the status is asserted, so the figures of a failing detector can still be
        // read.
        std::printf("box in scene with %s%s (%d keypoints): status %d, corner at (%.1f, %.1f), angle %.2f\n",
                    detector ? "" : "automatic ", detectorName(t.flags), t.count, res.status, res.dx, res.dy,
                    res.angle);
        ASSERT_EQ(res.status, RUVO_OK);
        // The box's top-left corner lies at about (120, 162) in the scene
        // (read off the photo); the box is turned clockwise and foreshortened.
        EXPECT_LT(std::hypot(res.dx - 120.0, res.dy - 162.0), 6.0);
        // A clockwise turn is reported as a negative angle, the same sign rule as in the generated
        // scenes.
        EXPECT_LT(res.angle, -10.0);
        // Reached after the assertions above, which end the test on failure, so the comparison
        // after the loop has an angle from each of the four runs.
        angles.push_back(res.angle);
    }
    // Every detector sees the same turn.
    EXPECT_LT(*std::max_element(angles.begin(), angles.end()) - *std::min_element(angles.begin(), angles.end()), 2.0);
}
