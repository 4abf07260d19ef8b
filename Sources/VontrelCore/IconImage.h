#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <utility>

namespace VontrelCore {

// An application icon as the switcher passes it around without knowing what it is: the layer that
// draws wraps its own image type (`IconImage::holding(QImage(...))`) and unwraps it with `as<T>()`.
// Copies share the one image, which is never changed once wrapped.
class IconImage {
public:
    IconImage() = default; // no image

    template <typename T> static IconImage holding(T image) {
        IconImage icon;
        icon.content_ = std::make_shared<const Holder<T>>(std::move(image));
        return icon;
    }

    // The wrapped image when it is a T, else null.
    template <typename T> const T *as() const {
        const auto *holder = dynamic_cast<const Holder<T> *>(content_.get());
        return holder ? &holder->image : nullptr;
    }

    bool isEmpty() const { return !content_; }

    // The same wrapped image, not merely equal pixels.
    friend bool operator==(const IconImage &, const IconImage &) = default;

private:
    struct Content {
        virtual ~Content() = default;
    };
    template <typename T> struct Holder final : Content {
        explicit Holder(T value) : image(std::move(value)) {}
        T image;
    };

    std::shared_ptr<const Content> content_;
};

// Icons by process identifier.
using IconMap = std::unordered_map<std::int32_t, IconImage>;

} // namespace VontrelCore
