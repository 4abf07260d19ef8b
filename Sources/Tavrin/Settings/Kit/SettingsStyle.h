#pragma once

#include "Base/Text.h"
#include "Tavrin/Settings/Kit/ShownText.h"

#include <QColor>
#include <QString>

#include <string>

class QAbstractButton;
class QBoxLayout;
class QFrame;
class QLabel;
class QScrollArea;
class QWidget;

namespace Tavrin {

// The small vocabulary every settings page is written in: texts through the localisation lookup,
// labels at the pages' sizes and tones, dividers, padded stacks and the scrolling page column.
namespace SettingsStyle {

enum class Tone { primary, secondary, tertiary, error };

// The Chinese text itself is the key of the lookup and its fallback.
QString text(const char *key);
QString text(const std::string &key);

// A user's own text (a note, a name, a key's label as the document holds it), an application's or
// a file's name as a page shows it: on its line and bounded (`Base::Text::shownLine`). Labels lay
// out and the Accessibility tree carries whatever they hold, and the document sets no length.
constexpr qsizetype shownTextLimit = qsizetype(Base::Text::shownLimit);
QString bounded(const QString &text, std::size_t limit = Base::Text::shownLimit);
// The same of UTF-8 text, of which only the prefix needed is converted.
QString bounded(const std::string &text, std::size_t limit = Base::Text::shownLimit);
// A message in the program's words around such texts (an error of the storage, the import's
// refusal, an action's feedback) as the lookup returns it, on its line and bounded by
// `Base::Text::shownMessageLimit`.
QString shownMessage(const std::string &message);

// A tooltip that shows `text` as written: Qt reads any tooltip that looks like markup as markup
// (and loads the pictures it names), so the text goes escaped inside markup of the program's own.
// It wraps within the screen, at word boundaries and inside runs longer than a line.
QString plainToolTip(const QString &text);
void setToolTip(QWidget &widget, const ShownText &text);

// The doors of outside text: a plain label's text, a note, a button's title.
void showText(QLabel &label, const ShownText &text);
// A button's title is data shown as written: every "&" drawn, no Option shortcut taken from it
// (Qt would read "&Q" as a mnemonic), and Accessibility reads it as drawn.
void setTitle(QAbstractButton &button, const ShownText &title);

// The accent colour the settings window hands its pages through the palette's highlight, which the
// window sets from the user's palette each time it updates.
QColor accent(const QWidget &widget);
QString colour(Tone tone);

// The style sheet of a text at `points` in `tone` and `weight`.
QString textStyle(int points, Tone tone = Tone::primary, int weight = 400);
// Gives `widget` that text style followed by `extra` rules, now and again after every change of
// the appearance: a colour baked into a sheet would stay light-on-light after a switch.
void style(QWidget &widget, int points, Tone tone = Tone::primary, int weight = 400,
           const QString &extra = {});
// A label at `points` (pixels of the simulated desktop), `weight` as CSS gives it (400 regular,
// 500 medium, 600 semibold, 700 bold). Its text is plain: a name or a message that reads like markup
// is shown as written, and nothing it names is ever loaded.
QLabel *label(const QString &text, int points, Tone tone = Tone::primary, int weight = 400);
QLabel *label(const ShownText &text, int points, Tone tone = Tone::primary, int weight = 400);
// A hairline in the ink at the opacity of the window's separators.
QFrame *divider(Qt::Orientation orientation = Qt::Horizontal);
// A button whose action removes something: its title in the system's red.
void destructive(QAbstractButton &button);
// A plain text button with room on both sides of its title (the style's own margins are a few
// pixels, so a long title or a two-character one touched the button's edges).
void padded(QAbstractButton &button);
// The hairline of the ink around a sheet, so it stands apart from the page it covers: painted over
// the sheet's rim, which its layout keeps `sheetEdge` wide and free of children.
constexpr int sheetEdge = 1;
void paintSheetEdge(QWidget &sheet);

// `leading`, a flexible space and `trailing`, vertically centred.
QWidget *row(QWidget *leading, QWidget *trailing);
// A title over a detail line (13 and 11 points, the detail secondary), 4 points apart.
QWidget *titleAndDetail(const QString &title, QLabel *detail);
// The header of a module page: the title at 27 points, bold, over the motto at 12 points, secondary,
// 7 points apart, and the module's switch (or anything) at the trailing edge.
QWidget *pageHeader(const QString &title, const QString &motto, QWidget *trailing);

// A widget whose vertical (or horizontal) stack has these margins and spacing.
QWidget *stack(Qt::Orientation orientation, int padding, int spacing, QBoxLayout **layout);
// The page's content in a vertical scroll view with indicators, on the window's canvas.
QScrollArea *scrollPage(QWidget *column);

} // namespace SettingsStyle

} // namespace Tavrin
