#pragma once

#include "Platform/Hid.h"

#include <QObject>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace Tavrin {

// Counts presses of the bare Fn key at five layers, on request, so a user can see where a press
// got lost: the keyboards at the HID level, the keyboard tap, the rule engine's routing, the
// outputs the tap asks for or sees, and the pending double-press decision. It keeps one short
// text per layer and never records ordinary keys or typed text.
//
// One per process, owned by the input hub, which feeds layers 2 to 5 from the keyboard tap.
// Main thread only: callers on other threads hop to the main thread first.
class FunctionInputDiagnostics : public QObject {
    Q_OBJECT

public:
    static constexpr std::uint32_t functionUsagePage = 0xFF00;
    static constexpr std::uint32_t functionUsage = 3;
    static constexpr const char *none = "—";
    static constexpr const char *notStarted = "尚未开始";
    static constexpr const char *listening = "正在监听真实键盘 Fn";
    static constexpr const char *stopped = "诊断已停止";
    static constexpr const char *unknownKeyboard = "未知键盘";
    static constexpr const char *unknownApplication = "未知应用";
    static constexpr const char *elementSuffix = " · page 0xFF00 / usage 0x03";

    struct Counts {
        bool active = false;
        std::string hidStatus = notStarted;
        std::int64_t hidPresses = 0;
        std::int64_t cgPresses = 0;
        std::int64_t routedPresses = 0;
        std::int64_t outputRequests = 0;
        std::int64_t outputObserved = 0;
        std::int64_t stateEvents = 0;
        std::string lastHID = none;
        std::string lastCG = none;
        std::string lastRoute = none;
        std::string lastOutput = none;
        std::string lastState = none;
    };

    // `hid` may be null (no HID system): a start then fails like a refused open.
    // `ownKeyboardProduct` is the "Product" of the program's own virtual keyboard, whose presses
    // are not a real keyboard's.
    FunctionInputDiagnostics(Platform::Hid *hid, std::string ownKeyboardProduct, QObject *parent = nullptr);
    ~FunctionInputDiagnostics() override;

    const Counts &counts() const { return counts_; }
    bool active() const { return counts_.active; }

    // Clears every count and text and listens (again); a running listener goes on unchanged.
    void resetAndStart();
    void stop();
    void recordCG(std::uint16_t keyCode, std::uint32_t type);
    void recordRoute(bool matched, const std::optional<std::string> &appName);
    void recordOutput(bool requested, const std::string &detail);
    void recordState(const std::string &text);

    // "IOHID 启动失败（0x%08X）" of an IOReturn, negative codes as their two's complement.
    static std::string openFailure(std::int32_t ioReturn);

signals:
    void changed();

private:
    void received(const Platform::HidValue &value);
    // Applies `change` and publishes, only while active.
    template <typename Change> void count(Change change);

    Platform::Hid *hid_;
    std::string ownKeyboardProduct_;
    std::unique_ptr<Platform::HidManager> manager_;
    Counts counts_;
};

} // namespace Tavrin
