#pragma once

#include <openssl/x509.h>

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace SimDesktop::UpdateTools {

// A code requirement: a conjunction of the clauses
//   anchor apple generic
//   identifier ["="] "<id>"
//   certificate leaf[subject.OU] = "<team>"
//   certificate leaf[field.<oid>] exists
// joined by "and". Anything else (or, not, parentheses, other certificates or keys) is refused
// rather than half understood.
class Requirement {
public:
    class SyntaxError : public std::runtime_error {
    public:
        using std::runtime_error::runtime_error;
    };

    struct Clause {
        enum class Kind { Anchor, Identifier, LeafSubjectOU, LeafFieldExists } kind;
        std::string value; // the identifier, the team or the extension's dotted number
    };

    static Requirement parse(std::string_view text); // throws SyntaxError

    // `leaf` signed the code as `identifier`, its chain already verified against the session's
    // anchors. Returns the first clause that fails, as text, or "" when all hold.
    std::string firstUnmet(const X509 *leaf, const std::string &identifier) const;

    const std::vector<Clause> &clauses() const { return clauses_; }

private:
    std::vector<Clause> clauses_;
};

} // namespace SimDesktop::UpdateTools
