// Filter texts of the memory dataset: a small recursive-descent parser into a
// tree that is evaluated against the fields of the record being filtered.
#include "platform/dataset/memory_filter.h"

#include <cctype>
#include <vector>

#include "platform/codepage/codepage.h"
#include "platform/dataset/dataset.h"

struct TMemoryFilter::Node {
    enum Kind { And, Or, Not, Compare, IsNull, Field, Constant } kind;
    std::string op;
    std::unique_ptr<Node> left, right;
    // The operands of And and Or, flat, so that a long chain of conditions
    // costs no stack depth when it is evaluated or freed.
    std::vector<std::unique_ptr<Node>> items;
    TField* field = nullptr;
    TVariant value;
    bool partial = false;
    TFilterOptions options = 0;

    TVariant Value() const { return kind == Field ? field->AsVariant() : value; }
    bool Evaluate() const;
};

namespace {

struct Token {
    enum Kind { End, Name, String, Number, Op, LParen, RParen } kind = End;
    std::string text;
};

class Parser {
public:
    Parser(TDataSet& dataSet, const std::string& text, TFilterOptions options)
        : dataSet_(dataSet), text_(text), options_(options) {
        Advance();
    }

    std::unique_ptr<TMemoryFilter::Node> ParseAll() {
        auto node = ParseOr();
        if (token_.kind != Token::End) Fail("unexpected '" + token_.text + "'");
        return node;
    }

private:
    using NodePtr = std::unique_ptr<TMemoryFilter::Node>;
    using Node = TMemoryFilter::Node;

    [[noreturn]] void Fail(const std::string& what) {
        DatabaseError("Filter expression '" + text_ + "': " + what, &dataSet_);
    }

    bool IsKeyword(const char* word) const {
        return token_.kind == Token::Name && Cp1252UpperCase(token_.text) == word;
    }

    void Advance() {
        while (pos_ < text_.size() && std::isspace(static_cast<unsigned char>(text_[pos_]))) ++pos_;
        token_ = Token{};
        if (pos_ >= text_.size()) return;
        char c = text_[pos_];
        if (c == '\'') {
            token_.kind = Token::String;
            for (++pos_;; ++pos_) {
                if (pos_ >= text_.size()) Fail("unterminated string");
                if (text_[pos_] == '\'') {
                    if (pos_ + 1 < text_.size() && text_[pos_ + 1] == '\'') {
                        token_.text += '\'';
                        ++pos_;
                        continue;
                    }
                    ++pos_;
                    break;
                }
                token_.text += text_[pos_];
            }
        } else if (c == '[') {
            std::size_t end = text_.find(']', pos_);
            if (end == std::string::npos) Fail("unterminated field name");
            token_ = {Token::Name, text_.substr(pos_ + 1, end - pos_ - 1)};
            pos_ = end + 1;
        } else if (c == '(' || c == ')') {
            token_ = {c == '(' ? Token::LParen : Token::RParen, std::string(1, c)};
            ++pos_;
        } else if (c == '=' || c == '<' || c == '>') {
            std::string op(1, c);
            char next = pos_ + 1 < text_.size() ? text_[pos_ + 1] : '\0';
            if (c != '=' && (next == '=' || (c == '<' && next == '>'))) op += next;
            pos_ += op.size();
            token_ = {Token::Op, op};
        } else if (std::isdigit(static_cast<unsigned char>(c)) || c == '-' || c == '.') {
            std::size_t start = pos_++;
            while (pos_ < text_.size() &&
                   (std::isdigit(static_cast<unsigned char>(text_[pos_])) || text_[pos_] == '.'))
                ++pos_;
            token_ = {Token::Number, text_.substr(start, pos_ - start)};
        } else if (std::isalpha(static_cast<unsigned char>(c)) || c == '_' ||
                   static_cast<unsigned char>(c) >= 0x80) {
            std::size_t start = pos_;
            while (pos_ < text_.size() &&
                   (std::isalnum(static_cast<unsigned char>(text_[pos_])) || text_[pos_] == '_' ||
                    static_cast<unsigned char>(text_[pos_]) >= 0x80))
                ++pos_;
            token_ = {Token::Name, text_.substr(start, pos_ - start)};
        } else {
            Fail(std::string("unexpected character '") + c + "'");
        }
    }

    NodePtr Binary(Node::Kind kind, NodePtr left, NodePtr right) {
        auto node = std::make_unique<Node>();
        node->kind = kind;
        node->left = std::move(left);
        node->right = std::move(right);
        return node;
    }

