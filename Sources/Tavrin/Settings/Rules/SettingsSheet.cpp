#include "Tavrin/Settings/Rules/SettingsSheet.h"

#include "Ombrisk/Widgets/NativeFocusRing.h"
#include "Tavrin/Settings/Kit/GesturePageKit.h"
#include "Tavrin/Settings/Kit/ReadingOrder.h"
#include "Tavrin/Settings/Kit/SettingsStyle.h"

#include <QApplication>
#include <QEvent>
#include <QFocusEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace Tavrin {

namespace {

// However small the window, the body keeps a few lines to scroll through.
constexpr int leastBody = 120;
constexpr int edge = SettingsStyle::sheetEdge;

int naturalHeight(const QWidget &widget, int width) {
    return widget.hasHeightForWidth() ? widget.heightForWidth(width) : widget.sizeHint().height();
}

} // namespace

SettingsSheet::SettingsSheet(QWidget *parent, Frame frame, const QColor &accent)
    : QDialog(parent, Qt::Sheet) {
    setWindowModality(Qt::WindowModal);
    // A window of its own does not inherit the settings window's tint.
    GesturePageKit::takeAccent(*this, accent);
    setFixedWidth(frame.width);
    setAutoFillBackground(true);
    auto *outer = new QVBoxLayout(this);
    // Room for the edge, which no child covers.
    outer->setContentsMargins(edge, edge, edge, edge);
    outer->setSpacing(0);
    content_ = new QWidget;
    body_ = new QVBoxLayout(content_);
    // The last block keeps room for its focus ring, which the scrolling column would cut.
    constexpr int ringRoom = Ombrisk::NativeFocusRing::reach;
    body_->setContentsMargins(frame.padding, frame.padding, frame.padding, ringRoom);
    body_->setSpacing(frame.spacing);
    // No stop of its own for Tab: each control Tab reaches is scrolled into view (below).
    scroll_ = SettingsStyle::scrollPage(content_);
    outer->addWidget(scroll_, 1);
    footing_ = new QWidget;
    foot_ = new QVBoxLayout(footing_);
    foot_->setContentsMargins(frame.padding, std::max(0, frame.spacing - ringRoom), frame.padding,
                              frame.padding);
    foot_->setSpacing(frame.spacing);
    outer->addWidget(footing_);
    content_->installEventFilter(this);
    footing_->installEventFilter(this);
    if (parent) {
        window_ = parent->window();
        window_->installEventFilter(this);
    }
    ReadingOrder::keep(*this);
    // A field reached with Tab is scrolled into view, by every scrolling column it stands in.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget *, QWidget *now) {
        if (!now || !content_->isAncestorOf(now))
            return;
        for (QWidget *around = now->parentWidget(); around && around != this; around = around->parentWidget())
            if (auto *area = qobject_cast<QScrollArea *>(around))
                area->ensureWidgetVisible(now, 0, 12);
    });
}

void SettingsSheet::addTitle(const QString &title, int pixels) {
    setWindowTitle(title);
    body_->addWidget(SettingsStyle::label(title, pixels, SettingsStyle::Tone::primary, 700));
}

QWidget *SettingsSheet::buttonRow(std::initializer_list<QWidget *> leading, QAbstractButton *save) {
    auto *bar = new QWidget;
    auto *layout = new QHBoxLayout(bar);
    layout->setContentsMargins(0, 0, 0, 0);
    // A switch and its label: the switch's focus ring keeps clear of the text.
    for (auto *control : leading) {
        if (layout->count() > 0)
            layout->addSpacing(Ombrisk::NativeFocusRing::reach);
        layout->addWidget(control);
    }
    layout->addStretch();
    auto *cancel = new QPushButton(SettingsStyle::text(cancelTitle));
    cancel->setAutoDefault(false);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    layout->addWidget(cancel);
    layout->addWidget(save);
    save_ = save;
    foot_->addWidget(bar);
    return bar;
}

int SettingsSheet::room(const QWidget *window) {
    const QScreen *screen = window ? window->screen() : QGuiApplication::primaryScreen();
    QRect area = screen ? screen->availableGeometry() : QRect();
    if (window)
        area = area.isNull() ? window->geometry() : area.intersected(window->geometry());
    return area.height();
}

void SettingsSheet::fit() {
    const int inner = width() - 2 * edge;
    const int foot = naturalHeight(*footing_, inner);
    const int natural = naturalHeight(*content_, inner) + foot + 2 * edge;
    const int limit = room(window_);
    const int height = limit > 0 ? std::min(natural, std::max(limit, foot + leastBody)) : natural;
    if (height != this->height() || minimumHeight() != maximumHeight())
        setFixedHeight(height);
}

// Controls come and go with the edited values (an action's parameter rows); each change of the
// column asks for a layout, so that is when new buttons are disarmed and the height is fitted.
bool SettingsSheet::event(QEvent *event) {
    if (event->type() == QEvent::LayoutRequest || event->type() == QEvent::Show) {
        keepReturnForSave();
        fit();
    }
    if (event->type() == QEvent::Show && !opened_) {
        opened_ = true;
        selectTheOpeningField();
    }
    return QDialog::event(event);
}

void SettingsSheet::selectTheOpeningField() {
    // The window's activation focuses its focus widget, else the first stop of its chain, with no
    // selection (Tab alone selects a line edit's text).
    QWidget *opening = focusWidget();
    for (QWidget *at = nextInFocusChain(); !opening && at != this; at = at->nextInFocusChain())
        if ((at->focusPolicy() & Qt::TabFocus) && at->isVisibleTo(this) && at->isEnabled())
            opening = at;
    opening_ = qobject_cast<QLineEdit *>(opening);
    if (!opening_)
        return;
    opening_->selectAll();
    // Until the user touches it, the field takes the focus back selected: a sheet opened over this
    // one at once (a new gesture's recording) gives it back with the window's activation, which
    // leaves a line edit without the focus unselected.
    opening_->installEventFilter(this);
}

bool SettingsSheet::eventFilter(QObject *watched, QEvent *event) {
    if (opening_ && watched == opening_) {
        const auto type = event->type();
        if (type == QEvent::FocusIn && static_cast<QFocusEvent *>(event)->reason() != Qt::MouseFocusReason) {
            opening_->selectAll();
        } else if (type == QEvent::KeyPress || type == QEvent::MouseButtonPress ||
                   type == QEvent::InputMethod) {
            opening_->removeEventFilter(this);
            opening_ = nullptr;
        }
    }
    const bool column = watched == content_ || watched == footing_;
    if ((column && event->type() == QEvent::LayoutRequest) ||
        (watched == window_ && (event->type() == QEvent::Resize || event->type() == QEvent::Move)))
        fit();
    return QDialog::eventFilter(watched, event);
}

void SettingsSheet::paintEvent(QPaintEvent *event) {
    QDialog::paintEvent(event);
    SettingsStyle::paintSheetEdge(*this);
}

void SettingsSheet::keepReturnForSave() {
    for (auto *button : findChildren<QPushButton *>()) {
        button->setAutoDefault(false);
        if (button != save_)
            button->setDefault(false);
    }
}

} // namespace Tavrin
