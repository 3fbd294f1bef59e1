// Test helper: a copy of the built main database with the measurement and
// value tables open, and type-15 measurements to add to it.
#pragma once

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <memory>
#include <string>
#include <vector>

#include "app/instrument/testing/main_database_copy.h"
#include "app/records/heatingcheck/heating_check.h"
#include "app/records/testing/sample_check.h"
#include "db/components/database/database_component.h"
#include "db/components/datasets/vdb_table.h"
#include "platform/dataset/field.h"
#include "platform/datetime/datetime.h"

// Gives each test its own database copy in a temporary directory, with helpers to add measurements
// and read results back. Tables find the database by name, so SetUp makes the copy before opening
// them, and TearDown releases them before closing it.
class HeatingCheckTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string File;
        db_ = CopyMainDatabase(dir_, kHeatingCheckDatabaseName, File);
        // A failure here leaves SetUp at once and skips the test body, but TearDown still runs,
        // hence its null check.
        ASSERT_NE(db_, nullptr);
        messung_ = Open("messung");
        // This index orders values by measurement and number, although AddSampleMeasurement
        // appends them in reverse.
        messwert_ = Open("messwert", "MasterID;Nr");
    }
    void TearDown() override {
        messwert_.reset();
        messung_.reset();
        if (db_) db_->Close();
    }
    std::unique_ptr<TVDBTable> Open(const char* Name, const char* Index = nullptr) {
        auto Table = std::make_unique<TVDBTable>();
        Table->SetDatabaseName(kHeatingCheckDatabaseName);
        Table->SetSessionName("Default");
        Table->SetTableName(Name);
        if (Index) Table->SetIndexFieldNames(Index);
        Table->Open();
        return Table;
    }
    void AddMeasurement(int32_t Id, const std::vector<std::string>& Values,
                        const std::string& PlzOrt = "39100 Bozen") {
        AddSampleMeasurement(*messung_, *messwert_, Id, Values, PlzOrt);
    }
    int32_t Rows() {
        // A table opened just for this count and released on return.
        auto Table = Open(kHeatingCheckTableName);
        return Table->RecordCount();
    }
    std::string Get(THeatingCheck& Check, const char* Name) {
        return Check.TableMain().FieldByName(Name)->AsString();
    }

    // Declared first and so destroyed last, after the tables and the database that use its files.
    QTemporaryDir dir_;
    std::unique_ptr<TVDBDatabase> db_;
    std::unique_ptr<TVDBTable> messung_, messwert_;
};

