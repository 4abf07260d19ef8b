#include "VontrelCore/Panel/SwitcherNames.h"

#include "Base/Text.h"

#include <QCoreApplication>
#include <QFontMetrics>
#include <QPainter>

#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>

namespace VontrelCore {

// What the work shares with the main thread; it outlives the owner while work is in flight.
struct SwitcherNames::Drawn {
    std::mutex mutex;
    std::map<Key, QImage> images;
    std::atomic<bool> abandoned = false;
    int drawing = 0; // batches under way, under the lock
    std::condition_variable idle;
    std::function<void()> drawn; // main thread only

    QImage find(const Key &key) {
        std::lock_guard lock(mutex);
        const auto it = images.find(key);
        return it == images.end() ? QImage() : it->second;
    }
};

namespace {

// The font travels as its description: a QFont shared with the main thread would have its
// per-thread engine data swapped by both threads.
QImage draw(const std::string &name, const QString &fontDescription, int width, double scale) {
    QFont font;
    font.fromString(fontDescription);
    const QFontMetrics metrics(font);
    QImage image(QSize(width, metrics.height()) * scale, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setFont(font);
    painter.setPen(Qt::white);
    const QString text = QString::fromStdString(Base::Text::shownLine(name));
    painter.drawText(QRect(0, 0, width, metrics.height()), Qt::AlignHCenter | Qt::AlignTop,
                     metrics.elidedText(text, Qt::ElideMiddle, width));
    return image;
}

} // namespace

SwitcherNames::SwitcherNames(const QFont &font, int width, Worker worker)
    : font_(font.toString()), width_(width), worker_(std::move(worker)), drawn_(std::make_shared<Drawn>()) {
    if (!worker_) {
        thread_ = std::make_unique<Base::SerialWorker>("switcher names");
        worker_ = [thread = thread_.get()](std::function<void()> work) { thread->post(std::move(work)); };
    }
}

// A name drawn while the statics of Qt's fonts go away would crash the process, and a process may
// end without its application object: the end waits for the name at hand, on the names' own
// thread or a given worker's.
SwitcherNames::~SwitcherNames() {
    drawn_->abandoned = true;
    thread_.reset();
    std::unique_lock lock(drawn_->mutex);
    drawn_->idle.wait(lock, [this] { return drawn_->drawing == 0; });
}

void SwitcherNames::onDrawn(std::function<void()> drawn) {
    drawn_->drawn = std::move(drawn);
}

void SwitcherNames::prepare(const std::vector<std::string> &names, double scale) {
    std::vector<std::string> batch;
    for (const auto &name : names)
        if (asked_.insert({name, scale}).second)
            batch.push_back(name);
    if (batch.empty())
        return;
    worker_([drawn = drawn_, batch = std::move(batch), font = font_, width = width_, scale] {
        {
            std::lock_guard lock(drawn->mutex);
            if (drawn->abandoned)
                return;
            ++drawn->drawing;
        }
        for (const auto &name : batch) {
            if (drawn->abandoned)
                break;
            QImage image = draw(name, font, width, scale);
            std::lock_guard lock(drawn->mutex);
            drawn->images.emplace(Key{name, scale}, std::move(image));
        }
        {
            std::lock_guard lock(drawn->mutex);
            --drawn->drawing;
        }
        drawn->idle.notify_all();
        if (drawn->abandoned)
            return;
        if (auto *application = QCoreApplication::instance())
            QMetaObject::invokeMethod(
                application,
                [drawn] {
                    if (!drawn->abandoned && drawn->drawn)
                        drawn->drawn();
                },
                Qt::QueuedConnection);
    });
}

QImage SwitcherNames::image(const std::string &name, double scale) {
    QImage image = drawn_->find({name, scale});
    if (image.isNull())
        prepare({name}, scale);
    return image;
}

bool SwitcherNames::knows(const std::string &name, double scale) const {
    return !drawn_->find({name, scale}).isNull();
}

} // namespace VontrelCore
