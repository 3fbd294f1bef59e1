// TSameTextIndex: names as Cp1252SameText compares them (letter case
// ignored, same length), each with the first position it was added at.
//
// Lists of fields are searched by name once per entry while they are built
// or bound; a pass over the list for each name makes a select list of
// thousands of entries cost millions of comparisons. Built once per such
// operation, the index answers each name at once. Two names are the same
// text exactly when their upper-cased forms are equal, so the upper-cased
// form is the key.
//
// Most lists are a statement's or a table's handful of fields, built and
// dropped for every statement: for those the index is a short list kept in
// place and compared name by name (no upper-cased copies, no hashing, no
// allocation beyond a long name's own), which costs a fraction of making
// and freeing the hash table. The list moves into the hash table when it
// grows past kFewNames, or at once when more are announced by Reserve.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <new>
#include <string>
#include <string_view>
#include <unordered_map>

#include "platform/codepage/codepage.h"

class TSameTextIndex {
public:
    static constexpr std::size_t kFewNames = 16;

    TSameTextIndex() = default;
    ~TSameTextIndex() { DropFew(); }
    TSameTextIndex(const TSameTextIndex& Other) { *this = Other; }
    TSameTextIndex& operator=(const TSameTextIndex& Other) {
        if (&Other == this) return *this;
        Clear();
        for (std::size_t I = 0; I < Other.FewCount; ++I) {
            new (&FewSlots[I]) TFewName(Other.FewAt(I));
            ++FewCount;
        }
        Positions = Other.Positions;
        Spilled = Other.Spilled;
        return *this;
    }

    void Reserve(std::size_t Count) {
        if (Count <= kFewNames) return;
        Spill();
        Positions.reserve(Count);
    }
    // Keeps the first position a name was added at; true when the name was
    // new.
    bool Add(std::string_view Name, int32_t Position) {
        if (!Spilled) {
            if (FindFew(Name) >= 0) return false;
            if (FewCount < kFewNames) {
                new (&FewSlots[FewCount]) TFewName{std::string(Name), Position};
                ++FewCount;
                return true;
            }
            Spill();
        }
        return Positions.emplace(Cp1252UpperCase(Name), Position).second;
    }
    // The first position Name was added at, or -1.
    int32_t Find(std::string_view Name) const {
        if (!Spilled) return FindFew(Name);
        const auto Found = Positions.find(Cp1252UpperCase(Name));
        return Found == Positions.end() ? -1 : Found->second;
    }
    bool Contains(std::string_view Name) const { return Find(Name) >= 0; }
    void Clear() {
        DropFew();
        Spilled = false;
        Positions.clear();
    }
    // Whether the names went into the hash table (for the tests).
    bool Hashed() const { return Spilled; }

private:
    struct TFewName {
        std::string Name;
        int32_t Position = 0;
    };

    const TFewName& FewAt(std::size_t I) const {
        return *std::launder(reinterpret_cast<const TFewName*>(&FewSlots[I]));
    }
    int32_t FindFew(std::string_view Name) const {
        for (std::size_t I = 0; I < FewCount; ++I) {
            const TFewName& Kept = FewAt(I);
            if (Kept.Name.size() == Name.size() && Cp1252SameText(Kept.Name, Name)) {
                return Kept.Position;
            }
        }
        return -1;
    }
    // The short list's names move into the hash table, in their order, so
    // each keeps its first position.
    void Spill() {
        if (Spilled) return;
        Spilled = true;
        Positions.reserve(kFewNames * 2);
        for (std::size_t I = 0; I < FewCount; ++I) {
            Positions.emplace(Cp1252UpperCase(FewAt(I).Name), FewAt(I).Position);
        }
        DropFew();
    }
    void DropFew() noexcept {
        for (std::size_t I = 0; I < FewCount; ++I) {
            std::launder(reinterpret_cast<TFewName*>(&FewSlots[I]))->~TFewName();
        }
        FewCount = 0;
    }

    // Slots made into names only as names come: an index of a few names (one
    // is made and dropped for every list a statement builds or binds) makes
    // and destroys no empty strings beyond them.
    struct alignas(TFewName) TFewSlot {
        unsigned char Bytes[sizeof(TFewName)];
    };
    std::array<TFewSlot, kFewNames> FewSlots;
    std::size_t FewCount = 0;
    bool Spilled = false;
    std::unordered_map<std::string, int32_t> Positions;
};
