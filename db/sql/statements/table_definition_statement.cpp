/*
 * Parses the column and index clauses of a table definition into FieldDefs and IndexEntries, and
 * afterwards writes those records onto a table component. The parse methods share the current
 * token: each starts on the first token of its clause and leaves the token just past it, apart
 * from ParseInteger, which stays on the number. ReadTarget stores where the table lives, and
 * PrepareTable later uses that to pick the database and, on request, fill in the fields.
 * BuildIndexDefs is a separate step on the prepared table. Has... flags in a column record tell a
 * stated option from a silent one, so only stated options reach the table. Malformed input ends in
 * an exception.
 */
#include "db/sql/statements/table_definition_statement.h"

#include <charconv>
#include <climits>

#include "db/components/database/database_component.h"
#include "db/components/datasets/vdb_table.h"
#include "db/components/local/adv_defs.h"
#include "db/expr/expr_parser.h"
#include "db/expr/sql_expression.h"
#include "db/foundation/compression/block_compression.h"
#include "db/foundation/errors/exception.h"
#include "db/foundation/values/data_types.h"
#include "db/sql/statements/definition_statement_errors.h"
#include "db/sql/statements/sql_keywords.h"
#include "db/sql/statements/sql_statement_errors.h"

namespace {
// The words whose value is the clock's at the time they are evaluated.
constexpr int32_t ClockKeywords[] = {kwSysdate, kwNow, kwCurrentTimestamp, kwCurrentTime,
                                     kwCurrentDate};

// Folds only the letters a to z and leaves other bytes alone, so the result does not depend on the
// locale and multi-byte text stays intact.
std::string Upper(std::string Text) {
    for (char& C : Text) {
        if (C >= 'a' && C <= 'z') C = static_cast<char>(C - 'a' + 'A');
    }
    return Text;
}

// Text between Quote characters that the lexer reads back as it was: a
// quote inside is doubled.
std::string Quoted(const std::string& Text, char Quote) {
    std::string Result(1, Quote);
    for (char C : Text) {
        // With a double quote as Quote, the text a"b comes out as "a""b".
        Result += C;
        if (C == Quote) Result += C;
    }
    Result += Quote;
    return Result;
}

// The range test relies on the type codes from adtChar to adtWideString standing together.
// ParseType demands a size in parentheses for exactly these types.
bool IsSizedType(uint8_t Type) {
    return (Type >= adtChar && Type <= adtWideString) || Type == adtBytes || Type == adtVarBytes;
}

// Relies on adtAutoInc being the lowest and adtAutoIncCardinal the highest of the automatic type
// codes.
bool IsAutoincType(uint8_t Type) { return Type >= adtAutoInc && Type <= adtAutoIncCardinal; }

// The automatic type an integer type name gives inside AUTOINC ( ... ).
uint8_t AutoincTypeOfWord(const std::string& Word) {
    // Word must already be in upper case, since these comparisons are exact.
    if (Word == "SHORTINT") return adtAutoIncShortInt;
    if (Word == "SMALLINT") return adtAutoIncSmallInt;
    if (Word == "INTEGER") return adtAutoInc;
    if (Word == "LARGEINT") return adtAutoIncLargeInt;
    if (Word == "BYTE") return adtAutoIncByte;
    if (Word == "WORD") return adtAutoIncWord;
    if (Word == "CARDINAL") return adtAutoIncCardinal;
    // Any other word may still be the name of an automatic type itself; an ordinary type gives 0,
    // which the caller takes as "no type".
    const uint8_t Type = GetAdvancedDataTypeByName(Word);
    return IsAutoincType(Type) ? Type : 0;
}

}  // namespace

// The separator goes in only before a further item, so A and then B give "A;B" with no stray
// semicolon at either end.
void AppendIndexListItem(std::string& List, const std::string& Item) {
    if (!List.empty()) List += ';';
    List += Item;
}

void TVDBDDLTableManipulation::CheckEnd() {
    if (!AtEnd()) RaiseAtToken(VDBError::DDLUnexpectedToken, VDBMsg::UnexpectedToken);
}

