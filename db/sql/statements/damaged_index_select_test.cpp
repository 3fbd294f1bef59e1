// SELECT over a damaged index ends: an index whose entry repeats the record
// of the entry before it (under an equal stored prefix) and one whose leaf
// links back to an earlier leaf, read by a WHERE on the index's field
// ordered by it (in the index's own direction: ByS is descending). The
// statement fails with the index's damage (30705, or the error of the check
// that meets it first) and hands out no rows; the
// undamaged file answers every row once, in order. Each statement runs in a
// child process with a time limit, so a walk that never ends fails the test
// instead of stopping the suite.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <exception>
#include <string>
#include <vector>

#include "db/components/database/database_component.h"
#include "db/components/database/session_component.h"
#include "db/components/datasets/vdb_table.h"
#include "db/sql/statements/sql_processor.h"
#include "db/storage/testing/damaged_index_files.h"
#include "db/storage/testing/damaged_tree_files.h"
#include "db/storage/testing/storage_test_util.h"

namespace {

struct TSelectCase {
    TDamagedIndexFile File;
    const char* Text;
    bool Damaged;
};

std::string SelectCaseName(const ::testing::TestParamInfo<TSelectCase>& Info) {
    return std::string(Info.param.File.Name) + (Info.param.Damaged ? "" : "Undamaged");
}

std::vector<TSelectCase> SelectCases() {
    std::vector<TSelectCase> Cases;
    for (bool Damaged : {true, false}) {
        Cases.push_back({kBySRepeatsPreviousFile,
                         "SELECT K FROM T WHERE S BETWEEN 's0' AND 's9' ORDER BY S DESC", Damaged});
        Cases.push_back({kLeafLinkBackFile, "SELECT K FROM T WHERE K >= 1 ORDER BY K", Damaged});
    }
    return Cases;
}

// What the child reports: "rows" and one K a line, or "error" and the
// message; then "repair 1" when the next open asked for a repair.
std::string RunSelectInChild(const std::string& Path, const std::string& Text) {
    int Pipe[2];
    if (pipe(Pipe) != 0) return "no pipe";
    const pid_t Child = fork();
    if (Child == 0) {
        close(Pipe[0]);
        // Far beyond what the statement takes (well under a second); the
        // memory a never-ending walk gathers in that time stays small.
        alarm(60);
        std::string Out;
        bool Asked = false;
        try {
            StartSessionLayer();
            InstallSQLProcessor();
            const auto Open = [&](TVDBDatabase& Db) {
                Db.SetName("MainComponent");
                Db.SetDatabaseName("Main");
                Db.SetDatabaseFileName(Path);
                Db.OnNeedRepair = [&Asked](TVDBDatabase&, bool& DoRepair) {
                    Asked = true;
                    DoRepair = false;
                };
                Db.Open();
            };
            {
                TVDBDatabase Db;
                Open(Db);
                try {
                    TVDBTable Query;
                    Query.SetDatabaseName("Main");
                    TVDBSQLProcessor Processor(&Query);
                    Processor.SetSQLText(Text);
                    if (Processor.Execute() == nullptr) throw std::runtime_error("no cursor");
                    TVDBDataSet& Result = *Processor.LastCommand()->GetResultTable();
                    Out = "rows\n";
                    TVDBVariant Value;
                    for (Result.First(); !Result.Eof(); Result.Next()) {
                        Value.Clear(0);
                        Result.GetFieldAsVariant(Value, 0, false);
                        Out += Value.GetAsString() + "\n";
                    }
                } catch (const std::exception& E) {
                    Out = std::string("error\n") + E.what() + "\n";
                }
                Db.Close();
            }
            TVDBDatabase Again;
            Open(Again);
            Again.Close();
            if (Asked) Out += "repair 1\n";
            StopSessionLayer();
        } catch (const std::exception& E) {
            Out = std::string("failed\n") + E.what() + "\n";
        }
        const ssize_t Written = write(Pipe[1], Out.data(), Out.size());
        _exit(Written == static_cast<ssize_t>(Out.size()) ? 0 : 3);
    }
    close(Pipe[1]);
    std::string Report;
    char Buffer[4096];
    for (ssize_t Got; (Got = read(Pipe[0], Buffer, sizeof(Buffer))) > 0;) {
        Report.append(Buffer, static_cast<size_t>(Got));
    }
    close(Pipe[0]);
    int Status = 0;
    if (Child < 0 || waitpid(Child, &Status, 0) != Child) return "no child";
    if (!WIFEXITED(Status) || WEXITSTATUS(Status) != 0) {
        return "child ended by signal " +
               std::to_string(WIFSIGNALED(Status) ? WTERMSIG(Status) : 0);
    }
    return Report;
}

// The lines of a report after its first ("rows" or "error").
std::vector<std::string> ReportedLines(const std::string& Report) {
    std::vector<std::string> Lines;
    std::string Line;
    for (size_t At = Report.find('\n') + 1; At > 0 && At < Report.size(); ++At) {
        if (Report[At] != '\n') {
            Line += Report[At];
            continue;
        }
        Lines.push_back(Line);
        Line.clear();
    }
    return Lines;
}

class DamagedIndexSelect : public TScratchFolderTest,
                           public ::testing::WithParamInterface<TSelectCase> {};

TEST_P(DamagedIndexSelect, FailsWith30705AndMarksTheFileOrAnswersEveryRowOnce) {
    const TSelectCase& Case = GetParam();
    const std::string Path = PathOf("damaged.vdb");
    ASSERT_EQ(WriteDamagedIndexFile(Path, Case.File, Case.Damaged), "");
    const std::string Report = RunSelectInChild(Path, Case.Text);
    const bool ByK = std::string(Case.File.Index) == "ByK";
    if (Case.Damaged) {
        EXPECT_EQ(Report.rfind("error\n", 0), 0U) << Report.substr(0, 200);
        EXPECT_TRUE(NamesIndexDamage(Report)) << Report.substr(0, 200);
        EXPECT_NE(Report.find("repair 1"), std::string::npos) << Report.substr(0, 200);
        return;
    }
    ASSERT_EQ(Report.rfind("rows\n", 0), 0U) << Report.substr(0, 200);
    std::vector<std::string> Expected;
    std::vector<std::pair<std::string, int32_t>> ByText;
    for (int32_t K = 0; K < Case.File.Rows; ++K) {
        const std::string S = DamagedIndexText(K);
        if (ByK && K >= 1) Expected.push_back(std::to_string(K));
        if (!ByK && S >= "s0" && S <= "s9") ByText.push_back({S, K});
    }
    std::stable_sort(ByText.begin(), ByText.end(),
                     [](const auto& A, const auto& B) { return A.first > B.first; });
    std::string Want = "rows\n";
    for (const std::string& K : Expected) Want += K + "\n";
    if (!ByK) {
        // Rows of one text come in either order: compare the texts' runs.
        std::vector<std::string> Got;
        for (const std::string& Line : ReportedLines(Report)) {
            Got.push_back(DamagedIndexText(std::stoi(Line)));
        }
        std::vector<std::string> Texts;
        for (const auto& Row : ByText) Texts.push_back(Row.first);
        EXPECT_EQ(Got, Texts);
        return;
    }
    EXPECT_EQ(Report, Want);
}

INSTANTIATE_TEST_SUITE_P(Files, DamagedIndexSelect, ::testing::ValuesIn(SelectCases()),
                         SelectCaseName);

}  // namespace

