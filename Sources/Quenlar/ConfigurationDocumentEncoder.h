#pragma once

#include <string>

namespace Quenlar {

struct ConfigurationDocument;

// The bytes of a configuration document, written straight from its sections with Base's token
// writer: the same bytes as `Base::Json::write(document.toJson())`, without building and freeing
// the JSON value of every rule on each save. Keys go in byte order, as that writer sorts them; a
// key added to a section's `toJson` must be added here in its place (the tests compare both forms
// over documents that use every field). Does not validate.
namespace ConfigurationDocumentEncoder {

std::string encode(const ConfigurationDocument &document);

} // namespace ConfigurationDocumentEncoder

} // namespace Quenlar
