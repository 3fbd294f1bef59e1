// Taking some operands out of an operand list, in one pass.
//
// A search condition of many ANDed terms is handed from operator to
// operator, and each takes the terms it can answer. Erasing them one at a
// time moves every later operand once per term taken, which is quadratic in
// the length of the condition; here each operand moves at most once.
#pragma once

#include <cstddef>
#include <utility>
#include <vector>

// Moves each element of List for which Take(element) holds to the end of
// Taken; the rest close up in List. Both keep their order. Take may look
// at the element and act on it, but not change List; when it throws, the
// elements taken so far stay in Taken and List holds the others.
template <class TElement, class TTake>
void TakeOperands(std::vector<TElement>& List, std::vector<TElement>& Taken, TTake&& Take) {
    size_t Kept = 0;
    size_t I = 0;
    try {
        for (; I < List.size(); ++I) {
            if (Take(List[I])) {
                Taken.push_back(std::move(List[I]));
            } else {
                if (Kept != I) List[Kept] = std::move(List[I]);
                ++Kept;
            }
        }
    } catch (...) {
        for (; I < List.size(); ++I, ++Kept) {
            if (Kept != I) List[Kept] = std::move(List[I]);
        }
        List.erase(List.begin() + static_cast<std::ptrdiff_t>(Kept), List.end());
        throw;
    }
    List.erase(List.begin() + static_cast<std::ptrdiff_t>(Kept), List.end());
}