// The same statements' kin over a tree damaged by a few bytes (entries
// swapped or copied, record IDs swapped or naming what is no record, a
// page's count or flag changed, a child link or a separator bent): each
// answers the undamaged file's rows, or fails and the next open asks for a
// repair. A range may miss the one entry a cut count drops; nothing else.
namespace {

struct TTreeSelectCase {
    TDamagedTreeFile File;
    const char* Text;
    // The K the statement wants, in its order: by K, or by S ascending.
    bool (*Wanted)(int32_t K);
    bool ByS;
};

std::vector<TTreeSelectCase> TreeSelectCases() {
    struct TStatement {
        const char* Text;
        bool (*Wanted)(int32_t K);
        bool ByS;
    };
    const TStatement Statements[] = {
        {"SELECT K FROM T WHERE K >= 130 ORDER BY K", [](int32_t K) { return K >= 130; }, false},
        {"SELECT K FROM T WHERE K BETWEEN 100 AND 230 ORDER BY K",
         [](int32_t K) { return K >= 100 && K <= 230; }, false},
        {"SELECT K FROM T WHERE K >= 100 ORDER BY K", [](int32_t K) { return K >= 100; }, false},
        {"SELECT K FROM T ORDER BY K", [](int32_t) { return true; }, false},
        {"SELECT K FROM T ORDER BY S", [](int32_t) { return true; }, true},
    };
    std::vector<TTreeSelectCase> Cases;
    for (const TDamagedTreeFile& File : kDamagedTreeFiles) {
        for (const TStatement& S : Statements) Cases.push_back({File, S.Text, S.Wanted, S.ByS});
    }
    return Cases;
}

std::string TreeSelectName(const ::testing::TestParamInfo<TTreeSelectCase>& Info) {
    return std::string(Info.param.File.Name) + "Statement" + std::to_string(Info.index % 5);
}

class DamagedTreeSelect : public TScratchFolderTest,
                          public ::testing::WithParamInterface<TTreeSelectCase> {};

TEST_P(DamagedTreeSelect, AnswersTheUndamagedRowsOrFailsAndAsksForRepair) {
    const TTreeSelectCase& Case = GetParam();
    const std::string Path = PathOf("damaged.vdb");
    int32_t CutKey = -1;
    ASSERT_EQ(WriteDamagedTreeFile(Path, Case.File, true, &CutKey), "");
    const std::string Report = RunSelectInChild(Path, Case.Text);
    const auto Field = [&](int32_t K) {
        return Case.ByS ? DamagedIndexText(K) : std::to_string(K);
    };
    std::vector<int32_t> Expected;
    for (int32_t K = 0; K < kDamagedTreeRows; ++K) {
        if (Case.Wanted(K)) Expected.push_back(K);
    }
    if (Case.ByS) {
        std::stable_sort(Expected.begin(), Expected.end(), [](int32_t A, int32_t B) {
            return DamagedIndexText(A) < DamagedIndexText(B);
        });
    }
    if (Report.rfind("error\n", 0) == 0) {
        EXPECT_NE(Report.find("repair 1"), std::string::npos) << Report.substr(0, 300);
        return;
    }
    ASSERT_EQ(Report.rfind("rows\n", 0), 0U) << Report.substr(0, 300);
    std::vector<std::string> Got;
    for (const std::string& Line : ReportedLines(Report)) {
        if (Line.rfind("repair", 0) != 0) Got.push_back(Field(std::stoi(Line)));
    }
    std::vector<std::string> Want;
    for (int32_t K : Expected) Want.push_back(Field(K));
    const bool Range = std::string(Case.Text).find("WHERE") != std::string::npos;
    if (Got != Want && Range && CutKey >= 0 && Case.Wanted(CutKey)) {
        Want.erase(std::find(Want.begin(), Want.end(), Field(CutKey)));
    }
    EXPECT_EQ(Got, Want) << Report.substr(0, 300);
}

INSTANTIATE_TEST_SUITE_P(Files, DamagedTreeSelect, ::testing::ValuesIn(TreeSelectCases()),
                         TreeSelectName);

}  // namespace
