// Drawing by mouse and handles of the stand-ins, through their entries as
// the host calls them.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ruvo_error.h"
#include "standin_harness.h"

namespace {

using mouseFn = drvx_mouse_event_fn;
using interactionFn = drvx_do_interaction_fn;

// Bits of the mouse event word, combined with OR: a drag with the control key held is 0x48.
constexpr uint32_t kLeftDown = 0x2, kLeftUp = 0x4, kDragging = 0x8, kRightDown = 0x10, kCtrl = 0x40;

TEST(StandinDrawing, TheLineFollowsPressDragAndReleaseAndItsEndHandles) {
    standinPlugin line("pexo_pri_line");
    ASSERT_TRUE(line.loaded());
    // The mouse and interaction entries are not among the members standinPlugin resolves, so they
    // are looked up by name and cast to their types.
    auto mouse = reinterpret_cast<mouseFn>(line.symbol("drvx_mouse_event"));
    auto doInteraction = reinterpret_cast<interactionFn>(line.symbol("drvx_do_interaction"));
    auto finishInteraction = reinterpret_cast<interactionFn>(line.symbol("drvx_finish_interaction"));
    ASSERT_TRUE(mouse && doInteraction && finishInteraction);
    boundElement e(line);
    ASSERT_EQ(e.created(), RUVO_OK);
    EXPECT_EQ(mouse(e.handle(), kLeftDown, 1, 2, 0), RUVO_OK);
    // An intermediate position that differs from the release point. The checks below expect the
    // end at (11, 2), so nothing of (5, 6) may remain.
    EXPECT_EQ(mouse(e.handle(), kDragging | kCtrl, 5, 6, 0), RUVO_OK);
    // Here RUVO_ERROR_ELEMENT_FINISHED is the expected answer: it reports that the release
    // completed the element.
    EXPECT_EQ(mouse(e.handle(), kLeftUp, 11, 2, 0), RUVO_ERROR_ELEMENT_FINISHED);
    ASSERT_EQ(e.count(), 2u);
    EXPECT_DOUBLE_EQ(e.points()[0].x, 1);
    EXPECT_DOUBLE_EQ(e.points()[1].x, 11);
    EXPECT_DOUBLE_EQ(e.points()[1].y, 2);

    // A point handle at each end in element coordinates; a moved handle
    // moves its end.
    entityPluginRecord &r = e.record();
    ASSERT_EQ(r.handleCount, 2u);
    ASSERT_NE(r.handles, nullptr);
    EXPECT_EQ(r.handles[1].kind, ELEMENT_HANDLE_POINT);
    EXPECT_TRUE(r.handles[1].flags & ELEMENT_HANDLE_IN_ELEMENT);
    // Remembered to show that an interaction updates the handles in place instead of allocating a
    // new list.
    elementHandle *list = r.handles;
    // The test plays the host: it changes the handle's coordinates in the shared list, then tells
    // the plug-in which index moved. The end goes from 11 to 15.
    r.handles[1].x0 += 4;
    doInteraction(e.handle(), 1);
    EXPECT_DOUBLE_EQ(e.points()[1].x, 15);
    EXPECT_EQ(r.handles, list);  // the list stays where the host holds it
    // Finishing without a preceding doInteraction must apply the moved handle too.
    r.handles[0].y0 = -3;
    finishInteraction(e.handle(), 0);
    EXPECT_DOUBLE_EQ(e.points()[0].y, -3);
    doInteraction(e.handle(), 7);  // past the list: nothing
    EXPECT_EQ(mouse(e.handle(), kRightDown, 0, 0, 0), RUVO_ERROR_UNDEFINED);
}

// Draws a 10 x 5 rectangle, then drags its edge handle and checks that both the outline and the
// frame handle follow.
TEST(StandinDrawing, TheRectangleOffersAFrameAndAnEdgeThatSetsItsWidth) {
    standinPlugin rectangle("pexo_pri_rectangle");
    ASSERT_TRUE(rectangle.loaded());
    auto mouse = reinterpret_cast<mouseFn>(rectangle.symbol("drvx_mouse_event"));
    auto finishInteraction = reinterpret_cast<interactionFn>(rectangle.symbol("drvx_finish_interaction"));
    boundElement e(rectangle);
    ASSERT_EQ(mouse(e.handle(), kLeftDown, 0, 0, 0), RUVO_OK);
    ASSERT_EQ(mouse(e.handle(), kLeftUp, 10, 5, 0), RUVO_ERROR_ELEMENT_FINISHED);
    entityPluginRecord &r = e.record();
    ASSERT_EQ(r.handleCount, 2u);
    EXPECT_EQ(r.handles[0].kind, ELEMENT_HANDLE_RECTANGLE);
    EXPECT_EQ(r.handles[1].kind, ELEMENT_HANDLE_LINE);
    // Compared for equality rather than by mask, so the edge may carry no other flag than the one
    // for movement along X.
    EXPECT_EQ(r.handles[1].flags, ELEMENT_HANDLE_MOVES_X);
    // Both ends of the edge move together, which keeps it upright while the width grows from 10 to
    // 14.
    r.handles[1].x0 = r.handles[1].x1 = 14;
    finishInteraction(e.handle(), 1);
    EXPECT_DOUBLE_EQ(e.points()[1].x, 14);
    // The frame handle, which was not touched, must be refreshed from the changed record as well.
    EXPECT_DOUBLE_EQ(r.handles[0].x1, 14);
}

// A delay has nothing to draw, yet it must answer press and release like the others, leaving the
// point count as it was and offering no handles.
TEST(StandinDrawing, KindsWithoutDrawingFinishAtTheRelease) {
    standinPlugin delay("pexo_pri_delay");
    ASSERT_TRUE(delay.loaded());
    auto mouse = reinterpret_cast<mouseFn>(delay.symbol("drvx_mouse_event"));
    boundElement e(delay);
    const uint32_t before = e.count();
    EXPECT_EQ(mouse(e.handle(), kLeftDown, 3, 3, 0), RUVO_OK);
    EXPECT_EQ(mouse(e.handle(), kLeftUp, 3, 3, 0), RUVO_ERROR_ELEMENT_FINISHED);
    EXPECT_EQ(e.count(), before);
    EXPECT_EQ(e.record().handleCount, 0u);
}

TEST(StandinDrawing, AClickGivesACircleOfFiveMillimetresAndTheRightButtonRefuses) {
    standinPlugin circle("pexo_pri_circle");
    ASSERT_TRUE(circle.loaded());
    auto mouse = reinterpret_cast<mouseFn>(circle.symbol("drvx_mouse_event"));
    boundElement e(circle);
    EXPECT_EQ(mouse(e.handle(), kLeftDown, 3, 4, 0), RUVO_OK);
    EXPECT_EQ(mouse(e.handle(), kLeftUp, 3, 4, 0), RUVO_ERROR_ELEMENT_FINISHED);
    const box3 b = boundsOf(e.points(), e.count());
    // Press and release share the point (3, 4), so a radius of 5 gives x from -2 to 8 and a top at
    // 9.
    EXPECT_NEAR(b.minX, -2, 1e-6);
    EXPECT_NEAR(b.maxX, 8, 1e-6);
    EXPECT_NEAR(b.maxY, 9, 1e-6);
    // A second element, because the first is already finished; the right button has to arrive
    // while a drawing is still open.
    boundElement refused(circle);
    EXPECT_EQ(mouse(refused.handle(), kLeftDown, 3, 4, 0), RUVO_OK);
    EXPECT_EQ(mouse(refused.handle(), kRightDown, 3, 4, 0), RUVO_ERROR_UNDEFINED);
}

// A text dragged into a box fills it in the font's proportions: everything
// it draws (the descender of "g", every character's width) lies inside the
// box, and it reaches across the box one way. Whatever the drag's direction;
// the text of several lines and the vertical orientation obey the same rule.
TEST(StandinDrawing, TextFillsTheDraggedBoxAndStaysInside) {
    standinPlugin text("pexo_pri_text");
    ASSERT_TRUE(text.loaded());
    auto mouse = reinterpret_cast<mouseFn>(text.symbol("drvx_mouse_event"));
    ASSERT_NE(mouse, nullptr);
    // One drag per row: (x0, y0) is the press and (x1, y1) the release, in any direction. Wide,
    // tall and square boxes make sometimes the width and sometimes the height the limit.
    struct row {
        const char *what;
        const char *words;    // empty: the text a new element has
        uint8_t orientation;  // 0 left to right, 2 top to bottom
        double x0, y0, x1, y1;
    } rows[] = {
        {"80 x 40", "", 0, -40, 20, 40, -20},
        {"30 x 10", "", 0, -15, 5, 15, -5},
        {"tall", "", 0, -3, 20, 3, -20},
        {"square, dragged up", "Text", 0, -12, -12, 12, 12},
        {"flat, dragged left", "Text", 0, 40, -2, -40, 2},
        {"descender", "Jgpq", 0, 0, 0, 50, 8},
        {"two lines", "Text\nlonger line", 0, 0, 0, 30, 30},
        {"top to bottom", "Text", 2, 0, 0, 40, 40},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        // A new element for each row, so that no text, size or orientation carries over from the
        // row before.
        boundElement e(text);
        ASSERT_EQ(e.created(), RUVO_OK);
        // Rows without words or orientation keep the record the plug-in created, which tests its
        // own defaults too.
        if (*r.words || r.orientation) {
            std::vector<uint8_t> record = e.saved();
            std::fill(record.begin() + 52, record.begin() + 452, 0);
            // The text takes four big-endian bytes per character from offset 560, so "Text" fills
            // 560 to 575. Clearing all 800 bytes first keeps the rest of a longer old text from
            // following a shorter new one.
            std::fill(record.begin() + 560, record.begin() + 1360, 0);
            const std::string words = *r.words ? r.words : "Text";
            for (size_t i = 0; i < words.size(); ++i) putBe32(record, uint32_t(560 + 4 * i), int32_t(words[i]));
            record[5] = r.orientation;
            ASSERT_EQ(e.load(record), RUVO_OK);
        }
        EXPECT_EQ(mouse(e.handle(), kLeftDown, r.x0, r.y0, 0), RUVO_OK);
        // A drag position away from the final corner; the box checked below is made of the press
        // and release points alone.
        EXPECT_EQ(mouse(e.handle(), kDragging, (r.x0 + r.x1) / 2, (r.y0 + r.y1) / 3, 0), RUVO_OK);
        EXPECT_EQ(mouse(e.handle(), kLeftUp, r.x1, r.y1, 0), RUVO_ERROR_ELEMENT_FINISHED);
        // Makes sure that glyphs were really drawn. With no points boundsOf would return its
        // inside-out start values, and the comparisons would say nothing about the text.
        ASSERT_GT(e.count(), 10u);
        const box3 b = boundsOf(e.points(), e.count());
        // Sorts the corners, since a drag may run left or upwards: from 40 to -40 gives left -40
        // and right 40.
        const double left = std::min(r.x0, r.x1), right = std::max(r.x0, r.x1);
        const double bottom = std::min(r.y0, r.y1), top = std::max(r.y0, r.y1);
        EXPECT_GE(b.minX, left);
        EXPECT_LE(b.maxX, right);
        EXPECT_GE(b.minY, bottom);
        EXPECT_LE(b.maxY, top);
        // The proportions are kept, so one direction is enough to fill the box. Text 80 wide and
        // 20 high in an 80 x 40 box gives the larger of 1 and 0.5, which passes.
        const double filled = std::max(b.width() / (right - left), b.height() / (top - bottom));
        EXPECT_GT(filled, 0.999) << "text x " << b.minX << ".." << b.maxX << ", y " << b.minY << ".." << b.maxY;
        // Filling one direction leaves room in the other; these two checks fix where the text then
        // sits, at the lower left corner.
        EXPECT_NEAR(b.minX, left, 0.002) << "starts at the box's left edge";
        EXPECT_NEAR(b.minY, bottom, 0.002) << "stands on the box's lower edge";
    }
}

}  // namespace
