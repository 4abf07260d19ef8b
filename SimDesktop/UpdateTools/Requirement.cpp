/*
 * Turns the text of a code requirement into a list of clauses and tests them against a signing
 * certificate. `tokenize` cuts the text into words, quoted strings and symbols, and `Parser`
 * consumes these from left to right, never going back. `firstUnmet` then evaluates the clauses in
 * order and stops at the first that fails. Bad syntax is thrown as `SyntaxError`, while an unmet
 * clause is an ordinary return value.
 */
#include "SimDesktop/UpdateTools/Requirement.h"

#include "SimDesktop/UpdateTools/Crypto.h"

#include <cctype>

namespace SimDesktop::UpdateTools {

namespace {

struct Token {
    // Quoted text has its own kind, so a string "and" can never pass for the keyword.
    enum class Kind { Word, String, Symbol } kind;
    std::string text;
    bool operator==(const Token &) const = default;
};

std::vector<Token> tokenize(std::string_view text) {
    std::vector<Token> tokens;
    std::size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        // The cast is needed because std::isspace is undefined for negative values, which a plain
        // char may hold for bytes above 127.
        if (std::isspace(static_cast<unsigned char>(c))) {
            ++i;
        } else if (c == '[' || c == ']' || c == '=') {
            tokens.push_back({Token::Kind::Symbol, std::string(1, c)});
            ++i;
        } else if (c == '"') {
            std::string value;
            ++i;
            while (i < text.size() && text[i] != '"') {
                // A backslash makes the next character literal, so \" adds a quote without ending
                // the string.
                if (text[i] == '\\' && i + 1 < text.size())
                    ++i;
                value += text[i++];
            }
            // The loop reaches the end of the text only when no closing quote was found.
            if (i == text.size())
                throw Requirement::SyntaxError("unterminated string");
            ++i;
            tokens.push_back({Token::Kind::String, value});
        } else {
            const std::size_t start = i;
            // A word also ends at a symbol or quote, so leaf[subject.OU] gives leaf, [, subject.OU
            // and ]. Parentheses are not symbols: "(anchor" is one word, which the parser refuses
            // as an unknown clause.
            while (i < text.size() && !std::isspace(static_cast<unsigned char>(text[i])) && text[i] != '[' &&
                   text[i] != ']' && text[i] != '=' && text[i] != '"')
                ++i;
            tokens.push_back({Token::Kind::Word, std::string(text.substr(start, i - start))});
        }
    }
    return tokens;
}

class Parser {
public:
    explicit Parser(std::vector<Token> tokens) : tokens_(std::move(tokens)) {}

    // At least one clause is required, so empty text fails in `next`. Between clauses only "and"
    // is accepted, which turns trailing tokens or an "or" into an error.
    std::vector<Requirement::Clause> parse() {
        std::vector<Requirement::Clause> clauses;
        clauses.push_back(clause());
        while (position_ < tokens_.size()) {
            expectWord("and");
            clauses.push_back(clause());
        }
        return clauses;
    }

private:
    Requirement::Clause clause() {
        const std::string head = word();
        if (head == "anchor") {
            expectWord("apple");
            expectWord("generic");
            return {Requirement::Clause::Kind::Anchor, {}};
        }
        if (head == "identifier") {
            // The equals sign is optional here but required for subject.OU below.
            if (peekSymbol("="))
                ++position_;
            return {Requirement::Clause::Kind::Identifier, value()};
        }
        if (head == "certificate") {
            expectWord("leaf");
            expectSymbol("[");
            const std::string key = word();
            expectSymbol("]");
            if (key == "subject.OU") {
                expectSymbol("=");
                return {Requirement::Clause::Kind::LeafSubjectOU, value()};
            }
            // rfind at position 0 is a prefix test, and 6 is the length of "field.". What follows
            // must be non-empty and made of digits and dots: field.1.2.3 yields "1.2.3", while
            // field.abc is refused.
            if (key.rfind("field.", 0) == 0 && key.size() > 6 &&
                key.find_first_not_of("0123456789.", 6) == std::string::npos) {
                expectWord("exists");
                return {Requirement::Clause::Kind::LeafFieldExists, key.substr(6)};
            }
            throw Requirement::SyntaxError("unsupported certificate key " + key);
        }
        throw Requirement::SyntaxError("unsupported clause beginning with " + head);
    }

    // Holds the bounds check for every token that is consumed. The reference stays valid because
    // `tokens_` is not changed after construction.
    const Token &next() {
        if (position_ == tokens_.size())
            throw Requirement::SyntaxError("unexpected end of requirement");
        return tokens_[position_++];
    }
    std::string word() {
        const Token &token = next();
        if (token.kind != Token::Kind::Word)
            throw Requirement::SyntaxError("unexpected " + token.text);
        return token.text;
    }
    // Accepts a bare word as well as a quoted string, so identifier com.example.app needs no
    // quotes.
    std::string value() {
        const Token &token = next();
        if (token.kind == Token::Kind::Symbol)
            throw Requirement::SyntaxError("unexpected " + token.text);
        return token.text;
    }
    // Consumes the token even when it does not match; that is harmless because the exception ends
    // the parse.
    void expectWord(const char *expected) {
        if (word() != expected)
            throw Requirement::SyntaxError(std::string("expected ") + expected);
    }
    // Looks without consuming, and answers false at the end of the tokens, so callers need no
    // bounds check of their own.
    bool peekSymbol(const char *symbol) const {
        return position_ < tokens_.size() && tokens_[position_] == Token{Token::Kind::Symbol, symbol};
    }
    void expectSymbol(const char *symbol) {
        if (!peekSymbol(symbol))
            throw Requirement::SyntaxError(std::string("expected ") + symbol);
        ++position_;
    }

    std::vector<Token> tokens_;
    std::size_t position_ = 0;
};

// Rebuilds the clause from its parsed parts, not from the original text: an identifier written
// with "=" is printed without it.
std::string describe(const Requirement::Clause &clause) {
    switch (clause.kind) {
    case Requirement::Clause::Kind::Anchor:
        return "anchor apple generic";
    case Requirement::Clause::Kind::Identifier:
        return "identifier \"" + clause.value + "\"";
    case Requirement::Clause::Kind::LeafSubjectOU:
        return "certificate leaf[subject.OU] = \"" + clause.value + "\"";
    case Requirement::Clause::Kind::LeafFieldExists:
        return "certificate leaf[field." + clause.value + "] exists";
    }
    return {};
}

} // namespace

Requirement Requirement::parse(std::string_view text) {
    Requirement requirement;
    requirement.clauses_ = Parser(tokenize(text)).parse();
    return requirement;
}

// The caller must have verified the chain and taken `identifier` from the signed code, since
// neither is checked here.
std::string Requirement::firstUnmet(const X509 *leaf, const std::string &identifier) const {
    for (const auto &clause : clauses_) {
        bool met = true;
        switch (clause.kind) {
        case Clause::Kind::Anchor:
            break; // the chain to the session's anchors was verified with the signature
        case Clause::Kind::Identifier:
            met = identifier == clause.value;
            break;
        case Clause::Kind::LeafSubjectOU:
            met = Crypto::subjectEntry(leaf, "OU") == clause.value;
            break;
        case Clause::Kind::LeafFieldExists:
            met = Crypto::hasExtension(leaf, clause.value);
            break;
        }
        // The remaining clauses are not evaluated, so the text names one failure even if several
        // clauses fail.
        if (!met)
            return describe(clause);
    }
    return {};
}

} // namespace SimDesktop::UpdateTools
