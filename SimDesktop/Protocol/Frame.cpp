/*
 * Converts JSON-shaped values to tagged binary and wraps payloads in a fixed header, and reverses
 * both steps. Sending goes from encodeValue to encodeFrame; receiving goes from decodeFrame, which
 * checks the header, to decodeValuePayload, which decodes the payload as one value. The recursive
 * decoder tests declared counts against the bytes left and a shared budget before it allocates for
 * them. Malformed input ends in a ProtocolError.
 */
#include "SimDesktop/Protocol/Frame.h"

namespace SimDesktop {

namespace {

// The outermost value has depth 0 and depth 64 still passes, so 65 levels can nest. Encoder and
// decoder share the limit.
constexpr int MaxDepth = 64;
// Values in one message: far above any the desktop sends (its longest journals hold some ten
// thousand entries of a few values each), and low enough that decoding a frame of them takes
// milliseconds. A list or object that declares more is refused before any of it is decoded.
constexpr std::size_t MaxValues = 1u << 18;
// Members of one object. The count of values alone does not bound the cost: one object of a
// hundred thousand distinct keys took ten times as long as as many keys spread over small objects
// (each insertion searches one ever larger tree). The desktop's objects hold tens of members; a
// key is counted with the values, so keys cannot double what a message holds either.
constexpr std::size_t MaxMembers = 4096;

// These numbers are written to the wire, so renumbering one breaks exchange with any peer that
// still uses the old value.
enum Tag : std::uint8_t {
    Null = 0,
    False = 1,
    True = 2,
    Int = 3,
    UInt = 4,
    Double = 5,
    String = 6,
    Binary = 7,
    Array = 8,
    Object = 9,
};

// Writes the tag, then the content, recursing for items and members. Integers keep their signed or
// unsigned type through separate tags, so decoding restores the same JSON number type.
void encode(Writer &out, const nlohmann::json &v, int depth) {
    if (depth > MaxDepth)
        throw ProtocolError("value nested too deeply");
    switch (v.type()) {
    case nlohmann::json::value_t::null:
    // A discarded value, nlohmann's mark for a failed parse, goes out as null.
    case nlohmann::json::value_t::discarded:
        out.u8(Null);
        break;
    case nlohmann::json::value_t::boolean:
        out.u8(v.get<bool>() ? True : False);
        break;
    case nlohmann::json::value_t::number_integer:
        out.u8(Int);
        out.i64(v.get<std::int64_t>());
        break;
    case nlohmann::json::value_t::number_unsigned:
        out.u8(UInt);
        out.u64(v.get<std::uint64_t>());
        break;
    case nlohmann::json::value_t::number_float:
        out.u8(Double);
        out.f64(v.get<double>());
        break;
    case nlohmann::json::value_t::string:
        out.u8(String);
        out.bytes(v.get_ref<const std::string &>());
        break;
    case nlohmann::json::value_t::binary: {
        const auto &b = v.get_binary();
        out.u8(Binary);
        // -1 stands for no subtype, which keeps it distinct from subtype 0.
        out.i32(b.has_subtype() ? static_cast<std::int32_t>(b.subtype()) : -1);
        out.bytes(std::string_view(reinterpret_cast<const char *>(b.data()), b.size()));
        break;
    }
    case nlohmann::json::value_t::array:
        out.u8(Array);
        out.u32(static_cast<std::uint32_t>(v.size()));
        for (const auto &item : v)
            encode(out, item, depth + 1);
        break;
    case nlohmann::json::value_t::object:
        out.u8(Object);
        out.u32(static_cast<std::uint32_t>(v.size()));
        for (const auto &[key, item] : v.items()) {
            out.bytes(key);
            encode(out, item, depth + 1);
        }
        break;
    }
}

// The budget is passed by reference through the whole recursion, so it limits the message and not
// each container. The array [1, 2] spends three: one for itself and one for each item.
nlohmann::json decode(Reader &in, int depth, std::size_t &budget) {
    if (depth > MaxDepth)
        throw ProtocolError("value nested too deeply");
    if (budget == 0)
        throw ProtocolError("too many values in one message");
    --budget;
    switch (in.u8()) {
    case Null:
        return nullptr;
    case False:
        return false;
    case True:
        return true;
    case Int:
        return in.i64();
    case UInt:
        return in.u64();
    case Double:
        return in.f64();
    case String:
        return std::string(in.bytes());
    case Binary: {
        std::int32_t subtype = in.i32();
        std::string_view bytes = in.bytes();
        std::vector<std::uint8_t> data(bytes.begin(), bytes.end());
        // Only -1 and 0 to 255 are meaningful; the check must precede the narrowing cast below,
        // which would turn 256 into 0.
        if (subtype < -1 || subtype > 255)
            throw ProtocolError("bad binary subtype");
        return subtype < 0 ? nlohmann::json::binary(std::move(data))
                           : nlohmann::json::binary(std::move(data), static_cast<std::uint8_t>(subtype));
    }
    case Array: {
        std::uint32_t n = in.u32();
        if (n > in.remaining()) // every item takes at least one byte
            throw ProtocolError("array longer than its message");
        // Both count checks come before the reserve, so a short message declaring billions of
        // items cannot request memory for them.
        if (n > budget)
            throw ProtocolError("too many values in one message");
        nlohmann::json a = nlohmann::json::array();
        a.get_ref<nlohmann::json::array_t &>().reserve(n);
        for (std::uint32_t i = 0; i < n; ++i)
            a.push_back(decode(in, depth + 1, budget));
        return a;
    }
    case Object: {
        std::uint32_t n = in.u32();
        // A member takes at least five bytes: a four-byte length for an empty key and a one-byte
        // tag. With 12 bytes left, at most two members are possible.
        if (n > in.remaining() / 5)
            throw ProtocolError("object longer than its message");
        if (n > MaxMembers)
            throw ProtocolError("too many members in one object");
        // Each member spends at least two, its key and its value, so a budget of 10 admits at most
        // five.
        if (n > budget / 2)
            throw ProtocolError("too many values in one message");
        nlohmann::json o = nlohmann::json::object();
        for (std::uint32_t i = 0; i < n; ++i) {
            // Nested values of earlier members may have used up what the check above found;
            // without this test the unsigned decrement would wrap around and lift the limit.
            if (budget == 0)
                throw ProtocolError("too many values in one message");
            --budget; // the key
            std::string key(in.bytes());
            // A repeated key overwrites the earlier value, though both occurrences count against
            // the budget.
            o[key] = decode(in, depth + 1, budget);
        }
        return o;
    }
    default:
        throw ProtocolError("unknown value tag");
    }
}

} // namespace

// The macro turns each listed enumerator into a case returning its own spelling, so a new kind has
// to be added to this list to be named in messages.
const char *opName(Op op) {
    switch (op) {
// clang-format off
#define SIMDESK_OP(name) \
    case Op::name:       \
        return #name;
        SIMDESK_OP(Hello) SIMDESK_OP(Reply) SIMDESK_OP(Error) SIMDESK_OP(PostEvent) SIMDESK_OP(CreateTap)
        SIMDESK_OP(IconForFile) SIMDESK_OP(DockTileImage) SIMDESK_OP(TapRequest) SIMDESK_OP(TapVerdict)
        SIMDESK_OP(TapNotice) SIMDESK_OP(EnableTap) SIMDESK_OP(TapState) SIMDESK_OP(InvalidateTap)
        SIMDESK_OP(TapList) SIMDESK_OP(SourceFlagsState) SIMDESK_OP(PointerLocation) SIMDESK_OP(Delivered)
        SIMDESK_OP(AddMonitor) SIMDESK_OP(RemoveMonitor) SIMDESK_OP(MonitorEvent) SIMDESK_OP(RegisterApp)
        SIMDESK_OP(Apps) SIMDESK_OP(FrontApp) SIMDESK_OP(AppInfo) SIMDESK_OP(Activate) SIMDESK_OP(Hide)
        SIMDESK_OP(Unhide) SIMDESK_OP(Terminate) SIMDESK_OP(ForceTerminate) SIMDESK_OP(SetActivationPolicy)
        SIMDESK_OP(Launch) SIMDESK_OP(OpenURL) SIMDESK_OP(LookupBundle) SIMDESK_OP(FinishedLaunching)
        SIMDESK_OP(AppCommand) SIMDESK_OP(CreateWindow) SIMDESK_OP(UpdateWindow) SIMDESK_OP(CloseWindow)
        SIMDESK_OP(Windows) SIMDESK_OP(WindowListQuery) SIMDESK_OP(AXCall) SIMDESK_OP(AppAXState)
        SIMDESK_OP(LoginItem) SIMDESK_OP(Panel) SIMDESK_OP(ObserveDarwin) SIMDESK_OP(UnobserveDarwin)
        SIMDESK_OP(PostDarwin) SIMDESK_OP(Darwin) SIMDESK_OP(Workspace) SIMDESK_OP(SessionDictionary)
        SIMDESK_OP(Notice) SIMDESK_OP(ObserveWorkspace) SIMDESK_OP(Displays) SIMDESK_OP(PrefRead) SIMDESK_OP(PrefWrite)
        SIMDESK_OP(PrefSynchronize) SIMDESK_OP(TrustCheck) SIMDESK_OP(SecureInput)
        SIMDESK_OP(SecureInputState) SIMDESK_OP(OSVersion) SIMDESK_OP(Settings) SIMDESK_OP(LayoutTranslate)
        SIMDESK_OP(ActivityBegin) SIMDESK_OP(ActivityEnd) SIMDESK_OP(Log) SIMDESK_OP(Layout)
        SIMDESK_OP(StatusItem) SIMDESK_OP(MainMenu) SIMDESK_OP(Status) SIMDESK_OP(Control)
        SIMDESK_OP(DragReply) SIMDESK_OP(AXRequest) SIMDESK_OP(AXAnswer) SIMDESK_OP(PasteboardRead)
        SIMDESK_OP(PasteboardWrite)
        // clang-format on
#undef SIMDESK_OP
    }
    // Reached for numbers outside the list, which can occur because decodeFrame casts the received
    // number without checking it.
    return "?";
}

// The size includes the header: 1,048,576 bytes fit, one more yields the message.
std::optional<std::string> oversizedFrame(Op op, std::size_t size) {
    if (frameFits(size))
        return std::nullopt;
    return std::string("message too large: ") + opName(op) + " of " + std::to_string(size) +
           " bytes, a frame holds at most " + std::to_string(MaxFrameSize);
}

// The length field counts the header too, so a 5-byte payload gives 21. No limit is checked here;
// callers ask oversizedFrame or frameFits.
std::string encodeFrame(Op op, std::uint32_t id, std::string_view payload) {
    Writer out;
    out.buffer().reserve(FrameHeaderSize + payload.size());
    out.u32(static_cast<std::uint32_t>(FrameHeaderSize + payload.size()));
    out.u16(static_cast<std::uint16_t>(op));
    out.u16(0);
    out.u32(id);
    out.u32(FrameMagic);
    out.buffer().append(payload);
    return out.take();
}

Frame decodeFrame(std::string_view bytes) {
    // Must come first: the header reads below need all 16 bytes.
    if (bytes.size() < FrameHeaderSize)
        throw ProtocolError("short frame");
    if (!frameFits(bytes.size()))
        throw ProtocolError("oversized frame");
    Reader in(bytes);
    std::uint32_t size = in.u32();
    Frame f;
    f.op = static_cast<Op>(in.u16());
    f.flags = in.u16();
    f.id = in.u32();
    // Tested before the length, so bytes from a foreign protocol are reported as such and not as a
    // length mismatch.
    if (in.u32() != FrameMagic)
        throw ProtocolError("not a desktop frame");
    // The input must be exactly one frame; a caller reading from a stream has to cut it at the
    // declared length first.
    if (size != bytes.size())
        throw ProtocolError("frame length mismatch");
    // A view, not a copy: the caller's bytes must outlive the frame.
    f.payload = bytes.substr(FrameHeaderSize);
    return f;
}

void encodeValue(Writer &out, const nlohmann::json &value) {
    encode(out, value, 0);
}

// Each call starts with a full budget and stops right after one value, leaving the reader at
// whatever follows.
nlohmann::json decodeValue(Reader &in) {
    std::size_t budget = MaxValues;
    return decode(in, 0, budget);
}

std::string encodeValueFrame(Op op, std::uint32_t id, const nlohmann::json &value) {
    Writer out;
    encodeValue(out, value);
    return encodeFrame(op, id, out.buffer());
}

// Has to change together with encode. For {"a": 1} it counts 5 for the object, 4 + 1 for the key
// and 9 for the number, 19 in all; the header makes that a frame of 35 bytes.
std::size_t encodedValueSize(const nlohmann::json &value) {
    // Mirrors `encode`: a tag byte, then the fixed-size number, or a 4-byte length and the bytes,
    // or a 4-byte count and the items (an object's keys as length and bytes).
    switch (value.type()) {
    case nlohmann::json::value_t::number_integer:
    case nlohmann::json::value_t::number_unsigned:
    case nlohmann::json::value_t::number_float:
        return 1 + 8;
    case nlohmann::json::value_t::string:
        return 1 + 4 + value.get_ref<const std::string &>().size();
    case nlohmann::json::value_t::binary:
        return 1 + 4 + 4 + value.get_binary().size();
    case nlohmann::json::value_t::array: {
        std::size_t size = 1 + 4;
        for (const auto &item : value)
            size += encodedValueSize(item);
        return size;
    }
    case nlohmann::json::value_t::object: {
        std::size_t size = 1 + 4;
        for (const auto &[key, item] : value.items())
            size += 4 + key.size() + encodedValueSize(item);
        return size;
    }
    // Null, booleans and discarded values consist of the tag alone.
    default:
        return 1;
    }
}

nlohmann::json decodeValuePayload(std::string_view payload) {
    // An empty payload reads as an empty object, so a message without arguments needs no encoded
    // value.
    if (payload.empty())
        return nlohmann::json::object();
    Reader in(payload);
    nlohmann::json v = decodeValue(in);
    // The payload must hold exactly one value; leftover bytes mean that sender and receiver
    // disagree on the format.
    if (!in.atEnd())
        throw ProtocolError("trailing bytes after value");
    return v;
}

} // namespace SimDesktop
