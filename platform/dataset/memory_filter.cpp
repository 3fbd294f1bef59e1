// Filter texts of the memory dataset: a small recursive-descent parser into a
// tree that is evaluated against the fields of the record being filtered.
#include "platform/dataset/memory_filter.h"

#include <cctype>
#include <vector>

#include "platform/codepage/codepage.h"
#include "platform/dataset/dataset.h"

// Turns a filter text into a tree once and then evaluates that tree against whichever record the
// dataset's fields show. Parser reads one token ahead and descends from OR through AND and NOT to
// single comparisons, building Nodes on the way. The tree keeps pointers to the dataset's fields,
// not their values, so Matches sees the current record without a new parse. Those fields therefore
// have to outlive the filter. Syntax errors surface while the filter is constructed, conversion
// errors while it is evaluated.
struct TMemoryFilter::Node {
    enum Kind { And, Or, Not, Compare, IsNull, Field, Constant } kind;
    std::string op;
    std::unique_ptr<Node> left, right;
    // The operands of And and Or, flat, so that a long chain of conditions
    // costs no stack depth when it is evaluated or freed.
    std::vector<std::unique_ptr<Node>> items;
    // Not owned: the pointer comes from FindField, so the tree must not be evaluated after the
    // field is gone.
    TField* field = nullptr;
    TVariant value;
    bool partial = false;
    TFilterOptions options = 0;

    // Reads the field anew on each call, which is what lets one tree serve record after record.
    TVariant Value() const { return kind == Field ? field->AsVariant() : value; }
    bool Evaluate() const;
};

namespace {

struct Token {
    enum Kind { End, Name, String, Number, Op, LParen, RParen } kind = End;
    std::string text;
};

// token_ holds the token not yet consumed and pos_ already stands behind it. Each parse method
// starts on its own first token and leaves token_ on the first one it does not use.
class Parser {
public:
    Parser(TDataSet& DataSet, const std::string& Text, TFilterOptions Options)
        : dataSet_(DataSet), text_(Text), options_(Options) {
        // Loads the first token, since the parse methods look at token_ before they advance.
        Advance();
    }

    std::unique_ptr<TMemoryFilter::Node> ParseAll() {
        auto node = ParseOr();
        // Catches leftovers: "a = 1 b" parses a comparison and then stops here at "b".
        if (token_.kind != Token::End) Fail("unexpected '" + token_.text + "'");
        return node;
    }

private:
    using NodePtr = std::unique_ptr<TMemoryFilter::Node>;
    using Node = TMemoryFilter::Node;

    // Callers rely on this not returning; ParseOperand, for one, would otherwise go on with a node
    // whose kind was not set.
    [[noreturn]] void Fail(const std::string& What) {
        DatabaseError("Filter expression '" + text_ + "': " + What, &dataSet_);
    }

    // Word must be given in upper case, as only the token is converted.
    bool IsKeyword(const char* Word) const {
        return token_.kind == Token::Name && Cp1252UpperCase(token_.text) == Word;
    }

    void Advance() {
        while (pos_ < text_.size() && std::isspace(static_cast<unsigned char>(text_[pos_]))) ++pos_;
        // The reset leaves kind at End, so running out of text needs no further step.
        token_ = Token{};
        if (pos_ >= text_.size()) return;
        char C = text_[pos_];
        if (C == '\'') {
            token_.kind = Token::String;
            for (++pos_;; ++pos_) {
                if (pos_ >= text_.size()) Fail("unterminated string");
                if (text_[pos_] == '\'') {
                    if (pos_ + 1 < text_.size() && text_[pos_ + 1] == '\'') {
                        // For a doubled quote one quote is stored, pos_ moves to the second and
                        // the loop's own step passes it: 'it''s' yields it's.
                        token_.text += '\'';
                        ++pos_;
                        continue;
                    }
                    ++pos_;
                    break;
                }
                token_.text += text_[pos_];
            }
        } else if (C == '[') {
            std::size_t end = text_.find(']', pos_);
            if (end == std::string::npos) Fail("unterminated field name");
            token_ = {Token::Name, text_.substr(pos_ + 1, end - pos_ - 1)};
            pos_ = end + 1;
        } else if (C == '(' || C == ')') {
            token_ = {C == '(' ? Token::LParen : Token::RParen, std::string(1, C)};
            ++pos_;
        } else if (C == '=' || C == '<' || C == '>') {
            std::string op(1, C);
            char Next = pos_ + 1 < text_.size() ? text_[pos_ + 1] : '\0';
            // "=" stands alone, "<" may take "=" or ">", and ">" may take "=". This gives exactly
            // the six operators Evaluate tells apart.
            if (C != '=' && (Next == '=' || (C == '<' && Next == '>'))) op += Next;
            pos_ += op.size();
            token_ = {Token::Op, op};
        } else if (std::isdigit(static_cast<unsigned char>(C)) || C == '-' || C == '.') {
            // A minus counts only as the first character. Digits and dots are gathered loosely, so
            // "1.2.3" becomes one token that TryTextToFloat judges later, while "1e5" splits into
            // the number "1" and the name "e5".
            std::size_t Start = pos_++;
            while (pos_ < text_.size() &&
                   (std::isdigit(static_cast<unsigned char>(text_[pos_])) || text_[pos_] == '.'))
                ++pos_;
            token_ = {Token::Number, text_.substr(Start, pos_ - Start)};
        } else if (std::isalpha(static_cast<unsigned char>(C)) || C == '_' ||
                   static_cast<unsigned char>(C) >= 0x80) {
            std::size_t Start = pos_;
            while (pos_ < text_.size() &&
                   (std::isalnum(static_cast<unsigned char>(text_[pos_])) || text_[pos_] == '_' ||
                    static_cast<unsigned char>(text_[pos_]) >= 0x80))
                ++pos_;
            token_ = {Token::Name, text_.substr(Start, pos_ - Start)};
        } else {
            Fail(std::string("unexpected character '") + C + "'");
        }
    }

