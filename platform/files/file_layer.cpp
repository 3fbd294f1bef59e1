// The real file layer: locked-file handles, and the operations on names and
// folders done by the system at once.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <memory>
#include <string>

#include "platform/files/file_handle.h"

namespace {

// The folder a path's entry is in ("." for a bare name).
std::string FolderOf(const std::string& Path) {
    const size_t Slash = Path.find_last_of('/');
    if (Slash == std::string::npos) return ".";
    return Slash == 0 ? "/" : Path.substr(0, Slash);
}

int ErrorOf(int Result) {
    return Result == 0 ? 0 : errno;
}

class TSystemFileLayer final : public TFileLayer {
public:
    std::unique_ptr<TFileHandle> NewHandle() override { return MakeLockedFileHandle(); }

    int Look(const std::string& Path) override { return ErrorOf(access(Path.c_str(), F_OK)); }

    int MakeIfMissing(const std::string& Path) override {
        // The mode of a database file: what the umask lets every user have.
        const int Descriptor = open(Path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
        if (Descriptor < 0) return errno;
        close(Descriptor);
        return 0;
    }

    int Remove(const std::string& Path) override {
        const int Error = ErrorOf(unlink(Path.c_str()));
        return Error == ENOENT ? 0 : Error;
    }

    int Rename(const std::string& From, const std::string& To) override {
        return ErrorOf(std::rename(From.c_str(), To.c_str()));
    }

    int SyncFolderOf(const std::string& Path) override {
        const int Descriptor = open(FolderOf(Path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (Descriptor < 0) return errno;
        const int Error = ErrorOf(fsync(Descriptor));
        close(Descriptor);
        return Error;
    }
};

}  // namespace

TFileLayer& RealFileLayer() {
    static TSystemFileLayer Layer;
    return Layer;
}

TFileLayer& FileLayerOf(const TFileHandleFactory& Layer) {
    return Layer ? *Layer : RealFileLayer();
}