    NodePtr Chain(Node::Kind kind, const char* keyword, NodePtr (Parser::*operand)()) {
        NodePtr first = (this->*operand)();
        if (!IsKeyword(keyword)) return first;
        auto node = std::make_unique<Node>();
        node->kind = kind;
        node->items.push_back(std::move(first));
        while (IsKeyword(keyword)) {
            Advance();
            node->items.push_back((this->*operand)());
        }
        return node;
    }

    NodePtr ParseOr() { return Chain(Node::Or, "OR", &Parser::ParseAnd); }

    NodePtr ParseAnd() { return Chain(Node::And, "AND", &Parser::ParseNot); }

    NodePtr ParseNot() {
        // Parentheses and NOT recurse; a text cannot nest deeper than this.
        constexpr int kMaxNesting = 256;
        if (IsKeyword("NOT") || token_.kind == Token::LParen) {
            if (++nesting_ > kMaxNesting) Fail("nested too deeply");
        }
        NodePtr node;
        if (IsKeyword("NOT")) {
            Advance();
            node = Binary(Node::Not, ParseNot(), nullptr);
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
        NodePtr left = ParseOperand();
        if (IsKeyword("IS")) {
            Advance();
            bool negate = IsKeyword("NOT");
            if (negate) Advance();
            if (!IsKeyword("NULL")) Fail("NULL expected");
            Advance();
            NodePtr node = Binary(Node::IsNull, std::move(left), nullptr);
            return negate ? Binary(Node::Not, std::move(node), nullptr) : std::move(node);
        }
        if (token_.kind != Token::Op) Fail("comparison operator expected");
        std::string op = token_.text;
        Advance();
        NodePtr right = ParseOperand();
        NodePtr node = Binary(Node::Compare, std::move(left), std::move(right));
        node->op = op;
        node->options = options_;
        return node;
    }

    NodePtr ParseOperand() {
        auto node = std::make_unique<Node>();
        switch (token_.kind) {
            case Token::String: {
                node->kind = Node::Constant;
                std::string s = token_.text;
                if ((options_ & foNoPartialCompare) == 0 && !s.empty() && s.back() == '*') {
                    node->partial = true;
                    s.pop_back();
                }
                node->value = TVariant(s);
                break;
            }
            case Token::Number: {
                node->kind = Node::Constant;
                double v = 0;
                if (!TryTextToFloat(token_.text, v)) Fail("bad number '" + token_.text + "'");
                node->value = TVariant(v);
                break;
            }
            case Token::Name: {
                std::string upper = Cp1252UpperCase(token_.text);
                if (upper == "TRUE" || upper == "FALSE") {
                    node->kind = Node::Constant;
                    node->value = TVariant(upper == "TRUE");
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

int CompareValues(const TVariant& a, const TVariant& b, TFilterOptions options, bool partial) {
    if (a.GetKind() == TVariant::vkString || b.GetKind() == TVariant::vkString) {
        std::string x = a.AsString(), y = b.AsString();
        if ((options & foCaseInsensitive) != 0) {
            x = Cp1252UpperCase(x);
            y = Cp1252UpperCase(y);
        }
        if (partial && x.size() > y.size()) x.resize(y.size());
        return x < y ? -1 : x > y ? 1 : 0;
    }
    double x = a.AsFloat(), y = b.AsFloat();
    return x < y ? -1 : x > y ? 1 : 0;
}

}  // namespace

bool TMemoryFilter::Node::Evaluate() const {
    switch (kind) {
        case And:
            for (const auto& item : items)
                if (!item->Evaluate()) return false;
            return true;
        case Or:
            for (const auto& item : items)
                if (item->Evaluate()) return true;
            return false;
        case Not:
            return !left->Evaluate();
        case IsNull:
            return left->Value().IsNull();
        case Compare: {
            TVariant a = left->Value(), b = right->Value();
            if (a.IsNull() || b.IsNull()) return false;
            int c = CompareValues(a, b, options, right->partial);
            if (op == "=") return c == 0;
            if (op == "<>") return c != 0;
            if (op == "<") return c < 0;
            if (op == "<=") return c <= 0;
            if (op == ">") return c > 0;
            return c >= 0;
        }
        default:
            return Value().AsBoolean();
    }
}

TMemoryFilter::TMemoryFilter(TDataSet& dataSet, const std::string& text, TFilterOptions options)
    : root_(Parser(dataSet, text, options).ParseAll()) {}

TMemoryFilter::~TMemoryFilter() = default;

bool TMemoryFilter::Matches() const {
    return ConvertVariant([&] { return root_->Evaluate(); });
}
