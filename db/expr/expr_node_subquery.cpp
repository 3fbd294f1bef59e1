// Subquery nodes: parsing through the statement layer's hook, running
// against the enclosing row, and the questions the comparison and boolean
// nodes ask of the result.
#include "db/expr/expr_node_subquery.h"

#include <algorithm>

#include "db/expr/expr_errors.h"
#include "db/expr/expr_node_field.h"
#include "db/expr/expr_node_logic.h"
#include "db/expr/lexer.h"
#include "db/foundation/errors/error_codes.h"
#include "db/foundation/errors/exception.h"
#include "db/foundation/values/data_types.h"
#include "db/foundation/values/value_conversion.h"
#include "db/storage/table/cursor.h"

namespace {

// A SELECT inside a SELECT inside ... each level parses with a parser of
// its own, and a correlated level is parsed and built again for every
// operator its condition is offered to, so the work grows by a factor with
// each level. The cap keeps a hostile text from exhausting the stack or
// the time.
constexpr int32_t MaxSubqueryNesting = 128;
thread_local int32_t SubqueryNesting = 0;

class TNestingGuard {
public:
    explicit TNestingGuard(const TToken& Token) {
        if (SubqueryNesting >= MaxSubqueryNesting) {
            throw EVDBException::CreateFmt(VDBError::ParseNestedTooDeeply,
                                           VDBExprMsg::NestedTooDeeply, Token.LineNum,
                                           Token.ColumnNum);
        }
        ++SubqueryNesting;
    }
    ~TNestingGuard() { --SubqueryNesting; }
    TNestingGuard(const TNestingGuard&) = delete;
    TNestingGuard& operator=(const TNestingGuard&) = delete;
};

// While a subquery is parsed and built anew (to answer a question the
// query around it asks), the parts its statement parses add to that
// statement's count once more; a refusal then tells that this is why.
thread_local int32_t WorkedOutAnew = 0;

class TAnewGuard {
public:
    TAnewGuard() { ++WorkedOutAnew; }
    ~TAnewGuard() { --WorkedOutAnew; }
    TAnewGuard(const TAnewGuard&) = delete;
    TAnewGuard& operator=(const TAnewGuard&) = delete;
};

// The statement around the subquery reads on from where it stood, whatever
// re-reading the subquery's tokens did to the lexer.
class TLexerGuard {
public:
    explicit TLexerGuard(TVDBLexer& Lexer)
        : Lexer(Lexer), Command(Lexer.GetCurrentCommand()), Position(Lexer.GetPosition()) {}
    ~TLexerGuard() {
        Lexer.SetCurrentCommand(Command);
        Lexer.Seek(Position);
    }
    TLexerGuard(const TLexerGuard&) = delete;
    TLexerGuard& operator=(const TLexerGuard&) = delete;

private:
    TVDBLexer& Lexer;
    int32_t Command;
    int32_t Position;
};

// While the subquery runs, the enclosing cursor's current record is the
// enclosing row under test (a scan may test a record image of its own),
// so that outer references read that row; put back in every case.
class TRecordBufferSwap {
public:
    TRecordBufferSwap(TVDBCursor* Cursor, void* Buffer) : Cursor(Cursor) {
        if (!Cursor || !Buffer) {
            this->Cursor = nullptr;
            return;
        }
        Previous = Cursor->RecordBuffer;
        Cursor->RecordBuffer = static_cast<unsigned char*>(Buffer);
    }
    ~TRecordBufferSwap() {
        if (Cursor) Cursor->RecordBuffer = Previous;
    }
    TRecordBufferSwap(const TRecordBufferSwap&) = delete;
    TRecordBufferSwap& operator=(const TRecordBufferSwap&) = delete;

private:
    TVDBCursor* Cursor;
    unsigned char* Previous = nullptr;
};

// Equality and order as a locate in the result sees them: with case, Null
// below every value and equal to Null.
int CompareAsLocate(const TVDBVariant& Left, const TVDBVariant& Right) {
    TVDBCompareOptions Options;
    Options.RawResult = false;
    Options.CaseInsensitive = false;
    return Left.Compare(Right, Options);
}

}  // namespace

TVDBExprNodeSubquery::TVDBExprNodeSubquery(bool SingleColumn, TVDBLexer& Lexer,
                                           std::shared_ptr<TVDBSubqueryParser> Parser,
                                           bool SingleRow)
    : TVDBExprNode(opNone),
      SingleColumn(SingleColumn ? 1 : 0),
      SingleRow(SingleRow ? 1 : 0),
      Lexer(&Lexer),
      Parser(std::move(Parser)),
      CommandIndex(Lexer.GetCurrentCommand()),
      TokenPosition(Lexer.GetPosition()) {
    if (!this->Parser) {
        throw EVDBException::CreateFmt(VDBError::NodeNotAvailable, VDBExprMsg::NotAvailable,
                                       "A subquery");
    }
    TToken Token;
    Lexer.GetCurrentToken(Token);
    TNestingGuard Nesting(Token);
    // Parsed here so that the statement around it reads on after its last
    // token; that parse also tells whether it needs an enclosing query.
    std::unique_ptr<TVDBSubqueryStatement> Statement = this->Parser->Parse(Lexer);
    TLexerGuard Guard(Lexer);
    IsCorrelated = Statement->ConditionsPlaced(nullptr, nullptr) ? 0 : 1;
}