void TVDBDDLTableManipulation::ReadTarget() {
    TVDBTableTarget Target;
    ReadTableName(Target);
    // A table being defined takes no alias, so one picked up by ReadTableName is refused as an
    // unexpected token.
    if (!Target.Alias.empty()) {
        Token = &Target.AliasToken;
        RaiseAtToken(VDBError::DDLUnexpectedToken, VDBMsg::UnexpectedToken);
    }
    // PrepareTable reads these members later, so the target has to be read before the table is
    // prepared.
    DatabaseFileName = Target.Database;
    TableName = Target.Table;
    InMemoryTarget = Target.InMemory;
    Password = Target.Password;
}

// Columns and indexes share one limit. The check runs before an entry is added, so the combined
// count can reach MaxDefinitionEntries but not pass it.
void TVDBDDLTableManipulation::CheckEntryCount() const {
    if (FieldDefs.Count() + static_cast<int32_t>(IndexEntries.size()) >= MaxDefinitionEntries) {
        RaiseAtToken(VDBError::DDLUnexpectedToken, VDBMsg::UnexpectedToken);
    }
}

// Decides what follows an entry of a parenthesised list. On a closing parenthesis it steps past it
// and returns true; on a comma it returns false and leaves the token there, because the caller's
// next ExpectNextToken moves over it. Anything else raises an error.
bool TVDBDDLTableManipulation::AtListEnd() {
    if (AtEnd()) {
        // An unclosed list is not taken for a complete one.
        throw EVDBException::CreateFmt(VDBError::SQLUnexpectedEnd, VDBSQLMsg::UnexpectedEnd,
                                       Token->LineNum, Token->ColumnNum);
    }
    if (Token->TokenType == tktRightParenthesis) {
        NextToken();
        return true;
    }
    if (Token->TokenType != tktComma) {
        RaiseAtToken(VDBError::DDLColumnOptionEnd, VDBDDLMsg::ParenthesisOrCommaExpected);
    }
    return false;
}

void TVDBDDLTableManipulation::ParseColumnList() {
    if (Token->TokenType != tktLeftParenthesis || AtEnd()) {
        RaiseTokenExpected(VDBError::DDLColumnListParenthesis, "(");
    }
    for (;;) {
        // This step passes the opening parenthesis on the first round and a comma on later ones. A
        // name must follow each time, so an empty list or a trailing comma is refused here.
        ExpectNextToken(KindsNameOrKeyword, VDBError::DDLColumnName, VDBMsg::FieldNameExpected);
        CheckEntryCount();
        // These keywords at the start of an entry open an index clause; they are not read as
        // column names.
        if (IsKeyword(kwPrimary)) {
            ParseIndexClause(true);
        } else if (IsKeyword(kwUnique) || IsKeyword(kwIndex)) {
            ParseIndexClause(false);
        } else {
            ParseColumnDefinition();
        }
        if (AtListEnd()) return;
    }
}

// Reads PRIMARY [KEY] [name] (columns) when Primary is set, otherwise [UNIQUE] INDEX [name]
// (columns). The entry joins IndexEntries only after its columns have parsed, so a failed clause
// adds none.
void TVDBDDLTableManipulation::ParseIndexClause(bool Primary) {
    DDLIndexEntry Entry;
    if (Primary) {
        Entry.Primary = true;
        ExpectNextToken(0, -1, nullptr);
        if (IsKeyword(kwKey)) ExpectNextToken(0, -1, nullptr);
        // The name is optional: an opening parenthesis here leaves IndexName empty, and
        // BuildIndexDefs then makes up a name.
        if (Token->TokenType != tktLeftParenthesis) {
            if (!IsOfKind(*Token, KindsNameOrKeyword)) {
                RaiseAtToken(VDBError::DDLIndexName, VDBDDLMsg::IndexNameExpected);
            }
            Entry.IndexName = Token->Text;
            ExpectNextToken(0, -1, nullptr);
        }
    } else {
        if (IsKeyword(kwUnique)) {
            Entry.Unique = true;
            // Unlike the UNIQUE option of a single column, UNIQUE at this level must be followed
            // by INDEX. A token that is no keyword and a wrong keyword carry different error
            // codes.
            ExpectNextToken(KindBit(tktReservedWord), VDBError::DDLIndexKeyword,
                            VDBDDLMsg::IndexKeywordExpected);
            if (!IsKeyword(kwIndex)) {
                RaiseAtToken(VDBError::DDLIndexExpected, VDBDDLMsg::IndexKeywordExpected);
            }
        }
        ExpectNextToken(0, -1, nullptr);
        if (Token->TokenType != tktLeftParenthesis) {
            if (!IsOfKind(*Token, KindsNameOrKeyword)) {
                RaiseAtToken(VDBError::DDLIndexName, VDBDDLMsg::IndexNameExpected);
            }
            Entry.IndexName = Token->Text;
            ExpectNextToken(0, -1, nullptr);
        }
    }
    ParseIndexColumns(Entry);
    IndexEntries.push_back(std::move(Entry));
}

