// The query statements: TVDBSQLSelect (SELECT ... FROM ... WHERE ...
// GROUP BY ... HAVING ... ORDER BY) and TVDBSQLUnion, the query expression
// that combines selects with UNION, EXCEPT (MINUS) and INTERSECT. Every
// statement that starts with SELECT or "(" is a union, often of one leaf.
//
// Parsing keeps the syntax (select_statement_parse.cpp); each execution
// turns it into a tree of relational operators, whose root's result table
// carries the rows (select_statement_build.cpp).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "db/foundation/containers/lookaside_blocks.h"
#include "db/sql/statements/sql_command.h"
#include "platform/codepage/same_text_index.h"

class TVDBDatabase;
class TVDBSQLUnion;

// One FROM item: a table, a join of two items, or a derived table.
struct TVDBTableReference : TLookasideAllocated<TVDBTableReference, 8> {
    TVDBTableReference();
    ~TVDBTableReference();
    TVDBTableReference(const TVDBTableReference&) = delete;
    TVDBTableReference& operator=(const TVDBTableReference&) = delete;

    // Turns this reference into a join whose left side is what it was.
    void MakeJoin(std::unique_ptr<TVDBTableReference> RightSide, uint8_t Type,
                  std::unique_ptr<TVDBSQLExpression> On, std::vector<std::string>* Using,
                  bool IsNatural);

    uint8_t Kind = 0;  // 0 table, 1 join, 2 derived table
    std::string DatabaseFileName;
    std::string TableName;
    std::string Alias;
    std::string Password;
    bool InMemory = false;
    bool Natural = false;
    uint8_t JoinType = 0;  // 0 CROSS, 1 INNER, 2 LEFT, 3 RIGHT, 4 FULL
    std::unique_ptr<TVDBTableReference> Left;
    std::unique_ptr<TVDBTableReference> Right;
    bool HasUsing = false;
    std::vector<std::string> UsingList;
    std::unique_ptr<TVDBSQLExpression> OnCondition;
    std::unique_ptr<TVDBSQLUnion> Subquery;
    // The database component made for a table of another database file.
    std::unique_ptr<TVDBDatabase> Database;
};

class TVDBAOJoin;

class TVDBSQLSelect : public TVDBSQLCursorCommand, public TLookasideAllocated<TVDBSQLSelect, 8> {
public:
    TVDBSQLSelect(TVDBLexer& Lexer, TVDBDataSet* Query);
    ~TVDBSQLSelect() override;

    void Parse() override;
    bool ConditionsComplete() override;
    std::unique_ptr<TVDBAOBase> BuildOperatorTree(TVDBDataSet* Query, bool RequestLive,
                                                  TVDBAO* OuterOperator, TVDBCursor* OuterCursor,
                                                  bool AllowOpenConditions) override;

    bool Distinct = false;
    int32_t TopRowCount = -1;
    int32_t TopFirstRow = -1;
    bool SelectAll = false;
    TVDBSelectList SelectList;
    std::vector<std::unique_ptr<TVDBTableReference>> From;
    std::unique_ptr<TVDBSQLExpression> Where;
    TVDBFields GroupBy;
    std::unique_ptr<TVDBSQLExpression> Having;
    bool Incomplete = false;

private:
    void ParseSelectItem();
    // Counts a table, join, parenthesized part or set operation of the
    // statement being parsed; 30614 past the most a statement may hold.
    void CountStatementPart() const;
    // Reads one FROM item into Into (or a new entry of From); false when
    // the token starts none.
    bool ParseTableReference(TVDBTableReference* Into);
    // Reads the SELECT of a derived table into Reference.
    void ParseDerivedTable(TVDBTableReference& Reference);
    void ParseJoins(TVDBTableReference& LeftSide);
    int32_t ReadTopNumber(int32_t Code);
    std::unique_ptr<TVDBSQLExpression> ParseCondition();
    void ApplySelectListAliases(TVDBExprNode& Node) const;
    // Whether any select-list entry is a plain field under an alias.
    bool HasPlainFieldAlias() const;
    std::unique_ptr<TVDBAOBase> BuildSource(TVDBTableReference& Reference, TVDBAO* OuterOperator,
                                            TVDBCursor* OuterCursor, bool AllowOpenConditions);
    std::unique_ptr<TVDBAOBase> BuildCrossSource(TVDBAO* OuterOperator, TVDBCursor* OuterCursor,
                                                 bool AllowOpenConditions);
    std::unique_ptr<TVDBAOBase> BuildTable(TVDBTableReference& Reference);
    bool MayJoinInAnyOrder(const std::vector<std::unique_ptr<TVDBAOBase>>& Items) const;
    // Refuse an unqualified name that two FROM tables hold, outside the
    // select list's plain fields (ambiguous_names.cpp): in WHERE, HAVING,
    // GROUP BY, ORDER BY and expression entries over Items, in an ON
    // condition over the two sides of its join.
    void RefuseAmbiguousNames(const std::vector<std::unique_ptr<TVDBAOBase>>& Items) const;
    void RefuseAmbiguousOn(TVDBSQLExpression* On, TVDBAOBase& Left, TVDBAOBase& Right) const;
    void RefuseAmbiguousFields(TVDBSQLExpression* Expression,
                               const std::vector<TVDBAOBase*>& Tables) const;
    void RefuseAmbiguousName(const std::string& Name, const std::vector<TVDBAOBase*>& Tables) const;
    static void ShowInWrittenOrder(TVDBAOJoin& Join, const std::vector<TVDBAOBase*>& Tables);
    static std::pair<size_t, int32_t> TableFieldOf(TVDBAOBase& Join, int32_t No,
                                                   const std::vector<TVDBAOBase*>& Tables);