TVDBExprNodeSubquery::TVDBExprNodeSubquery(const TVDBExprNodeSubquery& Original, bool)
    : TVDBExprNode(opNone),
      SingleColumn(Original.SingleColumn),
      SingleRow(Original.SingleRow),
      IsCorrelated(Original.IsCorrelated),
      Lexer(Original.Lexer),
      Parser(Original.Parser),
      CommandIndex(Original.CommandIndex),
      TokenPosition(Original.TokenPosition),
      OuterAO(Original.OuterAO),
      OuterCursor(Original.OuterCursor),
      OuterRecordBuffer(Original.OuterRecordBuffer) {}

TVDBExprNodeSubquery::~TVDBExprNodeSubquery() = default;

std::unique_ptr<TVDBExprNode> TVDBExprNodeSubquery::CloneShell() const {
    return std::unique_ptr<TVDBExprNode>(new TVDBExprNodeSubquery(*this, true));
}

bool SubqueryWorkedOutAnew() {
    return WorkedOutAnew > 0;
}

std::unique_ptr<TVDBSubqueryStatement> TVDBExprNodeSubquery::Reparse() {
    Lexer->SetCurrentCommand(CommandIndex);
    Lexer->Seek(TokenPosition);
    TToken Token;
    Lexer->GetCurrentToken(Token);
    TNestingGuard Nesting(Token);
    return Parser->Parse(*Lexer);
}

// --- binding

void TVDBExprNodeSubquery::BindToOperators(TVDBAO* AO1, TVDBAO*, TVDBCursor*) {
    OuterAO = AO1;
    if (!IsCorrelated || AO1 == nullptr) return;
    // Bound before the operators below AO1 fill their tables: the fields
    // of theirs the subquery reads must be kept in those tables.
    const TAnewGuard Anew;
    TLexerGuard Guard(*Lexer);
    TUnhideOuterFieldsScope Unhide;
    Reparse()->ConditionsPlaced(AO1, nullptr);
}

void TVDBExprNodeSubquery::AssignCursor(TVDBCursor* Cursor, TVDBAO*, TVDBCursor*) {
    OuterCursor = Cursor;
    OuterRecordBuffer = Cursor ? Cursor->RecordBuffer : nullptr;
}

void TVDBExprNodeSubquery::AssignRecordBuffer(void* RecordBuffer, uint8_t) {
    OuterRecordBuffer = RecordBuffer;
}

// A subquery that needs no enclosing query can be worked out anywhere;
// asking its statement again would parse and build it once more for every
// operator a condition is offered to, and again for each subquery inside.
bool TVDBExprNodeSubquery::CanBeEvaluated(TVDBAO* AO1, TVDBAO*, TVDBCursor*, uint8_t) {
    if (!IsCorrelated) return true;
    const TAnewGuard Anew;
    TLexerGuard Guard(*Lexer);
    return Reparse()->ConditionsPlaced(AO1, nullptr);
}

void TVDBExprNodeSubquery::LoadFirstColumnType() {
    if (HasType) return;
    const TAnewGuard Anew;
    TLexerGuard Guard(*Lexer);
    Reparse()->GetFirstFieldType(OuterAO, OuterCursor, FirstFieldType, FirstFieldSize);
    HasType = true;
}

uint8_t TVDBExprNodeSubquery::GetDataType() {
    LoadFirstColumnType();
    return FirstFieldType;
}

int32_t TVDBExprNodeSubquery::GetDataSize() {
    LoadFirstColumnType();
    return FirstFieldSize;
}

// --- running

const TVDBSubqueryResult& TVDBExprNodeSubquery::Result() {
    if (!IsCorrelated && Kept) return *Kept;
    auto Fresh = std::make_unique<TVDBSubqueryResult>();
    {
        const TAnewGuard Anew;
        TLexerGuard Guard(*Lexer);
        std::unique_ptr<TVDBSubqueryStatement> Statement = Reparse();
        TRecordBufferSwap Swap(OuterCursor, OuterRecordBuffer);
        Statement->Run(OuterAO, OuterCursor, SingleColumn && !SingleRow, *Fresh);
    }
    if (SingleColumn && Fresh->FieldCount != 1) {
        throw EVDBException::CreateFmt(
            VDBError::SubqueryFieldCount,
            "Subquery must have only one result field, but subquery's FieldCount=%d",
            Fresh->FieldCount);
    }
    if (SingleRow && Fresh->RowCount == 0) {
        throw EVDBException(VDBError::SubqueryNoRows,
                            "Subquery must have one row, but it contains 0 rows");
    }
    if (SingleRow && Fresh->RowCount > 1) {
        throw EVDBException(VDBError::SubqueryTooManyRows, "Subquery must have only one row");
    }
    Kept = std::move(Fresh);
    return *Kept;
}

