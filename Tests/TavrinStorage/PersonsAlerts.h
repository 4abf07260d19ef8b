#pragma once

#include "Platform/Alerts.h"

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>

namespace TavrinStorageTests {

// The person at the alerts: each question is answered as decided when the act it is about was made.
class PersonsAlerts : public Platform::Alerts {
public:
    std::function<int(const Platform::AlertOptions &)> answer;
    QCoro::Task<int> run(Platform::AlertOptions options, std::shared_ptr<Platform::CancelToken>) override {
        co_return answer(options);
    }
};

} // namespace TavrinStorageTests
