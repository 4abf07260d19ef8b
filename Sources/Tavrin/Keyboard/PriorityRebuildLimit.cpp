#include "Tavrin/Keyboard/PriorityRebuildLimit.h"

namespace Tavrin {

PriorityRebuildLimit::Answer PriorityRebuildLimit::ask(double now) {
    while (!rebuilds_.empty() && now - rebuilds_.front() >= window)
        rebuilds_.pop_front();
    if (static_cast<int>(rebuilds_.size()) >= perWindow)
        return Answer::suspended;
    if (!rebuilds_.empty() && now - rebuilds_.back() < spacing)
        return Answer::later;
    rebuilds_.push_back(now);
    return Answer::rebuild;
}

double PriorityRebuildLimit::nextAllowed() const {
    return rebuilds_.empty() ? 0 : rebuilds_.back() + spacing;
}

} // namespace Tavrin
