// Test helper: SQL text run through the statement processor over tables
// of the in-memory database or a database file.
//
//   class MyTest : public TSQLTestBed {};
//   TEST_P(MyTest, X) { CreateTable("t", ...); EXPECT_EQ(Run("SELECT * FROM t"), ...); }
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "db/foundation/testing/error_code_of_test_util.h"
#include "db/sql/statements/sql_processor.h"
#include "db/sql/testing/relational_test_bed.h"

class TSQLTestBed : public TRelationalTestBed {
protected:
    void SetUp() override {
        TRelationalTestBed::SetUp();
        InstallSQLProcessor();
        Query.SetDatabaseName(Alias);
    }
    void TearDown() override {
        Processor.reset();
        TRelationalTestBed::TearDown();
    }

    // Runs Text on a new processor; the rows of its result ("v1|v2").
    std::vector<std::string> Run(const std::string& Text) {
        Processor = std::make_unique<TVDBSQLProcessor>(&Query);
        Processor->SetSQLText(Text);
        if (Processor->Execute() == nullptr) return {"<no cursor>"};
        return Rows(*Processor->LastCommand()->GetResultTable());
    }
    using TRelationalTestBed::CodeOf;
    // The native code Run(Text) fails with; 0 when it runs.
    int32_t CodeOf(const std::string& Text) {
        return NativeErrorOf([&] { Run(Text); });
    }

    // The dataset the statements run for.
    TVDBTable Query;
    std::unique_ptr<TVDBSQLProcessor> Processor;
};
