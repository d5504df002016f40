// The settings dialog of a device plug-in, built from the XML description
// the plug-in gives: a notebook with one page per page element, each page a
// grid of labelled inputs. Accepted values go back to the plug-in by name.
#pragma once

#include <wx/dialog.h>
#include <wx/font.h>
#include <wx/string.h>

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

class ExternalIOLib;
class wxBoxSizer;
class wxFlexGridSizer;
class wxNotebook;
class wxSpinCtrl;
class wxWindow;
struct engineInitData;
struct projectData;
struct svgXmlNode;

// The input kinds a description may name.
enum RUVO_CONFIG_TYPE : uint32_t {
    RUVO_CONFIG_TYPE_NONE = 0,
    RUVO_CONFIG_TYPE_INTEGER = 1,
    RUVO_CONFIG_TYPE_FLOAT = 2,
    RUVO_CONFIG_TYPE_STRING = 3,
    RUVO_CONFIG_TYPE_OPTION = 4,
    RUVO_CONFIG_TYPE_COLORBUTTON = 5,
    RUVO_CONFIG_TYPE_CHECKBOX = 6,
    RUVO_CONFIG_TYPE_WORKINGAREA = 7,
    RUVO_CONFIG_TYPE_FILELOAD = 8,
    RUVO_CONFIG_TYPE_FILESAVE = 9,
    RUVO_CONFIG_TYPE_DIRSELECT = 10,
    RUVO_CONFIG_TYPE_FONTBUTTON = 11,
};

// One "param" of the description.
class uiElementDefinition : public wxObject {
  public:
    ~uiElementDefinition() override;

    int controlId = -1;  // for file, folder and area inputs with "...": the button's id
    int valueColumnId = -1;
    int readButtonId = -1;
    wxString name;             // the key the value goes back under
    wxString valueColumnName;  // kept, not sent
    wxString label;            // untranslated
    uint32_t type = RUVO_CONFIG_TYPE_NONE;
    uint32_t valueColumnType = 0;  // 0 none, 1 integer, 2 float, 3 string
    int32_t intValue = 0;          // integer, 1-based option, check box, 0x00BBGGRR colour
    int32_t valueColumnInt = 0;
    int32_t enablingChoice = 0;  // the option choice that enables this element
    float minimum = 0, valueColumnMinimum = 0, maximum = 0, valueColumnMaximum = 0;
    float floatValue = 0, valueColumnFloat = 0;
    wxString textValue;
    wxString unitText;  // file inputs: the chooser's wildcard
    wxWindow *control = nullptr, *valueColumnControl = nullptr, *labelControl = nullptr, *unitControl = nullptr;
    bool disabled = false;
    uint8_t pageNumber = 0;
    uint8_t accuracy = 4;
    std::unique_ptr<wxFont> font;
    std::unique_ptr<double[]> workingArea;  // left, top, width, height
    std::vector<uiElementDefinition *> enableSources, enableTargets, disableSources, disableTargets;
};

class DlgVodododevaBase : public wxDialog {
  public:
    DlgVodododevaBase(wxWindow *parent, const wxString &title);
    ~DlgVodododevaBase() override;

  protected:
    void *owner = nullptr;
    bool accepted = false;
};

class XMLDecoder : public DlgVodododevaBase {
  public:
    // head is handed on to the working-area dialog.
    XMLDecoder(wxWindow *parent, ExternalIOLib *library, void *instance, projectData *project,
               engineInitData *engine, int head);
    ~XMLDecoder() override;

    // Keeps the "dialogue" of the description; a null text, one that is not
    // XML or has no "dialogue" leaves no pages. 1, or the reader's code.
    int setXMLData(const char *text);
    // Builds the pages into dialog (OK and Cancel below them).
    void createNotebook(wxDialog *dialog, bool *acceptedFlag, bool showCycleTime, int *cycleTime);
    void handleDialogEvent(wxCommandEvent &event);
    bool validate();
    void writeBack();

    // For callers that look at what was built.
    const uiElementDefinition *findElement(const wxString &name) const;
    wxNotebook *getNotebook() const { return notebook; }

  private:
    void clearElements();
    void createPage(const svgXmlNode *child, int position, bool showCycleTime, int *cycleTime);
    // False when the element failed: its page ends there.
    bool createParam(const svgXmlNode *param, wxWindow *page, wxFlexGridSizer *grid, int pageNumber, int mode);
    bool parseType(uiElementDefinition *e, const wxString &name, bool valueColumn);
    bool setDefaultValue(uiElementDefinition *e, const wxString &text);
    bool readChild(uiElementDefinition *e, const svgXmlNode *child, wxWindow *page);
    void createControl(uiElementDefinition *e, wxWindow *page);
    void addElement(uiElementDefinition *e);
    void applyEnableOn(uiElementDefinition *x);
    void applyDisableOn(uiElementDefinition *x);
    void enableElement(uiElementDefinition *e, bool on);
    void fitDialog();
    void errorBox(const wxString &text);
    void actOnControl(uiElementDefinition *e);
    void readValue(uiElementDefinition *e);
    // The pairs an element sends; none for an area without width.
    std::vector<std::pair<wxString, wxString>> formatValue(uiElementDefinition *e) const;

    wxWindow *parentWindow;
    ExternalIOLib *library;
    void *instance;
    projectData *project;
    engineInitData *engine;
    int head;
    std::unique_ptr<svgXmlNode> document;
    const svgXmlNode *dialogue = nullptr;
    std::map<wxString, uiElementDefinition *> elements;
    std::vector<uiElementDefinition *> shadowed;  // later params whose name was taken
    std::vector<wxString> pageTitles;             // by position
    wxSpinCtrl *cycleTimeSpin = nullptr;
    wxDialog *dialog = nullptr;
    wxNotebook *notebook = nullptr;
    wxBoxSizer *topSizer = nullptr;
    int *cycleTime = nullptr;
    bool *acceptedFlag = nullptr;
};

class DlgVodododevaExternalIOLib : public wxDialog {
  public:
    DlgVodododevaExternalIOLib(XMLDecoder *decoder, wxWindow *parent, bool showCycleTime, int *cycleTime,
                               const wxString &title);
    ~DlgVodododevaExternalIOLib() override;
    bool isAccepted() const { return accepted; }

  private:
    XMLDecoder *decoder;
    bool accepted = false;
};

// Reads a description: *document the element tree, *dialogue its kept
// "dialogue" (the last one inside the "ruvo-config" nesting, or the root
// itself). 1; 16 no text; 25 not XML or no "dialogue"; 27 nested too deeply;
// 11 out of memory.
int readConfigDescription(const char *text, std::unique_ptr<svgXmlNode> *document, const svgXmlNode **dialogue);

// The whole dialog for the query instance of a plug-in: description in,
// true when the user accepted it (the caller then takes the plug-in's data).
// cycleTime (µs) is shown in ms when showCycleTime.
bool showDevicePluginDialog(wxWindow *parent, ExternalIOLib *library, void *instance, projectData *project,
                            const char *description, bool showCycleTime, int *cycleTime, int head);
