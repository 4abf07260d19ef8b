#pragma once

#include "StorageFixture.h"

#include "Quenlar/ConfigurationDocumentEncoder.h"
#include "Support/WaitFor.h"

#include <chrono>
#include <functional>

namespace TavrinStorageTests {

// A started storage on real files in the local folder, with what the import and folder tests share.
class ConfigurationStorageTest : public StorageFixture {
protected:
    void SetUp() override {
        storage = makeStorage();
        storage->start(marked("start"), std::nullopt);
        settle(*storage);
        ASSERT_TRUE(storage->ready());
        applied.clear();
    }
    std::filesystem::path file() const { return local() / "tavrin.json"; }
    // The first document applied after `change`, within half a second.
    std::string appliedAfter(const std::function<void()> &change) {
        applied.clear();
        change();
        TestSupport::waitFor([&] { return !applied.empty(); }, std::chrono::milliseconds(500));
        return lastApplied();
    }

    // A valid document whose own encoding is exactly `size` bytes (or whose compact form is, with
    // `compact`): one guide text makes up the rest.
    static std::string documentOfSize(std::size_t size, bool compact = false) {
        auto document = marked("sized");
        const auto bytes = [&] {
            return compact ? document.toJson().dump()
                           : Quenlar::ConfigurationDocumentEncoder::encode(document);
        };
        document._guide["padding"] = "";
        document._guide["padding"] = std::string(size - bytes().size(), 'x');
        return bytes();
    }

    std::unique_ptr<Tavrin::ConfigurationStorage> storage;
};

} // namespace TavrinStorageTests
