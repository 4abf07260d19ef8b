#include "Ruskell/NativeReleaseNotes.h"

#include <cmark.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <sstream>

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

// The item's ordinal as its list numbers it.
int ordinal(cmark_node *item) {
    int index = 0;
    for (cmark_node *sibling = cmark_node_previous(item); sibling; sibling = cmark_node_previous(sibling))
        ++index;
    return cmark_node_get_list_start(cmark_node_parent(item)) + index;
}

bool inOrderedList(cmark_node *node) {
    for (; node; node = cmark_node_parent(node))
        if (cmark_node_get_type(node) == CMARK_NODE_LIST &&
            cmark_node_get_list_type(node) == CMARK_ORDERED_LIST)
            return true;
    return false;
}

// The prefix of a block's first run: the outermost list item or quote around it decides.
std::string blockPrefix(cmark_node *block) {
    std::string prefix;
    const bool ordered = inOrderedList(block);
    for (cmark_node *node = cmark_node_parent(block); node; node = cmark_node_parent(node)) {
        if (cmark_node_get_type(node) == CMARK_NODE_ITEM)
            prefix = ordered ? std::to_string(ordinal(node)) + ". " : "\u2022 ";
        else if (cmark_node_get_type(node) == CMARK_NODE_BLOCK_QUOTE)
            prefix = "\u2502 ";
    }
    return prefix;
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

// The look of an inline node from the block and the inline containers around it.
ReleaseNotesRun styleOf(cmark_node *node, cmark_node *block) {
    ReleaseNotesRun run;
    if (cmark_node_get_type(block) == CMARK_NODE_HEADING) {
        run.pointSize = headingSize(cmark_node_get_heading_level(block));
        run.bold = true;
    }
    if (cmark_node_get_type(block) == CMARK_NODE_CODE_BLOCK || cmark_node_get_type(node) == CMARK_NODE_CODE) {
        run.pointSize = codeSize;
        run.monospaced = true;
        run.bold = false;
    }
    for (cmark_node *outer = cmark_node_parent(node); outer && outer != block;
         outer = cmark_node_parent(outer)) {
        switch (cmark_node_get_type(outer)) {
        case CMARK_NODE_STRONG:
            run.bold = true;
            break;
        case CMARK_NODE_EMPH:
            run.italic = true;
            break;
        case CMARK_NODE_LINK:
            if (!run.link && isWebAddress(cmark_node_get_url(outer)))
                run.link = cmark_node_get_url(outer);
            break;
        default:
            break;
        }
    }
    return run;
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

ReleaseNotesRun lineFeed() {
    ReleaseNotesRun run;
    run.text = "\n";
    return run;
}

cmark_node *enclosingBlock(cmark_node *node) {
    for (; node; node = cmark_node_parent(node))
        if (isBlock(cmark_node_get_type(node)))
            return node;
    return nullptr;
}

} // namespace

NativeReleaseNotes NativeReleaseNotes::render(const std::string &markdown) {
    NativeReleaseNotes notes;
    std::unique_ptr<cmark_node, decltype(&cmark_node_free)> document(
        cmark_parse_document(markdown.data(), markdown.size(), CMARK_OPT_DEFAULT), cmark_node_free);
    std::unique_ptr<cmark_iter, decltype(&cmark_iter_free)> iterator(cmark_iter_new(document.get()),
                                                                     cmark_iter_free);
    cmark_node *previousBlock = nullptr;
    std::string hiddenElement;
    for (cmark_event_type event; (event = cmark_iter_next(iterator.get())) != CMARK_EVENT_DONE;) {
        cmark_node *node = cmark_iter_get_node(iterator.get());
        if (cmark_node_get_type(node) == CMARK_NODE_HTML_INLINE)
            hiddenElement = hiddenElementAfter(hiddenElement, cmark_node_get_literal(node));
        const std::string text =
            event == CMARK_EVENT_ENTER && hiddenElement.empty() ? textOf(node) : std::string();
        cmark_node *block = enclosingBlock(node);
        if (text.empty() || !block)
            continue;
        ReleaseNotesRun run = styleOf(node, block);
        if (block != previousBlock) {
            if (!notes.runs.empty())
                notes.runs.push_back(lineFeed());
            run.text = blockPrefix(block);
            previousBlock = block;
        }
        run.text += text;
        notes.runs.push_back(std::move(run));
    }
    return notes;
}

bool NativeReleaseNotes::worthShowing(const std::optional<std::string> &markdown) {
    return markdown && markdown->find_first_not_of(" \t\n\r\f\v") != std::string::npos;
}

namespace {

std::string escaped(const std::string &text) {
    std::string out;
    for (const char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\n':
            out += "<br/>";
            break;
        default:
            out += c;
        }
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
    return style.str();
}

} // namespace

std::string NativeReleaseNotes::richText() const {
    std::string html;
    for (const auto &run : runs) {
        std::string span = "<span style=\"" + styleOf(run) + "\">" + escaped(run.text) + "</span>";
        html += run.link ? "<a href=\"" + escaped(*run.link) + "\">" + span + "</a>" : span;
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
