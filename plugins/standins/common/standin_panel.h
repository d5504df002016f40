// The parameter page of a stand-in element: a labelled field for every entry
// of its kind's field list, in the panel window the host gives the plug-in.
// A field is a text field, a list of choices, or a text field with values
// to pick beside typing. A selected element's record fills the fields; a
// value typed in (Enter or leaving the field) or picked goes into the record
// when the kind accepts it, and the host is asked to regenerate the element
// and show it again. GUI thread only.
#pragma once

// Builds the fields into the element's panel window once, then fills them
// from its record. Nothing for kinds without fields or without a panel.
void standinShowPanel(void *element);
// Shows element's record again when the page shows element (it was drawn
// on, a handle moved, a record loaded); nothing outside the GUI thread.
void standinRefreshPanel(void *element);
// The page no longer shows element (deselected or deleted).
void standinLeavePanel(void *element);
