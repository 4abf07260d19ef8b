#pragma once

#include "Platform/InputSources.h"

#include <mutex>

namespace Platform::Simulated {

class DesktopClient;

class ClientInputSources : public InputSources {
public:
    explicit ClientInputSources(DesktopClient &desktop) : desktop_(desktop) {}

    std::shared_ptr<const SystemValues::KeyTranslator> currentKeyboardLayout() override;
    bool isSecureEventInputEnabled() override;
    void enableSecureEventInput() override;
    void disableSecureEventInput() override;

private:
    DesktopClient &desktop_;
    std::mutex mutex_;
    int holds_ = 0;
};

} // namespace Platform::Simulated