// Reads the parenthesised columns of one index and consumes its closing parenthesis, so the
// enclosing list then finds its own comma or parenthesis.
void TVDBDDLTableManipulation::ParseIndexColumns(DDLIndexEntry& Entry) {
    if (Token->TokenType != tktLeftParenthesis || AtEnd()) {
        RaiseTokenExpected(VDBError::DDLColumnListParenthesis, "(");
    }
    for (;;) {
        ExpectNextToken(KindsNameOrKeyword, VDBError::DDLIndexField, VDBMsg::FieldNameExpected);
        // Each index has its own cap on columns, apart from the shared one in CheckEntryCount.
        if (static_cast<int32_t>(Entry.Fields.size()) >= MaxDefinitionEntries) {
            RaiseAtToken(VDBError::DDLUnexpectedToken, VDBMsg::UnexpectedToken);
        }
        TVDBIndexField Field;
        Field.FieldName = Token->Text;
        NextToken();
        // The modifiers may come in any order and number, and the last of a pair wins: DESC NOCASE
        // ASC gives an ascending, case-insensitive field.
        for (;;) {
            if (IsKeyword(kwAsc)) {
                Field.Descending = false;
            } else if (IsKeyword(kwDesc)) {
                Field.Descending = true;
            } else if (IsKeyword(kwCase)) {
                Field.CaseInsensitive = false;
            } else if (IsKeyword(kwNoCase)) {
                Field.CaseInsensitive = true;
            } else {
                break;
            }
            NextToken();
        }
        Entry.Fields.push_back(std::move(Field));
        if (AtListEnd()) return;
    }
}

void TVDBDDLTableManipulation::ParseColumnDefinition() {
    // Def refers to the record inside FieldDefs, which the parsers below fill in place. They add
    // index entries but no further column while the reference is in use.
    TSQLFieldDef& Def = FieldDefs.Add();
    // The IF NOT EXISTS prefix is recorded on this one column only; the column name must still
    // follow it.
    if (IsKeyword(kwIf)) {
        ExpectNextToken(0, -1, nullptr);
        if (!IsKeyword(kwNot)) RaiseTokenExpected(VDBError::DDLColumnIfNot, "NOT");
        ExpectNextToken(0, -1, nullptr);
        if (!IsKeyword(kwExists)) RaiseTokenExpected(VDBError::DDLColumnIfExists, "EXISTS");
        Def.IfNotExists = true;
        ExpectNextToken(KindsNameOrKeyword, VDBError::DDLColumnName, VDBMsg::FieldNameExpected);
    }
    Def.Name = Token->Text;
    ExpectNextToken(KindBit(tktString) | KindBit(tktBracketedString) | KindBit(tktReservedWord),
                    VDBError::DDLColumnType, VDBDDLMsg::FieldTypeExpected);
    ParseType(Def);
    ParseColumnOptions(Def);
}

