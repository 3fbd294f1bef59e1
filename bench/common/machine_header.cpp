// The machine header: read from /proc and /sys at run time, the build's
// part fixed when the program was built (bench_build_info.h, written by
// bench/common/build_info.cmake on every build).
#include "bench/common/machine_header.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/statfs.h>
#include <sys/syscall.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>

#include "bench_build_config.h"
#include "bench_commit.h"

namespace paired {
namespace {

std::vector<std::string>& ExtraLines() {
    static std::vector<std::string> lines;
    return lines;
}

std::string ReadLine(const std::string& Path) {
    std::ifstream In(Path);
    std::string Line;
    std::getline(In, Line);
    return Line;
}

// The first processor's fields of /proc/cpuinfo that tell its kind.
std::map<std::string, std::string> CpuInfo() {
    std::map<std::string, std::string> Fields;
    std::ifstream In("/proc/cpuinfo");
    std::string Line;
    while (std::getline(In, Line) && !Line.empty()) {
        const size_t Colon = Line.find(':');
        if (Colon == std::string::npos) continue;
        std::string Key = Line.substr(0, Colon);
        while (!Key.empty() && (Key.back() == ' ' || Key.back() == '\t')) Key.pop_back();
        std::string Value = Line.substr(Colon + 1);
        if (!Value.empty() && Value.front() == ' ') Value.erase(0, 1);
        Fields[Key] = Value;
    }
    return Fields;
}

// "L1d 48K, L1i 32K, L2 1024K, L3 32768K" from the first processor's caches.
std::string Caches() {
    std::string Text;
    for (int Index = 0; Index < 8; ++Index) {
        const std::string Dir = "/sys/devices/system/cpu/cpu0/cache/index" + std::to_string(Index);
        const std::string Level = ReadLine(Dir + "/level");
        if (Level.empty()) break;
        const std::string Type = ReadLine(Dir + "/type");
        const std::string Size = ReadLine(Dir + "/size");
        const std::string Shared = ReadLine(Dir + "/shared_cpu_list");
        std::string Name = "L" + Level;
        if (Type == "Data") Name += "d";
        if (Type == "Instruction") Name += "i";
        if (!Text.empty()) Text += ", ";
        Text += Name + " " + Size;
        if (Level != "1" && !Shared.empty()) Text += " (CPUs " + Shared + ")";
    }
    if (!Text.empty()) return Text;
    // A virtual machine may show no cache folders; the C library asks the
    // processor itself.
    const struct {
        const char* Name;
        int Key;
    } Levels[] = {{"L1d", _SC_LEVEL1_DCACHE_SIZE},
                  {"L1i", _SC_LEVEL1_ICACHE_SIZE},
                  {"L2", _SC_LEVEL2_CACHE_SIZE},
                  {"L3", _SC_LEVEL3_CACHE_SIZE}};
    for (const auto& Level : Levels) {
        const long Bytes = sysconf(Level.Key);
        if (Bytes <= 0) continue;
        if (!Text.empty()) Text += ", ";
        Text += std::string(Level.Name) + " " + std::to_string(Bytes / 1024) + "K";
    }
    return Text.empty() ? "unknown" : Text + " (as the processor reports them)";
}

// The processors this process may run on, as ranges ("6-7").
std::string Affinity() {
    cpu_set_t Set;
    CPU_ZERO(&Set);
    if (sched_getaffinity(0, sizeof Set, &Set) != 0) return "unknown";
    std::string Text;
    for (int Cpu = 0; Cpu < CPU_SETSIZE; ++Cpu) {
        if (!CPU_ISSET(Cpu, &Set)) continue;
        int Last = Cpu;
        while (Last + 1 < CPU_SETSIZE && CPU_ISSET(Last + 1, &Set)) ++Last;
        if (!Text.empty()) Text += ",";
        Text += std::to_string(Cpu);
        if (Last > Cpu) Text += "-" + std::to_string(Last);
        Cpu = Last;
    }
    return Text + " of " + std::to_string(sysconf(_SC_NPROCESSORS_ONLN));
}

std::string FileSystem(const std::string& Dir) {
    struct statfs Info {};
    if (statfs(Dir.c_str(), &Info) != 0) return "not found";
    switch (static_cast<unsigned long>(Info.f_type)) {
        case 0xEF53: return "ext4";
        case 0x01021994: return "tmpfs (memory)";
        case 0x794C7630: return "overlayfs";
        case 0x58465342: return "xfs";
        case 0x9123683E: return "btrfs";
        case 0x6969: return "nfs";
        default: {
            char Hex[32];
            std::snprintf(Hex, sizeof Hex, "type 0x%lx", static_cast<unsigned long>(Info.f_type));
            return Hex;
        }
    }
}

// Nanoseconds per call of Call, the median of five batches of Count.
template <typename TCall>
double NanosecondsPerCall(int Count, TCall Call) {
    std::vector<double> Batches;
    for (int Batch = 0; Batch < 5; ++Batch) {
        const auto Start = std::chrono::steady_clock::now();
        for (int I = 0; I < Count; ++I) Call(I);
        Batches.push_back(
            std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - Start)
                .count() /
            Count);
    }
    std::nth_element(Batches.begin(), Batches.begin() + 2, Batches.end());
    return Batches[2];
}

// What entering the kernel costs here: a call that does nothing, and a
// 4 KB read from the system's cache of a file in Dir (as a database page
// read that misses the engine's cache). Machines of one kind differ most in
// this, and so do the ratios of workloads where one side makes many more
// system calls than the other (docs/performance.md).
std::string SystemCallCost(const std::string& Dir) {
    char Text[160];
    const double Null = NanosecondsPerCall(2000, [](int) { syscall(SYS_getppid); });
    const std::string Path = Dir + "/vostral-bench-syscall.tmp";
    const int File = open(Path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
    if (File < 0) {
        std::snprintf(Text, sizeof Text, "%.2f µs a call that does nothing", Null / 1000);
        return Text;
    }
    constexpr int kPages = 256;
    std::vector<char> Page(4096, 'x');
    bool Written = true;
    for (int I = 0; I < kPages && Written; ++I)
        Written = pwrite(File, Page.data(), Page.size(), static_cast<off_t>(I) * 4096) == 4096;
    const double Read = NanosecondsPerCall(2000, [&](int I) {
        const off_t Offset = static_cast<off_t>((I * 97) % kPages) * 4096;
        if (pread(File, Page.data(), Page.size(), Offset) != 4096) Written = false;
    });
    close(File);
    unlink(Path.c_str());
    if (Written) {
        std::snprintf(Text, sizeof Text,
                      "%.2f µs a call that does nothing, %.2f µs a 4 KB read from the system's cache",
                      Null / 1000, Read / 1000);
    } else {
        std::snprintf(Text, sizeof Text, "%.2f µs a call that does nothing", Null / 1000);
    }
    return Text;
}

}  // namespace

std::string BenchDir() {
    const char* Dir = std::getenv("VOSTRAL_BENCH_DIR");
    return Dir != nullptr && *Dir != '\0' ? Dir : "/var/tmp";
}

std::string BenchFile(const std::string& Name) {
    return BenchDir() + "/" + std::to_string(getpid()) + "-" + Name;
}

std::vector<std::string> MachineHeader(const std::string& FilesDir) {
    std::vector<std::string> Lines;
    auto Cpu = CpuInfo();
    Lines.push_back("processor: " + Cpu["model name"] + " (vendor " + Cpu["vendor_id"] + ", family " +
                    Cpu["cpu family"] + ", model " + Cpu["model"] + ", stepping " + Cpu["stepping"] +
                    ", " + Cpu["cpu MHz"] + " MHz)");
    Lines.push_back("caches: " + Caches());
    // The first three fields: the load over 1, 5 and 15 minutes.
    std::istringstream Load(ReadLine("/proc/loadavg"));
    std::string One, Five, Fifteen;
    Load >> One >> Five >> Fifteen;
    Lines.push_back("processors used: " + Affinity() + "; load average " + One + " " + Five + " " +
                    Fifteen);
    struct utsname System {};
    uname(&System);
    Lines.push_back(std::string("system: ") + System.sysname + " " + System.release + " " +
                    System.machine);
    Lines.push_back("system calls: " + SystemCallCost(FilesDir.empty() ? "/tmp" : FilesDir));
    Lines.push_back(std::string("build: ") + kBenchBuildType + ", " + kBenchCompiler + ", flags \"" +
                    kBenchFlags + "\", unity batches " + kBenchUnity);
    Lines.push_back(std::string("commit: ") + kBenchCommit);
    if (!FilesDir.empty()) Lines.push_back("files: " + FilesDir + " (" + FileSystem(FilesDir) + ")");
    for (const std::string& Line : ExtraLines()) Lines.push_back(Line);
    return Lines;
}

void PrintMachineHeader(const std::string& FilesDir) {
    for (const std::string& Line : MachineHeader(FilesDir)) std::printf("# %s\n", Line.c_str());
    std::printf("\n");
    std::fflush(stdout);
}

void AddHeaderLine(const std::string& Line) { ExtraLines().push_back(Line); }

}  // namespace paired
