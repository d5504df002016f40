// Reading a plug-in's description and building its pages.
#include "marking/ui/configDialog/XMLDecoder.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/combobox.h>
#include <wx/notebook.h>
#include <wx/scrolwin.h>
#include <wx/sizer.h>
#include <wx/spinctrl.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <new>
#include <strings.h>

#include "dialogs/DlgBase.h"
#include "import/svg/svgXml.h"
#include "model/resource_bundle.h"
#include "ruvo_controls.h"
#include "ruvo_margin.h"
#include "ruvo_error.h"
#include "ruvo_msgbox.h"
#include "ruvo_unicode.h"
#include "ruvo_util.h"
#include "model/engine_init_data.h"

namespace {

enum layoutMode { LAYOUT_FULL, LAYOUT_LABEL_CONTROL, LAYOUT_CONTROL_UNIT };

bool sameName(const std::string &a, const char *b) { return strcasecmp(a.c_str(), b) == 0; }

wxString utf8(const std::string &s) { return wxString::FromUTF8(s.c_str()); }

wxString attribute(const svgXmlNode *node, const char *name) {
    const std::string *value = node->attribute(name);
    return value ? utf8(*value) : wxString();
}

const svgXmlNode *childNamed(const svgXmlNode *node, const char *name) {
    for (const auto &c : node->children)
        if (sameName(c->name, name)) return c.get();
    return nullptr;
}

// Numbers of the description have '.' as decimal point whatever the locale.
double number(const wxString &text) { return ruvo_util_atof_dot(text.utf8_str()); }

int decimal(const wxString &text) { return static_cast<int>(std::strtol(text.utf8_str(), nullptr, 10)); }

// "paramcol" limits are read from at most 49 characters.
double shortNumber(const wxString &text) {
    char buffer[50] = {};
    std::strncpy(buffer, text.utf8_str(), sizeof buffer - 1);
    return ruvo_util_atof_dot(buffer);
}

const struct {
    const char *name;
    uint32_t type;
} kTypes[] = {{"integer", RUVO_CONFIG_TYPE_INTEGER},     {"float", RUVO_CONFIG_TYPE_FLOAT},
              {"string", RUVO_CONFIG_TYPE_STRING},       {"option", RUVO_CONFIG_TYPE_OPTION},
              {"colorbutton", RUVO_CONFIG_TYPE_COLORBUTTON}, {"checkbox", RUVO_CONFIG_TYPE_CHECKBOX},
              {"workingarea", RUVO_CONFIG_TYPE_WORKINGAREA}, {"fileload", RUVO_CONFIG_TYPE_FILELOAD},
              {"filesave", RUVO_CONFIG_TYPE_FILESAVE},   {"dirselect", RUVO_CONFIG_TYPE_DIRSELECT},
              {"fontbutton", RUVO_CONFIG_TYPE_FONTBUTTON}};

uint32_t typeOf(const wxString &name) {
    for (const auto &t : kTypes)
        if (name.CmpNoCase(t.name) == 0) return t.type;
    return RUVO_CONFIG_TYPE_NONE;
}

bool isTextType(uint32_t type) {
    return type == RUVO_CONFIG_TYPE_STRING || (type >= RUVO_CONFIG_TYPE_FILELOAD && type <= RUVO_CONFIG_TYPE_DIRSELECT);
}

}  // namespace

wxString formatWorkingArea(const double *area) {
    return wxString::Format("%.03f, %0.3f - %0.3f x %0.3f", area[0], area[1], area[2], area[3]);
}

uiElementDefinition::~uiElementDefinition() = default;

DlgVodododevaBase::DlgVodododevaBase(wxWindow *parent, const wxString &title)
    : wxDialog(parent, wxID_ANY, title, wxDefaultPosition, wxDefaultSize, wxCAPTION | wxRESIZE_BORDER) {}

DlgVodododevaBase::~DlgVodododevaBase() = default;

