// The SQL scanner and the token cursor.
#include "db/expr/lexer.h"

#include <algorithm>
#include <cctype>
#include <string_view>

#include "db/expr/expr_errors.h"
#include "db/foundation/errors/exception.h"
#include "db/foundation/values/vdb_variant.h"

namespace {

bool IsWhitespace(char C) {
    return C == ' ' || C == '\t' || C == '\r' || C == '\n';
}

bool IsDigit(char C) {
    return C >= '0' && C <= '9';
}

// Characters that continue a bare word whatever came before them in it:
// letters, digits, the underscore and every byte past ASCII.
bool IsWordCharacter(char C) {
    const unsigned char U = static_cast<unsigned char>(C);
    return (U >= 'a' && U <= 'z') || (U >= 'A' && U <= 'Z') || IsDigit(C) || C == '_' || U >= 0x80;
}

// Characters that always start a token of their own.
bool IsBreakCharacter(char C) {
    switch (C) {
        case '>':
        case '<':
        case '=':
        case '(':
        case ')':
        case ',':
        case '/':
        case '*':
        case ':':
        case '?':
        case '|':
            return true;
        default:
            return false;
    }
}

}  // namespace

// One pass over the text. Positions are 1-based; a line feed starts a new
// line, a carriage return takes no column, every other character one.
class TVDBLexerScanner {
public:
    TVDBLexerScanner(TVDBLexer& Lexer) : Lexer(Lexer), Text(Lexer.Text), Length(Text.size()) {}

    void Run() {
        while (Pos < Length) {
            const char C = Text[Pos];
            // Whitespace between tokens ends nothing and starts nothing.
            if (!InToken && IsWhitespace(C)) {
                Step();
                continue;
            }
            const char Next = Pos + 1 < Length ? Text[Pos + 1] : ' ';
            if (C == ';') {
                EndCommand();
                Step();
                continue;
            }
            if (C == '-' && Next == '-') {
                SkipLineComment();
                continue;
            }
            if (C == '/' && Next == '*') {
                SkipBlockComment();
                continue;
            }
            if (BeginsToken(C)) {
                EndToken();
                BeginToken(C, Next);
                continue;
            }
            if (IsWhitespace(C)) {
                EndToken();
                Step();
                continue;
            }
            AppendToToken(C);
            SkipPlainRun();
        }
        EndCommand();
    }

private:
    // Moves past the character at Pos, counting lines and columns.
    void Step() {
        const char C = Text[Pos];
        if (C == '\n') {
            ++Line;
            Column = 1;
        } else if (C != '\r') {
            ++Column;
        }
        Previous = C;
        ++Pos;
    }

    void SkipLineComment() {
        EndToken();
        ++Line;
        Column = 1;
        while (Pos < Length && Text[Pos] != '\n') ++Pos;
        if (Pos < Length) ++Pos;
        Previous = ' ';
    }

    // An unclosed block comment runs to the end of the text without error.
    void SkipBlockComment() {
        EndToken();
        Column += 2;
        Pos += 2;
        while (Pos < Length) {
            if (Text[Pos] == '*' && Pos + 1 < Length && Text[Pos + 1] == '/') {
                Column += 2;
                Pos += 2;
                break;
            }
            Step();
        }
        Previous = ' ';
    }

    bool BeginsToken(char C) const {
        if (!InToken) return !IsWhitespace(C);
        if (IsBreakCharacter(C)) return true;
        const TTokenType Kind = Token.TokenType;
        if (C == '.' && Kind != tktInt) return true;
        // A full stop followed by a digit is a number; followed by anything
        // else it qualifies a name. Whitespace only ends it.
        if (Kind == tktDot && !IsDigit(C) && !IsWhitespace(C)) return true;
        if (Kind == tktString && (C == '+' || C == '-')) return true;
        if (Kind == tktInt && (C == '+' || C == '-') &&
            std::toupper(static_cast<unsigned char>(Previous)) != 'E') {
            return true;
        }
        return false;
    }

