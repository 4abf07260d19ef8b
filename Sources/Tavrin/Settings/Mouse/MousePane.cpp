/*
 * Shows either the scrolling or the gesture section below a picker. The picker writes the chosen
 * section to the InputModel, whose change signal runs showSection, which swaps the widget. The
 * section shown is built anew at each swap, so what must survive a switch has to live in the
 * model.
 */
#include "Tavrin/Settings/Mouse/MousePane.h"

#include "Tavrin/Settings/Kit/BoundSegmentedControl.h"
#include "Tavrin/Settings/Kit/GesturePageKit.h"
#include "Tavrin/Settings/Kit/SettingsStyle.h"
#include "Tavrin/Settings/Mouse/MouseGesturePane.h"
#include "Tavrin/Settings/Mouse/MouseScrollPane.h"
#include "Tavrin/Shell/InputModel.h"

#include <QPushButton>
#include <QVBoxLayout>

namespace Tavrin {

MousePane::MousePane(Platform::Desktop &desktop, InputModel &input, QWidget *parent)
    : QWidget(parent), desktop_(desktop), input_(input) {
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 18, 0, 0);
    layout->setSpacing(0);
    // Reads and writes both go through the model, so a section chosen elsewhere reaches the page
    // by the same signal as a click here.
    picker_ = new BoundSegmentedControl(SettingsStyle::text(pickerTitle),
                                        {{InputModel::scrollSection, InputModel::scrollSection},
                                         {InputModel::gestureSection, InputModel::gestureSection}},
                                        {[this] { return input_.mouseSection(); },
                                         [this](const std::string &s) { input_.setMouseSection(s); }});
    picker_->setFixedWidth(280);
    GesturePageKit::setIdentifier(picker_->segment(InputModel::scrollSection),
                                  QStringLiteral("mouse.section.scroll"));
    GesturePageKit::setIdentifier(picker_->segment(InputModel::gestureSection),
                                  QStringLiteral("mouse.section.gestures"));
    follow(picker_, &input_, &InputModel::mouseSectionChanged);
    layout->addWidget(picker_, 0, Qt::AlignHCenter);
    // This flag has to describe the widget built next, because showSection compares against it to
    // decide whether to swap.
    gestures_ = input_.mouseSection() != InputModel::scrollSection;
    section_ = gestures_
                   ? static_cast<QWidget *>(new MouseGesturePane(desktop_, input_.mouseGestures(), input_))
                   : static_cast<QWidget *>(new MouseScrollPane(input_));
    layout->addWidget(section_, 1);
    connect(&input_, &InputModel::mouseSectionChanged, this, &MousePane::showSection);
}

void MousePane::showSection() {
    const bool gestures = input_.mouseSection() != InputModel::scrollSection;
    // Two different section values can both mean gestures; the widget is then kept, with its
    // state.
    if (gestures == gestures_)
        return;
    gestures_ = gestures;
    QWidget *next =
        gestures ? static_cast<QWidget *>(new MouseGesturePane(desktop_, input_.mouseGestures(), input_))
                 : static_cast<QWidget *>(new MouseScrollPane(input_));
    // replaceWidget returns the layout item of the old widget, which the caller must delete; the
    // widget itself is not deleted with it.
    delete layout()->replaceWidget(section_, next);
    // Deferred, so that a handler of the old section that is still running can finish first.
    section_->deleteLater();
    section_ = next;
}

} // namespace Tavrin