XMLDecoder::XMLDecoder(wxWindow *parent, ExternalIOLib *library, void *instance, projectData *project,
                       engineInitData *engine, int head)
    : DlgVodododevaBase(parent, wxString()),
      parentWindow(parent),
      library(library),
      instance(instance),
      project(project),
      engine(engine),
      head(head) {}

XMLDecoder::~XMLDecoder() { clearElements(); }

void XMLDecoder::clearElements() {
    for (auto &entry : elements) delete entry.second;
    elements.clear();
    for (uiElementDefinition *e : shadowed) delete e;
    shadowed.clear();
    cycleTimeSpin = nullptr;
}

const uiElementDefinition *XMLDecoder::findElement(const wxString &name) const {
    auto it = elements.find(name);
    return it == elements.end() ? nullptr : it->second;
}

int XMLDecoder::setXMLData(const char *text) { return readConfigDescription(text, &document, &dialogue); }

const svgXmlNode *findConfigDialogue(const svgXmlNode *root) {
    if (!root) return nullptr;
    if (sameName(root->name, "dialogue")) return root;
    if (!sameName(root->name, "ruvo-config")) return nullptr;
    // Nested "ruvo-config" elements are searched the same way without
    // recursion, so that a deeply nested document cannot exhaust the stack.
    const svgXmlNode *found = nullptr;
    std::vector<std::pair<const svgXmlNode *, size_t>> stack{{root, 0}};
    while (!stack.empty()) {
        auto &top = stack.back();
        if (top.second >= top.first->children.size()) {
            stack.pop_back();
            continue;
        }
        const svgXmlNode *child = top.first->children[top.second++].get();
        if (sameName(child->name, "dialogue"))
            found = child;  // the last one wins
        else if (sameName(child->name, "ruvo-config"))
            stack.emplace_back(child, 0);
    }
    return found;
}

int readConfigDescription(const char *text, std::unique_ptr<svgXmlNode> *document, const svgXmlNode **dialogue) {
    document->reset();
    *dialogue = nullptr;
    if (!text) return RUVO_ERROR_INVALID_INPUT;
    const wxString converted = ruvo_unicode_charToStringASCII(text);
    const wxScopedCharBuffer bytes = converted.utf8_str();
    const int code = parseSVGXml(bytes.data(), bytes.length(), document, true);
    if (code != RUVO_OK) return code;
    *dialogue = findConfigDialogue(document->get());
    return *dialogue ? RUVO_OK : RUVO_ERROR_UNKNOWN_FORMAT;
}

void XMLDecoder::errorBox(const wxString &text) {
    ruvoMessageBox(nullptr, isMessageBoxEnabled(engine), text, translate("Error"), wxOK | wxICON_ERROR,
                   dialog ? static_cast<wxWindow *>(dialog) : parentWindow);
}

void XMLDecoder::createNotebook(wxDialog *target, bool *accepted, bool showCycleTime, int *cycleTimeOut) {
    clearElements();
    pageTitles.clear();
    dialog = target;
    acceptedFlag = accepted;
    cycleTime = cycleTimeOut;
    topSizer = new wxBoxSizer(wxVERTICAL);
    dialog->SetSizer(topSizer);
    notebook = new wxNotebook(dialog, wxID_ANY);
    topSizer->Add(notebook, 1, wxEXPAND);
    addButtonSizer(dialog, topSizer, wxOK | wxCANCEL);
    if (dialogue)
        for (size_t i = 0; i < dialogue->children.size(); ++i)
            createPage(dialogue->children[i].get(), static_cast<int>(i), showCycleTime, cycleTimeOut);
    for (auto &entry : elements) {
        applyEnableOn(entry.second);
        applyDisableOn(entry.second);
    }
    fitDialog();
}

void XMLDecoder::fitDialog() {
    if (!dialog || !topSizer) return;
    wxSize size = topSizer->GetMinSize();
    size.IncTo(wxSize(260, 200));
    dialog->SetSize(dialog->ClientToWindowSize(size));
    dialog->Centre();
}

