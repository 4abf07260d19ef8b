/*
 * Turns each drag notice into a Qt drag or drop call and sends one reply carrying the same drag
 * and sequence numbers. The URLs, the window last entered and its answer are kept between steps,
 * because a drop is delivered only where the latest enter or move was accepted. A new drag number
 * clears that state first.
 */
#include "SimDesktop/Qt/DragDrop.h"

#include "SimDesktop/Qt/KeyMapping.h"
#include "SimDesktop/Qt/Window.h"
#include "SimDesktop/Qt/WindowSystem.h"

#include "SimDesktop/Client/Client.h"
#include "SimDesktop/Protocol/DragMessages.h"

#include <qpa/qplatformdrag.h>
#include <qpa/qwindowsysteminterface.h>

#include <QMimeData>
#include <QUrl>
#include <QWindow>

namespace SimDesktopQt {

namespace Wire = SimDesktop::DragWire;

namespace {

// What a file drag from the file manager offers.
constexpr Qt::DropActions Offered = Qt::CopyAction | Qt::LinkAction;

const char *actionName(Qt::DropAction action) {
    switch (action) {
    case Qt::CopyAction:
        return "copy";
    case Qt::LinkAction:
        return "link";
    case Qt::MoveAction:
        return "move";
    default:
        return "none";
    }
}

} // namespace

DragDrop::DragDrop(WindowSystem &system) : system_(system) {}

DragDrop::~DragDrop() = default;

// Leaves the drag number alone, so further steps of the same drag do not count as a new one.
void DragDrop::reset() {
    data_.reset();
    over_.clear();
    accepted_ = false;
}

void DragDrop::step(const nlohmann::json &n) {
    const auto dragId = n.at("dragId").get<std::uint64_t>();
    const auto seq = n.at("seq").get<std::uint64_t>();
    const std::string phase = n.at("phase").get<std::string>();
    // A drag that ended without a drop must not pass its URLs or acceptance on to the next.
    if (dragId != dragId_) {
        reset();
        dragId_ = dragId;
    }
    Window *window = system_.window(n.at("windowId").get<std::uint32_t>());
    // The window may be gone by now; the step then reaches no window but is still answered, as not
    // accepted.
    QWindow *target = window ? window->window() : nullptr;
    const Qt::KeyboardModifiers modifiers = KeyMapping::modifiers(n.value("flags", std::uint64_t{0}));
    const QPointF global(n.at("location").at(0).get<double>(), n.at("location").at(1).get<double>());
    // Global to window coordinates: a pointer at (130, 70) over a window at (100, 50) gives (30,
    // 20).
    const QPoint local = target ? (global - QPointF(target->geometry().topLeft())).toPoint() : QPoint();
    // The first step that carries URLs sets them; later steps reuse that data, so they need not
    // repeat the list.
    if (!data_ && n.contains("urls")) {
        QList<QUrl> urls;
        for (const auto &u : n["urls"])
            urls.push_back(QUrl(QString::fromStdString(u.get<std::string>())));
        data_ = std::make_unique<QMimeData>();
        data_->setUrls(urls);
    }
    // Null mime data is how Qt is told that the drag left the window.
    auto leave = [&] {
        if (target)
            QWindowSystemInterface::handleDrag(target, nullptr, QPoint(), Offered, Qt::NoButton, modifiers);
    };

    bool accepted = false;
    Qt::DropAction action = Qt::IgnoreAction;
    if (phase == Wire::Enter || phase == Wire::Move) {
        if (target && data_) {
            // The button is held while dragging; Qt tells the target's widgets enter and move.
            const QPlatformDragQtResponse r = QWindowSystemInterface::handleDrag(
                target, data_.get(), local, Offered, Qt::LeftButton, modifiers);
            // Acceptance without an action counts as a refusal, so the reply never pairs accepted
            // with "none" for an ignored action.
            accepted = r.isAccepted() && r.acceptedAction() != Qt::IgnoreAction;
            action = accepted ? r.acceptedAction() : Qt::IgnoreAction;
        }
        // Overwritten on every enter and move, so a window that accepted earlier and now refuses
        // gets no drop.
        over_ = target;
        accepted_ = accepted;
    } else if (phase == Wire::Drop) {
        // The button is up by the time a drop is delivered.
        if (target && data_ && target == over_ && accepted_) {
            const QPlatformDropQtResponse r = QWindowSystemInterface::handleDrop(
                target, data_.get(), local, Offered, Qt::NoButton, modifiers);
            accepted = r.isAccepted() && r.acceptedAction() != Qt::IgnoreAction;
            action = accepted ? r.acceptedAction() : Qt::IgnoreAction;
        } else {
            leave();
        }
        // Only after the drop call, which still uses the mime data through a raw pointer.
        reset();
    } else if (phase == Wire::Leave) {
        leave();
        // The URLs stay, since the same drag may enter another window.
        over_.clear();
        accepted_ = false;
    }
    // Reached by every phase, an unknown one included, which is answered as not accepted with
    // action "none".
    answer(dragId, seq, accepted, action);
}

void DragDrop::answer(std::uint64_t dragId, std::uint64_t seq, bool accepted, Qt::DropAction action) {
    try {
        system_.client().sendOneWay(
            SimDesktop::Op::DragReply,
            {{"dragId", dragId}, {"seq", seq}, {"accepted", accepted}, {"action", actionName(action)}});
    } catch (const std::exception &) {
        // The connection is gone; the plugin ends the program for that on its own.
    }
}

} // namespace SimDesktopQt
