#pragma once
// A clipboard kept in process memory, for platforms without a desktop clipboard.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zf {

class MemoryClipboard {
public:
    // Like a desktop clipboard, a new block replaces whatever was there, whatever its format.
    void set(std::string_view format, const std::vector<std::uint8_t>& data) {
        format_ = format;
        data_ = data;
        full_ = true;
    }
    std::optional<std::vector<std::uint8_t>> get(std::string_view format) const {
        if (!full_ || format != format_) return std::nullopt;
        return data_;
    }

private:
    std::string format_;
    std::vector<std::uint8_t> data_;
    bool full_ = false;
};

}  // namespace zf