void XMLDecoder::createPage(const svgXmlNode *child, int position, bool showCycleTime, int *cycleTimeIn) {
    if (pageTitles.size() <= size_t(position)) pageTitles.resize(size_t(position) + 1);
    const bool general = sameName(child->name, "general"), std = sameName(child->name, "stdpanel"),
               dual = sameName(child->name, "dualpanel"), params = sameName(child->name, "parampanel");
    if (!general && !std && !dual && !params) return;  // keeps its position
    if (std && attribute(child, "enabled") == "0") return;
    wxString title = general ? translate("Basic") : translate(attribute(child, "text"));
    if (std || dual)
        if (const svgXmlNode *name = childNamed(child, "name")) title = translate(utf8(name->text));
    pageTitles[size_t(position)] = title;
    const int pageNumber = position + 1;

    auto *page = new wxScrolledWindow(notebook, wxID_ANY);
    page->SetLabel(title);
    const int columns = dual ? 4 : params ? 5 : 3;
    auto *grid = new wxFlexGridSizer(columns, 4, 4);
    if (general || std) {
        grid->AddGrowableCol(1, 10);
    } else {
        grid->AddGrowableCol(1, 5);
        grid->AddGrowableCol(2, 5);
    }
    page->SetSizer(grid);

    if (general && showCycleTime && cycleTimeIn && *cycleTimeIn != 0) {
        auto *e = new uiElementDefinition;
        e->name = "ruvo_cycletime";
        e->label = "Input Poll Cycle Time";
        e->type = RUVO_CONFIG_TYPE_INTEGER;
        e->pageNumber = uint8_t(pageNumber);
        e->intValue = *cycleTimeIn / 1000;
        e->labelControl = new wxStaticText(page, wxID_ANY, translate("Input Poll Cycle Time") + ":");
        cycleTimeSpin = new ruvoSpinCtrl(page, wxID_ANY, e->intValue, 25, 60000);
        e->control = cycleTimeSpin;
        e->controlId = cycleTimeSpin->GetId();
        e->unitControl = new wxStaticText(page, wxID_ANY, translate("msec"));
        grid->Add(e->labelControl, 0, wxALIGN_CENTER_VERTICAL);
        grid->Add(cycleTimeSpin, 1, wxEXPAND);
        grid->Add(e->unitControl, 0, wxALIGN_CENTER_VERTICAL);
        addElement(e);
    }
    if (dual) {
        const char *heads[] = {"Digital IN 0", "LOW State", "HIGH State"};
        for (int i = 0; i < 4; ++i) {
            auto *label = new wxStaticText(page, wxID_ANY,
                                           i == 0 ? translate(heads[0]) + ":" : i < 3 ? translate(heads[i]) : "");
            wxFont bold = label->GetFont();
            bold.SetWeight(wxFONTWEIGHT_BOLD);
            label->SetFont(bold);
            grid->Add(label, 0, wxALIGN_CENTER_VERTICAL);
        }
    }
    int index = 0;
    for (const auto &c : child->children) {
        if (!sameName(c->name, "param")) continue;
        int mode = LAYOUT_FULL;
        if (dual) mode = index % 2 == 0 ? LAYOUT_LABEL_CONTROL : LAYOUT_CONTROL_UNIT;
        if (params) mode = LAYOUT_FULL + 10;  // full with value column and "Read Value"
        ++index;
        if (!createParam(c.get(), page, grid, pageNumber, mode)) break;
    }
    ruvoKeepOffBorder(page);
    notebook->AddPage(page, title, position == 0);
    page->Layout();
    page->SetScrollRate(0, 10);
    page->GetSizer()->FitInside(page);
    page->SetMinSize(page->GetSizer()->GetMinSize());
}

bool XMLDecoder::parseType(uiElementDefinition *e, const wxString &name, bool valueColumn) {
    if (valueColumn) {
        if (name.CmpNoCase("integer") == 0) return e->valueColumnType = 1, true;
        if (name.CmpNoCase("float") == 0) return e->valueColumnType = 2, true;
        if (name.CmpNoCase("string") == 0) return e->valueColumnType = 3, true;
    }
    const uint32_t type = typeOf(name);
    if (type == RUVO_CONFIG_TYPE_NONE) {
        errorBox("\"" + name + "\"\n" +
                 translate("Plug-In error: invalid type specified for element,\naborting operation!"));
        return false;
    }
    e->type = type;
    return true;
}

