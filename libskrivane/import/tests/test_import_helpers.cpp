// Whole-file reading, numbers and pen elements shared by every reader.
#include "importTestEnv.h"
#include "model/penData.h"

using namespace importtest;

class HelperTest : public ImportTest {};

TEST_F(HelperTest, WholeFilesEndInTenZeroBytesAndAreLowerCasedUpToTheFirstZero) {
    uint64_t size = 99;
    char *text = readFileLowerCase(file("empty.txt", ""), &size);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(size, 10u);
    for (int i = 0; i < 10; ++i) EXPECT_EQ(text[i], 0);
    free(text);

    text = readFileLowerCase(file("mixed.bin", std::string("AbC\0DeF", 7)), &size);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(size, 17u);
    EXPECT_EQ(std::string(text, 7), std::string("abc\0DeF", 7));
    free(text);

    // Missing files, folders and a name longer than any fixed buffer.
    int code = 0;
    EXPECT_EQ(readFileLowerCase(path("missing.txt"), &size, &code), nullptr);
    EXPECT_EQ(size, 0u);
    EXPECT_EQ(code, RUVO_ERROR_READ_FILE);
    EXPECT_EQ(readFileLowerCase(wxString::FromUTF8(dir.c_str()), &size), nullptr);
    const std::string longName = std::string(240, 'a') + "\xc3\xa4" + ".plt";
    fs::create_directories(dir / std::string(200, 'd'));
    const wxString deep = file(std::string(200, 'd') + "/" + longName, "SP1;PU;PD;");
    EXPECT_GT(deep.utf8_str().length(), 300u);
    text = readFileLowerCase(deep, &size);
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text, "sp1;pu;pd;");
    free(text);
}

TEST_F(HelperTest, NumbersUseADotWhateverTheLocaleAndReportNonFiniteValues) {
    const char *end;
    bool finite;
    EXPECT_DOUBLE_EQ(parseNumberDot(" 1.5;", &end, &finite), 1.5);
    EXPECT_EQ(*end, ';');
    EXPECT_TRUE(finite);
    parseNumberDot("nan", &end, &finite);
    EXPECT_FALSE(finite);
    parseNumberDot("-inf", &end, &finite);
    EXPECT_FALSE(finite);
    parseNumberDot("1e400", &end, &finite);
    EXPECT_FALSE(finite);
    // Hexadecimal is no decimal number: only the zero is read.
    EXPECT_DOUBLE_EQ(parseNumberDot("0x10", &end, &finite), 0.0);
    EXPECT_EQ(*end, 'x');
    const char *text = "abc";
    parseNumberDot(text, &end, &finite);
    EXPECT_EQ(end, text);
    EXPECT_DOUBLE_EQ(stringToDouble("2.25"), 2.25);
}

TEST_F(HelperTest, APenBeyondTheListAddsThePensUpToItAndOneElementPerPen) {
    ASSERT_EQ(penCount(), 2u);
    importElementList list;
    startList(list);
    entityBase *five = getPenElement(nullptr, list, 5, project);
    ASSERT_NE(five, nullptr);
    EXPECT_EQ(penCount(), 6u);
    EXPECT_EQ(five->record.pens[0], 5);
    EXPECT_EQ(getPenName(*(*project->penLists[0])[5]), "Pen 5");
    EXPECT_EQ(list.size(), 2u);
    // The same pen again is the same element; -1 is the default pen's element.
    EXPECT_EQ(getPenElement(nullptr, list, 5, project), five);
    EXPECT_EQ(getPenElement(nullptr, list, -1, project), list.first());
    EXPECT_EQ(list.size(), 2u);

    entityBase *e = list.first();
    uint32_t *cap = list.capacityOf(e);
    EXPECT_TRUE(appendPoint(e, 1, 2, 3, false, cap));
    EXPECT_EQ(e->pointCount, 0u);
    for (int i = 0; i < 1000; ++i) ASSERT_TRUE(appendPoint(e, i, 0, 0, true, cap));
    EXPECT_EQ(e->pointCount, 1000u);
    EXPECT_GE(*cap, 1000u);
    EXPECT_TRUE(appendDot(e, 5, 6, 7, false, project, cap));
    EXPECT_EQ(e->geometry[1000].flags, DRVX_POINT_LAST);
}
