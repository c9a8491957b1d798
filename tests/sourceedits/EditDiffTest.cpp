// The diff of a dry run: each file's section from the text the edits were
// made in to the new text, every file's sections in order, the names as the
// current directory reaches the files, and no diff where no dry run made
// the texts.
#include <sys/stat.h>
#include <unistd.h>

#include "SourceEditsSupport.h"

namespace sourceedits {
namespace {

const char* const kBoard = "<board id=\"b\">\n"
                           "  <instance href=\"uart.xml\" id=\"u0\" base=\"0x1\"/>\n"
                           "</board>\n";
// Without a final newline.
const char* const kUart = "<!-- one UART -->\n"
                          "<uart id=\"u\" base=\"0x0\">\n"
                          "  <reg id=\"r\" offset=\"0\"/>\n"
                          "</uart>";

// The current directory changed for the life of the object.
class InDirectory {
public:
    explicit InDirectory(const std::string& dir) : saved_(testsupport::CurrentDir()) {
        EXPECT_EQ(0, ::chdir(dir.c_str())) << dir;
    }
    ~InDirectory() { EXPECT_EQ(0, ::chdir(saved_.c_str())) << saved_; }

private:
    std::string saved_;
};

std::string Text(const char* text, std::size_t length) {
    return text == nullptr ? "(null)" : std::string(text, length);
}

class EditDiffTest : public SourceEditsTest {
protected:
    void SetUp() override {
        SourceEditsTest::SetUp();
        Write({{"dir/b.xml", kBoard}, {"dir/uart.xml", kUart}});
        Load("dir/b.xml");
    }
    // Edits of both files: a new attribute of the board, a value of the
    // register in the file included once.
    void EditBoth() {
        ASSERT_NE(db->GetNullAttribute(), db->SetAttribute(At("board:b"), "rev", "2"));
        ASSERT_NE(db->GetNullAttribute(),
                  db->SetAttribute(At("board:b/uart:u0/reg:r"), "offset", "4"));
    }
    std::string Diff(std::uint32_t index) {
        std::size_t length = 12345;
        const char* diff = db->GetEditDiff(index, &length);
        return Text(diff, length);
    }
};

TEST_F(EditDiffTest, OneSectionPerFileInTheOrderOfTheFiles) {
    EditBoth();
    {
        InDirectory root("/");
        ASSERT_EQ(0, db->WriteEdits(TARGETDB_EDITS_DRY_RUN)) << db->GetEditRefusal();
    }
    ASSERT_EQ(2u, db->GetEditFileCount());
    EXPECT_EQ(Path("dir/b.xml"), db->GetEditFileName(0));
    const std::string b = Path("dir/b.xml"), u = Path("dir/uart.xml");
    EXPECT_EQ("--- " + b + "\n+++ " + b +
                  "\n"
                  "@@ -1,3 +1,3 @@\n"
                  "-<board id=\"b\">\n"
                  "+<board id=\"b\" rev=\"2\">\n"
                  "   <instance href=\"uart.xml\" id=\"u0\" base=\"0x1\"/>\n"
                  " </board>\n",
              Diff(0));
    EXPECT_EQ("--- " + u + "\n+++ " + u +
                  "\n"
                  "@@ -1,4 +1,4 @@\n"
                  " <!-- one UART -->\n"
                  " <uart id=\"u\" base=\"0x0\">\n"
                  "-  <reg id=\"r\" offset=\"0\"/>\n"
                  "+  <reg id=\"r\" offset=\"4\"/>\n"
                  " </uart>\n"
                  "\\ No newline at end of file\n",
              Diff(1));
    EXPECT_EQ(Diff(0) + Diff(1), Diff(TARGETDB_EDITS_ALL_FILES));
    EXPECT_EQ("(null)", Diff(2));
    // The length may be left out.
    EXPECT_EQ(Diff(0), db->GetEditDiff(0, nullptr));
    // Nothing was written.
    EXPECT_EQ(kBoard, testsupport::ReadFile(Path("dir/b.xml")));
    EXPECT_EQ(kUart, testsupport::ReadFile(Path("dir/uart.xml")));
}

TEST_F(EditDiffTest, NamesAreRelativeToTheCurrentDirectoryBelowIt) {
    ASSERT_EQ(0, ::mkdir(Path("di").c_str(), 0700));
    const struct {
        std::string cwd, shown;
    } cases[] = {
        {temp.path(), "dir/b.xml"},
        {Path("dir"), "b.xml"},
        // A folder whose name begins the file's folder name is not above it.
        {Path("di"), Path("dir/b.xml")},
        {"/", Path("dir/b.xml")},
    };
    ASSERT_NE(db->GetNullAttribute(), db->SetAttribute(At("board:b"), "rev", "2"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cwd);
        {
            InDirectory in(c.cwd);
            ASSERT_EQ(0, db->WriteEdits(TARGETDB_EDITS_DRY_RUN)) << db->GetEditRefusal();
        }
        // The names of the files themselves stay as the load read them.
        EXPECT_EQ(Path("dir/b.xml"), db->GetEditFileName(0));
        EXPECT_EQ("--- " + c.shown + "\n+++ " + c.shown + "\n@@ -1,3 +1,3 @@\n",
                  Diff(0).substr(0, Diff(0).find(" @@\n") + 4));
    }
}

TEST_F(EditDiffTest, OnlyADryRunThatMadeItsTextsHasADiff) {
    EXPECT_EQ("(null)", Diff(TARGETDB_EDITS_ALL_FILES)) << "before any WriteEdits";
    ASSERT_EQ(0, db->WriteEdits(TARGETDB_EDITS_DRY_RUN));
    EXPECT_EQ("", Diff(TARGETDB_EDITS_ALL_FILES)) << "a dry run without edits";
    EXPECT_EQ("(null)", Diff(0)) << "a dry run without edits";

    // A refused dry run: the root is in no file.
    ASSERT_NE(db->GetNullAttribute(), db->SetAttribute(db->GetRoot(), "x", "1"));
    ASSERT_EQ(-1, db->WriteEdits(TARGETDB_EDITS_DRY_RUN));
    EXPECT_EQ("(null)", Diff(TARGETDB_EDITS_ALL_FILES)) << "a refused dry run";

    db->Reset();
    Load("dir/b.xml");
    EditBoth();
    ASSERT_EQ(0, db->WriteEdits(TARGETDB_EDITS_DRY_RUN)) << db->GetEditRefusal();
    ASSERT_NE("(null)", Diff(TARGETDB_EDITS_ALL_FILES));
    ASSERT_EQ(0, db->WriteEdits(0)) << db->GetEditRefusal();
    EXPECT_EQ("(null)", Diff(TARGETDB_EDITS_ALL_FILES)) << "a write";
    EXPECT_EQ("(null)", Diff(0)) << "a write";
}

} // namespace
} // namespace sourceedits
