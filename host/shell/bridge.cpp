/*
 * Answers calls that page script posts to the host and sends host events back as DOM events.
 * attach() injects the page script and connects on_message to the window's content manager. Each
 * posted message is unpacked by answer_message, dispatched through the method table by call(), and
 * its JSON reply parsed into a script value that settles the page's promise. Methods run inside
 * the signal callback, so the page waits until the method returns. Ids, results and event data are
 * spliced in as ready JSON, while names and error texts go through json::quote.
 */
#include "bridge.hpp"

#include "json.hpp"
#include "web_platform.hpp"

#include <memory>

namespace corvela::shell {

namespace {

// Owns one reference to a script value and drops it at scope end. The JSC property getter hands
// out a new reference, so each value read needs such an owner; null stands for nothing read.
struct js_ref {
    JSCValue* value;
    ~js_ref() {
        if (value) g_object_unref(value);
    }
};

// Takes over a GLib-allocated string: copied first, then freed. Null becomes an empty string.
std::string take_string(char* text) {
    std::string out = text ? text : "";
    g_free(text);
    return out;
}

}  // namespace

// Borrowed, not owned: the reference belongs to answer_message and lasts only for the call, so a
// method must not keep its bridge_params after returning.
struct bridge_params::impl {
    JSCValue* value;  // the call's params; may be undefined or not an object
};

namespace {

// Null only when params is not an object. A missing property comes back as an undefined value
// instead, which the callers' type tests turn into nullopt.
JSCValue* field(const bridge_params::impl& params, const char* name) {
    if (!params.value || !jsc_value_is_object(params.value)) return nullptr;
    return jsc_value_object_get_property(params.value, name);
}

}  // namespace

// Nothing is coerced: a page that sends the number 5 here gets nullopt, not "5".
std::optional<std::string> bridge_params::text(const char* name) const {
    js_ref value{field(params_, name)};
    if (!value.value || !jsc_value_is_string(value.value)) return std::nullopt;
    return take_string(jsc_value_to_string(value.value));
}

std::optional<double> bridge_params::number(const char* name) const {
    js_ref value{field(params_, name)};
    if (!value.value || !jsc_value_is_number(value.value)) return std::nullopt;
    return jsc_value_to_double(value.value);
}

std::optional<bool> bridge_params::flag(const char* name) const {
    js_ref value{field(params_, name)};
    if (!value.value || !jsc_value_is_boolean(value.value)) return std::nullopt;
    return jsc_value_to_boolean(value.value);
}

std::string bridge_params::json() const {
    // Undefined has no JSON form, so it is written as null to keep the result parsable.
    if (!params_.value || jsc_value_is_undefined(params_.value)) return "null";
    std::string text = take_string(jsc_value_to_json(params_.value, 0));
    return text.empty() ? "null" : text;
}

// The early return keeps a second injection from redefining the object. Ids start at 1 on each
// page load and are only echoed, since postMessage's own promise pairs a reply with its call. A
// reply without ok is thrown as an Error, which rejects the promise.
const char* bridge::page_script() {
    return R"js((() => {
  const handlers = window.webkit && window.webkit.messageHandlers;
  const channel = handlers && handlers.corvelaHost;
  if (!channel || window.corvelaHost) return;
  let nextId = 1;
  const invoke = (method, params) => {
    if (typeof method !== "string") return Promise.reject(new TypeError("corvelaHost.invoke: method must be a string"));
    const id = nextId++;
    return channel.postMessage({ id, method, params: params === undefined ? {} : params }).then((reply) => {
      if (reply && reply.ok) return reply.result;
      throw new Error(reply && typeof reply.error === "string" ? reply.error : "corvelaHost: call failed");
    });
  };
  Object.defineProperty(window, "corvelaHost", { value: Object.freeze({ invoke }) });
})();)js";
}

struct bridge::impl {
    // The signal connection owns this record but neither object in it; both must live until the
    // window's close hook disconnects.
    struct attachment {
        bridge* owner;
        window* target;
    };

