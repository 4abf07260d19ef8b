/*
 * Declares the input-source queries and secure-input holds served by a borrowed SystemClient,
 * which must outlive this object; the mutex guards the count of holds, which starts at zero.
 */
#pragma once

#include "Platform/InputSources.h"

#include <mutex>

namespace SimDesktop {
class SystemClient;
} // namespace SimDesktop

namespace Platform::Simulated {

class ClientInputSources : public InputSources {
public:
    explicit ClientInputSources(SimDesktop::SystemClient &system) : system_(system) {}

    std::shared_ptr<const SystemValues::KeyTranslator> currentKeyboardLayout() override;
    bool isSecureEventInputEnabled() override;
    void enableSecureEventInput() override;
    void disableSecureEventInput() override;

private:
    SimDesktop::SystemClient &system_;
    std::mutex mutex_;
    int holds_ = 0;
};

} // namespace Platform::Simulated