    // The token's text is taken as one slice of the input when it ends
    // (EndToken), so a character added here is only stepped over.
    void AppendToToken(char C) {
        if (Token.TokenType == tktInt && !IsDigit(C) && C != '.' && C != 'E' && C != 'e' &&
            C != '+' && C != '-') {
            throw EVDBException::CreateFmt(VDBError::LexerInvalidNumericSymbol,
                                           VDBExprMsg::InvalidNumericSymbol, std::string(1, C),
                                           Line, Column);
        }
        if (Token.TokenType == tktDot && IsDigit(C)) Token.TokenType = tktInt;
        Step();
    }

    // The rest of a name's letters, digits and underscores, or of a
    // number's digits, in one go: each would only be added to the token as
    // AppendToToken adds it, on one line and one column each.
    void SkipPlainRun() {
        if (!InToken) return;
        size_t End = Pos;
        if (Token.TokenType == tktString) {
            while (End < Length && IsWordCharacter(Text[End])) ++End;
        } else if (Token.TokenType == tktInt) {
            while (End < Length && IsDigit(Text[End])) ++End;
        } else {
            return;
        }
        if (End == Pos) return;
        Column += static_cast<int32_t>(End - Pos);
        Previous = Text[End - 1];
        Pos = End;
    }

    void BeginToken(char C, char Next) {
        if (!CommandStarted) {
            // Room for a short statement's tokens without a regrowth; no
            // more, as a block past the allocator's small sizes costs more
            // than the regrowths it saves.
            Lexer.Commands.emplace_back().Tokens.reserve(
                std::min<size_t>((Length - Pos) / 4 + 4, 16));
            CommandStarted = true;
            Depth = 0;
        }
        // Every field EndToken reads is set afresh; the text only when
        // quoting builds it.
        Token.TokenType = tktString;
        Token.ReservedWordId = SQLNoReservedWord;
        Token.ParamValue = nullptr;
        Token.Text.clear();
        TokenStart = Pos;
        TextBuilt = false;
        Token.LineNum = Line;
        Token.ColumnNum = Column;
        InToken = true;
        Step();
        switch (C) {
            case '\'':
            case '"':
                Token.TokenType = tktQuotedString;
                ReadQuoted(C, false);
                EndToken();
                return;
            case '[':
                Token.TokenType = tktBracketedString;
                ReadQuoted(']', false);
                EndToken();
                MarkLastTokenNoKeyword();
                return;
            case '`':
                ReadQuoted('`', true);
                EndToken(true);
                MarkLastTokenNoKeyword();
                return;
            case ':':
                if (Next == '\'' || Next == '"' || Next == '[') {
                    Token.Text.assign(1, C);
                    Step();
                    ReadQuoted(Next == '[' ? ']' : Next, false);
                    EndToken();
                    return;
                }
                return;  // ":name" grows until the next boundary
            case '(':
                Token.TokenType = tktLeftParenthesis;
                ++Depth;
                OpenLine = Token.LineNum;
                OpenColumn = Token.ColumnNum;
                EndToken();
                return;
            case ')':
                Token.TokenType = tktRightParenthesis;
                --Depth;
                CloseLine = Token.LineNum;
                CloseColumn = Token.ColumnNum;
                EndToken();
                return;
            case ',':
                Token.TokenType = tktComma;
                EndToken();
                return;
            case '.':
                Token.TokenType = tktDot;
                return;
            case '-':
            case '+':
            case '*':
            case '/':
            case '=':
                EndToken();
                return;
            case '|':
                if (Next == '|') TakePairCharacter();
                EndToken();
                return;
            case '<':
                if (Next == '=' || Next == '>') TakePairCharacter();
                EndToken();
                return;
            case '>':
                if (Next == '=') TakePairCharacter();
                EndToken();
                return;
            default:
                if (IsDigit(C)) Token.TokenType = tktInt;
                // The name's or number's plain characters, as the scan
                // would add them one by one before its next boundary.
                SkipPlainRun();
                return;
        }
    }

    void TakePairCharacter() { Step(); }

