// The page bridge: an object injected at document start into every page of
// the host's windows,
//     window.corvelaHost.invoke(method, params?) -> Promise
// sending {id, method, params} to a script message handler; the reply
// {id, ok, result | error} resolves or rejects the promise. Its presence is
// also how a page knows it runs in the host.
#pragma once

#include "result.hpp"
#include "window.hpp"

#include <jsc/jsc.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <map>
#include <optional>
#include <string>

namespace corvela::shell {

inline constexpr char bridge_handler_name[] = "corvelaHost";

// Read access to a call's params object; absent or mistyped fields read as nothing.
class bridge_params {
public:
    explicit bridge_params(JSCValue* params) : params_(params) {}
    std::optional<std::string> text(const char* name) const;
    std::optional<double> number(const char* name) const;
    std::optional<bool> flag(const char* name) const;
    // The whole params object as JSON.
    std::string json() const;

private:
    JSCValue* field(const char* name) const;
    JSCValue* params_;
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
    void attach(window& target, WebKitUserContentManager* content);

    // The page side, injected at document start.
    static const char* page_script();

private:
    struct attachment {
        bridge* owner;
        window* target;
    };
    static gboolean on_message(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                               gpointer data);
    std::string call(window& caller, JSCValue* message);

    std::map<std::string, bridge_method, std::less<>> methods_;
};

}  // namespace corvela::shell
