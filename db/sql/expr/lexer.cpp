// The SQL scanner and the token cursor.
#include "db/sql/expr/lexer.h"

#include <algorithm>
#include <cctype>

#include "db/foundation/errors/exception.h"
#include "db/foundation/values/vdb_variant.h"
#include "db/sql/expr/expr_errors.h"

namespace {

// Splits SQL text into commands made of tokens, then serves those tokens through a cursor. The
// lexer's constructor stores the text and runs the scanner over all of it, so lexical errors
// surface there and not while tokens are being read. The scanner keeps at most one token open: a
// character extends it, ends it or starts the next, and ending it settles its final type and
// appends it to the current command. The cursor then stands before the first command, so
// NextCommand or SetCurrentCommand has to be called before tokens can be read. Values of
// parameters are owned by the lexer, and tokens only point to them.
bool IsWhitespace(char C) {
    return C == ' ' || C == '\t' || C == '\r' || C == '\n';
}

bool IsDigit(char C) {
    return C >= '0' && C <= '9';
}

// Characters that always start a token of their own.
bool IsBreakCharacter(char C) {
    // The full stop, plus and minus are missing on purpose: whether they start a token depends on
    // the one that is open, which BeginsToken examines.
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
    // Text refers to the lexer's own string and Length is taken from it at once, so the lexer must
    // have stored its text before it creates a scanner.
    TVDBLexerScanner(TVDBLexer& Lexer) : Lexer(Lexer), Text(Lexer.Text), Length(Text.size()) {}

    void Run() {
        while (Pos < Length) {
            const char C = Text[Pos];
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
                // The open token has to be appended first, because BeginToken overwrites it.
                EndToken();
                BeginToken(C, Next);
                continue;
            }
            if (IsWhitespace(C)) {
                EndToken();
                Step();
                continue;
            }
            // A token is open whenever this is reached: without one, BeginsToken accepts every
            // character that is not whitespace.
            AppendToToken(C);
        }
        // The last command needs no semicolon, and its parentheses and quotes are checked here.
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
        // Line and column are set in advance because the loop below moves Pos without Step, and
        // the line feed is skipped the same way.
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
        // In 1.5 the full stop belongs to the number, while in a.b it starts a token of its own.
        if (C == '.' && Kind != tktInt) return true;
        // A full stop followed by a digit is a number; followed by anything
        // else it qualifies a name. Whitespace only ends it.
        if (Kind == tktDot && !IsDigit(C) && !IsWhitespace(C)) return true;
        if (Kind == tktString && (C == '+' || C == '-')) return true;
        // A sign continues a number only straight after its exponent letter: 1E-2 stays one token,
        // 1-2 becomes three.
        if (Kind == tktInt && (C == '+' || C == '-') &&
            std::toupper(static_cast<unsigned char>(Previous)) != 'E') {
            return true;
        }
        return false;
    }

    void AppendToToken(char C) {
        // In 12ab the letter a is refused, and the error gives the position of that letter rather
        // than of the number. Signs arrive here only after an E, since BeginsToken splits them off
        // elsewhere.
        if (Token.TokenType == tktInt && !IsDigit(C) && C != '.' && C != 'E' && C != 'e' &&
            C != '+' && C != '-') {
            throw EVDBException::CreateFmt(VDBError::LexerInvalidNumericSymbol,
                                           VDBExprMsg::InvalidNumericSymbol, std::string(1, C),
                                           Line, Column);
        }
        // For .5 the token starts as a full stop and becomes a number at the 5; EndToken later
        // makes it a float because of the stop in its text.
        if (Token.TokenType == tktDot && IsDigit(C)) Token.TokenType = tktInt;
        Token.Text += C;
        Step();
    }

    void BeginToken(char C, char Next) {
        // A command is created by its first token, so blank stretches and extra semicolons leave
        // no empty commands: a;;b gives two.
        if (!CommandStarted) {
            // Room for a short statement's tokens without a regrowth; no
            // more, as a block past the allocator's small sizes costs more
            // than the regrowths it saves.
            Lexer.Commands.emplace_back().Tokens.reserve(
                std::min<size_t>((Length - Pos) / 4 + 4, 16));
            CommandStarted = true;
            Depth = 0;
        }
        Token = TToken{};
        Token.Text.assign(1, C);
        Token.LineNum = Line;
        Token.ColumnNum = Column;
        Token.TokenType = tktString;
        InToken = true;
        // Pos must stand behind the first character before the switch, as ReadQuoted and
        // TakePairCharacter read on from there.
        Step();
        switch (C) {
            case '\'':
            case '"':
                Token.TokenType = tktQuotedString;
                Token.Text.clear();
                ReadQuoted(C, false);
                EndToken();
                return;
            case '[':
                Token.TokenType = tktBracketedString;
                Token.Text.clear();
                ReadQuoted(']', false);
                EndToken();
                MarkLastTokenNoKeyword();
                return;
            case '`':
                Token.Text.clear();
                ReadQuoted('`', true);
                EndToken(true);
                MarkLastTokenNoKeyword();
                return;
            case ':':
                // The colon stays in the text and the token remains a tktString, so EndToken
                // treats :"my name" as the parameter called my name.
                if (Next == '\'' || Next == '"' || Next == '[') {
                    Step();
                    ReadQuoted(Next == '[' ? ']' : Next, false);
                    EndToken();
                    return;
                }
                return;  // ":name" grows until the next boundary
            case '(':
                Token.TokenType = tktLeftParenthesis;
                ++Depth;
                // Only the latest opening position is kept for the error in EndCommand: ((a)
                // reports column 2.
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
                // Left open, because the next character decides whether this is a number or a
                // separator between names.
                return;
            case '-':
            case '+':
            case '*':
            case '/':
            case '=':
                // Operators have no token type of their own. They go to EndToken as tktString,
                // with the sign as their text.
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
                return;
        }
    }

