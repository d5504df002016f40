// Number fields as the user meets them in the designer's dialogs: what is
// typed and left is taken, limited to the field's range or refused, and a
// field that limited or refused a value says so (marked, with the allowed
// range in its tool tip) instead of replacing the text silently. The
// project settings' editing area and the pen's mark speed stand for every
// field: all of them read through the same control.
#include <wx/notebook.h>

#include <cmath>
#include <cstdio>

#include "markui/pens/DlgPenSettings.h"
#include "markui/pens/penValues.h"
#include "model/penData.h"
#include "ruvo_controls.h"
#include "settings/project/DlgProjectSettings.h"
#include "shell/tests/designerWindows.h"
#include "model/shellIds.h"

namespace {

using skrvtest::DialogScript;

// Types into the field and leaves it, as the user does.
void typeAndLeave(ruvoFloatCtrl *field, const char *text) {
    field->ChangeValue(text);
    wxFocusEvent leave(wxEVT_KILL_FOCUS, field->GetId());
    leave.SetEventObject(field);
    field->GetEventHandler()->ProcessEvent(leave);
}

std::string shownAs(const ruvoFloatCtrl *field, double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", field->GetAccuracy(), value);
    return text;
}

// One typed text: what the field shows afterwards (empty: the text as
// typed), whether it is marked, and the value the dialog took from it.
struct typedCase {
    const char *typed;
    std::string shown;
    bool marked;
    double taken;
};

void expectField(ruvoFloatCtrl *field, const typedCase &c, const std::string &range) {
    EXPECT_EQ(field->wxTextCtrl::GetValue().utf8_string(), c.shown.empty() ? std::string(c.typed) : c.shown);
    EXPECT_EQ(field->HasInputError(), c.marked);
    const std::string tip = field->GetToolTipText().utf8_string();
    if (c.marked)
        EXPECT_NE(tip.find("Allowed range: " + range), std::string::npos) << tip;
    else
        EXPECT_EQ(tip.find("Allowed range"), std::string::npos) << tip;
}

using NumberFields = skrvtest::DesignerWindows;

TEST_F(NumberFields, EditingAreaSizeIsLimitedOrRefusedAndSaysSo) {
    project->settings.editingAreaSizeX = 120000;
    const typedCase cases[] = {
        {"abc", "120.000", true, 120},      // no number: the value before stays
        {"-5", "0.010", true, 0.01},        // a negative size: the smallest one
        {"1e308", "2000.000", true, 2000},  // far too large: the largest one
        {"250.5", "", false, 250.5},        // in range: as typed, the mark goes
        {"12x", "250.500", true, 250.5},    // refused again: the last value taken
    };
    DialogScript<DlgProjectSettings> script([&](DlgProjectSettings *d) {
        ruvoFloatCtrl *field = d->editingAreaSize[0];
        ASSERT_NE(field, nullptr);
        for (const typedCase &c : cases) {
            SCOPED_TRACE(c.typed);
            typeAndLeave(field, c.typed);
            expectField(field, c, "0.010 to 2000.000");
            EXPECT_EQ(d->uiPreviewProject->settings.editingAreaSizeX, std::lround(c.taken * 1000));
        }
        skrvtest::saveScreenshot(d, (base / "marked_field.png").string());
        wxCommandEvent ok(wxEVT_BUTTON, wxID_OK);
        ok.SetEventObject(d);
        d->GetEventHandler()->ProcessEvent(ok);
    });
    menu(ID_MAINWIN_PROJECT_SETTINGS);
    skrvtest::drainEvents(100);
    ASSERT_EQ(script.shown, 1) << "the Project menu opened no project settings";
    EXPECT_EQ(project->settings.editingAreaSizeX, 250500) << "OK keeps what the field shows";
}

TEST_F(NumberFields, MarkSpeedIsLimitedOrRefusedAndSaysSo) {
    DialogScript<DlgPenSettings> script([&](DlgPenSettings *d) {
        ruvoFloatCtrl *field = d->rows[PEN_FIELD_MARK_SPEED].field;
        penData *pen = d->currentPen();
        ASSERT_NE(field, nullptr);
        ASSERT_NE(pen, nullptr);
        const penScales scales = computePenScales(project->settings, d->getHead());
        const double lo = scales.markMin, hi = scales.markMax;
        ASSERT_LT(lo, 500.0);
        ASSERT_GT(hi, 500.0);
        const double before = pen->markSpeed / 1000.0;
        const typedCase cases[] = {
            {"abc", shownAs(field, before), true, before},
            {"-5", shownAs(field, lo), true, lo},
            {"1e308", shownAs(field, hi), true, hi},
            {"500", "", false, 500},
            {"", shownAs(field, 500), true, 500},
        };
        const std::string range = shownAs(field, lo) + " to " + shownAs(field, hi);
        for (const typedCase &c : cases) {
            SCOPED_TRACE(c.typed);
            typeAndLeave(field, c.typed);
            expectField(field, c, range);
            EXPECT_EQ(pen->markSpeed, std::max<int32_t>(1, int32_t(c.taken * 1000)));
        }
    });
    menu(ID_MAINWIN_PEN_SETTINGS);
    skrvtest::drainEvents(100);
    ASSERT_EQ(script.shown, 1) << "the Project menu opened no pen settings";
}

}  // namespace