// Takes the type name and what belongs to it in parentheses: options for an automatic type, a
// required size for a sized type, an optional size for the others except GUID.
void TVDBDDLTableManipulation::ParseType(TSQLFieldDef& Def) {
    Def.DataType = GetAdvancedDataTypeByName(Token->Text);
    if (Def.DataType == 0) {
        throw EVDBException::CreateFmt(VDBError::DDLUnknownType,
                                       "Unknown field type '%s' at line %d, column %d", Token->Text,
                                       Token->LineNum, Token->ColumnNum);
    }
    Def.HasDataType = true;
    NextToken();
    if (IsAutoincType(Def.DataType)) {
        // For an automatic type a parenthesis opens its options, never a size, so the method
        // returns before the size handling below.
        if (Token->TokenType == tktLeftParenthesis && !AtEnd()) ParseAutoincOptions(Def);
        return;
    }
    const bool SizeRequired = IsSizedType(Def.DataType);
    if (!SizeRequired) {
        // Other types may give a size, which the table then ignores; GUID
        // has a fixed one.
        TToken Next;
        // The look-ahead leaves the parenthesis unread unless an integer follows it, so whatever
        // else it opens is left to ParseColumnOptions.
        if (Def.DataType == adtGuid || Token->TokenType != tktLeftParenthesis || AtEnd() ||
            !Lexer.LookAhead(Next) || Next.TokenType != tktInt) {
            return;
        }
    }
    if (Token->TokenType != tktLeftParenthesis || AtEnd()) {
        RaiseAtToken(VDBError::DDLSizeParenthesis, VDBDDLMsg::LeftParenthesisExpected);
    }
    ExpectNextToken(KindBit(tktInt), VDBError::DDLSizeNumber,
                    "Decimal constant expected, but '%s' found at line %d, column %d");
    int32_t Size = 0;
    const char* First = Token->Text.data();
    const char* Last = First + Token->Text.size();
    // The whole token must convert and fit 32 bits: 20 passes, while 3000000000 is out of range
    // and is refused.
    const auto [End, Error] = std::from_chars(First, Last, Size);
    if (Error != std::errc() || End != Last) {
        RaiseAtToken(VDBError::DDLSizeNumber,
                     "Decimal constant expected, but '%s' found at line %d, column %d");
    }
    Def.Size = Size;
    Def.HasSize = true;
    ExpectNextToken(KindBit(tktRightParenthesis), VDBError::DDLSizeClose,
                    VDBDDLMsg::ParenthesisOrCommaExpected);
    NextToken();
}

// Reads the list after an automatic type, starting on its opening parenthesis. Options may come in
// any order, commas between them are skipped, and a repeated option overwrites the earlier value.
void TVDBDDLTableManipulation::ParseAutoincOptions(TSQLFieldDef& Def) {
    // Noted before the loop, because a type word in the list changes Def.DataType.
    const bool PlainAutoinc = Def.DataType == adtAutoInc;
    bool TypeGiven = false;
    // Each step goes through this check, so text that stops before the closing parenthesis raises
    // an error and is not taken as a finished list.
    const auto NextOrEnd = [this] {
        if (!NextToken()) {
            throw EVDBException::CreateFmt(VDBError::DDLAutoincEnd, VDBSQLMsg::UnexpectedEnd,
                                           Token->LineNum, Token->ColumnNum);
        }
    };
    for (;;) {
        NextOrEnd();
        if (Token->TokenType == tktRightParenthesis) break;
        if (Token->TokenType == tktComma) continue;
        if (IsKeyword(kwIncrement)) {
            NextOrEnd();
            // ParseInteger leaves the token on the number, and the NextOrEnd at the top of the
            // loop moves past it.
            Def.Increment = ParseInteger();
            Def.HasIncrement = true;
        } else if (IsKeyword(kwInitialValue) || IsKeyword(kwStartValue)) {
            NextOrEnd();
            Def.InitialValue = ParseInteger();
            Def.HasInitialValue = true;
        } else if (IsKeyword(kwMinValue)) {
            NextOrEnd();
            Def.AutoincMinValue = ParseInteger();
            Def.HasAutoincMinValue = true;
        } else if (IsKeyword(kwMaxValue)) {
            NextOrEnd();
            Def.AutoincMaxValue = ParseInteger();
            Def.HasAutoincMaxValue = true;
        } else if (IsKeyword(kwNoMinValue)) {
            // The absence of a bound is stored as a bound of its own, 0 here and the largest
            // 64-bit value for the maximum, with the flag set so that it replaces what the table's
            // field held.
            Def.AutoincMinValue = 0;
            Def.HasAutoincMinValue = true;
        } else if (IsKeyword(kwNoMaxValue)) {
            Def.AutoincMaxValue = INT64_MAX;
            Def.HasAutoincMaxValue = true;
        } else if (IsKeyword(kwCycled) || IsKeyword(kwNoCycled)) {
            Def.Cycled = IsKeyword(kwCycled);
            Def.HasCycled = true;
        } else {
            // Only a plain AUTOINC may name its integer type, and only once: LARGEINT turns it
            // into adtAutoIncLargeInt, and a second type word is refused as unsupported. For the
            // other automatic types an unknown word is an unexpected token.
            const uint8_t Type = PlainAutoinc && !TypeGiven ? AutoincTypeOfWord(Upper(Token->Text)) : 0;
            if (Type == 0) {
                if (PlainAutoinc) {
                    throw EVDBException::CreateFmt(
                        VDBError::DDLAutoincType,
                        "Unsupported Autoinc DataType (%s) found at line %d, column %d", Token->Text,
                        Token->LineNum, Token->ColumnNum);
                }
                RaiseAtToken(VDBError::DDLAutoincOption, VDBMsg::UnexpectedToken);
            }
            Def.DataType = Type;
            TypeGiven = true;
        }
    }
    NextToken();
}

