// The GTK and WebKit objects behind the opaque names of the shell's public
// headers. Only the shell's own .cpp files include this: the host's logic
// sees `web_context` and `page_content` as names, never their contents.
#pragma once

#include <webkit2/webkit2.h>

namespace corvela::shell {

// The one web context every window shares (storage, cache, the app scheme).
struct web_context {
    WebKitWebContext* context = nullptr;
    // Started with --automation: a WebDriver client may drive the windows.
    bool automation = false;
    // False without a GPU: the software GL drivers crash WebKit's compositor over
    // hours of animation, so the pages are painted on the CPU instead.
    bool accelerated = true;
};

// A window's web view.
struct web_view {
    WebKitWebView* view = nullptr;
};

// A window's scripts and script message handlers, set up before its page loads.
struct page_content {
    WebKitUserContentManager* manager = nullptr;
};

}  // namespace corvela::shell
