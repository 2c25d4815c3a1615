#include "page_watch.hpp"

#include "web_platform.hpp"

#include <utility>

namespace corvela::shell {

namespace {

using namespace std::chrono_literals;

constexpr auto tick_every = 500ms;
// The ping runs in a script world of its own: nothing a page defines can answer for it.
constexpr char ping_world[] = "corvela-watch";

page_end end_of(WebKitWebProcessTerminationReason reason) {
    switch (reason) {
        case WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT:
            return page_end::memory_limit;
        case WEBKIT_WEB_PROCESS_TERMINATED_BY_API:
            return page_end::terminated;
        case WEBKIT_WEB_PROCESS_CRASHED:
        default:
            return page_end::crashed;
    }
}

guint milliseconds(std::chrono::milliseconds value) { return static_cast<guint>(value.count()); }

}  // namespace

struct page_watch::impl {
    WebKitWebView* view;  // held: the window may destroy its widgets before the watch goes
    std::function<void(const page_loss&)> on_loss;
    reload_backoff backoff;
    page_pulse pulse{ping_interval, hang_timeout};
    GCancellable* pings = g_cancellable_new();
    guint tick_source = 0;
    guint reload_source = 0;
    bool dead = false;            // between the process's end and the reload
    bool document_ready = false;  // the page's document exists: it can run the ping
    bool dialog_open = false;     // an alert or confirm waits for the operator
    bool ending_hung = false;
    std::optional<page_end> pending_end;  // why the page went, until the reload
    std::optional<page_end> recovery;     // for the reloaded page to take

    struct ping_ticket {
        impl* watch;
        unsigned id;
    };

    static void on_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer data) {
        static_cast<impl*>(data)->lost(end_of(reason));
    }

    static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
        auto* self = static_cast<impl*>(data);
        if (event == WEBKIT_LOAD_STARTED) self->document_ready = false;
        if (event == WEBKIT_LOAD_COMMITTED) {
            // A new document, perhaps in a new process: what the old one owed is forgotten.
            self->document_ready = true;
            self->dialog_open = false;
            self->pulse.restart(watch_clock::now());
        }
    }

    static gboolean on_script_dialog(WebKitWebView*, WebKitScriptDialog*, gpointer data) {
        // The page waits on the operator, and answers the ping once the dialog is gone.
        static_cast<impl*>(data)->dialog_open = true;
        return FALSE;
    }

    static gboolean on_tick(gpointer data) {
        static_cast<impl*>(data)->tick();
        return G_SOURCE_CONTINUE;
    }

    static gboolean on_reload_due(gpointer data) {
        auto* self = static_cast<impl*>(data);
        self->reload_source = 0;
        self->reload();
        return G_SOURCE_REMOVE;
    }

    static void on_ping_answer(GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<ping_ticket> ticket(static_cast<ping_ticket*>(data));
        GError* failure = nullptr;
        if (JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &failure))
            g_object_unref(value);
        bool cancelled = g_error_matches(failure, G_IO_ERROR, G_IO_ERROR_CANCELLED);
        g_clear_error(&failure);
        if (cancelled) return;  // the watch is gone
        // A script error is an answer too: the page's thread was free to run it.
        ticket->watch->dialog_open = false;
        ticket->watch->pulse.answered(ticket->id, watch_clock::now());
    }

    void lost(page_end end) {
        if (ending_hung) end = page_end::hung;
        ending_hung = false;
        dead = true;
        document_ready = false;
        pending_end = end;
        auto wait = backoff.on_death(watch_clock::now());
        if (reload_source) g_source_remove(reload_source);
        reload_source = g_timeout_add(milliseconds(wait), on_reload_due, this);
        if (on_loss) on_loss({end, wait});
    }

    void reload() {
        dead = false;
        recovery = pending_end;
        pending_end.reset();
        pulse.restart(watch_clock::now());
        // Once a page has been asked for, the view keeps its address through the crash.
        if (webkit_web_view_get_uri(view)) webkit_web_view_reload(view);
    }

    void tick() {
        if (dead) return;
        bool counted = document_ready && !dialog_open && gtk_widget_get_mapped(GTK_WIDGET(view));
        switch (pulse.tick(watch_clock::now(), counted)) {
            case page_pulse::step::wait:
                break;
            case page_pulse::step::ping:
                webkit_web_view_evaluate_javascript(view, "0", -1, ping_world, nullptr, pings, on_ping_answer,
                                                    new ping_ticket{this, pulse.ping_id()});
                break;
            case page_pulse::step::hung:
                ending_hung = true;
                webkit_web_view_terminate_web_process(view);
                break;
        }
    }
};

page_watch::page_watch(web_view& view, std::function<void(const page_loss&)> on_loss)
    : impl_(std::make_unique<impl>()) {
    impl_->view = WEBKIT_WEB_VIEW(g_object_ref(view.view));
    impl_->on_loss = std::move(on_loss);
    impl_->pulse.restart(watch_clock::now());
    g_signal_connect(impl_->view, "web-process-terminated", G_CALLBACK(impl::on_terminated), impl_.get());
    g_signal_connect(impl_->view, "load-changed", G_CALLBACK(impl::on_load_changed), impl_.get());
    g_signal_connect(impl_->view, "script-dialog", G_CALLBACK(impl::on_script_dialog), impl_.get());
    impl_->tick_source = g_timeout_add(milliseconds(tick_every), impl::on_tick, impl_.get());
}

page_watch::~page_watch() {
    g_source_remove(impl_->tick_source);
    if (impl_->reload_source) g_source_remove(impl_->reload_source);
    // Pings still on their way come back cancelled and leave the watch alone.
    g_cancellable_cancel(impl_->pings);
    g_object_unref(impl_->pings);
    g_signal_handlers_disconnect_by_data(impl_->view, impl_.get());
    g_object_unref(impl_->view);
}

std::optional<page_end> page_watch::take_recovery() { return std::exchange(impl_->recovery, std::nullopt); }

void page_watch::end_process() {
    if (!impl_->dead) webkit_web_view_terminate_web_process(impl_->view);
}

}  // namespace corvela::shell
