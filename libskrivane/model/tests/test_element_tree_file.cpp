// The element tree in project files: a whole project saved and loaded,
// attached elements whose plug-ins are missing, uids across a save and an
// undo, the rules of the containers, nesting, damaged element chunks,
// loading into a group of its own, and device blocks with gaps.
#include <cstring>
#include <functional>
#include <map>
#include <random>
#include <set>

#include "elementFileTestEnv.h"
#include "model/elements/entityGroundShape.h"
#include "model/files/drvxProject.h"
#include "model/files/drvxProjectElements.h"
#include "model/files/projectChunkSettings.h"
#include "modelTestEnv.h"
#include "model/engine_init_data.h"
#include "skrvtest/msgbox.h"

using namespace entitytest;
using namespace elementfiletest;

namespace {

// Saves whole projects to byte buffers, loads them into the same or another project, and compares
// the chunks and the element trees. The helpers cut a file into its top-level chunks and walk a
// tree in a fixed order, so two results can be set side by side. The fixture supplies save and
// load with a new drvxProject per call and frees the additional projects at the end. Tests of
// rules and damage put their files together from single chunks or change the bytes of a saved
// file, and then look at what reached the tree.
const char *const ELEMENT_CHUNK_TAGS[] = {"EUID", "ENTY", "ENTG", "ENSG", "ENSL", "ESLC", "ENMG",
                                          "ESCL", "LTIM", "SCBM", "CSCB", "GNDS", "SL3D"};

// One chunk without its 8-byte header. Equality takes in tag and body, so comparing two vectors of
// these also checks the number and the order of the chunks.
struct fileChunk {
    std::string tag;
    bytes body;
    bool operator==(const fileChunk &o) const { return tag == o.tag && body == o.body; }
};
// googletest calls this when a comparison fails. It prints a size and a sum instead of the body;
// the sum depends on the order of the bytes: {1, 2} gives 1 * 31 + 2 = 33, {2, 1} gives 63.
void PrintTo(const fileChunk &c, std::ostream *os) {
    *os << c.tag << "(" << c.body.size() << " bytes, sum ";
    unsigned sum = 0;
    for (size_t i = 0; i < c.body.size(); ++i) sum = sum * 31 + c.body[i];
    *os << sum << ")";
}

// The top-level chunks of a well-formed file whose tag is one of tags.
std::vector<fileChunk> chunksOf(const bytes &file, const std::set<std::string> &tags) {
    std::vector<fileChunk> out;
    // The first chunk starts behind a 12-byte file header. The loop needs 8 more bytes for a tag
    // and a length, so a shorter rest ends it.
    for (size_t at = 12; at + 8 <= file.size();) {
        const std::string tag(reinterpret_cast<const char *>(&file[at]), 4);
        const uint32_t length = ruvo_util_get_be32(&file[at + 4]);
        if (tags.count(tag)) out.push_back({tag, bytes(file.begin() + at + 8, file.begin() + at + 8 + length)});
        // Chunks follow each other without padding: one at 12 with a body of 3 bytes is followed
        // by the next at 23. Nested chunks are stepped over with their container, so they are not
        // in the result.
        at += 8 + length;
    }
    return out;
}

// Leaves out settings, pens and device blocks, so a comparison of two results speaks of the
// elements alone. The order is that of the file, not that of the tag list.
std::vector<fileChunk> elementChunksOf(const bytes &file) {
    return chunksOf(file, std::set<std::string>(std::begin(ELEMENT_CHUNK_TAGS), std::end(ELEMENT_CHUNK_TAGS)));
}

// Every element below group: children, sub-elements, input and linked elements.
void walk(entityBase *e, const std::function<void(entityBase *, int)> &visit, int depth = 0) {
    if (!e) return;
    // The parent is visited before what hangs below it, so index 0 of a collected list is the
    // element the walk began with. A visitor must not add or remove children, since the loop below
    // is iterating over that same list.
    visit(e, depth);
    if (entityGroup *g = asGroup(e))
        for (entityBase *child : g->children) walk(child, visit, depth + 1);
    if (entityPrimary *p = dynamic_cast<entityPrimary *>(e)) {
        // The group that holds the sub-elements is visited too and takes a level of its own: a
        // hatch lies two levels below its primary, an input element one.
        walk(p->subElements, visit, depth + 1);
        walk(p->inputElement, visit, depth + 1);
    }
    walk(e->linkedElement, visit, depth + 1);
}

// Keeps the project of the base fixture as the usual source and makes further projects on demand
// as targets. Tests build a tree with the small helpers, pass it through save and load, and leave
// the cleaning up to TearDown.
class TreeFileTest : public ElementFileTest {
  protected:
    void SetUp() override {
        ElementFileTest::SetUp();
        // These services are global. They are set back to their defaults before and after each
        // test, so that what one test puts there doesn't reach the next.
        projectFileLinks = projectFileServices{};
        // Three pens in every list.
        for (penList *list : project->penLists) list->push_back(clonePen(*list->front()));
    }
    void TearDown() override {
        // The additional projects go before the base fixture is taken down. A test that frees one
        // of them itself has to take it out of the list first, or it would be freed twice here.
        for (projectData *p : others) {
            releaseProjectData(p);
            freeProjectData(p);
        }
        projectFileLinks = projectFileServices{};
        TreeTest::TearDown();
    }

