/*
 * Gathers stateless helpers for the configuration's files: raising and wording failures, comparing
 * paths, naming the placeholder and installing the schema.
 */
#include "Tavrin/Storage/ConfigurationFiles.h"

#include "Base/Error.h"
#include "Base/Files.h"
#include "LunketCore/ConfigurationError.h"
#include "Quenlar/ConfigurationSchema.h"

namespace Tavrin {

void ConfigurationFiles::fail(const std::string &text) {
    throw LunketCore::ConfigurationError::invalid(text);
}

std::string ConfigurationFiles::describe(std::exception_ptr failure) {
    try {
        // Rethrowing recovers the concrete type, so `failure` must not be null; an exception
        // outside `std::exception` passes on to the caller.
        std::rethrow_exception(failure);
    } catch (const Base::Error &error) {
        return error.description();
    } catch (const std::exception &error) {
        return error.what();
    }
}

bool ConfigurationFiles::samePath(const std::filesystem::path &a, const std::filesystem::path &b) {
    return Base::Files::standardized(a) == Base::Files::standardized(b);
}

std::filesystem::path ConfigurationFiles::placeholderOf(const std::filesystem::path &folder) {
    return folder / ".tavrin.json.icloud";
}

void ConfigurationFiles::installSchema(const std::filesystem::path &folder) {
    try {
        // A `Base::Error` ends here, so a failed install does not stop the caller; other
        // exceptions still get out.
        Quenlar::ConfigurationSchema::install(folder);
    } catch (const Base::Error &) {
    }
}

} // namespace Tavrin
