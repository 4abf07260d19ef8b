// libFuzzer entry: every decoder a peer's bytes can reach must reject bad input with
// ProtocolError (or std::invalid_argument for plists), never crash, hang or over-allocate.
#include "SimDesktop/Protocol/Frame.h"
#include "SimDesktop/Protocol/Messages.h"
#include "SimDesktop/Protocol/SystemValues.h"

#include <cstddef>
#include <cstdint>

// Feeds one input through the frame decoder, then hands the payload to the decoder its op selects;
// ops without a case of their own go to the value decoder. Decoded results are discarded: the two
// expected exception types are swallowed, so any other exception escapes and the fuzzer reports
// it.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    std::string_view bytes(reinterpret_cast<const char *>(data), size);
    try {
        SimDesktop::Frame f = SimDesktop::decodeFrame(bytes);
        switch (f.op) {
        case SimDesktop::Op::PostEvent:
            SimDesktop::PostedEvent::decode(f.payload);
            break;
        case SimDesktop::Op::TapVerdict:
            SimDesktop::TapVerdictMessage::decode(f.payload);
            break;
        case SimDesktop::Op::TapRequest:
            SimDesktop::TapRequestMessage::decode(f.payload);
            break;
        case SimDesktop::Op::Delivered:
            SimDesktop::DeliveredEvent::decode(f.payload);
            break;
        default: {
            nlohmann::json v = SimDesktop::decodeValuePayload(f.payload);
            // The value of a preference write goes one step further, into the plist conversion,
            // whose std::invalid_argument is caught below.
            if (f.op == SimDesktop::Op::PrefWrite && v.is_object() && v.contains("value"))
                SimDesktop::PlistValue::fromJson(v["value"]);
        }
        }
    } catch (const SimDesktop::ProtocolError &) {
    } catch (const std::invalid_argument &) {
    }
    // Reached even when the frame was rejected, since both handlers above fall through. The size
    // test comes first because an empty input has no data[0].
    if (size > 0 && data[0] == '<') {
        try {
            SimDesktop::PlistValue::parse(bytes);
        } catch (const std::invalid_argument &) {
        }
    }
    return 0;
}