bool XMLDecoder::setDefaultValue(uiElementDefinition *e, const wxString &text) {
    if (e->type == RUVO_CONFIG_TYPE_NONE || e->type == RUVO_CONFIG_TYPE_FONTBUTTON) {
        errorBox(translate(
            "Plug-In error: the default value has to be specified after the type definition,\naborting operation!"));
        return false;
    }
    switch (e->type) {
        case RUVO_CONFIG_TYPE_INTEGER:
        case RUVO_CONFIG_TYPE_OPTION:
        case RUVO_CONFIG_TYPE_COLORBUTTON:
        case RUVO_CONFIG_TYPE_CHECKBOX:
            e->intValue = decimal(text);
            break;
        case RUVO_CONFIG_TYPE_FLOAT:
            e->floatValue = float(number(text));
            break;
        default:
            if (isTextType(e->type)) e->textValue = text;
            break;
    }
    return true;
}

namespace {
wxFont &fontOf(uiElementDefinition *e) {
    if (!e->font) e->font.reset(new wxFont(*wxNORMAL_FONT));
    return *e->font;
}
}  // namespace

// One child of a "param"; false when the element fails.
bool XMLDecoder::readChild(uiElementDefinition *e, const svgXmlNode *c, wxWindow *page) {
    const wxString text = utf8(c->text);
    const std::string &n = c->name;
    if (sameName(n, "type")) {
        if (!parseType(e, text, false)) return false;
        if (e->type == RUVO_CONFIG_TYPE_OPTION && !e->control) createControl(e, page);
    } else if (sameName(n, "value")) {
        if (e->type == RUVO_CONFIG_TYPE_OPTION)
            if (auto *list = dynamic_cast<wxComboBox *>(e->control)) list->Append(translate(text));
    } else if (sameName(n, "default")) {
        return setDefaultValue(e, text);
    } else if (sameName(n, "unit") || sameName(n, "ffilter")) {
        e->unitText = text;
    } else if (sameName(n, "min")) {
        e->minimum = float(number(text));
    } else if (sameName(n, "max")) {
        e->maximum = float(number(text));
    } else if (sameName(n, "accuracy")) {
        e->accuracy = uint8_t(decimal(text));
    } else if (sameName(n, "paramcol") || sameName(n, "valuecol")) {
        const bool own = sameName(n, "paramcol");
        if (c->attribute("name")) (own ? e->name : e->valueColumnName) = attribute(c, "name");
        if (c->attribute("type")) {
            if (!parseType(e, attribute(c, "type"), !own)) return false;
            if (e->type == RUVO_CONFIG_TYPE_OPTION && !e->control) createControl(e, page);
        }
        if (c->attribute("default") && !setDefaultValue(e, attribute(c, "default"))) return false;
        if (own) {
            if (c->attribute("min")) e->minimum = float(shortNumber(attribute(c, "min")));
            if (c->attribute("max")) e->maximum = float(shortNumber(attribute(c, "max")));
        } else {
            if (c->attribute("min")) e->valueColumnMinimum = float(number(attribute(c, "min")));
            if (c->attribute("max")) e->valueColumnMaximum = float(number(attribute(c, "max")));
        }
        if (c->attribute("unit")) e->unitText = attribute(c, "unit");
    } else if (sameName(n, "text")) {
        e->label = text;
    } else if (sameName(n, "name")) {
        e->name = text;
    } else if (sameName(n, "pointsize")) {
        fontOf(e).SetPointSize(int(number(text)));
    } else if (sameName(n, "style")) {
        fontOf(e).SetStyle(static_cast<wxFontStyle>(decimal(text)));
    } else if (sameName(n, "weight")) {
        fontOf(e).SetWeight(static_cast<wxFontWeight>(decimal(text)));
    } else if (sameName(n, "face")) {
        fontOf(e).SetFaceName(text);
    } else if (sameName(n, "state")) {
        if (text.CmpNoCase("disabled") == 0) e->disabled = true;
    } else if (sameName(n, "enableon")) {
        auto it = elements.find(text);
        if (it == elements.end()) return true;
        uiElementDefinition *x = it->second;
        const wxString choice = attribute(c, "value");
        if (x->type == RUVO_CONFIG_TYPE_OPTION && !choice.empty()) e->enablingChoice = decimal(choice);
        if (x->type == RUVO_CONFIG_TYPE_CHECKBOX || (x->type == RUVO_CONFIG_TYPE_OPTION && !choice.empty())) {
            e->enableSources.push_back(x);
            x->enableTargets.push_back(e);
        }
    } else if (sameName(n, "disableon")) {
        auto it = elements.find(text);
        if (it == elements.end() || it->second->type != RUVO_CONFIG_TYPE_CHECKBOX) return true;
        e->disableSources.push_back(it->second);
        it->second->disableTargets.push_back(e);
    } else if (n.size() == 1 && std::strchr("xywhXYWH", n[0])) {
        if (e->type != RUVO_CONFIG_TYPE_WORKINGAREA) return true;
        if (!e->workingArea) {
            e->workingArea.reset(new (std::nothrow) double[4]{0, 0, 0, 0});
            if (!e->workingArea) return false;
        }
        static const char order[] = "xywh";
        e->workingArea[std::strchr(order, std::tolower(n[0])) - order] = double(float(number(text)));
    }
    return true;
}

