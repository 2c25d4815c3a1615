// The page bridge: an object injected at document start into every page of
// the host's windows,
//     window.corvelaHost.invoke(method, params?) -> Promise
// sending {id, method, params} to a script message handler; the reply
// {id, ok, result | error} resolves or rejects the promise. Its presence is
// also how a page knows it runs in the host. The host tells a page of its own
// events with a "corvelahost" DOM event on window, detail {name, data}.
#pragma once

#include "result.hpp"
#include "window.hpp"

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace corvela::shell {

inline constexpr char bridge_handler_name[] = "corvelaHost";

struct page_content;

// Read access to a call's params object; absent or mistyped fields read as nothing.
class bridge_params {
public:
    struct impl;  // the page's value as the web engine holds it (bridge.cpp)

    explicit bridge_params(const impl& params) : params_(params) {}
    std::optional<std::string> text(const char* name) const;
    std::optional<double> number(const char* name) const;
    std::optional<bool> flag(const char* name) const;
    // The whole params object as JSON.
    std::string json() const;

private:
    const impl& params_;
};

// A method's result as JSON text ("null" for none), or an error message.
using bridge_method = std::function<result<std::string>(window& caller, const bridge_params& params)>;

class bridge {
public:
    bridge() = default;
    bridge(const bridge&) = delete;
    bridge& operator=(const bridge&) = delete;

    void add(std::string name, bridge_method method);
    // Injects the page object and routes the window's calls here.
    void attach(window& target, page_content& content);

    // Sends an event to the page; `data` is JSON already.
    static void emit(window& target, std::string_view name, const std::string& data);

    // The page side, injected at document start.
    static const char* page_script();

private:
    struct impl;  // the script message handler (bridge.cpp)

    // The reply to one call, as JSON; `id` is JSON already.
    std::string call(window& caller, const std::string& id, std::string_view method_name,
                     const bridge_params& params);

    std::map<std::string, bridge_method, std::less<>> methods_;
};

}  // namespace corvela::shell
