// The application: configuration, a set-up hook, run events, the windows and
// the facilities the host uses (folders, child processes, a task runtime).
// One per process, driven from the GTK main thread.
#pragma once

#include "bridge.hpp"
#include "output_screens.hpp"
#include "paths.hpp"
#include "process.hpp"
#include "task_runtime.hpp"
#include "window.hpp"

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace corvela::shell {

struct app_config {
    std::string product_name;
    std::string version;
    std::string identifier;  // names the per-user folders
    std::string scheme;         // the front end is at <scheme>://localhost/
    std::string resource_root;  // GResource path of the embedded front end
    std::vector<std::string> icon_resources;
    bool prefer_dark_theme = false;
    std::vector<window_options> windows;  // opened at start, after the set-up hook
    // A WebDriver client may start a session and drive the windows: the
    // first configured one is the one it gets, the others it finds among
    // its window handles. Off unless asked for.
    bool automation = false;
};

enum class run_event {
    ready,           // set-up done, the configured windows are open
    exit_requested,  // the last window closed, or exit() was called
    exit,            // the final event: the loop has ended
};

class application {
public:
    // Throws std::runtime_error when there is no display to open windows on.
    explicit application(app_config config);
    ~application();
    application(const application&) = delete;
    application& operator=(const application&) = delete;

    const app_config& config() const { return config_; }
    const paths& folders() const { return paths_; }
    const process_facility& processes() const { return *processes_; }
    task_runtime& runtime() { return runtime_; }
    window_manager& windows() { return *windows_; }
    output_screens& screens() { return *screens_; }
    bridge& page_bridge() { return bridge_; }
    // False when no GPU was found: the pages are painted on the CPU.
    bool accelerated() const;

    void on_setup(std::function<void(application&)> hook) { setup_ = std::move(hook); }

    // Runs the set-up hook, opens the configured windows and the event loop;
    // `on_event` sees every run event. Returns the process exit status.
    int run(std::function<void(application&, run_event)> on_event);

    // Closes every window and ends the loop. SIGINT, SIGTERM and SIGHUP do the same.
    void exit();

private:
    struct impl;  // the web context, the main loop and the signal sources (application.cpp)

    void request_exit();
    void emit(run_event event);
    void allow_automation();

    app_config config_;
    paths paths_;
    std::unique_ptr<process_facility> processes_;
    task_runtime runtime_;
    std::unique_ptr<impl> impl_;
    bridge bridge_;
    std::unique_ptr<window_manager> windows_;
    std::unique_ptr<output_screens> screens_;
    std::function<void(application&)> setup_;
    std::function<void(application&, run_event)> on_event_;
    bool exiting_ = false;
};

}  // namespace corvela::shell