    TVDBDataSet* BuildQuery = nullptr;

    // The select list's names, so that each entry is named in constant
    // time however long the list is (a short list is compared in place,
    // TSameTextIndex): the plain field entries by NameKey, every entry's
    // field name and alias, and for each repeated field (by its
    // upper-cased name) the suffix its next name is sought from.
    static std::string NameKey(const std::string& TableName, const std::string& Name);
    // An entry that selects a field an earlier entry already selects is an
    // expression over that field, named FieldName_n unless it has an alias.
    std::unique_ptr<TVDBSQLExpression> FieldExpression(const std::string& TableName,
                                                       const std::string& FieldName);
    // Finds the entries that show a field an earlier entry or a star shows
    // already, which only Source tells when their names differ, makes them
    // repeats, and names every repeat without an alias in list order
    // (select_list_repeats.cpp).
    void MarkRepeats(TVDBAOBase& Source);
    void MakeRepeat(TVDBAOBase& Source, TVDBSelectListItem& Entry, int32_t FieldNo,
                    const TVDBSelectListItem* Shown);
    std::string RepeatAlias(const std::string& FieldName, int32_t Position);
    TSameTextIndex PlainEntries;
    TSameTextIndex UsedNames;
    std::unordered_map<std::string, int32_t> NextSuffix;
    // Two plain entries write one name, or a star shows a table's fields.
    bool MayShareFields = false;
};

// A node of a query expression: a SELECT leaf or a set operation.
struct TVDBQueryExprNode {
    uint8_t Operation = 0;  // 0 leaf, 1 UNION, 2 EXCEPT, 3 INTERSECT
    std::unique_ptr<TVDBQueryExprNode> Left;
    std::unique_ptr<TVDBQueryExprNode> Right;
    bool All = false;
    bool Corresponding = false;
    bool HasCorrespondingList = false;
    std::vector<std::string> CorrespondingList;
    std::unique_ptr<TVDBSQLSelect> Select;
};

class TVDBSQLUnion : public TVDBSQLCursorCommand, public TLookasideAllocated<TVDBSQLUnion, 8> {
public:
    TVDBSQLUnion(TVDBLexer& Lexer, TVDBDataSet* Query);
    ~TVDBSQLUnion() override;

    void Parse() override;
    bool ConditionsComplete() override;
    std::unique_ptr<TVDBAOBase> BuildOperatorTree(TVDBDataSet* Query, bool RequestLive,
                                                  TVDBAO* OuterOperator, TVDBCursor* OuterCursor,
                                                  bool AllowOpenConditions) override;

    std::unique_ptr<TVDBQueryExprNode> Root;

private:
    // As TVDBSQLSelect's: the count is the statement's.
    void CountStatementPart() const;
    std::unique_ptr<TVDBQueryExprNode> ParseExpression();
    std::unique_ptr<TVDBQueryExprNode> ParseTerm();
    std::unique_ptr<TVDBQueryExprNode> ParsePrimary();
    // [ALL] [CORRESPONDING [BY ( names )]] into Node.
    void ParseSetOptions(TVDBQueryExprNode& Node);
    std::unique_ptr<TVDBAOBase> BuildNode(TVDBQueryExprNode& Node, TVDBDataSet* Query,
                                          bool RequestLive, TVDBAO* OuterOperator,
                                          TVDBCursor* OuterCursor, bool AllowOpenConditions);
};
