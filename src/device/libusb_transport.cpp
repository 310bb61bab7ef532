/*
 * Provides the USB transport on libusb, whose functions are resolved at runtime with dlopen and
 * dlsym into a table loaded once per process. The constructor creates a libusb context, registers
 * a hotplug callback when ids are configured and the library supports it, and takes a first count
 * of matching devices. deviceCount and takeDeviceChange either follow the changed_ flag fed by
 * that callback, pumping events without blocking, or recount on every call. open claims interface
 * 0 of the first matching device that opens and records its first bulk OUT and IN endpoints;
 * write, read and the driver calls use that handle and map libusb codes to link codes. Helpers
 * parse vendor/product ids and build port path strings.
 */
#include "device/libusb_transport.h"

#include <dlfcn.h>
#include <libusb.h>

#include <cstdio>
#include <memory>

#include "config/profile.h"
#include "device/usb_link.h"

namespace zf {

namespace {
// The one interface that open claims and whose endpoints it searches.
constexpr int kInterface = 0;
constexpr int kMaxPortDepth = 7;  // USB allows at most 7 tiers
// System-style codes for the failures a user can act on.
constexpr int kAccessDenied = 5;
constexpr int kBusy = 170;
constexpr int kNotConnected = 1167;
constexpr int kGeneralFailure = 31;

// kNoTimeout maps to libusb's unlimited wait. Any other nonzero value passes through unchanged, so
// 250 stays 250.
unsigned libusbTimeout(std::uint32_t timeoutMs) {
    // libusb reads 0 as "no limit"; a 0 ms wait becomes the shortest real one.
    if (timeoutMs == UsbLink::kNoTimeout) return 0;
    return timeoutMs == 0 ? 1u : timeoutMs;
}

// libusb invokes this while handling events, which this transport does only in pumpEvents. The
// user data is the transport registered in the constructor.
int hotplugCallback(libusb_context*, libusb_device*, libusb_hotplug_event, void* self) {
    static_cast<LibusbTransport*>(self)->noteDeviceChange();
    return 0;  // stay registered
}
}  // namespace

// The libusb functions the transport calls, looked up in the library once it is opened.
// clang-format off
#define ZF_LIBUSB_FUNCTIONS(X)                                                                \
    X(init) X(exit) X(has_capability) X(hotplug_register_callback)                            \
    X(hotplug_deregister_callback) X(handle_events_timeout_completed) X(get_device_list)      \
    X(free_device_list) X(get_device_descriptor) X(get_port_numbers) X(get_bus_number)        \
    X(open) X(close) X(set_auto_detach_kernel_driver) X(claim_interface)                      \
    X(release_interface) X(get_active_config_descriptor) X(free_config_descriptor)            \
    X(bulk_transfer) X(clear_halt)
// clang-format on

struct LibusbApi {
// Each listed name becomes a member pointer typed like libusb_<name>. It stays null until
// loadLibusbApi fills it.
#define ZF_LIBUSB_POINTER(name) decltype(&libusb_##name) name = nullptr;
    ZF_LIBUSB_FUNCTIONS(ZF_LIBUSB_POINTER)
#undef ZF_LIBUSB_POINTER
};

namespace {

std::unique_ptr<const LibusbApi> loadLibusbApi(const char* library, std::string* error) {
    // Kept open for the rest of the process: libusb may leave a thread of its own behind.
    void* handle = dlopen(library, RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        if (error) {
            const char* why = dlerror();
            *error = why ? why : std::string(library) + " could not be opened";
        }
        return nullptr;
    }
    auto api = std::make_unique<LibusbApi>();
    bool complete = true;
// Each function is looked up as "libusb_" plus its name. Only the first missing name is recorded
// in error; lookups continue, but any miss makes the result null.
#define ZF_LIBUSB_LOOKUP(name)                                                         \
    api->name = reinterpret_cast<decltype(api->name)>(dlsym(handle, "libusb_" #name)); \
    if (!api->name && complete) {                                                      \
        complete = false;                                                              \
        if (error) *error = std::string(library) + " has no libusb_" #name;            \
    }
    ZF_LIBUSB_FUNCTIONS(ZF_LIBUSB_LOOKUP)
#undef ZF_LIBUSB_LOOKUP
    if (!complete) return nullptr;
    return api;
}

const LibusbApi* libusbApi(std::string* error) {
    static std::string reason;
    // Function-local statics load the table once, on the first call; later calls return the same
    // pointer. On failure, the cached reason is copied into error on every call.
    static const std::unique_ptr<const LibusbApi> api = loadLibusbApi(kLibusbLibrary, &reason);
    if (!api && error) *error = reason;
    return api.get();
}

}  // namespace

// Loads the given library afresh and discards the table, returning only the error text. The text
// is empty when the library opened and every function resolved.
std::string libusbLoadFault(const char* library) {
    std::string error;
    loadLibusbApi(library, &error);
    return error;
}

std::optional<std::uint16_t> parseUsbId(std::string_view text) {
    // The prefix is removed only when digits follow, so "0x" alone keeps its 'x' and fails as a
    // non-hex character.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
        text.remove_prefix(2);
    // One to four hex digits, so value never exceeds 0xFFFF. "0x1A2b" gives 0x1A2B; "12345" fails
    // on length.
    if (text.empty() || text.size() > 4) return std::nullopt;
    unsigned value = 0;
    for (char c : text) {
        unsigned digit;
        if (c >= '0' && c <= '9')
            digit = static_cast<unsigned>(c - '0');
        else if (c >= 'a' && c <= 'f')
            digit = static_cast<unsigned>(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F')
            digit = static_cast<unsigned>(c - 'A' + 10);
        else
            return std::nullopt;
        value = value * 16 + digit;
    }
    // Zero is rejected, so "0000" gives nullopt.
    if (value == 0) return std::nullopt;
    return static_cast<std::uint16_t>(value);
}

std::optional<UsbIdPair> parseUsbIdPair(std::string_view text) {
    // The text is split at the first colon. "1234:abcd" gives {0x1234, 0xABCD}; a second colon
    // ends up in the pid part and fails parsing.
    const std::size_t colon = text.find(':');
    if (colon == std::string_view::npos) return std::nullopt;
    const auto vid = parseUsbId(text.substr(0, colon));
    const auto pid = parseUsbId(text.substr(colon + 1));
    if (!vid || !pid) return std::nullopt;
    return UsbIdPair{*vid, *pid};
}

UsbIds usbIdsFromProfile(const Profile& profile) {
    UsbIds ids;
    auto get = [&](std::string_view key) {
        // A missing or unparsable value becomes 0.
        return parseUsbId(profile.value("USB", key)).value_or(0);
    };
    ids.vid = get("vid");
    ids.pid = get("pid");
    ids.bootVid = get("bootVid");
    ids.bootPid = get("bootPid");
    return ids;
}

std::string usbPortPath(std::uint16_t vid, std::uint16_t pid, std::uint8_t bus,
                        const std::uint8_t* ports, int portCount) {
    char path[UsbLink::kPortPathChars];
    // The prefix is formatted before the arguments are checked, but the result is used only when
    // they pass.
    int len = std::snprintf(path, sizeof path, "usb#vid_%04x&pid_%04x#%u", vid, pid, bus);
    if (portCount < 0 || portCount > kMaxPortDepth || (portCount > 0 && !ports)) return {};
    // Appends "-port" for the first tier and ".port" after that. vid 0x1234, pid 0xabcd, bus 3 and
    // ports {1, 4} give "usb#vid_1234&pid_abcd#3-1.4". The loop stops once the buffer is full.
    for (int i = 0; i < portCount && len > 0 && static_cast<std::size_t>(len) < sizeof path; ++i)
        len += std::snprintf(path + len, sizeof path - static_cast<std::size_t>(len), "%c%u",
                             i == 0 ? '-' : '.', ports[i]);
    // snprintf returns the length it wanted to write, so any truncation against kPortPathChars
    // shows here and gives an empty string.
    if (len <= 0 || static_cast<std::size_t>(len) >= sizeof path) return {};
    return path;
}

int linkCodeFromLibusb(int e) {
    switch (e) {
        case LIBUSB_SUCCESS: return kLinkOk;
        case LIBUSB_ERROR_TIMEOUT: return kLinkTimeout;
        case LIBUSB_ERROR_ACCESS: return kAccessDenied;
        case LIBUSB_ERROR_BUSY: return kBusy;
        case LIBUSB_ERROR_NO_DEVICE: return kNotConnected;
        case LIBUSB_ERROR_NOT_FOUND: return kLinkNoHandle;
        // Every libusb code not listed becomes kGeneralFailure.
        default: return kGeneralFailure;
    }
}

// usb_ is null when the library did not load, with the reason kept in unavailable_. A failed init
// leaves ctx_ null. Either way, every later call finds no context, counts 0 and opens nothing.
LibusbTransport::LibusbTransport(UsbIds ids) : ids_(ids), usb_(libusbApi(&unavailable_)) {
    if (!usb_) return;
    if (usb_->init(&ctx_) != LIBUSB_SUCCESS) {
        ctx_ = nullptr;
        return;
    }
    if (ids_.any() && usb_->has_capability(LIBUSB_CAP_HAS_HOTPLUG)) {
        // One registration per id pair would be needed for a filter; any change simply makes
        // us count again.
        hotplug_ = usb_->hotplug_register_callback(
                       ctx_, LIBUSB_HOTPLUG_EVENT_DEVICE_ARRIVED | LIBUSB_HOTPLUG_EVENT_DEVICE_LEFT,
                       LIBUSB_HOTPLUG_NO_FLAGS, LIBUSB_HOTPLUG_MATCH_ANY, LIBUSB_HOTPLUG_MATCH_ANY,
                       LIBUSB_HOTPLUG_MATCH_ANY, &hotplugCallback, this,
                       &hotplugHandle_) == LIBUSB_SUCCESS;
    }
    // This count is the baseline the change checks compare against.
    count_ = countDevices();
}

LibusbTransport::~LibusbTransport() {
    // The device handle is closed before the hotplug registration is removed and the context
    // released.
    close();
    if (!ctx_) return;
    if (hotplug_) usb_->hotplug_deregister_callback(ctx_, hotplugHandle_);
    usb_->exit(ctx_);
}

void LibusbTransport::pumpEvents() {
    if (!ctx_ || !hotplug_) return;
    timeval zero{0, 0};
    // A zero timeval processes pending events, and with them the hotplug callbacks, without
    // waiting.
    usb_->handle_events_timeout_completed(ctx_, &zero, nullptr);
}

std::uint32_t LibusbTransport::countDevices() {
    if (!ctx_ || !ids_.any()) return 0;
    libusb_device** list = nullptr;
    // A negative n means no list was allocated. The loop then does not run and nothing is freed.
    const ssize_t n = usb_->get_device_list(ctx_, &list);
    std::uint32_t count = 0;
    for (ssize_t i = 0; i < n; ++i) {
        libusb_device_descriptor d{};
        if (usb_->get_device_descriptor(list[i], &d) == LIBUSB_SUCCESS &&
            ids_.matches(d.idVendor, d.idProduct))
            ++count;
    }
    // The second argument 1 also drops the list's reference on each device.
    if (n >= 0) usb_->free_device_list(list, 1);
    return count;
}

std::uint32_t LibusbTransport::deviceCount() {
    pumpEvents();
    // With hotplug, the count is refreshed only while changed_ is set. changed_ is left as is
    // here, so takeDeviceChange still sees it.
    if (!hotplug_ || changed_) {
        count_ = countDevices();
    }
    return count_;
}

bool LibusbTransport::takeDeviceChange() {
    pumpEvents();
    // With hotplug, the flag is consumed and the count refreshed only when it was set.
    if (hotplug_) {
        const bool was = changed_;
        changed_ = false;
        if (was) count_ = countDevices();
        return was;
    }
    // Without hotplug, a change means a different count. For example, 1 before and 0 now returns
    // true and stores 0.
    const std::uint32_t before = count_;
    count_ = countDevices();
    return count_ != before;
}

std::vector<std::string> LibusbTransport::enumeratePorts() {
    std::vector<std::string> paths;
    if (!ctx_ || !ids_.any()) return paths;
    libusb_device** list = nullptr;
    const ssize_t n = usb_->get_device_list(ctx_, &list);
    // At most UsbLink::kPortCount paths are collected. A negative port depth is treated as no
    // ports, which leaves the bus-only path.
    for (ssize_t i = 0; i < n && paths.size() < UsbLink::kPortCount; ++i) {
        libusb_device_descriptor d{};
        if (usb_->get_device_descriptor(list[i], &d) != LIBUSB_SUCCESS ||
            !ids_.matches(d.idVendor, d.idProduct))
            continue;
        std::uint8_t ports[kMaxPortDepth] = {};
        const int depth = usb_->get_port_numbers(list[i], ports, kMaxPortDepth);
        std::string path = usbPortPath(d.idVendor, d.idProduct, usb_->get_bus_number(list[i]),
                                       ports, depth < 0 ? 0 : depth);
        if (!path.empty()) paths.push_back(std::move(path));
    }
    if (n >= 0) usb_->free_device_list(list, 1);
    return paths;
}

int LibusbTransport::openDevice(libusb_device* device) {
    libusb_device_handle* h = nullptr;
    if (const int e = usb_->open(device, &h); e != LIBUSB_SUCCESS) return linkCodeFromLibusb(e);
    // Asks libusb to detach a bound kernel driver so the claim below can succeed. Its result is
    // not checked.
    usb_->set_auto_detach_kernel_driver(h, 1);
    if (const int e = usb_->claim_interface(h, kInterface); e != LIBUSB_SUCCESS) {
        usb_->close(h);
        return linkCodeFromLibusb(e);
    }
    // First bulk OUT = write pipe, first bulk IN = read pipe.
    unsigned char out = 0, in = 0;
    libusb_config_descriptor* config = nullptr;
    if (usb_->get_active_config_descriptor(device, &config) == LIBUSB_SUCCESS) {
        // The search covers every alternate setting of interface 0 and stops once both directions
        // are found. Only bulk endpoints count.
        for (int a = 0; a < config->interface[0].num_altsetting && (!out || !in); ++a) {
            const libusb_interface_descriptor& alt = config->interface[0].altsetting[a];
            if (alt.bInterfaceNumber != kInterface) continue;
            for (int e = 0; e < alt.bNumEndpoints; ++e) {
                const libusb_endpoint_descriptor& ep = alt.endpoint[e];
                if ((ep.bmAttributes & LIBUSB_TRANSFER_TYPE_MASK) != LIBUSB_TRANSFER_TYPE_BULK)
                    continue;
                const bool isIn =
                    (ep.bEndpointAddress & LIBUSB_ENDPOINT_DIR_MASK) == LIBUSB_ENDPOINT_IN;
                if (isIn && !in) in = ep.bEndpointAddress;
                if (!isIn && !out) out = ep.bEndpointAddress;
            }
        }
        usb_->free_config_descriptor(config);
    }
    // Without both pipes, the interface is released and the device closed, so no half-open handle
    // is kept.
    if (!out || !in) {
        usb_->release_interface(h, kInterface);
        usb_->close(h);
        return kLinkNoHandle;
    }
    // Handle and endpoints are stored only when complete, so a nonzero handle_ always comes with
    // both endpoints.
    handle_ = h;
    outEndpoint_ = out;
    inEndpoint_ = in;
    return kLinkOk;
}

int LibusbTransport::open() {
    if (handle_) return kLinkAlreadyOpen;
    if (!ctx_ || !ids_.any()) return kLinkNoHandle;
    libusb_device** list = nullptr;
    const ssize_t n = usb_->get_device_list(ctx_, &list);
    int result = kLinkNoHandle;
    // Matching devices are tried in list order until one opens. The result is then the code of the
    // last failed attempt, or kLinkNoHandle if nothing matched.
    for (ssize_t i = 0; i < n && !handle_; ++i) {
        libusb_device_descriptor d{};
        if (usb_->get_device_descriptor(list[i], &d) != LIBUSB_SUCCESS ||
            !ids_.matches(d.idVendor, d.idProduct))
            continue;
        result = openDevice(list[i]);
    }
    if (n >= 0) usb_->free_device_list(list, 1);
    return handle_ ? kLinkOk : result;
}

void LibusbTransport::close() {
    // Calling close again, or before open, does nothing.
    if (!handle_) return;
    usb_->release_interface(handle_, kInterface);
    usb_->close(handle_);
    handle_ = nullptr;
    outEndpoint_ = inEndpoint_ = 0;
}

int LibusbTransport::write(const std::uint8_t* data, std::size_t length, std::size_t* written,
                           std::uint32_t timeoutMs) {
    if (written) *written = 0;
    if (!handle_) return kLinkNoHandle;
    if (length > static_cast<std::size_t>(INT32_MAX)) return kGeneralFailure;
    int moved = 0;
    // A single bulk transfer. written holds the bytes moved even when an error code is returned.
    const int e = usb_->bulk_transfer(handle_, outEndpoint_, const_cast<unsigned char*>(data),
                                      static_cast<int>(length), &moved, libusbTimeout(timeoutMs));
    if (written) *written = moved > 0 ? static_cast<std::size_t>(moved) : 0;
    return linkCodeFromLibusb(e);
}

int LibusbTransport::read(std::uint8_t* data, std::size_t capacity, std::size_t* got,
                          std::uint32_t timeoutMs) {
    if (got) *got = 0;
    if (!handle_) return kLinkNoHandle;
    if (capacity > static_cast<std::size_t>(INT32_MAX)) return kGeneralFailure;
    std::size_t total = 0;
    for (;;) {
        int moved = 0;
        // Each pass asks only for the room left after what has arrived. Whenever it ends, got
        // holds the running total.
        const int e = usb_->bulk_transfer(handle_, inEndpoint_, data + total,
                                          static_cast<int>(capacity - total), &moved,
                                          libusbTimeout(timeoutMs));
        if (moved > 0) total += static_cast<std::size_t>(moved);
        if (got) *got = total;
        if (e == LIBUSB_SUCCESS) return kLinkOk;
        // A transfer still moving when its time ran out gets the full time again; one that
        // brought nothing is a time-out.
        if (e == LIBUSB_ERROR_TIMEOUT && moved > 0 && total < capacity) continue;
        // A time-out after some data has arrived counts as success. With capacity 64, 20 bytes
        // before a time-out continue the loop; if the next pass brings nothing, the result is
        // kLinkOk with got = 20.
        if (e == LIBUSB_ERROR_TIMEOUT && total > 0) return kLinkOk;
        return linkCodeFromLibusb(e);
    }
}

// The argument is ignored; only an open handle matters.
int LibusbTransport::driverSelect(std::uint8_t) { return handle_ ? kLinkOk : kLinkNoHandle; }

int LibusbTransport::driverReset() {
    if (!handle_) return kLinkNoHandle;
    // Clearing a halt also resets the data toggles: both pipes start from a clean state.
    const int a = usb_->clear_halt(handle_, inEndpoint_);
    const int b = usb_->clear_halt(handle_, outEndpoint_);
    return a == LIBUSB_SUCCESS && b == LIBUSB_SUCCESS ? kLinkOk : linkCodeFromLibusb(a ? a : b);
}

int LibusbTransport::driverResync() {
    if (!handle_) return kLinkNoHandle;
    // Only the IN pipe is cleared here.
    const int e = usb_->clear_halt(handle_, inEndpoint_);
    return linkCodeFromLibusb(e);
}

}  // namespace zf
