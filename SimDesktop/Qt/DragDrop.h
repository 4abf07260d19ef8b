#pragma once

#include <QPointer>
#include <Qt>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <memory>

class QMimeData;
class QWindow;

namespace SimDesktopQt {

class WindowSystem;

// Files dragged into our windows from outside: each step the server routes to us (enter, move,
// leave, drop) goes into Qt as the window system's drag (`handleDrag` / `handleDrop`) with the
// URLs as mime data and copy or link offered, and Qt's answer — accepted, and with which action —
// goes back to the server. A drop over a window that never accepted the drag is a leave there.
class DragDrop {
public:
    explicit DragDrop(WindowSystem &system);
    ~DragDrop();

    // One step of the server's drag notice (GUI thread).
    void step(const nlohmann::json &notice);

private:
    void reset();
    void answer(std::uint64_t dragId, std::uint64_t seq, bool accepted, Qt::DropAction action);

    WindowSystem &system_;
    std::uint64_t dragId_ = 0;
    std::unique_ptr<QMimeData> data_;
    QPointer<QWindow> over_; // the window the last enter or move went to
    bool accepted_ = false;  // what that window said
};

} // namespace SimDesktopQt
