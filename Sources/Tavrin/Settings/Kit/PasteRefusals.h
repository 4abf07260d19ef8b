#pragma once

#include <QObject>
#include <QString>

namespace Tavrin {

// Where a field tells that it refused a paste, so the settings window says why to the person who
// pasted: a field knows nothing of the window that shows it.
class PasteRefusals : public QObject {
    Q_OBJECT
public:
    static PasteRefusals &shared();

signals:
    void refused(const QString &message);
};

} // namespace Tavrin
