// What the tests of pages written over in place ahead of a commit share: a
// file of committed pages whose every byte tells the round that wrote it,
// and the rounds a session or the file shows.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "db/storage/pages/disk_page_manager.h"
#include "db/storage/testing/page_pattern.h"
#include "db/storage/testing/storage_test_util.h"
#include "platform/testing/faulty_file_test_util.h"

namespace write_in_place_testing {

using TOp = TFileFaultPlan::TOperation;
constexpr int32_t Writer = 0;
constexpr int32_t Other = 1;
// Two of the file's 4 KB blocks a page: a cut write can leave one half.
constexpr uint16_t PageBytes = 4096;
constexpr int32_t CachePages = 6;
inline const TVDBPassword Plain{};
inline const TVDBPassword Enciphered{"pw", 0};

using page_pattern::Fill;
using page_pattern::PatternByte;

// The round every byte of the page shows; -1 for a mix or none.
inline int RoundOf(TVDBPage* Page) {
    for (int Round = 0; Round < 4; ++Round) {
        bool All = true;
        for (int32_t I = 0; All && I < Page->GetPageDataSize(); ++I) {
            All = Page->GetPageData()[I] == PatternByte(Page->PageNo, I, Round);
        }
        if (All) return Round;
    }
    return -1;
}

inline std::vector<int> All(int Round, size_t Count) { return std::vector<int>(Count, Round); }

class TWriteInPlaceTest : public TScratchFolderTest {
protected:
    // A file at Path with Count pages of round 0.
    void CreateFileOf(int32_t Count, const TVDBPassword& Password) {
        std::remove(Path.c_str());
        std::remove(TVDBPageJournal::PathFor(Path).c_str());
        Committed.clear();
        TVDBDiskPageManager Manager;
        Manager.CreateDatabase(Path, Password, 8, PageBytes);
        for (int32_t I = 0; I < Count; ++I) {
            TBorrowedPage Page(&Manager, Manager.AddNewPage(SystemSessionID, ptTableRecord));
            Fill(Page.Get(), 0);
            Committed.push_back(Page->PageNo);
        }
        Manager.Commit(SystemSessionID, true);
        Manager.CloseDatabase();
        Original = FileBytes(Path);
    }

    static void OpenFile(TVDBDiskPageManager& Manager, const std::string& File,
                         const TVDBPassword& Password, bool Sole) {
        bool MultiUser = false, Repair = false, ReadOnly = false;
        Manager.OpenDatabase(File, Password, MultiUser, Sole, Repair, ReadOnly);
        ASSERT_FALSE(Repair);
        Manager.MaxCachedPages = CachePages;
        Manager.MaxChangedPages = CachePages;
    }

    // The round each page shows to the session.
    static std::vector<int> Rounds(TVDBDiskPageManager& Manager, int32_t SessionID,
                                   const std::vector<int32_t>& Numbers) {
        std::vector<int> Result;
        for (const int32_t PageNo : Numbers) {
            TBorrowedPage Page(&Manager, Manager.GetPage(SessionID, PageNo, false, ptTableRecord));
            Result.push_back(RoundOf(Page.Get()));
        }
        return Result;
    }

    // The committed pages' bytes on the file as they were made.
    void ExpectCommittedPagesAsMade(const std::string& File, int64_t PagesPos) {
        const std::vector<uint8_t> Now = FileBytes(File);
        for (const int32_t PageNo : Committed) {
            const size_t At = static_cast<size_t>(PagesPos + int64_t{PageNo} * PageBytes);
            ASSERT_LE(At + PageBytes, Now.size());
            EXPECT_TRUE(std::equal(Original.begin() + At, Original.begin() + At + PageBytes,
                                   Now.begin() + At))
                << "page " << PageNo;
        }
    }

    std::string Path;
    std::vector<int32_t> Committed;
    std::vector<uint8_t> Original;
};

}  // namespace write_in_place_testing
