#pragma once

#include "Platform/Desktop.h"
#include "Tavrin/Settings/Kit/WrappingText.h"
#include "Tavrin/Settings/Trackpad/MappingEditor.h"
#include "Trelkit/Mapping.h"

#include <QPointer>
#include <QWidget>

#include <optional>

class QLabel;
class QStackedWidget;

namespace Tavrin {

class BoundSwitch;
class Store;
class TrackpadMappingList;
class TrackpadOptions;
class TrackpadRecognition;
class TrackpadSidebar;

// The trackpad gesture view: the page's header with the switch "启用映射", the store's error, the
// body of the chosen page, the device and version line at the foot, and the editor sheet of one
// mapping. The three bodies live as long as the view, so the mapping list keeps its search text
// across pages. `embedded` in the trackpad page, whose pickers stand in for a sidebar; otherwise it
// is a window of its own with a sidebar of pages and scopes, and asks for Accessibility itself.
class SettingsView : public QWidget {
    Q_OBJECT

public:
    static constexpr QSize minimumEmbeddedSize{740, 620};
    static constexpr QSize minimumStandaloneSize{980, 720};
    static constexpr const char *switchTitle = "启用映射";

    struct PageTexts {
        const char *title;
        const char *subtitle;
    };
    static PageTexts pageTexts(const std::string &page);
    static const char *deviceText(int devices);

    SettingsView(Platform::Desktop &desktop, Store &store, bool embedded, QWidget *parent = nullptr);

    bool embedded() const { return sidebar_ == nullptr; }
    // Null in the embedded form.
    TrackpadSidebar *sidebar() const { return sidebar_; }

    // Opens the editor sheet on `mapping` (a new one or a copy of a stored one).
    void edit(const Trelkit::Mapping &mapping);
    const std::optional<Trelkit::Mapping> &editing() const { return editing_; }
    MappingEditor *editor() const;

    QLabel &title() { return *title_; }
    QLabel &subtitle() { return *subtitle_; }
    WrappingText &errorLine() { return *error_; }
    QLabel &deviceLine() { return *device_; }
    QLabel &versionLine() { return *version_; }
    BoundSwitch &enabledSwitch() { return *switch_; }
    TrackpadMappingList &mappings() { return *mappings_; }
    TrackpadRecognition &recognition() { return *recognition_; }
    TrackpadOptions &options() { return *options_; }
    QWidget *currentBody() const;

protected:
    void changeEvent(QEvent *event) override;

private:
    QWidget *mainColumn(bool embedded);
    QWidget *header();
    QWidget *statusLine();
    void refresh();

    Platform::Desktop &desktop_;
    Store &store_;
    TrackpadSidebar *sidebar_ = nullptr;
    std::optional<Trelkit::Mapping> editing_;
    QPointer<MappingEditor> editor_;
    QLabel *title_ = nullptr;
    QLabel *subtitle_ = nullptr;
    BoundSwitch *switch_ = nullptr;
    WrappingText *error_ = nullptr;
    QStackedWidget *bodies_ = nullptr;
    TrackpadMappingList *mappings_ = nullptr;
    TrackpadRecognition *recognition_ = nullptr;
    TrackpadOptions *options_ = nullptr;
    QLabel *dot_ = nullptr;
    QLabel *device_ = nullptr;
    QLabel *version_ = nullptr;
};

} // namespace Tavrin