// Reads an integer with an optional minus sign, which the lexer gives as a token of its own. The
// caller has to move on from the number itself.
int64_t TVDBDDLTableManipulation::ParseInteger() {
    std::string Text;
    if (Token->TokenType == tktString && Token->Text == "-") {
        const TToken* Sign = Token;
        NextToken();
        if (Token->TokenType != tktInt || AtEnd()) {
            // Puts the error on the minus sign, not on the token after it.
            Token = Sign;
            RaiseAtToken(VDBError::DDLIntegerExpected, VDBSQLMsg::IntegerExpected);
        }
        Text = "-";
    } else if (Token->TokenType != tktInt || AtEnd()) {
        RaiseAtToken(VDBError::DDLIntegerExpected, VDBSQLMsg::IntegerExpected);
    }
    // The sign is joined to the digits before conversion, so -9223372036854775808 is accepted
    // although its digits alone overflow 64 bits.
    Text += Token->Text;
    int64_t Value = 0;
    const auto [End, Error] = std::from_chars(Text.data(), Text.data() + Text.size(), Value);
    if (Error != std::errc() || End != Text.data() + Text.size()) {
        RaiseAtToken(VDBError::DDLIntegerRange, VDBSQLMsg::IntegerExpected);
    }
    return Value;
}

// Checks that the token after an option can start another option or close the column. The end of
// the text passes here, and within a column list AtListEnd then reports it.
void TVDBDDLTableManipulation::CheckOptionEnd() {
    if (AtEnd()) return;
    if (!IsOfKind(*Token, KindsNameOrKeyword | KindBit(tktComma) | KindBit(tktRightParenthesis))) {
        RaiseAtToken(VDBError::DDLColumnOptionEnd, VDBDDLMsg::ParenthesisOrCommaExpected);
    }
}

