// Any order of pushes and finished writes on one page's queue, checked against a plain
// model of its rules: a state or a presence replaces the one of its kind that waits, a
// command past the backlog drops the oldest waiting command, and the byte count is the
// sum of what waits.

#include <algorithm>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>

#include "live/outgoing_queue.hpp"

namespace {

struct waiting {
    corvela::frame_kind kind;
    std::size_t bytes;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size) {
    if (size < 1) return 0;
    constexpr std::size_t byte_limit = 4096;
    std::size_t const backlog = data[0] % 8;  // 0 too: a command then never waits
    corvela::outgoing_queue queue(byte_limit, backlog);
    bool writing = false;
    std::deque<waiting> model;
    auto model_bytes = [&] {
        std::size_t sum = 0;
        for (auto const& w : model) sum += w.bytes;
        return sum;
    };

    for (std::size_t i = 1; i < size; ++i) {
        std::uint8_t const op = data[i];
        if (op >= 0xC0) {  // a write finished
            if (!writing) continue;
            writing = queue.advance();
            if (writing != !model.empty()) __builtin_trap();
            if (writing) {
                if (queue.in_flight().kind != model.front().kind ||
                    queue.in_flight().text->size() != model.front().bytes)
                    __builtin_trap();
                model.pop_front();
            }
        } else {
            auto const kind = static_cast<corvela::frame_kind>(op % 4);
            std::size_t const bytes = static_cast<std::size_t>(op / 4) * 16;
            auto const result = queue.push({std::make_shared<std::string const>(bytes, 'x'), kind});
            if (!writing) {
                if (result != corvela::outgoing_queue::push_result::start_write) __builtin_trap();
                writing = true;
                continue;
            }
            if (result == corvela::outgoing_queue::push_result::start_write) __builtin_trap();
            auto same_kind = std::find_if(model.begin(), model.end(), [&](waiting const& w) { return w.kind == kind; });
            bool append = true;
            if (kind == corvela::frame_kind::state || kind == corvela::frame_kind::presence) {
                if (same_kind != model.end()) model.erase(same_kind);
            } else if (kind == corvela::frame_kind::command) {
                auto const commands = std::count_if(model.begin(), model.end(), [](waiting const& w) {
                    return w.kind == corvela::frame_kind::command;
                });
                if (static_cast<std::size_t>(commands) >= backlog) {
                    if (same_kind != model.end()) model.erase(same_kind);
                    else append = false;
                }
            }
            if (append) model.push_back({kind, bytes});
            bool const over = model_bytes() > byte_limit;
            if ((result == corvela::outgoing_queue::push_result::overflow) != (over && append)) __builtin_trap();
            if (result == corvela::outgoing_queue::push_result::overflow) return 0;  // the page is dropped
        }
        if (queue.waiting_bytes() != model_bytes() || queue.waiting_frames() != model.size()) __builtin_trap();
    }
    return 0;
}