    NodePtr Binary(Node::Kind kind, NodePtr Left, NodePtr Right) {
        auto node = std::make_unique<Node>();
        node->kind = kind;
        node->left = std::move(Left);
        node->right = std::move(Right);
        return node;
    }

    // Parses operands joined by one keyword. A single operand is returned as it is; "a=1 OR b=2 OR
    // c=3" gives one node with three items instead of nested pairs.
    NodePtr Chain(Node::Kind kind, const char* Keyword, NodePtr (Parser::*Operand)()) {
        NodePtr First = (this->*Operand)();
        if (!IsKeyword(Keyword)) return First;
        auto node = std::make_unique<Node>();
        node->kind = kind;
        node->items.push_back(std::move(First));
        while (IsKeyword(Keyword)) {
            Advance();
            node->items.push_back((this->*Operand)());
        }
        return node;
    }

    // OR takes whole AND chains as operands, so AND binds tighter: "a=1 OR b=2 AND c=3" means a=1
    // OR (b=2 AND c=3).
    NodePtr ParseOr() { return Chain(Node::Or, "OR", &Parser::ParseAnd); }

    NodePtr ParseAnd() { return Chain(Node::And, "AND", &Parser::ParseNot); }

    // NOT applies to the next comparison, parenthesis or NOT alone: "NOT a=1 AND b=2" negates just
    // a=1.
    NodePtr ParseNot() {
        // Parentheses and NOT recurse; a text cannot nest deeper than this.
        constexpr int KMaxNesting = 256;
        if (IsKeyword("NOT") || token_.kind == Token::LParen) {
            // Bounds the recursion here and also in Evaluate and in freeing the tree, which go as
            // deep as the nesting. The 257th open level raises.
            if (++nesting_ > KMaxNesting) Fail("nested too deeply");
        }
        NodePtr node;
        if (IsKeyword("NOT")) {
            Advance();
            node = Binary(Node::Not, ParseNot(), nullptr);
            // Giving the level back on the way out makes the limit count depth, not occurrences:
            // "(a=1) AND (b=2)" never goes beyond 1.
            --nesting_;
        } else if (token_.kind == Token::LParen) {
            Advance();
            node = ParseOr();
            if (token_.kind != Token::RParen) Fail("')' expected");
            Advance();
            --nesting_;
        } else {
            node = ParseComparison();
        }
        return node;
    }

    NodePtr ParseComparison() {
        NodePtr Left = ParseOperand();
        if (IsKeyword("IS")) {
            Advance();
            bool Negate = IsKeyword("NOT");
            if (Negate) Advance();
            if (!IsKeyword("NULL")) Fail("NULL expected");
            Advance();
            NodePtr node = Binary(Node::IsNull, std::move(Left), nullptr);
            // "Name IS NOT NULL" becomes a Not node over an IsNull node, so no separate kind is
            // needed.
            return Negate ? Binary(Node::Not, std::move(node), nullptr) : std::move(node);
        }
        if (token_.kind != Token::Op) Fail("comparison operator expected");
        std::string op = token_.text;
        Advance();
        NodePtr Right = ParseOperand();
        NodePtr node = Binary(Node::Compare, std::move(Left), std::move(Right));
        node->op = op;
        // Copied into the node because the parser is gone by the time the comparison is evaluated.
        node->options = options_;
        return node;
    }