// Reads options until a comma, a closing parenthesis or the end, and leaves that token for
// AtListEnd. A repeated option overwrites the earlier one, except DEFAULT, which ParseDefault
// refuses the second time.
void TVDBDDLTableManipulation::ParseColumnOptions(TSQLFieldDef& Def) {
    const auto IntegerOption = [this](int64_t Low, int64_t High) {
        ExpectNextToken(0, -1, nullptr);
        const int64_t Value = ParseInteger();
        // The caller's bounds are checked before it narrows the value, so the casts to 32 and 8
        // bits below lose nothing.
        if (Value < Low || Value > High) {
            RaiseAtToken(VDBError::DDLIntegerRange, VDBSQLMsg::IntegerExpected);
        }
        NextToken();
        CheckOptionEnd();
        return Value;
    };
    // Turns PRIMARY or UNIQUE on a column into a one-field index entry, ascending and
    // case-sensitive. It counts towards the shared limit, so a column with such an option takes
    // two places.
    const auto ColumnIndex = [this, &Def](bool Primary) {
        DDLIndexEntry Entry;
        Entry.Primary = Primary;
        Entry.Unique = !Primary;
        Entry.Fields.push_back(TVDBIndexField{Def.Name, false, false});
        CheckEntryCount();
        IndexEntries.push_back(std::move(Entry));
    };
    while (!AtEnd() && Token->TokenType != tktComma && Token->TokenType != tktRightParenthesis) {
        if (IsKeyword(kwNot)) {
            ExpectNextToken(KindBit(tktReservedWord), VDBError::DDLNotKeyword,
                            VDBMsg::NullExpectedForNotNull);
            if (!IsKeyword(kwNull)) {
                RaiseAtToken(VDBError::NullExpectedForNotNull, VDBMsg::NullExpectedForNotNull);
            }
            Def.Required = true;
            Def.HasRequired = true;
            NextToken();
            CheckOptionEnd();
        } else if (IsKeyword(kwNull)) {
            Def.Required = false;
            // An explicit NULL sets the flag too, so CopyFieldDef writes Required as false and
            // does not keep the target's value.
            Def.HasRequired = true;
            NextToken();
            CheckOptionEnd();
        } else if (IsKeyword(kwDefault)) {
            ParseDefault(Def);
        } else if (IsKeyword(kwMinValue) || IsKeyword(kwMaxValue)) {
            const bool Min = IsKeyword(kwMinValue);
            ExpectNextToken(0, -1, nullptr);
            // Bounds on a column are read as integers only, whatever the column's type.
            TVDBVariant& Bound = Min ? Def.MinValue : Def.MaxValue;
            Bound.SetAsLargeInt(ParseInteger());
            (Min ? Def.HasMinValue : Def.HasMaxValue) = true;
            NextToken();
        } else if (IsKeyword(kwNoMinValue) || IsKeyword(kwNoMaxValue)) {
            // The bound is cleared but its flag is set, so CopyFieldDef passes the Null on and
            // thereby removes a bound the target had.
            const bool Min = IsKeyword(kwNoMinValue);
            (Min ? Def.MinValue : Def.MaxValue).Clear(0);
            (Min ? Def.HasMinValue : Def.HasMaxValue) = true;
            NextToken();
        } else if (IsKeyword(kwPrimary)) {
            NextToken();
            // KEY may be left out, as in the index clause.
            if (IsKeyword(kwKey)) NextToken();
            ColumnIndex(true);
        } else if (IsKeyword(kwUnique)) {
            NextToken();
            ColumnIndex(false);
        } else if (IsKeyword(kwBlobBlockSize)) {
            Def.BlobBlockSize = static_cast<int32_t>(IntegerOption(1, INT32_MAX));
            Def.HasBlobBlockSize = true;
        } else if (IsKeyword(kwBlobCompressionMode)) {
            Def.BlobCompressionMode = static_cast<uint8_t>(IntegerOption(0, UINT8_MAX));
            Def.HasBlobCompressionMode = true;
        } else if (IsKeyword(kwBlobCompressionAlgorithm)) {
            ExpectNextToken(0, -1, nullptr);
            Def.BlobCompressionAlgorithm = StrToCompressionAlgorithm(Token->Text);
            Def.HasBlobCompressionAlgorithm = true;
            NextToken();
            CheckOptionEnd();
        } else {
            // A word that is none of the options above is passed over, provided that what follows
            // can continue or close the column.
            NextToken();
            CheckOptionEnd();
        }
    }
}