    static gboolean on_message(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                               gpointer data) {
        auto* link = static_cast<attachment*>(data);
        std::string answer = answer_message(*link->owner, *link->target, message);
        JSCValue* value = jsc_value_new_from_json(jsc_value_get_context(message), answer.c_str());
        webkit_script_message_reply_return_value(reply, value);
        g_object_unref(value);
        return TRUE;
    }

    // Reads {id, method, params} from the page's message; fields of the wrong type read as absent.
    static std::string answer_message(bridge& owner, window& caller, JSCValue* message) {
        // These defaults keep the reply well formed for any message: the bare string "hi" is
        // answered with id null and, unless a method has an empty name, an unknown method error.
        std::string id = "null";
        std::string method_name;
        js_ref params{nullptr};
        if (jsc_value_is_object(message)) {
            js_ref id_value{jsc_value_object_get_property(message, "id")};
            if (id_value.value && jsc_value_is_number(id_value.value))
                id = take_string(jsc_value_to_json(id_value.value, 0));
            js_ref method_value{jsc_value_object_get_property(message, "method")};
            if (method_value.value && jsc_value_is_string(method_value.value))
                method_name = take_string(jsc_value_to_string(method_value.value));
            params.value = jsc_value_object_get_property(message, "params");
        }
        bridge_params::impl params_value{params.value};
        return owner.call(caller, id, method_name, bridge_params(params_value));
    }
};

// `data` lands in the script unquoted, so it must be valid JSON. A window without a view gets no
// event.
void bridge::emit(window& target, std::string_view name, const std::string& data) {
    WebKitWebView* view = target.view().view;
    if (!view) return;
    std::string script = "window.dispatchEvent(new CustomEvent(\"corvelahost\", {detail: {name: " +
                         json::quote(name) + ", data: " + data + "}}));";
    webkit_web_view_evaluate_javascript(view, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr, nullptr);
}

void bridge::add(std::string name, bridge_method method) { methods_[std::move(name)] = std::move(method); }

void bridge::attach(window& target, page_content& page) {
    WebKitUserContentManager* content = page.manager;
    WebKitUserScript* script =
        webkit_user_script_new(page_script(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, script);
    webkit_user_script_unref(script);

    std::string signal = std::string("script-message-with-reply-received::") + bridge_handler_name;
    // The connection deletes the attachment through its destroy callback. Connecting before the
    // handler is registered means no message can arrive unheard.
    gulong id = g_signal_connect_data(
        content, signal.c_str(), G_CALLBACK(impl::on_message), new impl::attachment{this, &target},
        [](gpointer data, GClosure*) { delete static_cast<impl::attachment*>(data); }, GConnectFlags(0));
    webkit_user_content_manager_register_script_message_handler_with_reply(content, bridge_handler_name, nullptr);
    // Messages still queued for a closed window must not reach it.
    target.on_close([content = WEBKIT_USER_CONTENT_MANAGER(g_object_ref(content)), id] {
        // Disconnecting also frees the attachment. The reference taken by the capture keeps the
        // manager valid up to this point.
        g_signal_handler_disconnect(content, id);
        g_object_unref(content);
    });
}

std::string bridge::call(window& caller, const std::string& id, std::string_view method_name,
                         const bridge_params& params) {
    auto failure = [&](const std::string& text) {
        return "{\"id\":" + id + ",\"ok\":false,\"error\":" + json::quote(text) + "}";
    };
    auto found = methods_.find(method_name);
    if (found == methods_.end()) return failure("unknown method: " + std::string(method_name));
    auto outcome = found->second(caller, params);
    if (!outcome) return failure(outcome.error_text());
    // The value is spliced in as it is: a method with nothing to return must give "null", since an
    // empty string would make the reply unparsable.
    return "{\"id\":" + id + ",\"ok\":true,\"result\":" + outcome.value() + "}";
}

}  // namespace corvela::shell
