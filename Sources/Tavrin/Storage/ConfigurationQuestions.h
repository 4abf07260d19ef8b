#pragma once

#include "Platform/Alerts.h"
#include "Quenlar/ConfigurationDocument.h"

#include <QCoro/QCoroTask>

#include <string>

namespace Tavrin {

// The questions the storage asks before a document found in a person's file takes the place of
// the one in force.
class ConfigurationQuestions {
public:
    // "键盘 %d 项、鼠标手势 %d 项、触控板 %d 项。" with the document's three counts.
    static std::string counts(const Quenlar::ConfigurationDocument &document);
    // Whether the person chose 使用配置 for `document`.
    static QCoro::Task<bool> confirm(Platform::Alerts &alerts, const Quenlar::ConfigurationDocument &document,
                                     const std::string &title, const std::string &detail);
};

} // namespace Tavrin
