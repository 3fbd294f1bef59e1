// Test helpers of the storage layer: a scratch folder per test and the
// native error code an action raises.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "db/foundation/testing/error_code_of_test_util.h"

// Gives each test a folder of its own under /tmp, with helpers to name files in it and to read or
// write a file whole. SetUp makes the folder and TearDown removes it with its contents, so a
// subclass overriding either must call this one too.
class TScratchFolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        char Pattern[] = "/tmp/vostral-storage-XXXXXX";
        // mkdtemp replaces the X's in place, so Pattern must be a writable array.
        ASSERT_NE(mkdtemp(Pattern), nullptr);
        Dir = Pattern;
    }
    void TearDown() override { std::filesystem::remove_all(Dir); }

    std::string PathOf(const std::string& Name) const { return Dir + "/" + Name; }

    static std::vector<uint8_t> FileBytes(const std::string& Path) {
        std::ifstream In(Path, std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(In), {});
    }
    static void WriteFileBytes(const std::string& Path, const std::vector<uint8_t>& Bytes) {
        std::ofstream Out(Path, std::ios::binary | std::ios::trunc);
        Out.write(reinterpret_cast<const char*>(Bytes.data()),
                  static_cast<std::streamsize>(Bytes.size()));
    }

    std::string Dir;
};
