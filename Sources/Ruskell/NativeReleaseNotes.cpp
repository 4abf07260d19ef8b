#include "Ruskell/NativeReleaseNotes.h"

#include "Base/Text.h"

#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <sstream>
#include <unordered_map>

namespace Ruskell {
namespace {

constexpr double bodySize = 13;
constexpr double codeSize = 12;

double headingSize(int level) {
    return 23 - 2 * std::min(level, 6);
}

bool isBlock(cmark_node_type type) {
    return type == CMARK_NODE_PARAGRAPH || type == CMARK_NODE_HEADING || type == CMARK_NODE_CODE_BLOCK;
}

bool isContainer(cmark_node_type type) {
    return type == CMARK_NODE_BLOCK_QUOTE || type == CMARK_NODE_LIST || type == CMARK_NODE_ITEM;
}

bool isWebAddress(const char *url) {
    const std::string text = url ? url : "";
    auto startsWith = [&](std::string_view scheme) {
        return text.size() > scheme.size() &&
               std::equal(scheme.begin(), scheme.end(), text.begin(),
                          [](char a, char b) { return a == std::tolower(static_cast<unsigned char>(b)); });
    };
    return startsWith("http://") || startsWith("https://");
}

// The one extension whose look the notes carry. Its node type is assigned when the library
// registers it and has no public name, so a node is recognised by the extension that made it.
cmark_syntax_extension *strikethroughExtension() {
    static cmark_syntax_extension *const extension = [] {
        cmark_gfm_core_extensions_ensure_registered();
        return cmark_find_syntax_extension("strikethrough");
    }();
    return extension;
}

bool isStruck(cmark_node *node) {
    return strikethroughExtension() && cmark_node_get_syntax_extension(node) == strikethroughExtension();
}

// What the walk knows of the containers around the node it is at, kept up as it enters and
// leaves them, so no node's ancestors are ever walked: the work stays linear however deep the
// notes nest.
class Surroundings {
public:
    int containers() const { return containers_; }
    cmark_node *block() const { return block_; }

    void enter(cmark_node *node) {
        const auto type = cmark_node_get_type(node);
        if (isBlock(type))
            block_ = node;
        else if (type == CMARK_NODE_STRONG)
            ++strong_;
        else if (type == CMARK_NODE_EMPH)
            ++emphasis_;
        else if (isStruck(node))
            ++struck_;
        else if (type == CMARK_NODE_LINK)
            links_.push_back(isWebAddress(cmark_node_get_url(node)) ? cmark_node_get_url(node) : "");
        if (!isContainer(type))
            return;
        ++containers_;
        if (type == CMARK_NODE_LIST) {
            const bool ordered = cmark_node_get_list_type(node) == CMARK_ORDERED_LIST;
            lists_.push_back({cmark_node_get_list_start(node), 0, ordered});
            orderedLists_ += ordered;
        } else if (!markerDepth_) {
            // The outermost item or quote marks the blocks inside it.
            markerDepth_ = containers_;
            markerOrdinal_ =
                type == CMARK_NODE_ITEM && !lists_.empty() ? lists_.back().start + lists_.back().items : 0;
            quoteMarker_ = type == CMARK_NODE_BLOCK_QUOTE;
        }
        if (type == CMARK_NODE_ITEM && !lists_.empty())
            ++lists_.back().items;
    }

    void leave(cmark_node *node) {
        const auto type = cmark_node_get_type(node);
        if (type == CMARK_NODE_STRONG)
            --strong_;
        else if (type == CMARK_NODE_EMPH)
            --emphasis_;
        else if (isStruck(node))
            --struck_;
        else if (type == CMARK_NODE_LINK)
            links_.pop_back();
        if (!isContainer(type))
            return;
        if (type == CMARK_NODE_LIST) {
            orderedLists_ -= lists_.back().ordered;
            lists_.pop_back();
        }
        if (containers_-- == markerDepth_)
            markerDepth_ = 0;
    }

    // The marker of a block's first run: "• ", "n. " inside any ordered list, or "│ ".
    std::string marker() const {
        if (!markerDepth_)
            return {};
        if (quoteMarker_)
            return "\u2502 ";
        return orderedLists_ > 0 ? std::to_string(markerOrdinal_) + ". " : "\u2022 ";
    }