    // Reads quoted text up to Closing; a doubled Closing stands for one.
    // With Backslash, a backslash is dropped and the character after it
    // taken as it is (a backtick still closes unless doubled).
    void ReadQuoted(char Closing, bool Backslash) {
        TextBuilt = true;
        InString = true;
        QuoteLine = Token.LineNum;
        QuoteColumn = Token.ColumnNum;
        while (Pos < Length) {
            char C = Text[Pos];
            if (Backslash && C == '\\') {
                Step();
                if (Pos >= Length) break;
                C = Text[Pos];
                if (C != Closing) {
                    Token.Text += C;
                    Step();
                    continue;
                }
            }
            if (C == Closing) {
                if (Pos + 1 < Length && Text[Pos + 1] == Closing) {
                    Token.Text += Closing;
                    Step();
                    Step();
                    continue;
                }
                Step();
                InString = false;
                return;
            }
            Token.Text += C;
            Step();
        }
    }

    void MarkLastTokenNoKeyword() {
        Lexer.Commands.back().Tokens.back().ReservedWordId = SQLNoReservedWord;
    }

    // A quoted name is a name: it is never taken for a parameter marker.
    void EndToken(bool QuotedName = false) {
        if (!InToken) return;
        InToken = false;
        const std::string_view Slice =
            TextBuilt ? std::string_view(Token.Text)
                      : std::string_view(Text).substr(TokenStart, Pos - TokenStart);
        if (Token.TokenType == tktInt && Slice.find_first_of(".Ee") != std::string_view::npos) {
            Token.TokenType = tktFloat;
        } else if (Token.TokenType == tktString) {
            const char First = Slice.empty() ? '\0' : Slice[0];
            if (!QuotedName && (First == ':' || First == '?')) {
                if (!TextBuilt) Token.Text.assign(Slice);
                TextBuilt = true;
                ResolveParameter(First);
            } else {
                const int32_t Id = GetSQLReservedWordId(Slice);
                if (Id != SQLNoReservedWord) {
                    Token.TokenType = tktReservedWord;
                    Token.ReservedWordId = static_cast<int16_t>(Id);
                }
            }
        }
        if (++TokenCount > TVDBLexer::MaxTokenCount) {
            throw EVDBException::CreateFmt(VDBError::LexerTooManyTokens, VDBExprMsg::TooManyTokens,
                                           TVDBLexer::MaxTokenCount);
        }
        // The text made once, in its place in the list: a string made
        // from the slice costs less than one assigned into.
        Lexer.Commands.back().Tokens.push_back(
            TToken{Token.TokenType, Token.ReservedWordId,
                   TextBuilt ? std::move(Token.Text) : std::string(Slice), Token.ParamValue,
                   Token.LineNum, Token.ColumnNum});
    }

    // ":name" by name; "?" by its position over the whole text, named
    // Param1, Param2, ... (whatever follows the "?" is ignored).
    void ResolveParameter(char Marker) {
        const TVDBSQLParam* Param = nullptr;
        if (Marker == ':') {
            Token.Text.erase(0, 1);
            if (Lexer.Params) Param = Lexer.Params->FindParam(Token.Text);
        } else {
            if (Lexer.Params) Param = Lexer.Params->GetParam(PositionalCount);
            ++PositionalCount;
            Token.Text = "Param" + std::to_string(PositionalCount);
        }
        if (!Param) {
            throw EVDBException::CreateFmt(VDBError::LexerParameterNotFound,
                                           VDBExprMsg::ParameterNotFound, Token.Text);
        }
        auto Value = std::make_unique<TVDBVariant>();
        Value->Assign(*Param, true);
        Token.ParamValue = Lexer.AdoptParamValue(std::move(Value));
        Token.TokenType = tktParameter;
    }

    // Only the balance at the end of the command counts.
    void EndCommand() {
        EndToken();
        CommandStarted = false;
        if (Depth > 0) {
            throw EVDBException::CreateFmt(VDBError::LexerMissingRightParenthesis,
                                           VDBExprMsg::MissingRightParenthesis, OpenLine,
                                           OpenColumn);
        }
        if (Depth < 0) {
            throw EVDBException::CreateFmt(VDBError::LexerUnexpectedRightParenthesis,
                                           VDBExprMsg::UnexpectedRightParenthesis, CloseLine,
                                           CloseColumn);
        }
        if (InString) {
            throw EVDBException::CreateFmt(VDBError::LexerUnterminatedString,
                                           VDBExprMsg::UnterminatedString, QuoteLine, QuoteColumn);
        }
    }

