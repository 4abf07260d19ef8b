// Arbitrary bytes into the configuration document reader: it must refuse with an error or return a
// valid document, never crash, hang or grow without bound. A document it returns must write back
// and read back equal, as the storage relies on.

#include "Quenlar/ConfigurationDocument.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    using Quenlar::ConfigurationDocument;
    std::optional<ConfigurationDocument> document;
    try {
        document =
            ConfigurationDocument::decode(std::string_view(reinterpret_cast<const char *>(data), size));
    } catch (const Base::Error &) {
        return 0;
    }
    std::string bytes;
    try {
        bytes = document->encoded();
    } catch (const Base::Error &) {
        // Only the size cap may refuse a document that was read: pretty-printing can grow a file.
        return 0;
    }
    if (!(ConfigurationDocument::decode(bytes) == *document) || document->encoded() != bytes)
        std::abort();
    return 0;
}
