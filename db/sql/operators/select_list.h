// Select-list entries and field-reference lists, as the statement hands
// them to the relational operators.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "db/expr/sql_expression.h"

// One select-list entry or one field reference.
struct TVDBSelectListItem {
    std::string TableName;  // qualifier: table name or alias; empty when none
    bool AllFields = false;  // * or table.*
    std::string FieldName;
    bool IsExpression = false;
    // Repeats a field an earlier entry selects; the statement sets it and
    // makes the entry an expression.
    bool Duplicate = false;
    // The expression of an expression entry, until an operator takes it.
    std::unique_ptr<TVDBSQLExpression> Expression;
    std::string Alias;

    // The reference part only; the expression stays with this entry.
    TVDBSelectListItem CopyReference() const {
        TVDBSelectListItem Copy;
        Copy.TableName = TableName;
        Copy.AllFields = AllFields;
        Copy.FieldName = FieldName;
        Copy.IsExpression = IsExpression;
        Copy.Duplicate = Duplicate;
        Copy.Alias = Alias;
        return Copy;
    }
};

using TVDBSelectList = std::vector<TVDBSelectListItem>;

// A list of field references: USING, join keys, GROUP BY, CORRESPONDING BY.
class TVDBFields {
public:
    void Add(const TVDBSelectListItem& Item) { Items.push_back(Item.CopyReference()); }
    void Add(const std::string& TableName, const std::string& FieldName) {
        TVDBSelectListItem Item;
        Item.TableName = TableName;
        Item.FieldName = FieldName;
        Items.push_back(std::move(Item));
    }
    int32_t Count() const { return static_cast<int32_t>(Items.size()); }

    std::vector<TVDBSelectListItem> Items;
};
