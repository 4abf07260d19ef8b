/*
 * Keeps one `Counts` value and emits `changed` whenever it is updated. `resetAndStart` opens the
 * HID manager, whose values arrive at `received`, while the `record` methods take what the
 * keyboard tap reports. Both paths end in `count`, which applies a change only while `active` is
 * set, so anything reported before a start or after `stop` leaves no trace. `stop` keeps the
 * collected counts readable; the next `resetAndStart` clears them.
 */
#include "Tavrin/Keyboard/FunctionInputDiagnostics.h"

#include <QMetaObject>
#include <QPointer>

#include <cstdio>

namespace Tavrin {

namespace {
// What `IOHIDManagerOpen` answers when there is no HID system to open.
constexpr std::int32_t notAvailable = std::int32_t(0xE00002C7); // kIOReturnUnsupported
} // namespace

FunctionInputDiagnostics::FunctionInputDiagnostics(Platform::Hid *hid, std::string ownKeyboardProduct,
                                                   QObject *parent)
    : QObject(parent), hid_(hid), ownKeyboardProduct_(std::move(ownKeyboardProduct)) {}

// Releasing the manager unregisters, unschedules and closes it; the published fields stay.
FunctionInputDiagnostics::~FunctionInputDiagnostics() = default;

// The cast to unsigned prints a negative code as its bit pattern: -536870201 becomes E00002C7.
// Eight digits and the terminator take 9 of the 16 bytes.
std::string FunctionInputDiagnostics::openFailure(std::int32_t ioReturn) {
    char code[16];
    std::snprintf(code, sizeof code, "%08X", static_cast<std::uint32_t>(ioReturn));
    return std::string("IOHID 启动失败（0x") + code + "）";
}

void FunctionInputDiagnostics::resetAndStart() {
    // Fields left out of the initialiser return to their defaults. The two carried over are set
    // again below, on success and on failure alike.
    counts_ = Counts{.active = counts_.active, .hidStatus = counts_.hidStatus};
    if (!manager_) {
        QPointer<FunctionInputDiagnostics> self(this);
        const std::int32_t result = hid_ ? hid_->openManager(
                                               functionUsagePage, functionUsage,
                                               [self](const Platform::HidValue &value) {
                                                   if (self)
                                                       self->received(value);
                                               },
                                               manager_)
                                         : notAvailable;
        // A result of 0 without a manager also counts as a failure. It has no code of its own, so
        // the text then shows `notAvailable`.
        if (result != 0 || !manager_) {
            manager_.reset();
            counts_.active = false;
            counts_.hidStatus = openFailure(result != 0 ? result : notAvailable);
            emit changed();
            return;
        }
    }
    counts_.active = true;
    counts_.hidStatus = listening;
    emit changed();
}

void FunctionInputDiagnostics::stop() {
    if (manager_) {
        // The status changes only when a listener was running, so the text of a failed open stays
        // visible after a `stop`.
        manager_.reset();
        counts_.hidStatus = stopped;
    }
    counts_.active = false;
    emit changed();
}

// The count is handed to a task of its own, so a value that lands after `stop` is dropped there.
void FunctionInputDiagnostics::received(const Platform::HidValue &value) {
    // A value of 0 is the key's release; dropping it makes one press and release count once.
    if (value.result != 0 || value.usagePage != functionUsagePage || value.usage != functionUsage ||
        value.value == 0)
        return;
    const std::string device = value.product.value_or(unknownKeyboard);
    if (device == ownKeyboardProduct_)
        return;
    QPointer<FunctionInputDiagnostics> self(this);
    QMetaObject::invokeMethod(
        this,
        [self, device] {
            if (self)
                self->count([&](Counts &c) {
                    ++c.hidPresses;
                    c.lastHID = device + elementSuffix;
                });
        },
        Qt::QueuedConnection);
}

template <typename Change> void FunctionInputDiagnostics::count(Change change) {
    // Checked when the change is applied, not when it was queued, and no signal goes out for a
    // dropped change.
    if (!counts_.active)
        return;
    change(counts_);
    emit changed();
}

void FunctionInputDiagnostics::recordCG(std::uint16_t keyCode, std::uint32_t type) {
    count([&](Counts &c) {
        ++c.cgPresses;
        c.lastCG = "keyCode " + std::to_string(keyCode) + " · type " + std::to_string(type);
    });
}

void FunctionInputDiagnostics::recordRoute(bool matched, const std::optional<std::string> &appName) {
    count([&](Counts &c) {
        if (matched)
            ++c.routedPresses;
        c.lastRoute = appName.value_or(unknownApplication) + " · " + (matched ? "已命中规则" : "未命中规则");
    });
}

void FunctionInputDiagnostics::recordOutput(bool requested, const std::string &detail) {
    count([&](Counts &c) {
        // The conditional yields a reference to one of the two counters, so a single increment
        // serves both cases.
        ++(requested ? c.outputRequests : c.outputObserved);
        c.lastOutput = detail;
    });
}

void FunctionInputDiagnostics::recordState(const std::string &text) {
    count([&](Counts &c) {
        ++c.stateEvents;
        c.lastState = text;
    });
}

} // namespace Tavrin
