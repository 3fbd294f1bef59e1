// How fast the engine compares strings, against ICU's ucol_strcoll.
//
// One million German names (first name, surname, umlauts, ß, hyphens), each
// compared with its neighbour in a shuffled list, as an index build would.
// ICU gets its native UTF-16; the engine compares its CP1252 bytes. The goal is
// a ratio engine/ICU of at most 0.5.
#include <unicode/ucol.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "bench/common/paired_benchmarks.h"
#include "db/foundation/text/collation.h"
#include "platform/codepage/codepage.h"

namespace {

// Builds one random name list in two encodings, then times two collation routines over the same
// neighbouring pairs. The list and the ICU collator are created on first use and shared from then
// on, so each benchmark touches what it needs before its timed loop. A pass walks the offsets,
// adds up the comparison results and hands the sum to the benchmark library. Both sides count the
// same number of items, which makes their rates directly comparable.
constexpr int NameCount = 1000000;

// Each list lies in one contiguous buffer, as keys lie in index pages, so the
// measurement is of comparing and not of chasing heap pointers.
struct TNames {
    // The names follow each other without separator or terminator, so only the offsets tell where
    // one ends.
    std::string Ansi;
    std::u16string Wide;
    // The extra last offset is the end of the text. With "Koch, Tom" and "Wolf, Ute" alone the
    // offsets would be 0, 9, 18, and 18 - 9 gives the last length without a special case.
    std::vector<uint32_t> AnsiStart, WideStart;  // NameCount + 1 offsets each
};

const TNames& Names() {
    static const TNames N = [] {
        // A hex escape takes in every hex digit that follows it. Names such as "Sch\xE4" "fer" are
        // therefore split: unsplit, the "f" would become part of the escape.
        const char* First[] = {"J\xFCrgen",
                               "J\xF6rg",
                               "Hans",
                               "Hans-Peter",
                               "Klaus",
                               "Ute",
                               "Gisela",
                               "Bj\xF6rn",
                               "Andr\xE9",
                               "Marie",
                               "Maria",
                               "Sch\xE4"
                               "fer",
                               "Lena",
                               "Luca",
                               "Ren\xE9",
                               "S\xF6ren",
                               "Tom",
                               "Thomas",
                               "Zo\xEB"};
        const char* Last[] = {"M\xFCller",
                              "Mueller",
                              "Muller",
                              "Schmidt",
                              "Schmitt",
                              "Schneider",
                              "Fischer",
                              "Wei\xDF",
                              "Weiss",
                              "Meyer",
                              "Maier",
                              "Mayer",
                              "Wagner",
                              "Becker",
                              "Sch\xE4"
                              "fer",
                              "Sch\xE4"
                              "ffer",
                              "Koch",
                              "Bauer",
                              "Richter",
                              "Klein",
                              "Wolf",
                              "Schr\xF6"
                              "der",
                              "Neumann",
                              "Gro\xDF",
                              "Gross",
                              "von der Heide",
                              "D'Angelo",
                              "\xD6zdemir",
                              "Stra\xDF"
                              "er",
                              "Zimmermann",
                              "Kr\xFCger",
                              "Hoffmann",
                              "Sch\xFCtz",
                              "B\xF6hm"};
        // The fixed seed keeps the list the same from run to run of one build.
        std::mt19937 Rng(42);
        TNames Out;
        for (int I = 0; I < NameCount; ++I) {
            std::string S =
                std::string(Last[Rng() % std::size(Last)]) + ", " + First[Rng() % std::size(First)];
            // About one name in four gets a number from 0 to 99. The tables alone give 19 * 34 =
            // 646 combinations, so the list holds many repeats.
            if (Rng() % 4 == 0) S += " " + std::to_string(Rng() % 100);
            // The start is taken before the name is appended. The longest name has 28 bytes, so a
            // million stay under 28 MB, well within 32 bits.
            Out.AnsiStart.push_back(static_cast<uint32_t>(Out.Ansi.size()));
            Out.WideStart.push_back(static_cast<uint32_t>(Out.Wide.size()));
            Out.Ansi += S;
            Out.Wide += Cp1252ToUtf16(S);
        }
        // Closes the last name; the passes read At[NameCount] for its length.
        Out.AnsiStart.push_back(static_cast<uint32_t>(Out.Ansi.size()));
        Out.WideStart.push_back(static_cast<uint32_t>(Out.Wide.size()));
        return Out;
    }();
    return N;
}

UCollator* German() {
    static UCollator* C = [] {
        UErrorCode Status = U_ZERO_ERROR;
        UCollator* Coll = ucol_open("de", &Status);
        // Tertiary strength makes accents and case count, not only base letters.
        ucol_setStrength(Coll, UCOL_TERTIARY);
        return Coll;
    }();
    return C;
}

long RunEngine() {
    const TNames& N = Names();
    const char* Text = N.Ansi.data();
    const uint32_t* At = N.AnsiStart.data();
    long Sum = 0;
    // Starts at 1 because each name is compared with the one before it: 999,999 comparisons a
    // pass.
    for (int I = 1; I < NameCount; ++I)
        Sum += CollateAnsi(Text + At[I - 1], At[I] - At[I - 1], Text + At[I], At[I + 1] - At[I],
                           false);
    // Returning the sum keeps the comparisons from being optimised away as unused.
    return Sum;
}

// Makes the same pairs as RunEngine, but with the offsets of the UTF-16 text, which count code
// units and not bytes.
long RunIcu() {
    const TNames& N = Names();
    const UChar* Text = reinterpret_cast<const UChar*>(N.Wide.data());
    const uint32_t* At = N.WideStart.data();
    UCollator* C = German();
    long Sum = 0;
    for (int I = 1; I < NameCount; ++I)
        Sum += ucol_strcoll(C, Text + At[I - 1], static_cast<int32_t>(At[I] - At[I - 1]),
                            Text + At[I], static_cast<int32_t>(At[I + 1] - At[I]));
    return Sum;
}

void EngineCollation(benchmark::State& State) {
    // Builds the list here, or the first timed pass would include it.
    Names();
    for (auto _ : State) benchmark::DoNotOptimize(RunEngine());
    State.SetItemsProcessed(State.iterations() * (NameCount - 1));
}

void IcuStrcoll(benchmark::State& State) {
    Names();
    // Opening the collator loads its rules, which must also stay outside the timing.
    German();
    for (auto _ : State) benchmark::DoNotOptimize(RunIcu());
    State.SetItemsProcessed(State.iterations() * (NameCount - 1));
}

}  // namespace

int main(int argc, char** argv) {
    paired::Pair("Collation", "ICU ucol_strcoll", EngineCollation, IcuStrcoll, paired::TClock::Cpu,
                 [](benchmark::internal::Benchmark* b) { b->Unit(benchmark::kMillisecond); });
    return paired::Main(argc, argv);
}
