// The language texts found in the language database's table.
#include "app/lang/lang_database.h"

#include <gtest/gtest.h>

#include "db/components/testing/table_test_bed.h"

namespace {

// The fixture writes a small language table to disk through the bed, then lets go of it, so that a
// test reaches the records only through its own TLangDatabase.
class LangDatabaseTest : public TTableTestBed {
protected:
    void SetUp() override {
        TTableTestBed::SetUp();
        // The sizes 60 and 120 equal kLangWindowIdSize and kLangTextSize, which FindKey checks
        // before it searches. The case-insensitive primary key is what lets "formmain" find
        // "FormMain".
        CreateTable(kLangTableName,
                    {{"windowID", btString, 60},
                     {"ID", btString, 120},
                     {"DE", btString, 120},
                     {"EN", btString, 120},
                     {"IT", btString, 120},
                     {"SP", btString, 120}},
                    {{"PK", {"windowID", "ID"}, /*Primary=*/true, /*CaseInsensitive=*/true}},
                    {{Text("FormMain"), Text("FormMain\\CAPTION"), Text("Hauptfenster"),
                      Text("Main window"), Text("Finestra principale"), Text("Ventana principal")},
                     {Text("FormMain"), Text("@Ja"), Text("Ja"), Text("Yes"), Text(""), Text("")},
                     {Text("FormKunden"), Text("@Ja"), Text("Jawohl"), Text("Yes sir"), Text(""),
                      Text("")}});
        // The database component of the bed lets go of the file, as the
        // program opens it on its own.
        Db.reset();
    }
    void TearDown() override {
        // An opened store keeps its table and database open, so it goes before the bed is torn
        // down.
        Store.reset();
        TTableTestBed::TearDown();
    }
    std::unique_ptr<TLangDatabase> Store;
};

TEST_P(LangDatabaseTest, FindsRecordsByWindowAndIdWhateverTheirCase) {
    Store = std::make_unique<TLangDatabase>(Path);
    ASSERT_EQ(Store->Open(), std::nullopt);
    // FindKey hands out a pointer to the store's one result record, so Caption must be checked
    // before the next lookup overwrites it.
    const TLangRecord* Caption = Store->FindKey("formmain", "FORMMAIN\\caption");
    ASSERT_NE(Caption, nullptr);
    EXPECT_EQ(Caption->DE, "Hauptfenster");
    EXPECT_EQ(Caption->SP, "Ventana principal");
    // Each window words its own keys.
    const TLangRecord* Yes = Store->FindKey("FormKunden", "@Ja");
    ASSERT_NE(Yes, nullptr);
    EXPECT_EQ(Yes->DE, "Jawohl");
    // An empty column comes back empty; the fallback to English belongs to
    // TLanguageTexts::CurrentText.
    EXPECT_EQ(Yes->IT, "");
    EXPECT_EQ(Store->FindKey("FormMain", "@Nein"), nullptr);
    EXPECT_EQ(Store->FindKey("FormMessung", "@Ja"), nullptr);
    // A key longer than the field cannot be stored, so is not found.
    EXPECT_EQ(Store->FindKey(std::string(61, 'F'), "@Ja"), nullptr);
}

TEST_P(LangDatabaseTest, OpensOnFirstLookup) {
    Store = std::make_unique<TLangDatabase>(Path);
    EXPECT_FALSE(Store->IsOpen());
    // No Open call comes first: FindKey opens the closed store itself.
    EXPECT_NE(Store->FindKey("FormMain", "@Ja"), nullptr);
    EXPECT_TRUE(Store->IsOpen());
}

TEST_P(LangDatabaseTest, MissingFileIsOneErrorNamingItAndNoTexts) {
    Store = std::make_unique<TLangDatabase>(PathOf("missing/QL730Lang.vdb"));
    const auto Error = Store->Open();
    ASSERT_TRUE(Error.has_value());
    EXPECT_NE(Error->find("missing/QL730Lang.vdb"), std::string::npos) << *Error;
    EXPECT_FALSE(Store->IsOpen());
    // The lookup tries to open again, fails again and returns null instead of throwing.
    EXPECT_EQ(Store->FindKey("FormMain", "@Ja"), nullptr);
}

INSTANTIATE_TEST_SUITE_P(OnDisk, LangDatabaseTest, ::testing::Values(true), TTableTestBed::ParamName);

}  // namespace
