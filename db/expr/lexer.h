// TVDBLexer: SQL text cut into commands and tokens, with a token cursor.
//
// The whole text is scanned once, in the constructor: commands split at ";",
// each token carries its kind, its reserved-word id, its text and the 1-based
// line and column of its first character (a tab is one column, a carriage
// return none). Parameter markers are resolved while scanning. The parsers
// then walk the tokens of one command at a time and may move the cursor back
// to a saved position to try another alternative.
//
// When a read runs past the end of a command, the fields of the token record
// it does not set keep their earlier values, so an "unexpected end" error
// names the position of the last token read.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "db/expr/sql_params.h"
#include "db/foundation/containers/lookaside_blocks.h"
#include "db/foundation/text/sql_reserved_words.h"

class TVDBVariant;

enum TTokenType : uint8_t {
    tktNone = 0,
    tktString = 1,  // bare word or operator symbol
    tktQuotedString = 2,
    tktBracketedString = 3,
    tktInt = 4,
    tktFloat = 5,
    tktReservedWord = 6,
    tktParameter = 7,
    tktLeftParenthesis = 8,
    tktRightParenthesis = 9,
    tktComma = 10,
    tktDot = 11,
};

struct TToken {
    TTokenType TokenType = tktNone;
    int16_t ReservedWordId = SQLNoReservedWord;
    std::string Text;
    // The parameter's value for tktParameter, owned by the lexer that made
    // the token; nil otherwise.
    TVDBVariant* ParamValue = nullptr;
    int32_t LineNum = 0;
    int32_t ColumnNum = 0;
};

struct TSQLCommand {
    std::vector<TToken> Tokens;
    int32_t CurrentToken = 0;  // may stand past the last token
    int32_t NumTokens() const { return static_cast<int32_t>(Tokens.size()); }
};

class TVDBLexer : public TLookasideAllocated<TVDBLexer, 8> {
public:
    // Longest SQL text accepted; a longer one raises 30604 before any work.
    static constexpr int32_t MaxTextLength = 16 * 1024 * 1024;
    // Most tokens in one text (over all commands); more raises 30605, so a
    // text of one-character tokens cannot make the token arrays huge.
    static constexpr int32_t MaxTokenCount = 1000000;

    // Scans Text (raising the scan errors); Params may be nil. The empty
    // text with nil parameters gives an empty lexer for AddCommand/AddToken.
    TVDBLexer(const std::string& Text, const TVDBSQLParams* Params);
    ~TVDBLexer();
    TVDBLexer(const TVDBLexer&) = delete;
    TVDBLexer& operator=(const TVDBLexer&) = delete;

    const std::string& GetText() const { return Text; }
    int32_t CommandCount() const { return static_cast<int32_t>(Commands.size()); }
    int32_t GetCurrentCommand() const { return CurrentCommand; }
    const TSQLCommand& GetCommand(int32_t Index) const {
        return Commands[static_cast<size_t>(Index)];
    }

    // Moves to the next command; true while there is one.
    bool NextCommand();
    // Makes command Index current again (a subquery re-reads its tokens);
    // false, with nothing changed, when there is no such command.
    bool SetCurrentCommand(int32_t Index);
    // The token under the cursor; past the end only the kind is set (tktNone).
    bool GetCurrentToken(TToken& Token) const;
    // The token after the cursor, then the cursor moves on by one in any case.
    bool GetNextToken(TToken& Token);
    // The token after the cursor without moving; past the end the kind
    // becomes tktNone and the text empty.
    bool LookAhead(TToken& Token) const;
    // The token Offset places after the cursor (0: the one under it), read
    // in place; nil outside the current command.
    const TToken* PeekToken(int32_t Offset) const {
        return TokenAt(int64_t{GetPosition()} + Offset);
    }
    // The token after the cursor read in place, nil past the end of the
    // command; the cursor moves on by one as GetNextToken moves it.
    const TToken* StepToNext() {
        const TToken* Found = TokenAt(int64_t{GetPosition()} + 1);
        // Past the end the cursor stays one behind the last token: every
        // place beyond it reads the same, and repeated calls cannot
        // overflow it.
        if (TSQLCommand* Command = Current()) {
            if (Command->CurrentToken < Command->NumTokens()) ++Command->CurrentToken;
        }
        return Found;
    }
    // Seek(Position), then the token under the cursor read in place; nil
    // when there is none.
    const TToken* SeekToken(int32_t Position) {
        Seek(Position);
        return TokenAt(GetPosition());
    }
    int32_t GetPosition() const {
        const TSQLCommand* Command = Current();
        return Command ? Command->CurrentToken : 0;
    }
    bool SetPosition(int32_t Position, TToken& Token);
    // True when a token stands at Position.
    bool Seek(int32_t Position);
    // An empty command at the end, made current.
    void AddCommand();
    // A copy of Token at the end of the current command, with the cursor on it.
    void AddToken(const TToken& Token);

    // Owned by the lexer: the parameter value of a token it scanned.
    TVDBVariant* AdoptParamValue(std::unique_ptr<TVDBVariant> Value);

private:
    // The parsers ask for the cursor and the token under it at every step:
    // these stay inline.
    TSQLCommand* Current() {
        if (CurrentCommand < 0 || CurrentCommand >= CommandCount()) return nullptr;
        return &Commands[static_cast<size_t>(CurrentCommand)];
    }
    const TSQLCommand* Current() const {
        if (CurrentCommand < 0 || CurrentCommand >= CommandCount()) return nullptr;
        return &Commands[static_cast<size_t>(CurrentCommand)];
    }
    const TToken* TokenAt(int64_t Position) const {
        const TSQLCommand* Command = Current();
        if (!Command || Position < 0 || Position >= Command->NumTokens()) return nullptr;
        return &Command->Tokens[static_cast<size_t>(Position)];
    }

    std::string Text;
    const TVDBSQLParams* Params;
    std::vector<TSQLCommand> Commands;
    int32_t CurrentCommand = -1;
    std::vector<std::unique_ptr<TVDBVariant>> ParamValues;

    friend class TVDBLexerScanner;
};

// True for a reserved-word token with KeywordId, or any reserved word when
// KeywordId is SQLNoReservedWord.
inline bool IsReservedWordToken(const TToken& Token, int32_t KeywordId) {
    return Token.TokenType == tktReservedWord &&
           (Token.ReservedWordId == KeywordId || KeywordId == SQLNoReservedWord);
}
// The keyword id of Text (ASCII letters upper-cased), -1 when it is none.
int32_t GetReservedWordId(const std::string& Text);
