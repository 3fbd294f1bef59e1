// A file that asks for a cipher is enciphered with one, or refused: a cipher
// type the format does not define is refused when a file is created and
// when one is opened (whatever password is given), a header state the
// format does not define is refused on opening, and a page whose header
// names an unknown cipher type is never handed out as it lies in the file.
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "db/foundation/compression/block_compression.h"
#include "db/foundation/streams/endian.h"
#include "db/storage/pages/database_format.h"
#include "db/storage/pages/disk_page_manager.h"
#include "db/storage/pages/page.h"
#include "db/storage/storage_errors.h"
#include "db/storage/testing/storage_test_util.h"

namespace {

class DiskPageCipherTypeTest : public TScratchFolderTest {
protected:
    void SetUp() override {
        TScratchFolderTest::SetUp();
        Path = PathOf("cipher.vdb");
    }

    static void Open(TVDBDiskPageManager& Manager, const std::string& File,
                     const TVDBPassword& Password) {
        Manager.LockTries = 2;
        Manager.LockDelayMs = 0;
        bool MultiUser = true, ReadOnly = false, Repair = false;
        Manager.OpenDatabase(File, Password, MultiUser, false, Repair, ReadOnly);
    }

    // A file enciphered with type 0 and one committed page of data bytes
    // 1, 2, 3, ...; its page number.
    int32_t CreateWithPage(const TVDBPassword& Password) {
        TVDBDiskPageManager Manager;
        Manager.CreateDatabase(Path, Password, 8, 1024);
        TVDBPage* Page = Manager.AddNewPage(SystemSessionID, ptTableRecord);
        for (int32_t I = 0; I < Manager.PageDataSize; ++I) {
            Page->GetPageData()[I] = static_cast<uint8_t>(I + 1);
        }
        const int32_t PageNo = Page->PageNo;
        Manager.ReleasePage(Page);
        Manager.Commit(SystemSessionID);
        return PageNo;
    }