    // The look of an inline node (or of a code block) in the current block.
    ReleaseNotesRun style(cmark_node *node) const {
        ReleaseNotesRun run;
        const auto blockType = block_ ? cmark_node_get_type(block_) : CMARK_NODE_NONE;
        if (blockType == CMARK_NODE_HEADING) {
            run.pointSize = headingSize(cmark_node_get_heading_level(block_));
            run.bold = true;
        }
        if (blockType == CMARK_NODE_CODE_BLOCK || cmark_node_get_type(node) == CMARK_NODE_CODE) {
            run.pointSize = codeSize;
            run.monospaced = true;
            run.bold = false;
        }
        run.bold = run.bold || strong_ > 0;
        run.italic = emphasis_ > 0;
        run.struckThrough = struck_ > 0;
        if (!links_.empty() && !links_.back().empty())
            run.link = links_.back(); // links do not nest
        return run;
    }

private:
    struct List {
        int start = 1;
        int items = 0;
        bool ordered = false;
    };
    std::vector<List> lists_;
    int orderedLists_ = 0;
    int containers_ = 0;
    int markerDepth_ = 0; // of the outermost item or quote in `containers_`; 0: none
    int markerOrdinal_ = 0;
    bool quoteMarker_ = false;
    cmark_node *block_ = nullptr;
    int strong_ = 0;
    int emphasis_ = 0;
    int struck_ = 0;
    std::vector<std::string> links_; // empty: a link of another scheme
};

// The source of a node as written, from its first column to its last.
std::string sourceOf(cmark_node *node, const std::string &markdown, const std::vector<std::size_t> &lines) {
    const auto offset = [&](int line, int column) -> std::size_t {
        if (line < 1 || lines.empty())
            return 0;
        const std::size_t start = lines[std::min<std::size_t>(std::size_t(line) - 1, lines.size() - 1)];
        return std::min(markdown.size(), start + std::size_t(std::max(column, 1)) - 1);
    };
    const std::size_t from = offset(cmark_node_get_start_line(node), cmark_node_get_start_column(node));
    const std::size_t to = offset(cmark_node_get_end_line(node), cmark_node_get_end_column(node)) + 1;
    std::string text =
        to > from ? markdown.substr(from, std::min(to, markdown.size()) - from) : std::string();
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    return text;
}

std::string textOf(cmark_node *node) {
    switch (cmark_node_get_type(node)) {
    case CMARK_NODE_TEXT:
    case CMARK_NODE_CODE:
        return cmark_node_get_literal(node);
    case CMARK_NODE_CODE_BLOCK: {
        std::string code = cmark_node_get_literal(node);
        if (!code.empty() && code.back() == '\n')
            code.pop_back();
        return code;
    }
    case CMARK_NODE_SOFTBREAK:
        return " ";
    case CMARK_NODE_LINEBREAK:
        return "\n";
    default:
        return {}; // raw HTML among them
    }
}

std::string lowered(const char *text) {
    std::string result = text ? text : "";
    for (char &c : result)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return result;
}

// Raw HTML is dropped, and so is the content of an inline script or style element, which would
// otherwise show as text: the element is hidden from its opening tag to its closing one.
std::string hiddenElementAfter(const std::string &hidden, const char *tag) {
    const std::string text = lowered(tag);
    if (!hidden.empty())
        return text.starts_with("</" + hidden) ? std::string() : hidden;
    for (const char *element : {"script", "style"})
        if (text.starts_with(std::string("<") + element) && text.find("/>") == std::string::npos)
            return element;
    return {};
}

cmark_node *parse(const std::string &markdown) {
    std::unique_ptr<cmark_parser, decltype(&cmark_parser_free)> parser(cmark_parser_new(CMARK_OPT_DEFAULT),
                                                                       cmark_parser_free);
    if (strikethroughExtension())
        cmark_parser_attach_syntax_extension(parser.get(), strikethroughExtension());
    cmark_parser_feed(parser.get(), markdown.data(), markdown.size());
    return cmark_parser_finish(parser.get());
}

ReleaseNotesRun lineFeed() {
    ReleaseNotesRun run;
    run.text = "\n";
    return run;
}

} // namespace

std::string NativeReleaseNotes::cut(const std::string &markdown, std::size_t limit) {
    if (markdown.size() <= limit)
        return markdown;
    std::size_t end = limit;
    while (end > 0 && (static_cast<unsigned char>(markdown[end]) & 0xC0) == 0x80)
        --end; // never inside a character
    if (const auto line = markdown.rfind('\n', end); line != std::string::npos && line >= end / 2)
        end = line; // at a line end where one is near
    return markdown.substr(0, end);
}

NativeReleaseNotes NativeReleaseNotes::render(const std::string &whole) {
    NativeReleaseNotes notes;
    const std::string markdown = cut(whole);
    std::vector<std::size_t> lines{0};
    for (std::size_t i = 0; i < markdown.size(); ++i)
        if (markdown[i] == '\n')
            lines.push_back(i + 1);
    std::unique_ptr<cmark_node, decltype(&cmark_node_free)> document(parse(markdown), cmark_node_free);
    std::unique_ptr<cmark_iter, decltype(&cmark_iter_free)> iterator(cmark_iter_new(document.get()),
                                                                     cmark_iter_free);
    Surroundings around;
    cmark_node *previousBlock = nullptr;
    std::string hiddenElement;
    const auto add = [&](ReleaseNotesRun run, cmark_node *block, const std::string &text) {
        if (block != previousBlock) {
            if (!notes.runs.empty())
                notes.runs.push_back(lineFeed());
            run.text = around.marker();
            previousBlock = block;
        }
        run.text += text;
        notes.runs.push_back(std::move(run));
    };
    for (cmark_event_type event; (event = cmark_iter_next(iterator.get())) != CMARK_EVENT_DONE;) {
        cmark_node *node = cmark_iter_get_node(iterator.get());
        if (event == CMARK_EVENT_EXIT) {
            around.leave(node);
            continue;
        }
        // Nesting deeper than a reader can follow is shown as it was written.
        if (isContainer(cmark_node_get_type(node)) && around.containers() >= maximumNesting) {
            add(ReleaseNotesRun{}, node, sourceOf(node, markdown, lines));
            cmark_iter_reset(iterator.get(), node, CMARK_EVENT_EXIT);
            continue;
        }
        around.enter(node);
        if (cmark_node_get_type(node) == CMARK_NODE_HTML_INLINE)
            hiddenElement = hiddenElementAfter(hiddenElement, cmark_node_get_literal(node));
        const std::string text = hiddenElement.empty() ? textOf(node) : std::string();
        if (!text.empty() && around.block())
            add(around.style(node), around.block(), text);
    }
    return notes;
}

bool NativeReleaseNotes::worthShowing(const std::optional<std::string> &markdown) {
    return markdown && markdown->find_first_not_of(" \t\n\r\f\v") != std::string::npos;
}

namespace {

// Qt rich text: a line break inside a run is a break element.
std::string escaped(const std::string &text) {
    std::string out;
    for (const char c : Base::Text::markupEscaped(text, Base::Text::Quotes::escaped)) {
        if (c == '\n')
            out += "<br/>";
        else
            out += c;
    }
    return out;
}

std::string styleOf(const ReleaseNotesRun &run) {
    std::ostringstream style;
    style << "font-size:" << run.pointSize << "pt";
    if (run.bold)
        style << ";font-weight:bold";
    if (run.italic)
        style << ";font-style:italic";
    if (run.monospaced)
        style << ";font-family:monospace";
    if (run.struckThrough)
        style << ";text-decoration:line-through";
    return style.str();
}

} // namespace

std::string NativeReleaseNotes::richText(std::size_t limit, const std::string &cutNote) const {
    const std::string note =
        "<br/><span style=\"" + styleOf(ReleaseNotesRun{}) + "\">" + escaped(cutNote) + "</span>";
    // One address may be named by every run: it is escaped once, not once a run.
    std::unordered_map<std::string, std::string> anchors;
    std::string html;
    for (const auto &run : runs) {
        std::string span = "<span style=\"" + styleOf(run) + "\">" + escaped(run.text) + "</span>";
        if (run.link) {
            auto anchor = anchors.find(*run.link);
            if (anchor == anchors.end())
                anchor = anchors.emplace(*run.link, "<a href=\"" + escaped(*run.link) + "\">").first;
            span = anchor->second + span + "</a>";
        }
        if (html.size() + span.size() > limit - std::min(limit, note.size()))
            return html + note;
        html += span;
    }
    return html;
}

std::string NativeReleaseNotes::plainText() const {
    std::string text;
    for (const auto &run : runs)
        text += run.text;
    return text;
}

} // namespace Ruskell
