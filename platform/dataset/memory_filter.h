// The filter texts the memory dataset understands: comparisons of fields
// with constants or other fields, joined by AND, OR, NOT and parentheses.
//
//   Description = 'Gas*'  and  (Co2Max >= 11.5 or Special <> 0)
//   Name is null
//
// Strings are in single quotes ('' for a quote), field names plain or in
// [brackets]. A string constant ending in '*' matches every value that starts
// with the part before it, unless foNoPartialCompare; foCaseInsensitive
// compares strings ignoring case. A null operand makes a comparison false.
#pragma once

#include <memory>
#include <string>

#include "platform/dataset/dataset_types.h"

class TDataSet;

class TMemoryFilter {
public:
    // Parses `text` against the fields of `dataSet`; a syntax error or an
    // unknown field raises EDatabaseError.
    TMemoryFilter(TDataSet& DataSet, const std::string& Text, TFilterOptions Options);
    ~TMemoryFilter();

    // Evaluates the filter on the record the dataset's fields show now.
    bool Matches() const;

    struct Node;

private:
    std::unique_ptr<Node> root_;
};
