// dbbuild [--keep-existing] <schema> <target.vdb> [<table>=<texts.tsv>]:
// builds a delivered database from its schema text; the optional texts fill
// a table with the language texts' records (windowID, ID, DE, EN, IT, SP).
// With --keep-existing a target that exists is the user's and stays as it
// is; only its time is renewed, so that the build counts it as made.
#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>
#include <vector>

#include "app/lang/lang_tsv.h"
#include "db/components/local/local_engine.h"
#include "tools/dbbuild/database_builder.h"
#include "tools/dbbuild/schema_text.h"

namespace {

int Fail(const std::string& Message) {
    std::fprintf(stderr, "dbbuild: %s\n", Message.c_str());
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    const bool KeepExisting = argc > 1 && std::string(argv[1]) == "--keep-existing";
    if (KeepExisting) {
        --argc;
        ++argv;
    }
    if (argc < 3 || argc > 4) {
        std::fprintf(stderr,
                     "usage: dbbuild [--keep-existing] <schema> <target.vdb> [<table>=<texts.tsv>]\n");
        return 2;
    }
    if (KeepExisting) {
        std::error_code Error;
        const std::filesystem::path Target(argv[2]);
        if (std::filesystem::is_regular_file(Target, Error)) {
            std::filesystem::last_write_time(Target, std::filesystem::file_time_type::clock::now(),
                                             Error);
            if (Error) return Fail(std::string(argv[2]) + ": " + Error.message());
            std::printf("dbbuild: %s kept as it is\n", argv[2]);
            return 0;
        }
    }
    TDatabaseSchema Schema;
    if (auto Fault = LoadSchemaFile(argv[1], Schema)) return Fail(*Fault);
    std::vector<TTableRows> Fills;
    if (argc == 4) {
        const std::string Argument = argv[3];
        const std::size_t Equals = Argument.find('=');
        if (Equals == std::string::npos || Equals == 0) {
            return Fail("\"" + Argument + "\" is not <table>=<texts.tsv>");
        }
        TLangTable Texts;
        if (auto Fault = LoadLangTsvFile(Argument.substr(Equals + 1), Texts)) return Fail(*Fault);
        TTableRows Fill;
        Fill.Table = Argument.substr(0, Equals);
        Fill.Columns = {"windowID", "ID", "DE", "EN", "IT", "SP"};
        Texts.ForEach([&](const TLangRecord& R) {
            Fill.Rows.push_back({R.windowID, R.ID, R.DE, R.EN, R.IT, R.SP});
        });
        Fills.push_back(std::move(Fill));
    }
    try {
        const std::filesystem::path Target(argv[2]);
        if (Target.has_parent_path()) std::filesystem::create_directories(Target.parent_path());
        BuildDatabase(Schema, Fills, Target.string());
    } catch (const std::exception& Error) {
        StopLocalEngine();
        return Fail(std::string(argv[2]) + ": " + Error.what());
    }
    StopLocalEngine();
    return 0;
}
