// The query component over the statement processor: its parameters, the
// prepared state, opening and ExecSQL, master-detail and the provider
// answers.
#include "db/components/datasets/vdb_query.h"

#include <gtest/gtest.h>

#include <functional>

#include "db/foundation/errors/exception.h"
#include "db/sql/testing/sql_test_bed.h"
#include "platform/dataset/data_source.h"
#include "platform/dataset/field.h"

namespace {

using Strings = std::vector<std::string>;

// Each test starts with table t holding (1, a), (2, b) and (3, c) and with a fresh, closed query
// on the same database; the expected names below follow from these rows.
class VDBQueryTest : public TSQLTestBed {
protected:
    void SetUp() override {
        TSQLTestBed::SetUp();
        CreateTable("t", {{"A", adtInteger}, {"Name", adtString, 20}}, {},
                    {{Int(1), Text("a")}, {Int(2), Text("b")}, {Int(3), Text("c")}});
        Q = std::make_unique<TVDBQuery>();
        Q->SetDatabaseName(Alias);
    }
    void TearDown() override {
        // The query goes first, while the database and tables of the test bed it works on still
        // exist.
        Q.reset();
        TSQLTestBed::TearDown();
    }
    static Strings ParamNames(const TVDBQuery& Query) {
        Strings Names;
        for (int I = 0; I < Query.ParamCount(); ++I) Names.push_back(Query.GetParams()[I].Name);
        return Names;
    }
    // Table m of one whole-number field and values, opened behind Source.
    TVDBTable& OpenMaster(const std::string& Field, const std::vector<int32_t>& Values) {
        std::vector<std::vector<TBedValue>> Rows;
        for (int32_t Value : Values) Rows.push_back({Int(Value)});
        CreateTable("m", {{Field, adtInteger}}, {}, Rows);
        TVDBTable& Master = NewTable("m");
        // Linked before the master opens, so a query attached to Source later finds an open master
        // on its first record.
        Source.SetDataSet(&Master);
        Master.Open();
        return Master;
    }
    // Declared before Q, so it is destroyed after it; a query linked to Source never outlives it.
    TDataSource Source;
    std::unique_ptr<TVDBQuery> Q;
};

// Parameters are listed in the order of their markers. Values carry over by name, regardless of
// case and position: the 2 given to A, first in the old text, is found again under a, second in
// the new one, while Other starts as Null.
TEST_P(VDBQueryTest, TheTextsMarkersBecomeParametersAndOldValuesSurvive) {
    Q->SetSQLText("SELECT * FROM t WHERE A = :A OR Name = :Name");
    EXPECT_EQ(ParamNames(*Q), (Strings{"A", "Name"}));
    EXPECT_EQ(Q->GetText(), "SELECT * FROM t WHERE A = ? OR Name = ?");
    Q->ParamByName("A").SetAsInteger(2);
    Q->SetSQLText("SELECT * FROM t WHERE Name = :Other OR A = :a");
    EXPECT_EQ(ParamNames(*Q), (Strings{"Other", "a"}));
    EXPECT_EQ(Q->ParamByName("A").AsInteger(), 2);
    EXPECT_TRUE(Q->ParamByName("Other").IsNull());
}

// A colon wrongly taken as a marker would show up here as a second parameter and as a changed
// column name in the text.
TEST_P(VDBQueryTest, AColonBetweenDoubleQuotesStartsNoParameter) {
    Q->SetSQLText("SELECT \":\" FROM t WHERE A = :A");
    EXPECT_EQ(ParamNames(*Q), (Strings{"A"}));
    EXPECT_EQ(Q->GetText(), "SELECT \":\" FROM t WHERE A = ?");
}

TEST_P(VDBQueryTest, WithoutParamCheckTheParametersStayAsTheyAre) {
    Q->SetParamCheck(false);
    Q->SetSQLText("SELECT * FROM t WHERE A = :A");
    EXPECT_EQ(Q->ParamCount(), 0);
    EXPECT_EQ(Q->GetText(), "SELECT * FROM t WHERE A = :A");
}

// Low = 2 leaves the rows 2 and 3, shown in descending order as c, b. The line break inside the
// text also checks that a statement may span lines.
TEST_P(VDBQueryTest, OpeningShowsTheResultWithTheParametersValues) {
    Q->SetSQLText("SELECT Name, A FROM t\r\nWHERE A >= :Low ORDER BY A DESC");
    Q->ParamByName("Low").SetAsInteger(2);
    Q->Open();
    EXPECT_EQ(Column(*Q, "Name"), (Strings{"c", "b"}));
    EXPECT_EQ(Q->FieldCount(), 2);
    // Open prepares the query by itself when Prepare was not called.
    EXPECT_TRUE(Q->GetPrepared());
    // Every open runs the text again with the values of the moment.
    Q->Close();
    Q->ParamByName("Low").SetAsInteger(3);
    Q->Open();
    EXPECT_EQ(Column(*Q, "Name"), (Strings{"c"}));
    // A result without RequestLive is not to be edited.
    EXPECT_TRUE(Q->ReadOnly);
    EXPECT_FALSE(Q->GetCanModify());
}

// A new text invalidates the result, the prepared state and the stored data together. The
// parameter's value is not lost: A is still 1, so the second text finds a.
TEST_P(VDBQueryTest, ChangingTheTextOfAnOpenQueryClosesAndUnpreparesIt) {
    Q->SetSQLText("SELECT A FROM t WHERE A = :A");
    Q->ParamByName("A").SetAsInteger(1);
    Q->Open();
    Q->SetStoredData(std::string("\x01\x02", 2));
    Q->SetSQLText("SELECT Name FROM t WHERE A = :A");
    EXPECT_FALSE(Q->Active());
    EXPECT_FALSE(Q->GetPrepared());
    EXPECT_FALSE(Q->GetStoredData().has_value());
    Q->Open();
    EXPECT_EQ(Column(*Q, "Name"), (Strings{"a"}));
    // Setting the same text again leaves the open query alone.
    Q->SetSQLText("SELECT Name FROM t WHERE A = :A");
    EXPECT_TRUE(Q->Active());
}

// An explicit Prepare outlasts Close and ends only with Unprepare, which also gives the database
// back. The next test shows the opposite case.
TEST_P(VDBQueryTest, APreparedQueryKeepsItsProcessorBetweenOpens) {
    Q->SetSQLText("SELECT A FROM t");
    Q->Prepare();
    EXPECT_TRUE(Q->GetPrepared());
    Q->Open();
    Q->Close();
    EXPECT_TRUE(Q->GetPrepared());
    Q->Open();
    EXPECT_EQ(Q->RecordCount(), 3);
    // Preparing an open query is refused.
    EXPECT_EQ(CodeOf([&] { Q->SetPrepared(true); }), VDBError::QueryPrepareOpen);
    Q->Close();
    Q->Unprepare();
    EXPECT_FALSE(Q->GetPrepared());
    EXPECT_EQ(Q->GetDatabase(), nullptr);
}

// Here the preparation was made by Open, so Close undoes it and leaves neither a database nor a
// temporary result table behind.
TEST_P(VDBQueryTest, AnUnpreparedQueryLetsItsProcessorGoWhenClosed) {
    Q->SetSQLText("SELECT A FROM t");
    Q->Open();
    Q->Close();
    EXPECT_FALSE(Q->GetPrepared());
    EXPECT_EQ(Q->GetDatabase(), nullptr);
    EXPECT_EQ(TemporaryTables(), 0);
}

// A list without lines has its own code, apart from a text that is too short. Open and ExecSQL
// must refuse alike, and before a database is held.
TEST_P(VDBQueryTest, TextsThatCannotRunAreRefusedWithTheirCodes) {
    struct TCase {
        Strings Lines;
        int32_t Code;
    };
    const std::vector<TCase> Cases = {
        {{}, VDBError::QueryNoSQLLines},
        {{"S"}, VDBError::QueryTextTooShort},
        {{""}, VDBError::QueryTextTooShort},
    };
    for (const TCase& Case : Cases) {
        Q->SetSQL(Case.Lines);
        EXPECT_EQ(CodeOf([&] { Q->Open(); }), Case.Code) << Case.Lines.size();
        EXPECT_FALSE(Q->Active());
        EXPECT_EQ(CodeOf([&] { Q->ExecSQL(); }), Case.Code);
        EXPECT_EQ(Q->GetDatabase(), nullptr);
    }
}

TEST_P(VDBQueryTest, AFailingStatementLeavesTheQueryClosedAndTheDatabaseGivenBack) {
    Q->SetSQLText("SELECT Missing FROM t");
    // Only the fact of an engine error matters here, not its code; the checks after it are about
    // what is left behind.
    EXPECT_NE(CodeOf([&] { Q->Open(); }), 0);
    EXPECT_FALSE(Q->Active());
    EXPECT_NE(CodeOf([&] { Q->ExecSQL(); }), 0);
    EXPECT_FALSE(Q->GetPrepared());
    EXPECT_EQ(Q->GetDatabase(), nullptr);
    EXPECT_EQ(TemporaryTables(), 0);
}

// The refusal comes after execution, so the table exists although Open failed. Selecting from it
// proves that: a missing table would raise an error instead of giving an empty result.
TEST_P(VDBQueryTest, OpeningAStatementWithoutRowsIsRefusedAfterItRan) {
    Q->SetSQLText("CREATE TABLE made (X INTEGER)");
    EXPECT_EQ(CodeOf([&] { Q->Open(); }), VDBError::ErrorCreatingTableHandle);
    EXPECT_FALSE(Q->Active());
    EXPECT_EQ(Q->GetDatabase(), nullptr);
    Q->SetSQLText("SELECT X FROM made");
    Q->Open();
    EXPECT_TRUE(Q->IsEmpty());
}

// The count covers the whole script: one row from each INSERT makes 2. It must be readable after
// ExecSQL has dropped the preparation, so the query has to keep it itself.
TEST_P(VDBQueryTest, ExecSQLKeepsTheChangedCountAfterTheProcessorWent) {
    Q->SetSQLText("INSERT INTO t VALUES (:A, :Name); INSERT INTO t VALUES (9, 'z')");
    Q->ParamByName("A").SetAsInteger(7);
    Q->ParamByName("Name").SetAsString("g");
    Q->ExecSQL();
    EXPECT_FALSE(Q->GetPrepared());
    EXPECT_EQ(Q->GetRowsAffected(), 2);
    Q->SetSQLText("SELECT Name FROM t WHERE A > 5 ORDER BY A");
    Q->Open();
    EXPECT_EQ(Column(*Q, "Name"), (Strings{"g", "z"}));
}

TEST_P(VDBQueryTest, ExecSQLRunsWithoutOpeningAndIsRefusedOnAnOpenQuery) {
    // Before anything has run the count is -1, which differs from the 0 that a SELECT leaves
    // below.
    EXPECT_EQ(Q->GetRowsAffected(), -1);
    Q->SetSQLText("SELECT A FROM t");
    Q->ExecSQL();
    EXPECT_FALSE(Q->Active());
    EXPECT_FALSE(Q->GetPrepared());
    EXPECT_EQ(Q->GetRowsAffected(), 0);
    EXPECT_EQ(Q->GetDatabase(), nullptr);
    Q->Open();
    EXPECT_THROW(Q->ExecSQL(), EDatabaseError);
    EXPECT_TRUE(Q->Active());
}

// The master's values 3, 1 and 7 lead to c, a and no row at all; the open detail query is
// refreshed on each move without being reopened by the test.
TEST_P(VDBQueryTest, ADetailQueryFollowsItsMastersRecord) {
    TVDBTable& Master = OpenMaster("A", {3, 1, 7});
    Q->SetSQLText("SELECT Name FROM t WHERE A = :A");
    Q->SetDataSource(&Source);
    EXPECT_EQ(Q->GetDataSource(), &Source);
    Q->Open();
    EXPECT_EQ(Column(*Q, "Name"), (Strings{"c"}));
    Master.Next();
    EXPECT_EQ(Column(*Q, "Name"), (Strings{"a"}));
    Master.Next();
    EXPECT_TRUE(Q->IsEmpty());
    // A value given by hand is bound and wins over the master's.
    Q->ParamByName("A").SetAsInteger(2);
    // Back on the master's 3 the result would be c; b shows that the bound 2 is used instead.
    Master.First();
    EXPECT_EQ(Column(*Q, "Name"), (Strings{"b"}));

    std::vector<TField*> MasterFields, DetailFields;
    // The link is reported by the parameter's name, even though its value is now bound by hand.
    Q->GetDetailLinkFields(MasterFields, DetailFields);
    ASSERT_EQ(MasterFields.size(), 1u);
    EXPECT_EQ(MasterFields[0], Master.FieldByName("A"));
    EXPECT_TRUE(DetailFields.empty());
    Q->Close();
    Master.Close();
}

// The master has only B, so nothing can supply A. The open fails instead of running with a Null.
TEST_P(VDBQueryTest, AParameterTheMasterDoesNotHaveFailsTheOpen) {
    TVDBTable& Master = OpenMaster("B", {1});
    Q->SetSQLText("SELECT Name FROM t WHERE A = :A");
    Q->SetDataSource(&Source);
    EXPECT_THROW(Q->Open(), EDatabaseError);
    EXPECT_FALSE(Q->Active());
    Master.Close();
}

TEST_P(VDBQueryTest, ADataSourceLeadingBackToTheQueryIsRefused) {
    TDataSource Own;
    Own.SetDataSet(Q.get());
    try {
        Q->SetDataSource(&Own);
        // FAIL returns from the test without throwing, so the handler below cannot swallow it.
        FAIL() << "a circular link was taken";
    } catch (const EDatabaseError& Error) {
        EXPECT_NE(std::string(Error.what()).find("Circular datalinks are not allowed"),
                  std::string::npos);
    }
    // The refused source must not stay attached.
    EXPECT_EQ(Q->GetDataSource(), nullptr);
}

// The table name and default order are taken from the statement's text, before the query has been
// opened. Both order fields appear in Fields, but only Name, the one marked DESC, in DescFields.
TEST_P(VDBQueryTest, TheProviderAnswersFromTheText) {
    Q->PSSetCommandText("");
    EXPECT_TRUE(Q->GetSQL().empty());
    Q->PSSetCommandText("SELECT A, Name FROM t WHERE A > :A ORDER BY Name DESC, A");
    EXPECT_EQ(Q->PSGetTableName(), "t");
    std::unique_ptr<TIndexDef> Order = Q->PSGetDefaultOrder();
    ASSERT_NE(Order, nullptr);
    EXPECT_EQ(Order->Fields, "Name;A");
    EXPECT_EQ(&Q->PSGetParams(), &Q->GetParams());

    TParams Given;
    Given.CreateParam(ftInteger, "A", TParamType::ptInput).SetAsInteger(1);
    // Opened first so that the closing done by PSSetParams can be seen. With A = 1 the next open
    // finds the rows 2 and 3, ordered by Name downwards.
    Q->Open();
    Q->PSSetParams(Given);
    EXPECT_FALSE(Q->Active());
    Q->Open();
    EXPECT_EQ(Column(*Q, "Name"), (Strings{"c", "b"}));
    EXPECT_EQ(Order->DescFields, "Name");
    // The query is still open at this point, and executing it is refused as with ExecSQL.
    EXPECT_THROW(Q->PSExecute(), EDatabaseError);
}

// Runs each test twice, once with false and once with true as the test bed's parameter.
INSTANTIATE_TEST_SUITE_P(Databases, VDBQueryTest, ::testing::Values(false, true),
                         TTableTestBed::ParamName);

}  // namespace
