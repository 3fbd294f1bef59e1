// The temporary stream: memory first, an unlinked file past the threshold.
#include "db/foundation/streams/temporary_stream.h"

TVDBTemporaryStream::TVDBTemporaryStream(bool DisableTempFiles)
    : DisableTempFiles(DisableTempFiles) {}

TVDBTemporaryStream::~TVDBTemporaryStream() = default;

TVDBStream& TVDBTemporaryStream::Inner() {
    if (InMemory) return MemoryStream;
    return *FileStream;
}

int64_t TVDBTemporaryStream::GetSize() {
    return Inner().GetSize();
}
void TVDBTemporaryStream::SetSize(int64_t NewSize) {
    Inner().SetSize(NewSize);
}
int64_t TVDBTemporaryStream::Read(void* Buffer, int64_t Count) {
    return Inner().Read(Buffer, Count);
}
int64_t TVDBTemporaryStream::Seek(int64_t Offset, TSeekOrigin Origin) {
    return Inner().Seek(Offset, Origin);
}

int64_t TVDBTemporaryStream::Write(const void* Buffer, int64_t Count) {
    // Threshold < Size + Count, written so that no Count can overflow it.
    if (InMemory && !DisableTempFiles && Count > 0 && Count > Threshold - MemoryStream.GetSize()) {
        MoveToFile();
    }
    return Inner().Write(Buffer, Count);
}

void TVDBTemporaryStream::MoveToFile() {
    std::unique_ptr<TVDBFileStream> File = TVDBFileStream::CreateTemporaryFile("VDB");
    File->LoadFromStream(MemoryStream);
    File->SetPosition(MemoryStream.GetPosition());
    // Only now that the file holds everything does the memory copy go.
    TempFileName = File->GetFileName();
    FileStream = std::move(File);
    MemoryStream.SetSize(0);
    InMemory = false;
}