TVDBVariant& TVDBExprNodeSubquery::GetDataValue() {
    const TVDBSubqueryResult& Rows = Result();
    if (Rows.FirstRow.empty()) {
        Value.Clear(0);
    } else {
        Value.Assign(*Rows.FirstRow.front(), true);
    }
    return Value;
}

bool TVDBExprNodeSubquery::ContainsValue() {
    const TVDBSubqueryResult& Rows = Result();
    RowValues.resize(static_cast<size_t>(Rows.FieldCount));
    for (size_t I = 0; I < RowValues.size(); ++I) {
        if (!RowValues[I]) RowValues[I] = std::make_unique<TVDBVariant>();
        if (I < Rows.FirstRow.size()) {
            RowValues[I]->Assign(*Rows.FirstRow[I], true);
        } else {
            RowValues[I]->Clear(0);
        }
    }
    return true;
}

TVDBVariant* TVDBExprNodeSubquery::GetSubqueryValue(int32_t Index) {
    if (Index < 0 || static_cast<size_t>(Index) >= RowValues.size()) return nullptr;
    return RowValues[static_cast<size_t>(Index)].get();
}

bool TVDBExprNodeSubquery::HasRows() {
    return Result().RowCount > 0;
}

bool TVDBExprNodeSubquery::IncludesValue(const TVDBVariant& Value) {
    if (!IsCorrelated && HasCache && CompareAsLocate(Value, CachedValue) == CompareEqual) {
        return CachedResult;
    }
    TVDBVariant Tested;
    Tested.Assign(Value, true);
    bool Found = false;
    if (IsCorrelated) {
        // A fresh result for every enclosing row: one pass is the cheapest.
        for (const auto& Row : Result().FirstColumn) {
            if (CompareAsLocate(*Row, Tested) == CompareEqual) {
                Found = true;
                break;
            }
        }
    } else {
        Found = SortedColumnIncludes(Tested);
    }
    if (!IsCorrelated) {
        CachedResult = Found;
        CachedValue.Assign(Tested, true);
        HasCache = true;
    }
    return Found;
}

// The kept result of an uncorrelated subquery answers every enclosing row:
// its first column is put in order once, in the order the test itself uses
// (Null below every value and equal to Null), and each row is then a
// binary search instead of a pass over all of it.
bool TVDBExprNodeSubquery::SortedColumnIncludes(const TVDBVariant& Tested) {
    const TVDBSubqueryResult& Rows = Result();
    if (!HasSortedColumn) {
        SortedColumn.clear();
        SortedColumn.reserve(Rows.FirstColumn.size());
        for (const auto& Row : Rows.FirstColumn) SortedColumn.push_back(Row.get());
        std::stable_sort(SortedColumn.begin(), SortedColumn.end(),
                         [](const TVDBVariant* Left, const TVDBVariant* Right) {
                             return CompareAsLocate(*Left, *Right) == CompareLess;
                         });
        HasSortedColumn = true;
    }
    const auto At = std::lower_bound(SortedColumn.begin(), SortedColumn.end(), &Tested,
                                     [](const TVDBVariant* Row, const TVDBVariant* Value) {
                                         return CompareAsLocate(*Row, *Value) == CompareLess;
                                     });
    return At != SortedColumn.end() && CompareAsLocate(**At, Tested) == CompareEqual;
}

bool TVDBExprNodeSubquery::QuantifiedCompare(uint8_t CompareKind, uint8_t Quantifier,
                                             const TVDBVariant& Value, bool Raw) {
    TVDBVariant Tested;
    Tested.Assign(Value, true);
    const TVDBSubqueryResult& Rows = Result();
    // ANY: some row satisfies the comparison; ALL: no row fails it (so
    // ALL over no rows holds, as ANY over no rows does not). A raw
    // comparison with a Null on either side fails, as "v < 3" does for a
    // Null v: so a Null v satisfies ANY never and ALL only over no rows.
    const bool WantAll = Quantifier == qtAll;
    for (const auto& Row : Rows.FirstColumn) {
        bool Known = false;
        const bool Holds =
            OutcomeMatches(CompareKind, CompareAsLocate(Tested, *Row), false, Known) &&
            !(Raw && (Tested.IsNull() || Row->IsNull()));
        if (!Known) {
            throw EVDBException::CreateFmt(VDBError::NodeUnknownOperatorComparison,
                                           VDBMsg::UnknownOperator, GetOperatorName(CompareKind));
        }
        if (WantAll && !Holds) return false;
        if (!WantAll && Holds) return true;
    }
    return WantAll;
}