    void TakePairCharacter() {
        // Text[Pos] is sure to exist: at the end of the text Next is a blank, which forms no pair.
        Token.Text += Text[Pos];
        Step();
    }

    // Reads quoted text up to Closing; a doubled Closing stands for one.
    // With Backslash, a backslash is dropped and the character after it
    // taken as it is (a backtick still closes unless doubled).
    void ReadQuoted(char Closing, bool Backslash) {
        // Stays true only when the text ends before the closing mark, which is how EndCommand
        // learns of an unterminated quote. For 'it''s' the doubled mark adds one quote, and the
        // final one clears the flag.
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

    // Must directly follow EndToken, as it edits the token appended last. With the id reset,
    // IsReservedWordToken no longer matches the token against a particular keyword.
    void MarkLastTokenNoKeyword() {
        Lexer.Commands.back().Tokens.back().ReservedWordId = SQLNoReservedWord;
    }

    // A quoted name is a name: it is never taken for a parameter marker.
    void EndToken(bool QuotedName = false) {
        // Doing nothing without an open token lets the scanner call this at every blank, comment
        // and command end.
        if (!InToken) return;
        InToken = false;
        // While being scanned every number is a tktInt; a full stop or exponent in the finished
        // text makes it a float, so 12 stays an integer and 1E3 does not.
        if (Token.TokenType == tktInt && Token.Text.find_first_of(".Ee") != std::string::npos) {
            Token.TokenType = tktFloat;
        } else if (Token.TokenType == tktString) {
            // The text can be empty here, namely for a pair of backticks with nothing between
            // them.
            const char First = Token.Text.empty() ? '\0' : Token.Text[0];
            if (!QuotedName && (First == ':' || First == '?')) {
                ResolveParameter(First);
            } else {
                const int32_t Id = GetSQLReservedWordId(Token.Text);
                if (Id != SQLNoReservedWord) {
                    Token.TokenType = tktReservedWord;
                    Token.ReservedWordId = static_cast<int16_t>(Id);
                }
            }
        }
        // The count runs over the whole text and is not reset at a semicolon.
        if (++TokenCount > TVDBLexer::MaxTokenCount) {
            throw EVDBException::CreateFmt(VDBError::LexerTooManyTokens, VDBExprMsg::TooManyTokens,
                                           TVDBLexer::MaxTokenCount);
        }
        Lexer.Commands.back().Tokens.push_back(std::move(Token));
        Token = TToken{};
    }

    // ":name" by name; "?" by its position over the whole text, named
    // Param1, Param2, ... (whatever follows the "?" is ignored).
    void ResolveParameter(char Marker) {
        const TVDBSQLParam* Param = nullptr;
        if (Marker == ':') {
            Token.Text.erase(0, 1);
            if (Lexer.Params) Param = Lexer.Params->FindParam(Token.Text);
        } else {
            // The lookup uses the count before it is raised and the name uses it after: the first
            // marker reads index 0 and is called Param1.
            if (Lexer.Params) Param = Lexer.Params->GetParam(PositionalCount);
            ++PositionalCount;
            Token.Text = "Param" + std::to_string(PositionalCount);
        }
        // Without a parameter list Param stays null, so any marker in the text ends in this error.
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
        // Tested after the parentheses, so a text that leaves both a parenthesis and a quote open
        // is reported for the parenthesis.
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
    // The character Step passed last, or a blank after a comment; BeginsToken needs it to spot an
    // exponent sign.
    char Previous = ' ';
    int32_t Depth = 0;
    int32_t OpenLine = 0, OpenColumn = 0, CloseLine = 0, CloseColumn = 0;
    int32_t QuoteLine = 0, QuoteColumn = 0;
    int32_t PositionalCount = 0;
    int32_t TokenCount = 0;
    TToken Token;
};

TVDBLexer::TVDBLexer(const std::string& SQLText, const TVDBSQLParams* SQLParams)
    : Params(SQLParams) {
    // Checked before the copy, so an overlong text is neither stored nor scanned.
    if (SQLText.size() > static_cast<size_t>(MaxTextLength)) {
        throw EVDBException::CreateFmt(VDBError::LexerTextTooLong, VDBExprMsg::TextTooLong,
                                       static_cast<int64_t>(SQLText.size()), MaxTextLength);
    }
    Text = SQLText;
    TVDBLexerScanner(*this).Run();
    CurrentCommand = -1;
    // Position 0 is the first token, which GetCurrentToken reads. GetNextToken called straight
    // away returns the second.
    for (TSQLCommand& Command : Commands) Command.CurrentToken = 0;
}

TVDBLexer::~TVDBLexer() = default;

// The pointer handed out stays good while the lexer keeps the value: growth of the list moves the
// owning pointers, not the variants.
TVDBVariant* TVDBLexer::AdoptParamValue(std::unique_ptr<TVDBVariant> Value) {
    ParamValues.push_back(std::move(Value));
    return ParamValues.back().get();
}

TSQLCommand* TVDBLexer::Current() {
    if (CurrentCommand < 0 || CurrentCommand >= CommandCount()) return nullptr;
    return &Commands[static_cast<size_t>(CurrentCommand)];
}

const TSQLCommand* TVDBLexer::Current() const {
    if (CurrentCommand < 0 || CurrentCommand >= CommandCount()) return nullptr;
    return &Commands[static_cast<size_t>(CurrentCommand)];
}

// The cursor's single range check; it gives null without a current command too. The result points
// into the token list, so adding a token can invalidate it.
const TToken* TVDBLexer::TokenAt(int64_t Position) const {
    const TSQLCommand* Command = Current();
    if (!Command || Position < 0 || Position >= Command->NumTokens()) return nullptr;
    return &Command->Tokens[static_cast<size_t>(Position)];
}

bool TVDBLexer::NextCommand() {
    // The index stops one past the last command, so further calls keep returning false. The token
    // position of the command entered is left as it was.
    if (CurrentCommand < CommandCount()) ++CurrentCommand;
    return CurrentCommand < CommandCount();
}

bool TVDBLexer::SetCurrentCommand(int32_t Index) {
    // A bad index leaves the current command unchanged.
    if (Index < 0 || Index >= CommandCount()) return false;
    CurrentCommand = Index;
    return true;
}

bool TVDBLexer::GetCurrentToken(TToken& Token) const {
    if (const TToken* Found = TokenAt(GetPosition())) {
        Token = *Found;
        return true;
    }
    // Only the type is reset; the caller's Text keeps its content, whereas LookAhead clears that
    // as well.
    Token.TokenType = tktNone;
    return false;
}

bool TVDBLexer::GetNextToken(TToken& Token) {
    const bool Found = LookAhead(Token);
    // Past the end the cursor stays one behind the last token: every place
    // beyond it reads the same, and repeated calls cannot overflow it.
    if (TSQLCommand* Command = Current()) {
        if (Command->CurrentToken < Command->NumTokens()) ++Command->CurrentToken;
    }
    return Found;
}

bool TVDBLexer::LookAhead(TToken& Token) const {
    // Widened to 64 bits because Seek stores any position, and adding one to the largest 32-bit
    // value would overflow.
    if (const TToken* Found = TokenAt(int64_t{GetPosition()} + 1)) {
        Token = *Found;
        return true;
    }
    Token.TokenType = tktNone;
    Token.Text.clear();
    return false;
}

int32_t TVDBLexer::GetPosition() const {
    const TSQLCommand* Command = Current();
    return Command ? Command->CurrentToken : 0;
}

bool TVDBLexer::SetPosition(int32_t Position, TToken& Token) {
    Seek(Position);
    return GetCurrentToken(Token);
}

bool TVDBLexer::Seek(int32_t Position) {
    TSQLCommand* Command = Current();
    if (!Command) return false;
    // Stored even when no token is there: after Seek(-1) the next GetNextToken returns the first
    // token.
    Command->CurrentToken = Position;
    return TokenAt(Position) != nullptr;
}

void TVDBLexer::AddCommand() {
    Commands.emplace_back();
    CurrentCommand = CommandCount() - 1;
}

void TVDBLexer::AddToken(const TToken& Token) {
    // Also starts a new command when the cursor has run past the last one, rather than adding to
    // that last command.
    if (!Current()) AddCommand();
    TSQLCommand& Command = *Current();
    Command.Tokens.push_back(Token);
    // The cursor ends on the added token, so GetCurrentToken returns it.
    Command.CurrentToken = Command.NumTokens() - 1;
}

bool IsReservedWordToken(const TToken& Token, int32_t KeywordId) {
    // SQLNoReservedWord as the id works as a wildcard that accepts any reserved word.
    return Token.TokenType == tktReservedWord &&
           (Token.ReservedWordId == KeywordId || KeywordId == SQLNoReservedWord);
}

int32_t GetReservedWordId(const std::string& Text) {
    const int32_t Id = GetSQLReservedWordId(Text);
    // Callers have to test for -1 here, not for SQLNoReservedWord.
    return Id == SQLNoReservedWord ? -1 : Id;
}