    // Allocates, initialises and resets a project, in that order, and enters it in the list that
    // TearDown frees. The caller gets a pointer to use, not to free.
    projectData *newProject() {
        projectData *p = allocProjectData();
        EXPECT_EQ(initProjectData(nullptr, p), RUVO_OK);
        resetProjectData(p, false, nullptr);
        others.push_back(p);
        return p;
    }

    // Makes a new writer for each call. A drvxProject writes "EUID" only once in its life, so a
    // shared writer would leave it out of the second file and comparisons of two saves would fail.
    static bytes save(projectData *p, int flags = PROJECT_SAVE_ALL) {
        drvxProject writer(nullptr);
        bytes out;
        EXPECT_EQ(writer.writeProjectFile(p, flags, &out), RUVO_OK);
        return out;
    }

    // Loads with the switches of "Open project" (uids restored), or of
    // "Insert project" when insert is set.
    static int load(projectData *p, const bytes &file, bool insert = false, entityGroup *parent = nullptr) {
        // The insert switch fills three arguments and, negated, the last one, which restores the
        // uids. Inserted elements therefore take new uids, while opened ones get those of the
        // file.
        drvxProject reader(nullptr);
        return reader.readProjectFile(file.data(), file.size(), "memory", p, parent ? parent : p->rootGroup, insert,
                                      insert, insert, true, false, !insert);
    }

    // A rectangle 10 wide and 5 high starting at x, added to the group at once. The group holds it
    // from then on, and the returned pointer is good until the element is removed.
    entityPrimary *primary(entityGroup *group, const wxString &name, double x) {
        entityPrimary *e = rectangle(group, x, 0, x + 10, 5);
        e->name = name;
        group->addChild(e, nullptr, false, false);
        return e;
    }

    entityGroup *group(entityGroup *parent, const wxString &name) {
        entityGroup *g = new entityGroup(nullptr, project, parent, true);
        g->name = name;
        parent->addChild(g, nullptr, false, false);
        return g;
    }

    // Primaries (one imported, one of a plug-in), a hatch-like additional
    // element, a post-processing and an input element, nested groups, a
    // ground shape and device blocks with gaps.
    void buildProject() {
        // The outline has to stay the first child of the root and the ground shape the last: the
        // tests reach them as children[0] and children.back().
        entityPrimary *outline = primary(root(), "Outline", 0);
        outline->record.pens[1] = 2;
        outline->record.flags = ENTITY_FLAG_TRACE_DATA;
        const uint8_t parameters[] = {9, 8, 7};
        outline->setImportSource(3, "/drawings/outline.dxf", parameters, sizeof(parameters));
        // The hatch is made before the post-processing element, and the tests rely on that order:
        // it is children[0] of the outline's sub-elements, out of two.
        entityAdditional *hatch = new entityAdditional(nullptr, project, outline);
        hatch->name = "Hatch";
        bindFake(hatch, nullptr, "addplugins/pexo_add_hatch.so", bytes(40, 0x5A));
        setGeometry(hatch, {{1, 1, 0, 0}, {9, 1, 0, DRVX_POINT_LAST}});
        entityPostproc *smooth = new entityPostproc(nullptr, project, outline);
        smooth->name = "Smooth";
        // A path with a backslash and a Windows suffix stands beside the ones with slashes, so
        // both ways of writing a plug-in path go through the file.
        bindFake(smooth, nullptr, "postplugins\\smooth.dll", {1, 2, 3});
        entityInput *serial = new entityInput(nullptr, project, outline);
        serial->name = "Serial";
        bindFake(serial, nullptr, "inputplugins/serial.so", {4, 5});

        entityPrimary *label = new entityPrimary(nullptr, project, root());
        label->name = "Label";
        bindFake(label, root(), "priplugins/text.so", {'A', 'B', 'C'});
        setGeometry(label, {{0, 20, 0, 0}, {5, 25, 0, DRVX_POINT_LAST}});

        entityGroup *outer = group(root(), "Outer");
        primary(outer, "Side", 30)->record.layer = 4;
        // Outer, Middle and Inner put "Deep" four levels below the root, and Middle has no primary
        // of its own, so a group holding nothing but a group is saved as well.
        entityGroup *middle = group(outer, "Middle");
        entityGroup *inner = group(middle, "Inner");
        primary(inner, "Deep", 50)->record.skipMarks = 3;

        entityGroundShape *ground = new entityGroundShape(nullptr, project, root());
        setGeometry(ground, {{-100, -100, -5, 0}, {100, 100, -5, DRVX_POINT_LAST}});
        // Reallocating from null makes a new array, here of one point. meshCount has to be set to
        // match, as the array doesn't carry its own length.
        ground->meshPoints = drvx_geom_realloc(nullptr, 1);
        ground->meshPoints[0] = drvx_point{0, 0, -5, 0};
        ground->meshCount = 1;
        root()->addChild(ground, nullptr, false, false);
        refreshTree(root());

        // Slot 1 of the scanners stays empty between slots 0 and 2, and the laser and process
        // blocks start behind empty slots. The blocks differ in content, so one that landed in the
        // wrong slot would show.
        setBlock(project, DEVICE_BLOCK_SCANNER, {1, 1});
        setBlock(project, DEVICE_BLOCK_SCANNER + 2, {3, 3, 3});
        setBlock(project, DEVICE_BLOCK_LASER + 1, {4});
        setBlock(project, DEVICE_BLOCK_PROCESS + 3, {5, 6});
    }

