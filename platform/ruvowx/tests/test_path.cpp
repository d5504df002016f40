/*
 * Checks that ruvo_path_split cuts a path at its last slash and adds the default extension to a
 * name that has none. A table covers the ordinary and the odd paths, and two tests pass the input
 * string as one of the outputs as well.
 */
#include <gtest/gtest.h>

#include "ruvo_path.h"

TEST(PathSplit, FolderNameAndDefaultExtension) {
    struct Case {
        const char *path, *ext, *folder, *name;
    } cases[] = {
        {"/home/op/jobs/plate.skrvp", "", "/home/op/jobs", "plate.skrvp"},
        {"/home/op/jobs/plate", ".skrvp", "/home/op/jobs", "plate.skrvp"},
        {"/home/op/jobs/plate", "skrvp", "/home/op/jobs", "plate.skrvp"},
        {"/home/op/jobs/plate.old", ".skrvp", "/home/op/jobs", "plate.old"},  // has an extension already
        {"/home/op/jobs/plate.", ".csv", "/home/op/jobs", "plate.csv"},
        {"/home/op/.skrvdefault", ".skrvp", "/home/op", ".skrvdefault"},
        {"/home/op.d/plate", ".skrvp", "/home/op.d", "plate.skrvp"},  // a dot in the folder is no extension
        {"/home/op/jobs/", ".skrvp", "/home/op/jobs", ""},            // no name: nothing added
        {"/plate.skrvp", "", "/", "plate.skrvp"},
        {"plate", ".skrvp", "", "plate.skrvp"},
        {"", ".skrvp", "", ""},
        {"a//b", "", "a", "b"},
        {"//b", "", "/", "b"},
        {"/home/op/Grüße.skrvp", "", "/home/op", "Grüße.skrvp"},
    };
    // The default extension works with or without its dot, and "plate." keeps a single dot in
    // "plate.csv". Both outputs start as "old", so a part that should be empty fails if it is left
    // unwritten.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        wxString folder = "old", name = "old";
        ruvo_path_split(wxString::FromUTF8(c.path), folder, name, wxString::FromUTF8(c.ext));
        EXPECT_EQ(folder, wxString::FromUTF8(c.folder));
        EXPECT_EQ(name, wxString::FromUTF8(c.name));
    }
}

TEST(PathSplit, OutputsMayAliasTheInput) {
    wxString path = "/srv/data/table";
    wxString name;
    // The name has to be taken from the path before the folder overwrites it.
    ruvo_path_split(path, path, name, ".skc");
    EXPECT_EQ(path, "/srv/data");
    EXPECT_EQ(name, "table.skc");
}

TEST(PathSplit, NameMayBeTheInput) {
    wxString path = "/srv/data/table", folder;
    ruvo_path_split(path, folder, path);
    EXPECT_EQ(folder, "/srv/data");
    EXPECT_EQ(path, "table");
}
