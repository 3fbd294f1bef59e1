// Two users on one database: this process shows the customer window, a
// second process (forked before this one touches the file) edits the same
// rows through its own connection, as a second PC on the shared folder does.
// Typing into a row the other holds is refused with one box that says so;
// once the other has posted, the window shows the stored row, and its list
// follows the other's changes on its timer. No test sleeps: the lock waits
// run on sleepers that return at once.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QLineEdit>
#include <QMdiArea>
#include <QTemporaryDir>
#include <memory>
#include <string>

#include "app/base/dialogs/event_guard.h"
#include "app/base/testing/message_box_recorder.h"
#include "app/instrument/testing/main_database_copy.h"
#include "app/records/common/table_watch.h"
#include "app/records/customers/customers_window.h"
#include "db/components/database/database_component.h"
#include "db/components/datasets/vdb_table.h"
#include "db/components/local/lock_waits.h"
#include "db/storage/databases/disk_database_data.h"
#include "db/storage/system/table_lock_manager.h"
#include "platform/dataset/database_error.h"
#include "platform/dataset/field.h"
#include "platform/ui/dataset_model.h"

namespace {

// The other user: a process with its own connection to the file that does
// one step for every byte the test sends and answers each with a byte.
class TOtherUser {
public:
    // Steps: 'I' store the customers A1 to A3 (KName "Anlage A1" ...), 'E'
    // edit A3 and type "Neu" into KName without posting, 'P' post it, 'N'
    // rename A1 to "Anders" and post, 'Q' end.
    bool Start(const std::string& File) {
        if (pipe(ToChild_) != 0 || pipe(FromChild_) != 0) return false;
        Child_ = fork();
        if (Child_ < 0) return false;
        if (Child_ == 0) Run(File);
        return true;
    }
    // Sends a step and waits for the answer: 'K' done, anything else failed.
    char Do(char Step) {
        char Answer = 'X';
        if (write(ToChild_[1], &Step, 1) != 1 || read(FromChild_[0], &Answer, 1) != 1) return 'X';
        return Answer;
    }
    bool Finish() {
        if (Child_ <= 0) return true;
        Do('Q');
        int Status = -1;
        const bool Ended = waitpid(Child_, &Status, 0) == Child_;
        Child_ = -1;
        return Ended && WIFEXITED(Status) && WEXITSTATUS(Status) == 0;
    }
    ~TOtherUser() {
        Finish();
        for (int Fd : {ToChild_[0], ToChild_[1], FromChild_[0], FromChild_[1]})
            if (Fd >= 0) close(Fd);
    }

private:
    [[noreturn]] void Run(const std::string& File) {
        int Code = 0;
        try {
            TVDBDatabase Db;
            Db.SetName("Other");
            Db.SetDatabaseName("Other");
            Db.SetSessionName("Default");
            Db.SetDatabaseFileName(File);
            Db.MultiUser = true;
            Db.SetConnected(true);
            TVDBTable Table;
            Table.SetDatabaseName("Other");
            Table.SetSessionName("Default");
            Table.SetTableName(kCustomerTableName);
            Table.SetIndexFieldNames(kCustomerIndexFields);
            Table.Open();
            for (;;) {
                char Step = 0;
                if (read(ToChild_[0], &Step, 1) != 1) break;
                if (Step == 'Q') {
                    char Done = 'K';
                    (void)!write(FromChild_[1], &Done, 1);
                    break;
                }
                char Answer = 'K';
                try {
                    if (Step == 'I') {
                        for (const char* Number : {"A1", "A2", "A3"}) {
                            Table.Append();
                            Table.FieldByName("KndNr")->SetAsString(Number);
                            Table.FieldByName("KName")->SetAsString(std::string("Anlage ") + Number);
                            Table.Post();
                        }
                    } else if (Step == 'E') {
                        if (!Table.FindKey({TVariant("A3")})) Answer = 'F';
                        Table.Edit();
                        Table.FieldByName("KName")->SetAsString("Neu");
                    } else if (Step == 'P') {
                        Table.Post();
                    } else if (Step == 'N') {
                        if (!Table.FindKey({TVariant("A1")})) Answer = 'F';
                        Table.Edit();
                        Table.FieldByName("KName")->SetAsString("Anders");
                        Table.Post();
                    }
                } catch (...) {
                    Answer = 'F';
                }
                if (write(FromChild_[1], &Answer, 1) != 1) break;
            }
            Table.Close();
            Db.Close();
        } catch (...) {
            Code = 2;
        }
        _exit(Code);
    }