// Stores a default in one of three forms: the bare word NOW, quoted text, or an expression. An
// expression is kept as text if it reads the clock and is otherwise evaluated here, once.
void TVDBDDLTableManipulation::ParseDefault(TSQLFieldDef& Def) {
    ExpectNextToken(0, -1, nullptr);
    if (Def.HasDefaultValue) {
        throw EVDBException::CreateFmt(VDBError::DDLDefaultTwice,
                                       "default value for column '%s' declared twice", Def.Name);
    }
    Def.HasDefaultValue = true;
    const bool IsQuoted = Token->TokenType == tktQuotedString;
    // The keyword and the quoted word, in any case, both become the bare text NOW. Other quoted
    // text keeps its quotes in the stored value, which tells the two apart.
    if (IsKeyword(kwNow) || (IsQuoted && Upper(Token->Text) == "NOW")) {
        Def.DefaultValue.SetAsString("NOW");
        NextToken();
        CheckOptionEnd();
        return;
    }
    if (IsQuoted) {
        // Held as the quoted text: the table reads it back as that text,
        // never as a word that happens to evaluate to something else.
        Def.DefaultValue.SetAsString(Quoted(Token->Text, '"'));
        NextToken();
        CheckOptionEnd();
        return;
    }
    // Copied because Token moves on while the expression is parsed, and the error messages below
    // name the place where it began.
    const TToken Start = *Token;
    const int32_t StartPosition = Lexer.GetPosition();
    TVDBSQLExpression Expression;
    Expression.Options = ExpressionOptions();
    Expression.ParseValueExpression(Lexer);
    // The expression was read straight from the lexer, so Token has to be brought up to date
    // before AtEnd and the callers look at it.
    RefreshToken();
    if (Expression.IsEmpty()) {
        throw EVDBException::CreateFmt(VDBError::DDLDefaultExpression,
                                       "Error parsing parameter '%s' at line %d, column %d",
                                       Start.Text, Start.LineNum, Start.ColumnNum);
    }
    // A default that reads the clock is kept as its expression, so each new
    // record gets the time of its own insertion, not that of CREATE TABLE.
    const TSQLCommand& Command = Lexer.GetCommand(Lexer.GetCurrentCommand());
    // The lexer stands on the first token after the expression, which the loop leaves out; at the
    // end of the command there is none, so the token count is the limit.
    const int32_t EndPosition = AtEnd() ? Command.NumTokens() : Lexer.GetPosition();
    bool ReadsClock = false;
    std::string Text;
    // Rebuilds the expression from its tokens with single spaces between them, so 1+NOW becomes "1
    // + NOW". The same pass looks for a clock word anywhere in it, not just at its start.
    for (int32_t I = StartPosition; I < EndPosition; ++I) {
        const TToken& Part = Command.Tokens[static_cast<size_t>(I)];
        for (int32_t Id : ClockKeywords) ReadsClock = ReadsClock || IsReservedWordToken(Part, Id);
        if (!Text.empty()) Text += ' ';
        // The token text lacks its quotes, so they are put back with inner ones doubled; a
        // parameter is written the same way, as a literal and not as a reference.
        if (Part.TokenType == tktQuotedString || Part.TokenType == tktParameter) {
            Text += Quoted(TokenValueText(Part), '\'');
        } else if (Part.TokenType == tktBracketedString) {
            // Quoted puts a closing bracket at both ends; substr drops the first, and an opening
            // one takes its place. The name a]b becomes [a]]b].
            Text += "[" + Quoted(Part.Text, ']').substr(1);
        } else {
            Text += Part.Text;
        }
    }
    if (ReadsClock) {
        Def.DefaultValue.SetAsString(Text);
        return;
    }
    const TVDBVariant* Value = nullptr;
    try {
        // Any failure while evaluating ends in the same error as an empty expression, with the
        // position of the default and not the inner cause.
        Value = Expression.GetValue(true);
    } catch (const std::exception&) {
        Value = nullptr;
    }
    if (Value == nullptr) {
        throw EVDBException::CreateFmt(VDBError::DDLDefaultExpression,
                                       "Error parsing parameter '%s' at line %d, column %d",
                                       Start.Text, Start.LineNum, Start.ColumnNum);
    }
    // A Null default keeps HasDefaultValue set, so it still replaces the default of the target
    // field.
    if (Value->IsNull()) {
        Def.DefaultValue.Clear(0);
    } else if (Value->IsString() || Value->IsWideString()) {
        // Text results are quoted like a literal so that they are not read back as an expression;
        // other values keep their type, so 2 + 3 is stored as the number 5.
        Def.DefaultValue.SetAsString(Quoted(Value->GetAsString(), '"'));
    } else {
        Def.DefaultValue.Assign(*Value, true);
    }
}

// Builds a table component for the target that was read, together with a database component when a
// file was named. Both are returned in one object, since the table finds that database by its
// name.
TVDBTargetTable TVDBDDLTableManipulation::PrepareTable(TVDBDataSet* AQuery, bool BuildFieldDefs) {
    TVDBTargetTable Target;
    const std::string SessionName = AQuery != nullptr ? AQuery->GetSessionName() : std::string();
    // A named database file is where the table is, also for a query on the
    // in-memory database.
    const bool InMemory = InMemoryTarget || (DatabaseFileName.empty() && QueryInMemory());
    // Only a named file needs a database of its own; otherwise the table uses the in-memory
    // database or the one of the query.
    if (!DatabaseFileName.empty() && !InMemory) {
        Target.Database = MakeFileDatabase(AQuery, DatabaseFileName, Password, "ExternalDb");
    }
    Target.Table = std::make_unique<TVDBTable>(AQuery != nullptr ? AQuery->Owner() : nullptr);
    TVDBTable& Table = *Target.Table;
    Table.SetSessionName(SessionName);
    // A table of the in-memory database is looked for there, also when the
    // query works on a database file.
    if (InMemory) {
        Table.SetDatabaseName("MEMORY");
    } else if (Target.Database) {
        Table.SetDatabaseName(Target.Database->GetDatabaseName());
    } else if (AQuery != nullptr) {
        // Without a query, a named file or an in-memory target, the database name is left unset.
        Table.SetDatabaseName(AQuery->GetDatabaseName());
    }
    Table.SetTableName(TableName);
    Table.SetInMemory(InMemory);
    // Replaces the table's field list with the parsed columns in the order they were written.
    // Without the flag the list is untouched, and indexes are left to BuildIndexDefs in either
    // case.
    if (BuildFieldDefs) {
        Table.AdvFieldDefs.Clear();
        for (int32_t I = 0; I < FieldDefs.Count(); ++I) {
            CopyFieldDef(Table.AdvFieldDefs.AddFieldDef(), FieldDefs[I]);
        }
    }
    return Target;
}

