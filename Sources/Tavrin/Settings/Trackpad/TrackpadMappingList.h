#pragma once

#include "Tavrin/Settings/Kit/ElidedLabel.h"
#include "Trelkit/Mapping.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <map>
#include <string>
#include <vector>

class QLabel;
class QLineEdit;
class QVBoxLayout;

namespace Ombrisk {
class NativeSoftButton;
}

namespace Tavrin {

class Store;
class TrackpadMappingRow;

// The body of the trackpad page's "映射" page: the mappings of the selected scope, filtered by the
// search text, in stored order. It never saves a new or edited mapping itself; it hands one to the
// editor. The search field lives as long as the page, so its text stays when the scope changes.
class TrackpadMappingList : public QWidget {
    Q_OBJECT

public:
    using Edit = std::function<void(const Trelkit::Mapping &)>;

    static constexpr const char *searchPlaceholder = "搜索手势或动作";
    static constexpr const char *addTitle = "添加映射";
    static constexpr const char *allApplicationsName = "所有应用";
    static constexpr const char *globalHint = "参考图 20 项 · 专属规则优先 · 同手势互斥启用";
    static constexpr const char *applicationHint = "未配置的手势沿用全局规则；关闭专属规则可屏蔽它";
    static constexpr int dividerIndent = 70;
    static constexpr const char *bannerTitle = "还差一步，开启辅助功能";
    static constexpr const char *bannerDetail = "授权后可执行快捷键与窗口操作，不记录键盘输入。";
    static constexpr const char *grantTitle = "去授权";

    // Only the list of a window of its own (not `embedded` in the trackpad page, whose window has a
    // banner of its own) asks for Accessibility while it is missing. Its accent is its window's
    // tint, taken again at every change of it.
    TrackpadMappingList(Store &store, Edit edit, bool embedded, QWidget *parent = nullptr);

    // The mappings shown for a scope and a search text.
    static std::vector<Trelkit::Mapping> visible(const std::vector<Trelkit::Mapping> &mappings,
                                                 const std::string &scope, const QString &search);
    // The mapping "添加映射" hands the editor: a three-finger tap doing a middle click.
    static Trelkit::Mapping newMapping(const std::string &scope);

    QLineEdit &search() { return *search_; }
    std::vector<TrackpadMappingRow *> rows() const;
    QLabel &scopeTitle() { return *title_; }
    QLabel &scopeHint() { return *hint_; }
    // Null in the embedded list.
    QWidget *permissionBanner() const { return banner_; }

protected:
    void changeEvent(QEvent *event) override;

private:
    static void identify(TrackpadMappingRow &row, std::size_t index);
    QWidget *permissionCard();
    QWidget *toolbar();
    QWidget *table();
    QWidget *emptyState();
    void refresh();
    void placeRows(const std::vector<Trelkit::Mapping> &shown);
    void tint();

    Store &store_;
    Edit edit_;
    QWidget *banner_ = nullptr;
    QLabel *bannerHand_ = nullptr;
    Ombrisk::NativeSoftButton *grant_ = nullptr;
    Ombrisk::NativeSoftButton *add_ = nullptr;
    QWidget *empty_ = nullptr;
    QLabel *emptyHand_ = nullptr;
    QLabel *emptyTitle_ = nullptr;
    ElidedLabel *title_ = nullptr;
    QLabel *hint_ = nullptr;
    QLineEdit *search_ = nullptr;
    std::string searched_; // what the search field holds
    QWidget *rowsHost_ = nullptr;
    QVBoxLayout *rowsLayout_ = nullptr;
    // The rows shown, by their mapping's id, and the dividers between them in list order.
    std::map<std::string, TrackpadMappingRow *> rows_;
    std::vector<QWidget *> dividers_;
};

} // namespace Tavrin