// The control of the element's type; an option list exists from its type on
// so that the "value" children can fill it.
void XMLDecoder::createControl(uiElementDefinition *e, wxWindow *page) {
    wxWindow *control = nullptr;
    switch (e->type) {
        case RUVO_CONFIG_TYPE_INTEGER:
            control = new ruvoSpinCtrl(page, wxID_ANY, e->intValue, int(e->minimum), int(e->maximum));
            break;
        case RUVO_CONFIG_TYPE_FLOAT: {
            auto *field = new ruvoFloatCtrl(page, wxID_ANY, e->floatValue, e->accuracy, wxDefaultPosition,
                                            wxDefaultSize, wxTE_PROCESS_ENTER);
            const double lo = e->minimum, hi = e->maximum;
            field->Bind(wxEVT_TEXT_ENTER, [field, lo, hi](wxCommandEvent &) { field->GetValue(lo, hi); });
            field->Bind(wxEVT_KILL_FOCUS, [field, lo, hi](wxFocusEvent &ev) {
                field->GetValue(lo, hi);
                ev.Skip();
            });
            control = field;
            break;
        }
        case RUVO_CONFIG_TYPE_STRING:
        case RUVO_CONFIG_TYPE_FILELOAD:
        case RUVO_CONFIG_TYPE_FILESAVE:
        case RUVO_CONFIG_TYPE_DIRSELECT: {
            auto *field = new wxTextCtrl(page, wxID_ANY, e->textValue);
            if (e->maximum > 0) field->SetMaxLength(static_cast<unsigned long>(e->maximum));
            control = field;
            break;
        }
        case RUVO_CONFIG_TYPE_OPTION: {
            auto *list = new wxComboBox(page, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize, 0, nullptr,
                                        wxCB_READONLY | wxCB_DROPDOWN);
            list->Bind(wxEVT_COMBOBOX, [this, e](wxCommandEvent &) {
                applyEnableOn(e);
                applyDisableOn(e);
            });
            control = list;
            break;
        }
        case RUVO_CONFIG_TYPE_COLORBUTTON: {
            auto *button = new wxButton(page, wxID_ANY, wxEmptyString);
            button->SetBackgroundColour(wxColour(static_cast<unsigned long>(uint32_t(e->intValue))));
            control = button;
            break;
        }
        case RUVO_CONFIG_TYPE_CHECKBOX: {
            auto *box = new wxCheckBox(page, wxID_ANY, " ");
            box->SetValue(e->intValue != 0);
            box->Bind(wxEVT_CHECKBOX, [this, e](wxCommandEvent &) {
                applyEnableOn(e);
                applyDisableOn(e);
            });
            control = box;
            break;
        }
        case RUVO_CONFIG_TYPE_WORKINGAREA:
            control = new wxTextCtrl(page, wxID_ANY, formatWorkingArea(e->workingArea.get()), wxDefaultPosition,
                                     wxDefaultSize, wxTE_READONLY);
            break;
        case RUVO_CONFIG_TYPE_FONTBUTTON: {
            auto *button = new wxButton(page, wxID_ANY, translate("AaBbCc123"));
            button->SetFont(fontOf(e));
            control = button;
            break;
        }
        default:
            break;
    }
    e->control = control;
    if (control) e->controlId = control->GetId();
}