    std::string Path;
};

TEST_F(DiskPageCipherTypeTest, UnknownCipherTypesAreRefusedWhenAFileIsCreated) {
    for (const int Type : {8, 9, 127, 255}) {
        SCOPED_TRACE(Type);
        TVDBDiskPageManager Manager;
        EXPECT_EQ(NativeErrorOf([&] {
                      Manager.CreateDatabase(Path, TVDBPassword{"pw", static_cast<uint8_t>(Type)},
                                             8, 1024);
                  }),
                  VDBError::InvalidDatabaseFormat);
        EXPECT_FALSE(Manager.GetDatabaseFile().GetIsOpen());
        // Nothing is left that looks like a database.
        EXPECT_FALSE(std::filesystem::exists(Path));
    }
    // Without a password the type is not used, and the file stores 0.
    TVDBDiskPageManager Plain;
    Plain.CreateDatabase(Path, TVDBPassword{"", 8}, 8, 1024);
    Plain.CloseDatabase();
    EXPECT_EQ(FileBytes(Path)[MainHeaderSize + CipherBlock::CipherType], 0);
}

TEST_F(DiskPageCipherTypeTest, AFileNamingAnUnknownCipherTypeOpensWithNoPassword) {
    CreateWithPage(TVDBPassword{"pw", 0});
    const std::vector<uint8_t> Good = FileBytes(Path);
    for (const int Type : {8, 200, 255}) {
        std::vector<uint8_t> Bytes = Good;
        Bytes[MainHeaderSize + CipherBlock::CipherType] = static_cast<uint8_t>(Type);
        WriteFileBytes(Path, Bytes);
        for (const TVDBPassword& Password :
             {TVDBPassword{"pw", 0}, TVDBPassword{"other", 0}, TVDBPassword{}}) {
            SCOPED_TRACE(std::to_string(Type) + " " + Password.Password);
            TVDBDiskPageManager Manager;
            EXPECT_EQ(NativeErrorOf([&] { Open(Manager, Path, Password); }),
                      VDBError::InvalidDatabaseFormat);
            EXPECT_FALSE(Manager.GetDatabaseFile().GetIsOpen());
        }
    }
}

TEST_F(DiskPageCipherTypeTest, AFileMarkedEncryptedWithPlainPagesIsRefused) {
    // What a cipher that did nothing wrote: the encrypted mark, type 8, the
    // check block and its CRC in clear.
    {
        TVDBDiskPageManager Manager;
        Manager.CreateDatabase(Path, TVDBPassword{}, 8, 1024);
    }
    std::vector<uint8_t> Bytes = FileBytes(Path);
    Bytes[MainHeader::Encrypted] = EncryptedMark;
    uint8_t* Cipher = Bytes.data() + MainHeaderSize;
    Cipher[CipherBlock::CipherType] = 8;
    for (int I = 0; I < CipherBlock::CheckBlockSize; ++I) {
        Cipher[CipherBlock::CheckBlock + I] = static_cast<uint8_t>(I % 255);
    }
    StoreUInt32(Cipher + CipherBlock::CheckCRC,
                CRC32(0, Cipher + CipherBlock::CheckBlock, CipherBlock::CheckBlockSize));
    WriteFileBytes(Path, Bytes);
    for (const TVDBPassword& Password : {TVDBPassword{"any", 0}, TVDBPassword{}}) {
        TVDBDiskPageManager Manager;
        EXPECT_EQ(NativeErrorOf([&] { Open(Manager, Path, Password); }),
                  VDBError::InvalidDatabaseFormat);
    }
}

TEST_F(DiskPageCipherTypeTest, APageNamingAnUnknownCipherTypeIsNeverReadAsItLies) {
    const int32_t PageNo = CreateWithPage(TVDBPassword{"pw", 0});
    std::vector<uint8_t> Bytes = FileBytes(Path);
    // The page's data in clear, with the CRC of those bytes: read as it
    // lies, it would pass its check.
    uint8_t* Page = Bytes.data() + DefaultPagesPos + int64_t{PageNo} * 1024;
    const int32_t DataSize = 1024 - DiskPageHeaderSize;
    for (int32_t I = 0; I < DataSize; ++I) Page[DiskPageHeaderSize + I] = static_cast<uint8_t>(I);
    StoreUInt32(Page + PageHeader::DataCRC, CRC32(0, Page + DiskPageHeaderSize, DataSize));
    for (const int Type : {8, 255}) {
        SCOPED_TRACE(Type);
        Page[PageHeader::CipherType] = static_cast<uint8_t>(Type);
        WriteFileBytes(Path, Bytes);
        TVDBDiskPageManager Manager;
        Open(Manager, Path, TVDBPassword{"pw", 0});
        EXPECT_EQ(NativeErrorOf([&] {
                      Manager.ReleasePage(Manager.GetPage(0, PageNo, false, AnyPageType));
                  }),
                  VDBError::PageCRCFailed);
    }
}

TEST_F(DiskPageCipherTypeTest, HeaderStatesTheFormatDoesNotDefineAreRefused) {
    CreateWithPage(TVDBPassword{});
    const std::vector<uint8_t> Good = FileBytes(Path);
    for (const int State : {0, 3, 255}) {
        SCOPED_TRACE(State);
        std::vector<uint8_t> Bytes = Good;
        Bytes[MainHeader::State] = static_cast<uint8_t>(State);
        WriteFileBytes(Path, Bytes);
        TVDBDiskPageManager Manager;
        EXPECT_EQ(NativeErrorOf([&] { Open(Manager, Path, TVDBPassword{}); }),
                  VDBError::InvalidDatabaseFormat);
    }
    // Both defined states open: 1 asks for the repair.
    std::vector<uint8_t> Bytes = Good;
    Bytes[MainHeader::State] = StateCommitting;
    WriteFileBytes(Path, Bytes);
    TVDBDiskPageManager Manager;
    bool MultiUser = true, ReadOnly = false, Repair = false;
    Manager.LockTries = 2;
    Manager.OpenDatabase(Path, TVDBPassword{}, MultiUser, false, Repair, ReadOnly);
    EXPECT_TRUE(Repair);
}

}  // namespace