    int ToChild_[2] = {-1, -1};
    int FromChild_[2] = {-1, -1};
    pid_t Child_ = -1;
};

class CustomersTwoUsers : public ::testing::Test {
protected:
    void SetUp() override {
        db_ = CopyMainDatabase(dir_, kCustomerDatabaseName, file_);
        ASSERT_NE(db_, nullptr);
        ASSERT_TRUE(other_.Start(file_));
        // The rows the two users share.
        ASSERT_EQ(other_.Do('I'), 'K');
        // This process connects only now, with nothing of the other's.
        db_->MultiUser = true;
        db_->SetConnected(true);
        auto* Disk = dynamic_cast<TVDBDiskDatabaseData*>(db_->GetHandle()->DatabaseData);
        ASSERT_NE(Disk, nullptr);
        Disk->GetTableLockManager()->Sleep = [](int32_t) {};
        oldSleeper_ = SetLockWaitSleeper([](int32_t) {});
        InstallUserErrorBoxes();
        context_.Hooks.Text = [](std::string_view Id) { return std::string(Id); };
    }
    void TearDown() override {
        area_.reset();
        EXPECT_TRUE(other_.Finish());
        SetApplicationExceptionHandler(nullptr);
        SetErrorBoxText(nullptr);
        SetLockWaitSleeper(oldSleeper_);
        if (db_) db_->Close();
    }
    TFormKunden* Show(const std::string& Customer) {
        TFormKunden* Form = ShowCustomers(area_.get(), context_, Customer);
        for (int I = 0; I < 2; ++I) Form->Register().Timer1Timer();
        return Form;
    }
    QLineEdit* Edit(TFormKunden& Form, const char* Name) {
        return Form.findChild<QLineEdit*>(QString::fromLatin1(Name));
    }
    // What the user does when typing into an edit of the current row.
    static void Type(QLineEdit& edit, const QString& text) {
        edit.setText(text);
        emit edit.textEdited(text);
    }
    std::string Stored(TFormKunden& Form, const char* Field) {
        return Form.Register().TableMain().FieldByName(Field)->AsString();
    }

    QTemporaryDir dir_;
    std::string file_;
    std::unique_ptr<TVDBDatabase> db_;
    TOtherUser other_;
    std::unique_ptr<QMdiArea> area_ = std::make_unique<QMdiArea>();
    TCustomerWindowContext context_;
    TMessageBoxRecorder boxes_;
    TVDBLockWaitSleeper oldSleeper_;
};

TEST_F(CustomersTwoUsers, ALockedRowRefusesTypingWithOneBoxAndAChangedRowIsShownAnew) {
    TFormKunden* Form = Show("A3");
    ASSERT_EQ(Stored(*Form, "KndNr"), "A3");
    QLineEdit* Name = Edit(*Form, "EditKName");
    ASSERT_NE(Name, nullptr);
    ASSERT_EQ(other_.Do('E'), 'K');

    // The other user holds the row: one box, after the lock's tries, and
    // the edit shows the stored name again.
    Type(*Name, QStringLiteral("Meins"));
    ASSERT_EQ(boxes_.Boxes.size(), 1u);
    EXPECT_EQ(boxes_.Boxes[0].Kind, TMessageBoxKind::Error);
    EXPECT_NE(boxes_.Boxes[0].Message.find("von einem anderen Benutzer bearbeitet"),
              std::string::npos)
        << boxes_.Boxes[0].Message;
    EXPECT_NE(boxes_.Boxes[0].Message.find("Record is locked"), std::string::npos);
    EXPECT_EQ(Name->text(), QStringLiteral("Anlage A3"));
    EXPECT_EQ(Form->Register().TableMain().State(), dsBrowse);

    // The other user posts: the next try finds the row changed, says so
    // once and shows the row as it is stored now.
    ASSERT_EQ(other_.Do('P'), 'K');
    boxes_.Boxes.clear();
    Type(*Name, QStringLiteral("Meins"));
    ASSERT_EQ(boxes_.Boxes.size(), 1u);
    EXPECT_NE(boxes_.Boxes[0].Message.find("anderen Benutzer ge\xE4ndert"), std::string::npos)
        << boxes_.Boxes[0].Message;
    EXPECT_NE(boxes_.Boxes[0].Message.find("modified by other process"), std::string::npos);
    EXPECT_EQ(Name->text(), QStringLiteral("Neu"));
    EXPECT_EQ(Stored(*Form, "KName"), "Neu");

    // And now typing works on the fresh row.
    boxes_.Boxes.clear();
    Type(*Name, QStringLiteral("Meins"));
    EXPECT_TRUE(boxes_.Boxes.empty());
    EXPECT_EQ(Form->Register().TableMain().State(), dsEdit);
    emit Name->editingFinished();
    Form->Register().TableMain().Post();
    EXPECT_EQ(Stored(*Form, "KName"), "Meins");
    EXPECT_TRUE(boxes_.Boxes.empty());
}

TEST_F(CustomersTwoUsers, TheListFollowsTheOtherUsersChangesOnItsTimer) {
    TFormKunden* Form = Show("A3");
    TDataSetModel& Grid = Form->GridModel();
    const int NameColumn = [&Grid] {
        for (int C = 0; C < Grid.columnCount(); ++C)
            if (Grid.headerData(C, Qt::Horizontal, Qt::DisplayRole).toString() == QStringLiteral("Kunde")) return C;
        return -1;
    }();
    ASSERT_GE(NameColumn, 0);
    ASSERT_EQ(other_.Do('N'), 'K');
    for (int I = 0; I < kTableWatchTicks; ++I) Form->Register().Timer1Timer();
    EXPECT_EQ(Grid.data(Grid.index(0, NameColumn)).toString(), QStringLiteral("Anders"));
    // The window still stands on the row the user chose.
    EXPECT_EQ(Stored(*Form, "KndNr"), "A3");
    EXPECT_TRUE(boxes_.Boxes.empty());
}

}  // namespace
