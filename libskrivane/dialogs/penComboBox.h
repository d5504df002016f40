// The pen chooser of the property panels and dialogs: a bitmap combo box
// with one item per pen of list 0, its name beside a swatch of its colour.
// Every instance registers itself in penComboBoxes, so that adding, renaming
// and recolouring a pen reaches all of them.
#pragma once

#include <wx/bmpcbox.h>

#include <cstdint>
#include <list>

struct projectData;
class drvxPenComboBox;

// Every pen combo box, in the order they were made; holds no ownership.
extern std::list<drvxPenComboBox *> penComboBoxes;

class drvxPenComboBox : public wxBitmapComboBox {
  public:
    drvxPenComboBox(wxWindow *parent, int unused, long style, projectData *data, const wxSize &size);
    ~drvxPenComboBox() override;

    // Enabling an empty box fills it from list 0; disabling an enabled box
    // empties it. The result is that of the toolkit's Enable.
    bool Enable(bool enable = true) override;
    // Renames the item in every pen combo box (renamePenInAllCombos).
    void SetString(unsigned int index, const wxString &name) override;

    // Appends an item to this box, or with toAll to every registered box;
    // the index of the appended item (of the last box; 0 when none).
    virtual int appendPen(const wxString &name, uint32_t colour, bool toAll);
    // Replaces the swatch of item index in every box that has that item.
    virtual void setPenColour(unsigned int index, uint32_t colour);

    projectData *getProjectData() const { return project; }

  private:
    void fill();

    projectData *project;
};

// A new 20 x 15 bitmap filled with the colour (0x00BBGGRR); the caller
// deletes it.
wxBitmap *createPenBitmap(uint32_t colour);
// Gives item index of every box that has it the new name.
void renamePenInAllCombos(unsigned int index, const wxString &name);
// Inserts a new pen at index into every box that already has items.
void insertPenInAllCombos(unsigned int index, const wxString &name, uint32_t colour);