// Copies the name and just those properties whose flag is set, so everything the statement did not
// mention keeps the value Target already had.
void TVDBDDLTableManipulation::CopyFieldDef(TVDBAdvFieldDef& Target, const TSQLFieldDef& Source) {
    Target.Name = Source.Name;
    if (Source.HasDataType) Target.DataType = Source.DataType;
    if (Source.HasSize) Target.Size = Source.Size;
    if (Source.HasRequired) Target.Required = Source.Required;
    if (Source.HasIncrement) Target.AutoincIncrement = Source.Increment;
    if (Source.HasInitialValue) Target.AutoincInitialValue = Source.InitialValue;
    if (Source.HasAutoincMinValue) Target.AutoincMinValue = Source.AutoincMinValue;
    if (Source.HasAutoincMaxValue) Target.AutoincMaxValue = Source.AutoincMaxValue;
    if (Source.HasCycled) Target.AutoincCycled = Source.Cycled;
    if (Source.HasBlobBlockSize) Target.BlobBlockSize = Source.BlobBlockSize;
    if (Source.HasBlobCompressionAlgorithm) {
        Target.BlobCompressionAlgorithm = Source.BlobCompressionAlgorithm;
    }
    if (Source.HasBlobCompressionMode) Target.BlobCompressionMode = Source.BlobCompressionMode;
    if (Source.HasDefaultValue) Target.DefaultValue.Assign(Source.DefaultValue, true);
    if (Source.HasMinValue) Target.MinValue.Assign(Source.MinValue, true);
    if (Source.HasMaxValue) Target.MaxValue.Assign(Source.MaxValue, true);
}

// Turns the parsed entries into index definitions on the table, adding each to both AdvIndexDefs
// and RestructureIndexDefs.
void TVDBDDLTableManipulation::BuildIndexDefs(TVDBTable& Table) const {
    Table.IndexDefs().Clear();
    for (const DDLIndexEntry& Entry : IndexEntries) {
        TVDBAdvIndexDef Def;
        Def.Name = Entry.IndexName;
        if (Def.Name.empty()) {
            // A made-up name joins a prefix and the fields: a primary key on Id is "C_PK$Id", a
            // unique index on A and B is "C_Unique$A$B", and a plain one is "i$A$B".
            Def.Name = Entry.Primary ? "C_PK" : Entry.Unique ? "C_Unique" : "i";
            for (const TVDBIndexField& Field : Entry.Fields) Def.Name += "$" + Field.FieldName;
        }
        for (const TVDBIndexField& Field : Entry.Fields) {
            // Fields lists every column, the other two lists only those with the modifier: (A
            // DESC, B NOCASE) gives Fields "A;B", DescFields "A" and CaseInsFields "B".
            AppendIndexListItem(Def.Fields, Field.FieldName);
            if (Field.CaseInsensitive) AppendIndexListItem(Def.CaseInsFields, Field.FieldName);
            if (Field.Descending) AppendIndexListItem(Def.DescFields, Field.FieldName);
        }
        // Primary is tested first, so an entry gets exactly one of the three option values.
        Def.Options = Entry.Primary  ? TIndexOptions(ixPrimary)
                      : Entry.Unique ? TIndexOptions(ixUnique)
                                     : TIndexOptions(0);
        Table.AdvIndexDefs.AddIndexDef().Assign(Def);
        Table.RestructureIndexDefs.AddIndexDef().Assign(Def);
    }
}