bool XMLDecoder::createParam(const svgXmlNode *param, wxWindow *page, wxFlexGridSizer *grid, int pageNumber,
                             int modeIn) {
    const bool paramPanel = modeIn >= LAYOUT_FULL + 10;
    const int mode = paramPanel ? LAYOUT_FULL : modeIn;
    std::unique_ptr<uiElementDefinition> owned(new (std::nothrow) uiElementDefinition);
    if (!owned) {
        errorBox(translate("Internal error: not enough memory for data structure,\noperation cancelled!"));
        return false;
    }
    uiElementDefinition *e = owned.get();
    e->pageNumber = uint8_t(pageNumber);
    e->label = attribute(param, "text");
    e->name = attribute(param, "name");
    // A failure drops the element with whatever windows it made so far.
    auto drop = [&] {
        if (e->control) e->control->Destroy();
        for (uiElementDefinition *x : e->enableSources)
            x->enableTargets.erase(std::remove(x->enableTargets.begin(), x->enableTargets.end(), e),
                                   x->enableTargets.end());
        for (uiElementDefinition *x : e->disableSources)
            x->disableTargets.erase(std::remove(x->disableTargets.begin(), x->disableTargets.end(), e),
                                    x->disableTargets.end());
        return false;
    };
    if (param->attribute("type")) {
        if (!parseType(e, attribute(param, "type"), false)) return drop();
        if (e->type == RUVO_CONFIG_TYPE_OPTION) createControl(e, page);
    }
    for (const auto &c : param->children)
        if (!readChild(e, c.get(), page)) return drop();
    if (e->type == RUVO_CONFIG_TYPE_WORKINGAREA && !e->workingArea) return drop();

    if (mode != LAYOUT_CONTROL_UNIT) {
        e->labelControl = new wxStaticText(page, wxID_ANY, translate(e->label));
        grid->Add(e->labelControl, 0, wxALIGN_CENTER_VERTICAL);
    }
    if (e->type == RUVO_CONFIG_TYPE_OPTION) {
        auto *list = dynamic_cast<wxComboBox *>(e->control);
        if (list && e->intValue >= 1 && unsigned(e->intValue) <= list->GetCount()) list->SetSelection(e->intValue - 1);
    } else {
        createControl(e, page);
    }
    if (!e->control) e->control = new wxStaticText(page, wxID_ANY, wxEmptyString);
    e->controlId = e->control->GetId();
    if (e->disabled) e->control->Disable();
    grid->Add(e->control, 1, wxEXPAND);
    if (paramPanel) {
        if (e->valueColumnType == 1) {
            e->valueColumnControl =
                new ruvoSpinCtrl(page, wxID_ANY, e->valueColumnInt, int(e->minimum), int(e->maximum));
        } else if (e->valueColumnType == 2) {
            e->valueColumnControl = new ruvoFloatCtrl(page, wxID_ANY, e->valueColumnFloat, e->accuracy,
                                                      wxDefaultPosition, wxDefaultSize, wxTE_RIGHT);
        }
        if (e->valueColumnControl) {
            e->valueColumnId = e->valueColumnControl->GetId();
            if (e->disabled) e->valueColumnControl->Disable();
            grid->Add(e->valueColumnControl, 1, wxEXPAND);
        } else {
            grid->AddSpacer(0);
        }
    }
    if (mode != LAYOUT_LABEL_CONTROL) {
        if (e->type >= RUVO_CONFIG_TYPE_WORKINGAREA && e->type <= RUVO_CONFIG_TYPE_DIRSELECT) {
            auto *more = new wxButton(page, wxID_ANY, "...", wxDefaultPosition, wxDefaultSize, wxBU_EXACTFIT);
            e->unitControl = more;
            e->controlId = more->GetId();
        } else {
            e->unitControl = new wxStaticText(page, wxID_ANY, translate(e->unitText));
        }
        grid->Add(e->unitControl, 0, wxALIGN_CENTER_VERTICAL);
    }
    if (paramPanel) {
        auto *read = new wxButton(page, wxID_ANY, translate("Read Value"));
        e->readButtonId = read->GetId();
        grid->Add(read, 0, wxALIGN_CENTER_VERTICAL);
    }
    addElement(owned.release());
    return true;
}

