/*
 * Keeps per-window overrides as JSON text in a dynamic property of the QWindow, so they can be set
 * before a platform window exists. Each set merges into what get reads back, then notifies the
 * platform window if there is one.
 */
#include "SimDesktop/Qt/WindowTraits.h"

#include "SimDesktop/Qt/Window.h"

#include <QVariant>
#include <QWidget>
#include <QWindow>

namespace SimDesktopQt {

void WindowTraits::set(QWidget *widget, const nlohmann::json &traits) {
    QWidget *top = widget->window();
    // The native window carries the traits; making it now costs nothing when shown later.
    top->winId();
    if (QWindow *window = top->windowHandle())
        set(window, traits);
}

void WindowTraits::set(QWindow *window, const nlohmann::json &traits) {
    nlohmann::json merged = get(window);
    // A null in the patch removes that key; keys it does not name keep their earlier values.
    merged.merge_patch(traits);
    window->setProperty(Property, QByteArray::fromStdString(merged.dump()));
    if (auto *platform = dynamic_cast<Window *>(window->handle()))
        platform->traitsChanged();
}

nlohmann::json WindowTraits::get(const QWindow *window) {
    const QByteArray bytes = window->property(Property).toByteArray();
    if (bytes.isEmpty())
        return nlohmann::json::object();
    // With exceptions off, bad text parses to a discarded value, which is not an object and so
    // reads as no overrides.
    auto j = nlohmann::json::parse(bytes.toStdString(), nullptr, false);
    return j.is_object() ? j : nlohmann::json::object();
}

} // namespace SimDesktopQt