    NodePtr ParseOperand() {
        auto node = std::make_unique<Node>();
        switch (token_.kind) {
            case Token::String: {
                node->kind = Node::Constant;
                std::string S = token_.text;
                // The star is removed here and remembered as a flag, so 'Gas*' is stored as Gas
                // with partial set. Under foNoPartialCompare it stays an ordinary character of the
                // text.
                if ((options_ & foNoPartialCompare) == 0 && !S.empty() && S.back() == '*') {
                    node->partial = true;
                    S.pop_back();
                }
                node->value = TVariant(S);
                break;
            }
            case Token::Number: {
                node->kind = Node::Constant;
                double V = 0;
                if (!TryTextToFloat(token_.text, V)) Fail("bad number '" + token_.text + "'");
                node->value = TVariant(V);
                break;
            }
            case Token::Name: {
                // Tested before the field lookup, in either case of letters. A quoted 'TRUE'
                // arrives as a String token and stays text.
                std::string Upper = Cp1252UpperCase(token_.text);
                if (Upper == "TRUE" || Upper == "FALSE") {
                    node->kind = Node::Constant;
                    node->value = TVariant(Upper == "TRUE");
                    break;
                }
                node->kind = Node::Field;
                node->field = dataSet_.FindField(token_.text);
                if (node->field == nullptr) Fail("field '" + token_.text + "' not found");
                break;
            }
            default:
                Fail("operand expected");
        }
        // Moves on only now, because the branches above still read token_.text for values and
        // messages.
        Advance();
        return node;
    }

    TDataSet& dataSet_;
    std::string text_;
    TFilterOptions options_;
    std::size_t pos_ = 0;
    int nesting_ = 0;
    Token token_;
};

int CompareValues(const TVariant& A, const TVariant& B, TFilterOptions Options, bool Partial) {
    // One string operand is enough to compare both as text, where "10" sorts before "9" because
    // the characters decide.
    if (A.GetKind() == TVariant::vkString || B.GetKind() == TVariant::vkString) {
        std::string X = A.AsString(), Y = B.AsString();
        if ((Options & foCaseInsensitive) != 0) {
            X = Cp1252UpperCase(X);
            Y = Cp1252UpperCase(Y);
        }
        // Cuts the left value to the length of the prefix: Gasoline against Gas* becomes Gas
        // against Gas and compares equal. The cut applies to each operator, so "<>" is false for
        // Gasoline as well.
        if (Partial && X.size() > Y.size()) X.resize(Y.size());
        return X < Y ? -1 : X > Y ? 1 : 0;
    }
    double X = A.AsFloat(), Y = B.AsFloat();
    return X < Y ? -1 : X > Y ? 1 : 0;
}

}  // namespace

bool TMemoryFilter::Node::Evaluate() const {
    switch (kind) {
        case And:
            // Stops at the first false item, so later conditions are not read or converted for
            // that record.
            for (const auto& Item : items)
                if (!Item->Evaluate()) return false;
            return true;
        case Or:
            for (const auto& Item : items)
                if (Item->Evaluate()) return true;
            return false;
        case Not:
            return !left->Evaluate();
        case IsNull:
            return left->Value().IsNull();
        case Compare: {
            TVariant A = left->Value(), B = right->Value();
            // A null makes even "<>" false. The result is a plain false, not an unknown, so NOT
            // around such a comparison turns it into true.
            if (A.IsNull() || B.IsNull()) return false;
            int C = CompareValues(A, B, options, right->partial);
            if (op == "=") return C == 0;
            if (op == "<>") return C != 0;
            if (op == "<") return C < 0;
            if (op == "<=") return C <= 0;
            if (op == ">") return C > 0;
            // Only ">=" is left, as the tokenizer produces no other operator.
            return C >= 0;
        }
        default:
            return Value().AsBoolean();
    }
}

// The parser is a temporary that ends with this initializer; the tree it returns owns all its
// nodes.
TMemoryFilter::TMemoryFilter(TDataSet& DataSet, const std::string& Text, TFilterOptions Options)
    : root_(Parser(DataSet, Text, Options).ParseAll()) {}

// Defined here because freeing root_ needs the complete Node, which the header only declares.
TMemoryFilter::~TMemoryFilter() = default;

bool TMemoryFilter::Matches() const {
    // A value that does not convert during evaluation goes through the same ConvertVariant wrapper
    // that TParam's getters use.
    return ConvertVariant([&] { return root_->Evaluate(); });
}
