// Test helpers: parse a text into an expression and write trees and values
// as short texts that tables of cases can compare.
#pragma once

#include <memory>
#include <string>

#include "db/expr/expr_node_compute.h"
#include "db/expr/expr_node_field.h"
#include "db/expr/expr_node_logic.h"
#include "db/expr/sql_expression.h"
#include "db/foundation/values/data_types.h"

// Operators by code; constants as their text ('quoted' strings, NULL);
// fields by name; other nodes as name(children).
inline std::string DumpTree(const TVDBExprNode* Node) {
    if (!Node) return "<nil>";
    if (auto* Field = dynamic_cast<const TVDBExprNodeField*>(Node)) {
        return Field->TableName.empty() ? Field->FieldName
                                        : Field->TableName + "." + Field->FieldName;
    }
    if (IsPlainConstant(Node)) {
        const TVDBVariant& V = Node->Value;
        if (V.IsNull()) return "NULL";
        if (V.IsString()) return "'" + V.GetAsString() + "'";
        return V.GetAsString();
    }
    std::string Name;
    if (auto* Case = dynamic_cast<const TVDBExprNodeCase*>(Node)) {
        Name = Case->IsCoalesce ? "COALESCE" : "CASE";
    } else if (Node->Kind == opAdd) {
        Name = "sum";
    } else if (Node->Kind == opNegate) {
        Name = "neg";
    } else if (Node->Kind == opConcat) {
        Name = "concat";
    } else {
        Name = GetOperatorName(Node->Kind);
        if (Name == "unknown") Name = "#" + std::to_string(Node->Kind);
    }
    if (auto* Compare = dynamic_cast<const TVDBExprNodeComparison*>(Node)) {
        if (Compare->PartialCompare) Name += "p";
        if (!Compare->RawCompare) Name += "n";
    }
    std::string Text = Name + "(";
    for (size_t I = 0; I < Node->Children.size(); ++I) {
        if (I) Text += ",";
        Text += DumpTree(Node->Children[I].get());
    }
    return Text + ")";
}

// A condition of the first command of Text.
inline std::unique_ptr<TVDBSQLExpression> ParseCondition(const std::string& Text,
                                                         bool PartialCompare = false) {
    auto Expression = std::make_unique<TVDBSQLExpression>();
    Expression->Options.PartialCompare = PartialCompare;
    TVDBLexer Lexer(Text, nullptr);
    Lexer.NextCommand();
    Expression->ParseBooleanExpression(Lexer);
    return Expression;
}

inline std::unique_ptr<TVDBSQLExpression> ParseValueText(const std::string& Text) {
    auto Expression = std::make_unique<TVDBSQLExpression>();
    TVDBLexer Lexer(Text, nullptr);
    Lexer.NextCommand();
    Expression->ParseValueExpression(Lexer);
    return Expression;
}

// The value as "type:text", or "NULL".
inline std::string DescribeValue(const TVDBVariant& V) {
    if (V.IsNull()) return "NULL";
    return BaseTypeToName(V.GetDataType()) + ":" + V.GetAsString();
}
