#pragma once

#include <QString>

#include <algorithm>
#include <cstdint>
#include <ostream>
#include <random>
#include <string>
#include <tuple>
#include <utility>

// The acts of the field's model test and how they are drawn, kept to the test's own namespace.
namespace TextFieldModelTests {

// What a person does to a field: the program's key scheme (⌘ is Control, ⌥ is Alt), the pointer,
// the pasteboard and Accessibility (through the desktop's bridge, as a screen reader's writes
// arrive).
enum class Act {
    type,
    backspace,
    forwardDelete,
    left,
    right,
    selectLeft,
    selectRight,
    toStart,
    toEnd,
    selectAll,
    copy,
    cut,
    paste,
    pasteNothing,
    rangeByAccessibility,
    valueByAccessibility,
    undo,
    redo,
    doubleClick,
    drop,
    // A line's own: its moves by words and lines, which in a note are its layout's.
    selectToStart,
    selectToEnd,
    up,
    down,
    wordLeft,
    wordRight,
    deleteWordBack,
    deleteWordForward,
    deleteToLineStart,
};
constexpr int noteActs = int(Act::drop) + 1;
constexpr int lineActs = int(Act::deleteToLineStart) + 1;

struct Step {
    Act act;
    QString text;               // typed, pasted, dropped or written as the value
    qsizetype from = 0, to = 0; // a range written through Accessibility
};

// The selection and the end of it the cursor is at, in the whole text's places.
struct Caret {
    qsizetype cursor = 0, anchor = 0;
    qsizetype start() const { return std::min(cursor, anchor); }
    qsizetype end() const { return std::max(cursor, anchor); }
    bool operator==(const Caret &) const = default;
};

inline std::ostream &operator<<(std::ostream &out, const Caret &caret) {
    return out << "cursor " << caret.cursor << ", anchor " << caret.anchor;
}

inline std::string describe(const Step &step) {
    static constexpr const char *names[] = {"type",
                                            "backspace",
                                            "forward delete",
                                            "left",
                                            "right",
                                            "select left",
                                            "select right",
                                            "to start",
                                            "to end",
                                            "select all",
                                            "copy",
                                            "cut",
                                            "paste",
                                            "paste nothing",
                                            "range by Accessibility",
                                            "value by Accessibility",
                                            "undo",
                                            "redo",
                                            "double-click",
                                            "drop",
                                            "select to start",
                                            "select to end",
                                            "up",
                                            "down",
                                            "word left",
                                            "word right",
                                            "delete word back",
                                            "delete word forward",
                                            "delete to line start"};
    std::string told = names[int(step.act)];
    if (step.act == Act::rangeByAccessibility)
        told += " {" + std::to_string(step.from) + ", " + std::to_string(step.to - step.from) + "}";
    else if (!step.text.isEmpty())
        told += " of " + std::to_string(step.text.size()) + " units";
    return told;
}

// Words of letters, spaces and CJK of random lengths: some longer than the piece a field shows.
inline QString words(std::mt19937 &random, qsizetype size) {
    QString text;
    std::uniform_int_distribution<int> letter(0, 25), length(1, 1'500), kind(0, 3);
    while (text.size() < size) {
        const int n = kind(random) == 0 ? length(random) : length(random) % 12 + 1;
        for (int i = 0; i < n && text.size() < size; ++i)
            text += kind(random) == 0 ? QChar(0x4E00 + letter(random)) : QChar(u'a' + letter(random));
        if (text.size() < size)
            text += u' ';
    }
    return text;
}

class Acts {
public:
    Acts(std::uint32_t seed, int kinds) : random_(seed), kinds_(kinds) {}

    // The next act, given the text's size and whether something is selected.
    Step next(qsizetype size, bool selected) {
        Act act = Act(std::uniform_int_distribution<int>(0, kinds_ - 1)(random_));
        // What a deletion by words does over a selection is the toolkit's own; a plain Delete is
        // drawn in its place.
        if (selected && act >= Act::deleteWordBack)
            act = Act::forwardDelete;
        Step step{act, {}};
        switch (act) {
        case Act::type:
            step.text = typed(3);
            break;
        case Act::paste:
        case Act::drop:
            // Now and then a text that pushes the field past one piece.
            step.text = chance(8) ? words(random_, 1'200) : typed(20);
            break;
        case Act::valueByAccessibility:
            step.text = chance(3) ? words(random_, 1'500) : typed(20);
            break;
        case Act::rangeByAccessibility: {
            // The whole text often: a whole-text range is a select-all whoever asks.
            std::uniform_int_distribution<qsizetype> place(0, size);
            qsizetype from = place(random_), to = place(random_);
            if (chance(3))
                std::tie(from, to) = std::pair<qsizetype, qsizetype>(0, size);
            step.from = std::min(from, to);
            step.to = std::max(from, to);
            break;
        }
        default:
            break;
        }
        return step;
    }

private:
    bool chance(int in) { return std::uniform_int_distribution<int>(1, in)(random_) == 1; }
    QString typed(int most) {
        QString text;
        const int n = std::uniform_int_distribution<int>(1, most)(random_);
        for (int i = 0; i < n; ++i) {
            const int c = std::uniform_int_distribution<int>(0, 30)(random_);
            text += c < 26 ? QChar(u'a' + c) : c < 29 ? QChar(u' ') : QChar(u'名');
        }
        return text;
    }

    std::mt19937 random_;
    int kinds_;
};

} // namespace TextFieldModelTests
