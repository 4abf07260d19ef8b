/*
 * Keeps a per-thread count of live objects, so nested acts end with the outermost.
 */
#include "Platform/SimDesktop/Qt/PersonsAct.h"

namespace Platform::Simulated {

namespace {

thread_local int acts = 0;

} // namespace

PersonsAct::PersonsAct() {
    ++acts;
}

PersonsAct::~PersonsAct() {
    --acts;
}

bool PersonsAct::underWay() {
    return acts > 0;
}

} // namespace Platform::Simulated
