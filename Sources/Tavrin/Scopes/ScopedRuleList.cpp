/*
 * Stores the list's observable state and signals a change only when the new value differs. The
 * field is already updated when the signal goes out, so a slot reads the new value, and writing
 * the same value back ends there.
 */
#include "Tavrin/Scopes/ScopedRuleList.h"

namespace Tavrin {

ScopedRuleList::ScopedRuleList(QObject *parent) : QObject(parent) {}

void ScopedRuleList::setSelectedScope(std::string scope) {
    if (scope == selectedScope_)
        return;
    selectedScope_ = std::move(scope);
    emit selectedScopeChanged();
}

void ScopedRuleList::setSearch(std::string search) {
    if (search == search_)
        return;
    search_ = std::move(search);
    emit searchChanged();
}

void ScopedRuleList::setError(std::optional<std::string> error) {
    if (error == error_)
        return;
    error_ = std::move(error);
    emit errorChanged();
}

void ScopedRuleList::setListening(bool listening) {
    if (listening == listening_)
        return;
    listening_ = listening;
    emit listeningChanged();
}

} // namespace Tavrin