    TVDBLexer& Lexer;
    const std::string& Text;
    const size_t Length;
    size_t Pos = 0;
    int32_t Line = 1;
    int32_t Column = 1;
    bool InToken = false;
    bool InString = false;
    bool CommandStarted = false;
    char Previous = ' ';
    int32_t Depth = 0;
    int32_t OpenLine = 0, OpenColumn = 0, CloseLine = 0, CloseColumn = 0;
    int32_t QuoteLine = 0, QuoteColumn = 0;
    int32_t PositionalCount = 0;
    int32_t TokenCount = 0;
    TToken Token;
    // Where the token under construction began; its text is the input from
    // there to the scan position unless quoting built it (TextBuilt).
    size_t TokenStart = 0;
    bool TextBuilt = false;
};

TVDBLexer::TVDBLexer(const std::string& SQLText, const TVDBSQLParams* SQLParams)
    : Params(SQLParams) {
    if (SQLText.size() > static_cast<size_t>(MaxTextLength)) {
        throw EVDBException::CreateFmt(VDBError::LexerTextTooLong, VDBExprMsg::TextTooLong,
                                       static_cast<int64_t>(SQLText.size()), MaxTextLength);
    }
    Text = SQLText;
    TVDBLexerScanner(*this).Run();
    CurrentCommand = -1;
    for (TSQLCommand& Command : Commands) Command.CurrentToken = 0;
}

TVDBLexer::~TVDBLexer() = default;

TVDBVariant* TVDBLexer::AdoptParamValue(std::unique_ptr<TVDBVariant> Value) {
    ParamValues.push_back(std::move(Value));
    return ParamValues.back().get();
}

bool TVDBLexer::NextCommand() {
    if (CurrentCommand < CommandCount()) ++CurrentCommand;
    return CurrentCommand < CommandCount();
}

bool TVDBLexer::SetCurrentCommand(int32_t Index) {
    if (Index < 0 || Index >= CommandCount()) return false;
    CurrentCommand = Index;
    return true;
}

bool TVDBLexer::GetCurrentToken(TToken& Token) const {
    if (const TToken* Found = TokenAt(GetPosition())) {
        Token = *Found;
        return true;
    }
    Token.TokenType = tktNone;
    return false;
}

bool TVDBLexer::GetNextToken(TToken& Token) {
    if (const TToken* Found = StepToNext()) {
        Token = *Found;
        return true;
    }
    Token.TokenType = tktNone;
    Token.Text.clear();
    return false;
}

bool TVDBLexer::LookAhead(TToken& Token) const {
    if (const TToken* Found = TokenAt(int64_t{GetPosition()} + 1)) {
        Token = *Found;
        return true;
    }
    Token.TokenType = tktNone;
    Token.Text.clear();
    return false;
}

bool TVDBLexer::SetPosition(int32_t Position, TToken& Token) {
    Seek(Position);
    return GetCurrentToken(Token);
}

bool TVDBLexer::Seek(int32_t Position) {
    TSQLCommand* Command = Current();
    if (!Command) return false;
    Command->CurrentToken = Position;
    return TokenAt(Position) != nullptr;
}

void TVDBLexer::AddCommand() {
    Commands.emplace_back();
    CurrentCommand = CommandCount() - 1;
}

void TVDBLexer::AddToken(const TToken& Token) {
    if (!Current()) AddCommand();
    TSQLCommand& Command = *Current();
    Command.Tokens.push_back(Token);
    Command.CurrentToken = Command.NumTokens() - 1;
}

int32_t GetReservedWordId(const std::string& Text) {
    const int32_t Id = GetSQLReservedWordId(Text);
    return Id == SQLNoReservedWord ? -1 : Id;
}