    static void setBlock(projectData *p, int slot, const bytes &block) {
        // The slot owns its block: the old one is freed before the pointer is replaced, and the
        // new one is a copy from malloc to match. Pointer and size must be changed together,
        // because block() reads as many bytes as the size says.
        std::free(p->deviceBlocks[slot]);
        p->deviceBlocks[slot] = std::malloc(block.size());
        std::memcpy(p->deviceBlocks[slot], block.data(), block.size());
        p->deviceBlockSizes[slot] = static_cast<uint32_t>(block.size());
    }
    static bytes block(const projectData *p, int slot) {
        const uint8_t *at = static_cast<const uint8_t *>(p->deviceBlocks[slot]);
        // An empty slot gives an empty vector instead of reading through null, so slots can be
        // compared without asking first whether they are used.
        return at ? bytes(at, at + p->deviceBlockSizes[slot]) : bytes();
    }

    std::vector<projectData *> others;
};

// Comparing the file with a second save of the loaded project covers every stored byte, but would
// miss a value that both directions leave out. The trees are therefore compared in memory as well.
TEST_F(TreeFileTest, WholeProjectComesBackWithEqualRecords) {
    buildProject();
    const bytes first = save(project);
    ASSERT_FALSE(elementChunksOf(first).empty());
    EXPECT_EQ(elementChunksOf(first).front().tag, "EUID");

    projectData *back = newProject();
    ASSERT_EQ(load(back, first), RUVO_OK);
    const bytes second = save(back);
    // Every element chunk (records, plug-in data, vertices, containers) and
    // every device block comes out of the loaded project as it went in.
    EXPECT_EQ(elementChunksOf(second), elementChunksOf(first));
    EXPECT_EQ(chunksOf(second, {"SCCX", "LCTL", "ZSHT", "PRCC"}), chunksOf(first, {"SCCX", "LCTL", "ZSHT", "PRCC"}));

    // The trees side by side: kinds, names, uids, places, data.
    std::vector<entityBase *> before, after;
    // Both walks take the same route, so equal indices mean equal places in the trees. The sizes
    // are checked before the loop, which would otherwise read past the shorter list.
    walk(project->rootGroup, [&](entityBase *e, int) { before.push_back(e); });
    walk(back->rootGroup, [&](entityBase *e, int) { after.push_back(e); });
    ASSERT_EQ(before.size(), after.size());
    for (size_t i = 1; i < before.size(); ++i) {  // the root groups themselves are not saved
        EXPECT_EQ(after[i]->type, before[i]->type) << i;
        EXPECT_EQ(after[i]->name, before[i]->name) << i;
        if (!before[i]->name.empty()) {  // saved elements (the sub-element groups are made anew)
            EXPECT_EQ(after[i]->uid, before[i]->uid) << before[i]->name;
        }
        EXPECT_EQ(after[i]->pointCount, before[i]->pointCount) << i;
        EXPECT_EQ(pluginDataOf(after[i]), pluginDataOf(before[i])) << i;
        // Only whether a plug-in is bound is compared, not the two handles.
        EXPECT_EQ(after[i]->library != nullptr, before[i]->library != nullptr) << i;
    }
    entityPrimary *outline = dynamic_cast<entityPrimary *>(back->rootGroup->children[0]);
    ASSERT_NE(outline, nullptr);
    ASSERT_NE(outline->subElements, nullptr);
    EXPECT_EQ(outline->subElements->children.size(), 2u);
    ASSERT_NE(outline->inputElement, nullptr);
    EXPECT_EQ(outline->inputElement->name, "Serial");
    EXPECT_EQ(outline->hasImportSource, 1);
    EXPECT_EQ(outline->importerParameterSize, 3u);
    EXPECT_EQ(back->rootGroup->children.back()->type, ENTITY_TYPE_GROUND_SHAPE);
    EXPECT_EQ(back->rootGroup->children.back()->meshCount, 1u);
    EXPECT_EQ(block(back, DEVICE_BLOCK_SCANNER + 2), (bytes{3, 3, 3}));
    // The gap between two scanner blocks is still a gap; had the blocks been packed together, {3,
    // 3, 3} would stand here.
    EXPECT_TRUE(block(back, DEVICE_BLOCK_SCANNER + 1).empty());
    EXPECT_EQ(block(back, DEVICE_BLOCK_LASER + 1), bytes{4});
    EXPECT_EQ(block(back, DEVICE_BLOCK_PROCESS + 3), (bytes{5, 6}));
}

// Goes through three states: plug-ins not installed, installed again, and installed but refusing
// to create the element. In each the data of the hatch must still be those 40 bytes.
TEST_F(TreeFileTest, AttachedElementsWhosePlugInsAreMissingKeepTheirData) {
    buildProject();
    const bytes first = save(project);
    // Has to be set before the load, because that is when elements look for their plug-ins. "text"
    // stays, so the label binds as usual beside the elements that can't.
    fakePluginHost::get().installed = {"text"};  // hatch, post-processing and input plug-ins missing

    projectData *back = newProject();
    ASSERT_EQ(load(back, first), RUVO_OK);
    entityPrimary *outline = dynamic_cast<entityPrimary *>(back->rootGroup->children[0]);
    ASSERT_NE(outline, nullptr);
    ASSERT_NE(outline->subElements, nullptr);
    ASSERT_EQ(outline->subElements->children.size(), 2u);
    entityBase *hatch = outline->subElements->children[0];
    EXPECT_EQ(hatch->library, nullptr);
    // Without a library the data can't be asked of a plug-in. It is held with the element as
    // unbound data, marked as kept, and the next save writes it from there.
    ASSERT_NE(unboundDataOf(hatch), nullptr);
    EXPECT_TRUE(unboundDataOf(hatch)->kept);
    EXPECT_EQ(unboundDataOf(hatch)->data, bytes(40, 0x5A));
    EXPECT_EQ(hatch->pointCount, 2u);  // its last geometry, as stored
    ASSERT_NE(outline->inputElement, nullptr);
    EXPECT_EQ(unboundDataOf(outline->inputElement)->data, (bytes{4, 5}));

    // Saved on this machine, the file keeps everything the plug-ins saved.
    EXPECT_EQ(elementChunksOf(save(back)), elementChunksOf(first));

    // And with the plug-ins back, the elements bind again with their data.
    fakePluginHost::get().installed = {"hatch", "text", "serial", "smooth"};
    projectData *again = newProject();
    // Loads what was saved while the plug-ins were missing, not the first file, so the data has
    // passed through an element that never had its plug-in.
    ASSERT_EQ(load(again, save(back)), RUVO_OK);
    outline = dynamic_cast<entityPrimary *>(again->rootGroup->children[0]);
    ASSERT_NE(outline->subElements, nullptr);
    // The stored path is "addplugins/pexo_add_hatch.so" and the installed name only "hatch", so
    // the plug-in is found by less than its full path.
    EXPECT_NE(outline->subElements->children[0]->library, nullptr);
    EXPECT_EQ(pluginDataOf(outline->subElements->children[0]), bytes(40, 0x5A));

    // A plug-in that refuses the element: the element keeps its data the same way.
    fakePluginHost::get().refuseCreate = true;
    projectData *refused = newProject();
    ASSERT_EQ(load(refused, first), RUVO_OK);
    outline = dynamic_cast<entityPrimary *>(refused->rootGroup->children[0]);
    ASSERT_NE(outline->subElements, nullptr);
    EXPECT_EQ(unboundDataOf(outline->subElements->children[0])->data, bytes(40, 0x5A));
}

TEST_F(TreeFileTest, UidsNameTheSameElementsAfterSaveLoadAndUndo) {
    entityPrimary *a = primary(root(), "A", 0);
    entityPrimary *gone = primary(root(), "gone", 10);
    entityGroup *g = group(root(), "G");
    primary(g, "B", 20);
    // The gap tells restored uids from counted ones. If A had 10, "gone" 11 and G 12, counting up
    // from the first element would give G 11 and not its own 12.
    root()->removeChild(gone, true, true);  // a gap in the uids
    entityAdditional *hatch = new entityAdditional(nullptr, project, a);
    hatch->name = "Hatch of A";
    bindFake(hatch, nullptr, "addplugins/hatch.so", {1});
    primary(root(), "C", 40);
    std::map<uint32_t, wxString> names;
    walk(root(), [&](entityBase *e, int) {
        // The root and the group holding the sub-elements are left out, since both are not saved
        // and have no uid in the file to come back to.
        if (e != root() && e != a->subElements) names[e->uid] = e->name;
    });
    const bytes snapshot = save(project);

    // Undo: the project emptied and the snapshot loaded back.
    entityBase::setUidCounter(entityBase::getUidCounter() + 1000);
    const uint32_t counterBefore = entityBase::getUidCounter();
    root()->removeAllChildren(true);
    ASSERT_EQ(load(project, snapshot), RUVO_OK);
    // Each saved uid must lead to an element with the old name; that is what an undo step needs to
    // find its elements again.
    for (const auto &entry : names) {
        entityBase *found = nullptr;
        walk(root(), [&](entityBase *e, int) {
            if (e->uid == entry.first && e != root()) found = e;
        });
        ASSERT_NE(found, nullptr) << entry.second;
        EXPECT_EQ(found->name, entry.second);
    }
    // No two elements share a uid, and new ones come after all of them.
    std::set<uint32_t> seen;
    // insert() returns false in second when the uid is there already, so this finds two elements
    // with one uid anywhere in the tree, including the root and the groups made anew.
    walk(root(), [&](entityBase *e, int) { EXPECT_TRUE(seen.insert(e->uid).second) << e->name; });
    EXPECT_GE(entityBase::getUidCounter(), counterBefore);
    entityPrimary *fresh = primary(root(), "fresh", 60);
    EXPECT_EQ(seen.count(fresh->uid), 0u);

    // Inserted a second time (no uids restored), the copies get new uids.
    ASSERT_EQ(load(project, snapshot, true), RUVO_OK);
    // The walk meets the first set of elements again along with the copies, so the uids gathered
    // before have to go or each of them would count as a duplicate.
    seen.clear();
    walk(root(), [&](entityBase *e, int) { EXPECT_TRUE(seen.insert(e->uid).second) << e->name; });
}

TEST_F(TreeFileTest, FilesWithoutSavedUidsCountUpFromTheFirstElement) {
    // Two primaries of an older file (version 7 records carry no uid).
    auto olderPrimary = [](const char *name) {
        entityRecord r = {};
        // Indices 0, 5, 10 and 15 are the diagonal of a 4 by 4 matrix. All other entries are 0
        // from the empty record.
        for (int i = 0; i < 4; ++i) r.matrix[i * 5] = 1000000;
        // Every slot is emptied first and slot 0 then given pen 0. The order matters: a record of
        // zeros alone would name pen 0 in all slots.
        for (uint16_t &pen : r.pens) pen = ENTITY_PEN_EMPTY;
        r.pens[0] = 0;
        r.skipMarks = 1;
        writeTextField(r.name, sizeof(r.name), name);
        uint8_t record[ENTITY_RECORD_SIZE];
        encodeEntityRecord(r, record);
        bytes body = blockHeader(7, ENTITY_RECORD_SIZE);
        body.insert(body.end(), record, record + sizeof(record));
        append(body, blockHeader(1, 0));
        return chunk("ENTY", chunk("ENTP", body));
    };
    bytes euid(16, 0);
    // The first four bytes hold the uid to start from, highest byte first. The elements carry
    // none, so they get 500 and 501 in the order of the file.
    ruvo_util_put_be32(euid.data(), 500);
    ASSERT_EQ(load(project, form({chunk("EUID", euid), olderPrimary("first"), olderPrimary("second")})), RUVO_OK);
    ASSERT_EQ(root()->children.size(), 2u);
    EXPECT_EQ(root()->children[0]->uid, 500u);
    EXPECT_EQ(root()->children[1]->uid, 501u);
}

// One writer serves all three saves, which is the point here: the first, without elements, must
// not use up the "EUID" that the second needs.
TEST_F(TreeFileTest, EuidIsWrittenOnceAndOnlyWithElements) {
    drvxProject writer(nullptr);
    bytes out;
    ASSERT_EQ(writer.writeProjectFile(project, PROJECT_SAVE_ALL, &out), RUVO_OK);
    EXPECT_TRUE(elementChunksOf(out).empty());  // no elements: no "EUID"

    entityPrimary *a = primary(root(), "A", 0);
    ASSERT_EQ(writer.writeProjectFile(project, PROJECT_SAVE_ALL, &out), RUVO_OK);
    std::vector<fileChunk> chunks = elementChunksOf(out);
    // One "EUID" and one "ENTY". The "ENTP" inside the container is not counted, as only top-level
    // chunks are collected.
    ASSERT_EQ(chunks.size(), 2u);
    EXPECT_EQ(chunks[0].tag, "EUID");
    EXPECT_EQ(ruvo_util_get_be32(chunks[0].body.data()), a->uid);
    ASSERT_EQ(writer.writeProjectFile(project, PROJECT_SAVE_ALL, &out), RUVO_OK);
    chunks = elementChunksOf(out);
    ASSERT_EQ(chunks.size(), 1u);  // the same drvxProject writes it once
    EXPECT_EQ(chunks[0].tag, "ENTY");
}

TEST_F(TreeFileTest, ContainerRules) {
    // Element chunks as the writer makes them, to put together by hand.
    entityPrimary *p = primary(root(), "P", 0);
    entityAdditional *hatch = new entityAdditional(nullptr, project, p);
    bindFake(hatch, nullptr, "addplugins/hatch.so", {1});
    entityInput *input = new entityInput(nullptr, project, p);
    bindFake(input, nullptr, "inputplugins/serial.so", {2});
    bytes raw;
    // The writer keeps a pointer to raw and puts each chunk there. Each result is copied out and
    // raw cleared, so every piece holds exactly one chunk.
    chunkWriter w(&raw);
    // The qualified call runs the version of entityBase and not an override, which gives the
    // element's own chunk without a container around it.
    p->entityBase::writeChunk(w, "ENTP");
    const bytes entp = raw;
    raw.clear();
    hatch->writeChunk(w, "ENTA");
    const bytes enta = raw;
    raw.clear();
    input->writeChunk(w, "ENTI");
    const bytes enti = raw;
    entityGroup *g = group(root(), "G");
    raw.clear();
    g->entityBase::writeChunk(w, "DATA");
    const bytes data = raw;
    // The pieces are copies, so the tree they came from can go before the cases are loaded.
    root()->removeAllChildren(true);
    auto cat = [](std::initializer_list<bytes> parts) {
        bytes out;
        for (const bytes &b : parts) append(out, b);
        return out;
    };

    // One hand-made file with the number of children the root must have after it. check may be
    // null, which suits the cases that leave nothing to look at.
    struct ruleCase {
        const char *rule;
        bytes file;
        size_t topLevel;
        std::function<void(entityGroup *)> check;
    };
    bytes damaged = enta;
    // Length and size agree, 8 + 10 = 18, so the chunk itself is well formed and the reader gets
    // as far as the record. A length that disagreed would test the rule about running past the
    // container instead.
    ruvo_util_put_be32(damaged.data() + 4, 10);  // an "ENTA" with a body too short for its record
    damaged.resize(18);
    // A file with 0 expected children loses its only container. In the case with a failing
    // sub-element the group goes, but the "ENTY" behind it must still load. In the last case four
    // bytes are cut off the "ENTA", so its length points past the container; the primary read
    // before it stays, without sub-elements.
    const ruleCase cases[] = {
        {"ENTA before ENTP ends the container", form({chunk("ENTY", cat({enta, entp}))}), 0, nullptr},
        {"a second input element is passed over", form({chunk("ENTY", cat({entp, enti, enti}))}), 1,
         [](entityGroup *r) { EXPECT_NE(r->children[0]->getInputElement(), nullptr); }},
        {"a child before DATA ends the group", form({chunk("ENTG", cat({chunk("ENTY", entp), data}))}), 0, nullptr},
        {"one DATA per group", form({chunk("ENTG", cat({data, data, chunk("ENTY", entp)}))}), 1,
         [](entityGroup *r) { EXPECT_EQ(asGroup(r->children[0])->children.size(), 1u); }},
        {"a group whose sub-element fails goes with its children",
         form({chunk("ENTG", cat({data, chunk("ENTY", entp), damaged})), chunk("ENTY", entp)}), 1,
         [](entityGroup *r) { EXPECT_EQ(r->children[0]->type, ENTITY_TYPE_PRIMARY); }},
        {"a child running past its container ends it",
         form({chunk("ENTY", cat({entp, bytes(enta.begin(), enta.end() - 4)}))}), 1,
         [](entityGroup *r) { EXPECT_EQ(r->children[0]->getSubElements(), nullptr); }},
    };
    for (const ruleCase &c : cases) {
        root()->removeAllChildren(true);
        // Each of these files loads with RUVO_OK: a broken container costs elements, not the whole
        // load.
        ASSERT_EQ(load(project, c.file), RUVO_OK) << c.rule;
        EXPECT_EQ(root()->children.size(), c.topLevel) << c.rule;
        // The checks look at children[0], so they run only when the expected number of children is
        // there.
        if (c.check && root()->children.size() == c.topLevel) c.check(root());
    }
}

// Two slices come from different data chunks, and the same bytes are then put into a normal file
// for an engine that doesn't take them.
TEST_F(TreeFileTest, SliceContainers) {
    entityGroup *g = group(root(), "G");
    bytes raw;
    chunkWriter w(&raw);
    g->entityBase::writeChunk(w, "DATA");
    const bytes data = raw;
    root()->removeAllChildren(true);
    const bytes slices = chunk("ENSL", [&] {
        bytes body = data;
        append(body, chunk("ESLC", chunk("EDAT", bytes(4, 0))));  // the slice made from its data chunk
        append(body, chunk("ESLC", data));
        return body;
    }());

    ASSERT_EQ(load(project, form({slices})), RUVO_OK);
    ASSERT_EQ(root()->children.size(), 1u);
    entityGroup *sliceGroup = asGroup(root()->children[0]);
    ASSERT_NE(sliceGroup, nullptr);
    EXPECT_EQ(sliceGroup->type, ENTITY_TYPE_SLICE_GROUP);
    ASSERT_EQ(sliceGroup->children.size(), 2u);
    EXPECT_EQ(sliceGroup->children[0]->type, ENTITY_TYPE_SLICE);
    EXPECT_EQ(sliceGroup->children[1]->type, ENTITY_TYPE_SLICE);

    // An engine inside the 3-D job program refuses sliced meshes with a message
    // and goes on with the rest of the file.
    root()->removeAllChildren(true);
    // Has to exist before the load, so that the message box is recorded and can be counted.
    skrvtest::MessageBoxRecorder boxes;
    engineInitData engine;
    engine.showUI = 0;
    engine.intFlags = 0x8;
    primary(root(), "P", 0);
    bytes file = save(project);
    root()->removeAllChildren(true);
    // The slices go in front of the first chunk, so "P" can only appear if reading goes on behind
    // the refused container.
    file.insert(file.begin() + 12, slices.begin(), slices.end());
    // The length at offset 4 leaves out the first 8 bytes and has to follow the insertion: a file
    // grown from 100 to 140 bytes needs 132 there.
    ruvo_util_put_be32(file.data() + 4, static_cast<uint32_t>(file.size() - 8));
    drvxProject reader(&engine);
    ASSERT_EQ(
        reader.readProjectFile(file.data(), file.size(), "m", project, root(), false, false, false, false, false, true),
        RUVO_OK);
    ASSERT_EQ(root()->children.size(), 1u);
    EXPECT_EQ(root()->children[0]->name, "P");
    EXPECT_EQ(boxes.count(), 1u);
}

TEST_F(TreeFileTest, GroundShapesGoToTheRootAndSkipElementsReadsNone) {
    entityGroundShape *ground = new entityGroundShape(nullptr, project, root());
    setGeometry(ground, {{0, 0, 0, DRVX_POINT_LAST}});
    root()->addChild(ground, nullptr, false, false);
    primary(root(), "P", 0);
    const bytes file = save(project);
    root()->removeAllChildren(true);

    // This group has no parent and isn't part of the project tree, so the test deletes it itself.
    entityGroup *elsewhere = new entityGroup(nullptr, project, nullptr, false);
    ASSERT_EQ(load(project, file, true, elsewhere), RUVO_OK);
    // The ground shape goes to the root of the project although another group was given as the
    // parent; only the primary lands in that one.
    ASSERT_EQ(root()->children.size(), 1u);
    EXPECT_EQ(root()->children[0]->type, ENTITY_TYPE_GROUND_SHAPE);
    ASSERT_EQ(elsewhere->children.size(), 1u);
    EXPECT_EQ(elsewhere->children[0]->parent, elsewhere);
    delete elsewhere;

    root()->removeAllChildren(true);
    drvxProject reader(nullptr);
    // Differs from load() in the fifth of the six switches, which is true here and keeps the
    // elements of the file from being read.
    ASSERT_EQ(
        reader.readProjectFile(file.data(), file.size(), "m", project, root(), false, false, false, true, true, true),
        RUVO_OK);
    EXPECT_TRUE(root()->children.empty());
}

TEST_F(TreeFileTest, DeepNestingIsBounded) {
    entityGroup *g = root();
    // Builds a chain deeper than the limit. The root is depth 0 and "level 0" depth 1, so
    // "Deepest" lies at 151.
    for (int level = 0; level < 150; ++level) g = group(g, wxString::Format("level %d", level));
    primary(g, "Deepest", 0);
    const bytes file = save(project);
    root()->removeAllChildren(true);
    ASSERT_EQ(load(project, file), RUVO_OK);
    int deepest = 0;
    walk(root(), [&](entityBase *, int depth) { deepest = std::max(deepest, depth); });
    // What lies below the limit is dropped and the groups down to it stay, while the load still
    // succeeds.
    EXPECT_EQ(deepest, ELEMENT_MAX_NESTING);
    EXPECT_EQ(root()->findByName("Deepest"), nullptr);
}

TEST_F(TreeFileTest, DamagedElementChunksNeverBreakTheLoad) {
    buildProject();
    const bytes good = save(project);
    // Finds the first element chunk by stepping from header to header. Damage begins there, so the
    // file header and the chunks before it stay as they were and the reader reaches the elements.
    const size_t elementsAt = [&] {
        for (size_t at = 12; at + 8 <= good.size(); at += 8 + ruvo_util_get_be32(&good[at + 4]))
            if (std::string(reinterpret_cast<const char *>(&good[at]), 4) == "EUID") return at;
        return good.size();
    }();
    // A fixed seed: the standard lays down the sequence of mt19937, so a failing round can be
    // repeated on another machine.
    std::mt19937 random(7);
    for (int round = 0; round < 300; ++round) {
        bytes file = good;
        // From 1 to 8 changed bytes: round 0 makes one, round 7 eight, round 8 one again.
        const int changes = 1 + round % 8;
        for (int i = 0; i < changes; ++i) {
            const size_t at = elementsAt + random() % (file.size() - elementsAt);
            file[at] = static_cast<uint8_t>(random());
        }
        // Every fifth file is also cut, at the earliest where the elements begin, so chunks that
        // end too soon are covered as well.
        if (round % 5 == 0) file.resize(elementsAt + random() % (file.size() - elementsAt));
        projectData *p = newProject();
        const int rc = load(p, file);
        EXPECT_TRUE(rc == RUVO_OK || rc == RUVO_ERROR_READ_FILE) << rc;
        std::set<uint32_t> seen;
        // Holds after a failed load too: whatever got into the tree before the error must have
        // uids of its own.
        walk(p->rootGroup, [&](entityBase *e, int) { EXPECT_TRUE(seen.insert(e->uid).second); });
        releaseProjectData(p);
        freeProjectData(p);
        // newProject() put p at the end of the list. It is freed here to keep 300 projects from
        // piling up, so its entry must go before TearDown would free it again.
        others.pop_back();
    }
}

// An element naming the last pen a list may hold makes the loaded project
// grow to it, also when no pen carries the default mark (the pen new ones
// copy is then searched for). That the growth stays linear in the pens made:
// BM_LoadAnElementNamingTheLastPen in skrivane_undo_bench.
TEST_F(TreeFileTest, AnElementNamingTheLastPenGrowsEveryList) {
    for (penList *list : project->penLists)
        for (penData *pen : *list) pen->flags &= ~PEN_FLAG_DEFAULT;
    entityPrimary *e = primary(root(), "far pen", 0);
    // The highest index a list may reach. One more would name a pen that no list can grow to.
    e->record.pens[0] = static_cast<uint16_t>(PROJECT_MAX_PENS_PER_LIST - 1);
    const bytes file = save(project);
    projectData *p = newProject();
    ASSERT_EQ(load(p, file), RUVO_OK);
    for (const penList *list : p->penLists) EXPECT_EQ(list->size(), PROJECT_MAX_PENS_PER_LIST);
    ASSERT_EQ(p->rootGroup->children.size(), 1u);
    EXPECT_EQ(p->rootGroup->children[0]->record.pens[0], PROJECT_MAX_PENS_PER_LIST - 1);
    // Pens made during the load are named after their index, so the last one carries the size of
    // the list less one.
    EXPECT_EQ(getPenName(*p->penLists[0]->back()), wxString::Format("Pen %zu", PROJECT_MAX_PENS_PER_LIST - 1));
}

TEST_F(TreeFileTest, LoadingIntoAGroupOfItsOwn) {
    primary(root(), "Sub-project element", 0);
    const bytes file = save(project);
    const std::string path = modeltest::homePath("sub.skrvp");
    modeltest::writeBytes(path, file);
    modeltest::writeBytes(modeltest::homePath("foreign.skrvp"), bytes{'R', 'I', 'F', 'F', 0, 0, 0, 0});

    entityGroup *sub = new entityGroup(nullptr, project, nullptr, false);
    // The old element shows that loading replaces the content of the group instead of adding to
    // it.
    primary(sub, "old", 0);
    drvxProject loader(nullptr);
    const size_t pens = project->penLists[0]->size();
    ASSERT_EQ(loader.loadProjectIntoGroup(project, sub, wxString::FromUTF8(path.c_str())), RUVO_OK);
    ASSERT_EQ(sub->children.size(), 1u);
    EXPECT_EQ(sub->children[0]->name, "Sub-project element");
    // The file brings its own pens, but a load into a group leaves the lists of the project as
    // they were.
    EXPECT_EQ(project->penLists[0]->size(), pens);

    EXPECT_EQ(loader.loadProjectIntoGroup(project, sub, ""), RUVO_OK);
    EXPECT_TRUE(sub->children.empty());
    // Puts an element back before the next call, since otherwise the group would be empty already
    // and the check after the failed opening would prove nothing.
    primary(sub, "old", 0);
    EXPECT_EQ(loader.loadProjectIntoGroup(project, sub, wxString::FromUTF8(modeltest::homePath("none").c_str())),
              RUVO_ERROR_OPEN_FILE);
    EXPECT_TRUE(sub->children.empty());
    EXPECT_EQ(
        loader.loadProjectIntoGroup(project, sub, wxString::FromUTF8(modeltest::homePath("foreign.skrvp").c_str())),
        RUVO_ERROR_READ_FILE);
    delete sub;
}

TEST_F(TreeFileTest, DeviceSlotsKeepTheirNumbersAcrossGaps) {
    setBlock(project, DEVICE_BLOCK_SCANNER + 1, {1});
    setBlock(project, DEVICE_BLOCK_SCANNER + 4, {4});
    setBlock(project, DEVICE_BLOCK_ZSHIFTER + 8, {8});
    setBlock(project, DEVICE_BLOCK_PROCESS + 9, {9});
    const bytes file = save(project, PROJECT_SAVE_SETTINGS);
    // Empty slots before the last used one go as chunks of length 0.
    const std::vector<fileChunk> scanners = chunksOf(file, {"SCCX"});
    // Scanner slots 1 and 4 are used, so chunks for slots 0 to 4 are written. A chunk carries no
    // slot number; its place among those with its tag is the number. Slots behind the last used
    // one are not written.
    ASSERT_EQ(scanners.size(), 5u);
    EXPECT_TRUE(scanners[0].body.empty());
    EXPECT_EQ(scanners[4].body, bytes{4});
    EXPECT_EQ(chunksOf(file, {"ZSHT"}).size(), 9u);
    EXPECT_EQ(chunksOf(file, {"PRCC"}).size(), 10u);
    // A kind of device without any block writes no chunk at all.
    EXPECT_TRUE(chunksOf(file, {"LCTL"}).empty());

    projectData *back = newProject();
    ASSERT_EQ(load(back, file), RUVO_OK);
    for (int slot = 0; slot < DEVICE_BLOCK_COUNT; ++slot) EXPECT_EQ(block(back, slot), block(project, slot)) << slot;

    // Ten scanner blocks: the tenth has no slot and is passed over.
    std::vector<bytes> chunks = {chunk("PROJ", bytes(PROJECT_SETTINGS_CHUNK_SIZE, 0))};
    // Blocks 1, 4 and 7 are empty and the others hold their own number, so a shift by one slot
    // would show. Slots 1 and 4 held data from the load before, and that must be gone afterwards.
    for (uint8_t n = 0; n < 10; ++n) chunks.push_back(chunk("SCCX", n % 3 == 1 ? bytes{} : bytes{n}));
    ASSERT_EQ(load(back, form(chunks)), RUVO_OK);
    for (uint8_t n = 0; n < SKRV_HEAD_COUNT; ++n)
        EXPECT_EQ(block(back, DEVICE_BLOCK_SCANNER + n), n % 3 == 1 ? bytes{} : bytes{n}) << int(n);
}

}  // namespace
