// libFuzzer target: any SQL text either scans into commands whose tokens the
// cursor can walk, or is refused with the engine's exception.
#include <cstddef>
#include <cstdint>
#include <string>

#include "db/expr/lexer.h"
#include "db/foundation/errors/exception.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    TVDBSQLParams Params;
    Params.AddParam()->Name = "a";
    Params.AddParam()->SetAsString("x");
    try {
        TVDBLexer Lexer(std::string(reinterpret_cast<const char*>(Data), Size), &Params);
        TToken Token;
        while (Lexer.NextCommand()) {
            const int32_t Count = Lexer.GetCommand(Lexer.GetCurrentCommand()).NumTokens();
            if (Count == 0) __builtin_trap();  // no empty commands
            while (Lexer.GetNextToken(Token)) {
                if (Token.LineNum < 1 || Token.ColumnNum < 1) __builtin_trap();
            }
            Lexer.SetPosition(Count / 2, Token);
            Lexer.LookAhead(Token);
        }
    } catch (const EVDBException&) {
    }
    return 0;
}