void XMLDecoder::addElement(uiElementDefinition *e) {
    if (elements.emplace(e->name, e).second) return;
    // A second param of a taken name keeps its windows on the page but takes
    // no part in checking, sending or the enable rules; it is freed with
    // the others.
    for (uiElementDefinition *x : e->enableSources)
        x->enableTargets.erase(std::remove(x->enableTargets.begin(), x->enableTargets.end(), e),
                               x->enableTargets.end());
    for (uiElementDefinition *x : e->disableSources)
        x->disableTargets.erase(std::remove(x->disableTargets.begin(), x->disableTargets.end(), e),
                                x->disableTargets.end());
    e->enableSources.clear();
    e->disableSources.clear();
    shadowed.push_back(e);
}

void XMLDecoder::enableElement(uiElementDefinition *e, bool on) {
    for (wxWindow *w : {e->control, e->valueColumnControl, e->labelControl, e->unitControl})
        if (w) w->Enable(on);
}

namespace {
bool isChecked(const uiElementDefinition *e) {
    auto *box = dynamic_cast<wxCheckBox *>(e->control);
    return box && box->GetValue();
}
int choiceOf(const uiElementDefinition *e) {
    auto *list = dynamic_cast<wxComboBox *>(e->control);
    return list ? list->GetSelection() + 1 : 0;
}
}  // namespace

void XMLDecoder::applyEnableOn(uiElementDefinition *x) {
    for (uiElementDefinition *e : x->enableTargets) {
        bool on = true;
        for (uiElementDefinition *d : e->disableSources)
            if (isChecked(d)) on = false;
        for (uiElementDefinition *s : e->enableSources) {
            if (s->type == RUVO_CONFIG_TYPE_CHECKBOX && !isChecked(s)) on = false;
            if (s->type == RUVO_CONFIG_TYPE_OPTION && choiceOf(s) != e->enablingChoice) on = false;
        }
        enableElement(e, on);
    }
}

void XMLDecoder::applyDisableOn(uiElementDefinition *x) {
    for (uiElementDefinition *e : x->disableTargets) {
        bool allChecked = !e->disableSources.empty();
        for (uiElementDefinition *d : e->disableSources)
            if (!isChecked(d)) allChecked = false;
        bool on = !allChecked;
        for (uiElementDefinition *s : e->enableSources)
            if (s->type == RUVO_CONFIG_TYPE_CHECKBOX && !isChecked(s)) on = false;
        enableElement(e, on);
    }
}

DlgVodododevaExternalIOLib::DlgVodododevaExternalIOLib(XMLDecoder *decoder, wxWindow *parent, bool showCycleTime,
                                                       int *cycleTime, const wxString &title)
    : wxDialog(parent, wxID_ANY, title, wxDefaultPosition, wxDefaultSize, wxCAPTION | wxRESIZE_BORDER),
      decoder(decoder) {
    decoder->createNotebook(this, &accepted, showCycleTime, cycleTime);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent &event) { this->decoder->handleDialogEvent(event); });
}

DlgVodododevaExternalIOLib::~DlgVodododevaExternalIOLib() = default;
