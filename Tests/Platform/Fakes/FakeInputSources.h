/*
 * Answers for the keyboard layout and secure input from plain members that a test can read and
 * set.
 */
#pragma once

#include "Platform/Fakes/TableKeyboardLayout.h"
#include "Platform/InputSources.h"

#include <atomic>
#include <memory>

namespace PlatformFakes {

class FakeInputSources : public Platform::InputSources {
public:
    std::shared_ptr<const SystemValues::KeyTranslator> currentKeyboardLayout() override { return layout; }
    bool isSecureEventInputEnabled() override { return ownHolds > 0 || othersHold; }
    void enableSecureEventInput() override { ++ownHolds; }
    // A disable at 0 is ignored, so the next enable still brings the count to 1 and turns secure
    // input on.
    void disableSecureEventInput() override {
        if (ownHolds > 0)
            --ownHolds;
    }

    std::shared_ptr<const SystemValues::KeyTranslator> layout =
        std::make_shared<TableKeyboardLayout>(TableKeyboardLayout::usANSI());
    std::atomic<int> ownHolds{0};
    // Another process holds secure entry.
    std::atomic<bool> othersHold{false};
};

} // namespace PlatformFakes
