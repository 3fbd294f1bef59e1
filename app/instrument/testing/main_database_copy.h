// Test helper: a copy of the built main database (Daten/Vostral23.vdb of the
// program folder the build makes) in a test's scratch folder, under a
// database component, so that a test may change it freely.
//
//   db_ = CopyMainDatabase(dir_, "QLVDB", file_);
//   ASSERT_NE(db_, nullptr);
#pragma once

#include <QTemporaryDir>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>

#include "db/components/database/database_component.h"

// Copies the file into Folder as Vostral23.vdb (its path goes to File) and
// returns a closed database component on it, named and aliased Alias, in
// the session "Default"; null when the program folder (VOSTRAL_RUN_DIR) or
// its database is missing.
inline std::unique_ptr<TVDBDatabase> CopyMainDatabase(const QTemporaryDir& Folder,
                                                      const std::string& Alias,
                                                      std::string& File) {
    const char* RunDir = std::getenv("VOSTRAL_RUN_DIR");
    if (RunDir == nullptr || !Folder.isValid()) return nullptr;
    File = Folder.path().toStdString() + "/Vostral23.vdb";
    std::error_code Error;
    std::filesystem::copy_file(std::string(RunDir) + "/Daten/Vostral23.vdb", File, Error);
    if (Error) return nullptr;
    auto Db = std::make_unique<TVDBDatabase>();
    Db->SetName("QLVDB");
    Db->SetDatabaseName(Alias);
    Db->SetSessionName("Default");
    Db->SetDatabaseFileName(File);
    return Db;
}
