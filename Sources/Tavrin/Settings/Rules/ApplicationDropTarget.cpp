/*
 * Turns a widget into a drop area by filtering its events, and draws the outline on a child laid
 * over it. The child ignores the mouse, so drags go to the content widget, where eventFilter()
 * handles them, switches the outline and passes the dropped URLs on.
 */
#include "Tavrin/Settings/Rules/ApplicationDropTarget.h"

#include "Platform/Desktop.h"
#include "Tavrin/Settings/Kit/Theme.h"

#include <QDropEvent>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>

namespace Tavrin {

ApplicationDropTarget::ApplicationDropTarget(Platform::Desktop &desktop, QWidget *content,
                                             std::function<void(std::vector<std::string>)> add)
    : QWidget(content), desktop_(desktop), content_(content), add_(std::move(add)) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    content_->setAcceptDrops(true);
    content_->installEventFilter(this);
    // The overlay is in no layout, so it is sized by hand here and at each resize of the content.
    setGeometry(content_->rect());
    raise();
}

bool ApplicationDropTarget::eventFilter(QObject *watched, QEvent *event) {
    if (watched != content_)
        return false;
    switch (event->type()) {
    case QEvent::Resize:
        setGeometry(content_->rect());
        raise();
        return false;
    case QEvent::DragEnter: {
        auto *enter = static_cast<QDragEnterEvent *>(event);
        // Left to the content's own handling; Qt sends moves and a drop only to a widget that
        // accepted the enter.
        if (!enter->mimeData()->hasUrls())
            return false;
        enter->acceptProposedAction();
        setTargeted(true);
        return true;
    }
    case QEvent::DragMove:
        static_cast<QDragMoveEvent *>(event)->acceptProposedAction();
        return true;
    case QEvent::DragLeave:
        setTargeted(false);
        return true;
    case QEvent::Drop: {
        auto *drop = static_cast<QDropEvent *>(event);
        // A drop is not followed by a leave event, so the outline is cleared here, before any
        // early return.
        setTargeted(false);
        const auto urls = drop->mimeData()->urls();
        if (urls.isEmpty())
            return true;
        drop->acceptProposedAction();
        std::vector<std::string> added;
        // Invalid URLs are skipped; the rest are percent-encoded, a space becoming "%20". If none
        // is left, add_ is not called.
        for (const QUrl &url : urls)
            if (url.isValid())
                added.push_back(url.toString(QUrl::FullyEncoded).toStdString());
        if (!added.empty())
            add_(std::move(added));
        return true;
    }
    default:
        return false;
    }
}

void ApplicationDropTarget::setTargeted(bool targeted) {
    if (targeted_ == targeted)
        return;
    targeted_ = targeted;
    update();
}

void ApplicationDropTarget::paintEvent(QPaintEvent *) {
    if (!targeted_)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Theme::accent(), lineWidth));
    // The pen is centred on its path: with a width of 2 the path moves in by 1, so the stroke's
    // outer half is not clipped.
    const double inset = lineWidth / 2;
    painter.drawRoundedRect(QRectF(rect()).adjusted(inset, inset, -inset, -inset), radius, radius);
}

} // namespace Tavrin
