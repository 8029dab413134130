// tarn-bridge-server: the bridge's portable core behind a small HTTP server on
// 127.0.0.1, so that movies played in a browser can call the real dispatcher.
// The routes are listed in bridge_server.h. The first line on stdout is
// "listening 127.0.0.1:PORT".
//
// The real runtime serves calls on one thread, one after another; so does
// this server: the HTTP library reads requests on its own threads and hands
// each to the one runtime thread, in the order they arrived.
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <deque>
#include <functional>
#include <future>
#include <iostream>
#include <mutex>
#include <thread>

#include <CLI/CLI.hpp>
#include <httplib.h>

#include "base/text.h"
#include "bridge/platform.h"
#include "bridge_server.h"

namespace {

using tarn::bridgeserver::BridgeServer;
using tarn::bridgeserver::HttpRequest;
using tarn::bridgeserver::HttpResponse;

// Runs each submitted piece of work on one dedicated thread, in submission order, and blocks each
// submitter until its own work finishes. This way BridgeServer is only ever touched from that
// thread.
class RuntimeThread {
public:
    RuntimeThread()
        : thread_([this] { loop(); })
    {
    }
    // stopping_ is set under the lock before the notify. The loop leaves only once the queue is
    // empty, so work queued before destruction still runs before join returns.
    ~RuntimeThread()
    {
        {
            std::lock_guard<std::mutex> guard(lock_);
            stopping_ = true;
        }
        wake_.notify_one();
        thread_.join();
    }

    // Called from the HTTP library's threads. The packaged_task carries the work's result, or its
    // exception, back through the future, and get() waits for it.
    HttpResponse run(std::function<HttpResponse()> work)
    {
        std::packaged_task<HttpResponse()> task(std::move(work));
        std::future<HttpResponse> result = task.get_future();
        {
            std::lock_guard<std::mutex> guard(lock_);
            tasks_.push_back(std::move(task));
        }
        wake_.notify_one();
        return result.get();
    }

private:
    void loop()
    {
        for (;;) {
            std::packaged_task<HttpResponse()> task;
            {
                std::unique_lock<std::mutex> guard(lock_);
                wake_.wait(guard, [this] { return stopping_ || !tasks_.empty(); });
                // Reached only when stopping_ is set, since otherwise the wait returns only with a
                // task queued.
                if (tasks_.empty())
                    return;
                task = std::move(tasks_.front());
                tasks_.pop_front();
            }
            // The task runs outside the lock, so other threads can queue work while it runs.
            task();
        }
    }

    std::mutex lock_;
    std::condition_variable wake_;
    std::deque<std::packaged_task<HttpResponse()>> tasks_;
    bool stopping_ = false;
    // Declared last, so the mutex, condition variable, queue and flag exist before the thread
    // starts running loop().
    std::thread thread_;
};

class StderrTrace final : public tarn::DebugTrace {
public:
    void write(std::u16string_view text) override { std::cerr << tarn::wideToUtf8(text) << std::flush; }
};

} // namespace

int main(int argc, char** argv)
{
    CLI::App app {"Serves the bridge's portable core over HTTP on 127.0.0.1 for browser-hosted movies"};
    std::vector<std::string> formTexts;
    bool probe = false;
    std::string probeAnswer;
    int port = 0;
    bool trace = false;
    app.add_option("--form", formTexts, "A form, in index order: NAME or NAME:transparent (default: one form, main)");
    app.add_flag("--probe", probe, "Register the test module ovk.Extensions.Probe (method echo)");
    app.add_option("--probe-answer", probeAnswer, "What the probe's echo answers (a literal of the movie's syntax)");
    app.add_option("--port", port, "Port to listen on (default: one the system picks)")->check(CLI::Range(0, 65535));
    app.add_flag("--trace", trace, "Write the bridge's trace of each request to stderr");
    CLI11_PARSE(app, argc, argv);

    tarn::bridgeserver::Options options;
    for (const auto& text : formTexts) {
        tarn::bridgeserver::FormOption option;
        if (!tarn::bridgeserver::parseFormOption(text, option)) {
            std::cerr << "tarn-bridge-server: bad --form '" << text << "' (NAME or NAME:transparent)\n";
            return 2;
        }
        options.forms.push_back(std::move(option));
    }
    // With no --form, the server has one opaque form named main.
    if (options.forms.empty())
        options.forms.push_back({u"main", false});
    // A non-empty probe answer also registers the probe, so --probe-answer alone is enough.
    options.probe = probe || !probeAnswer.empty();
    if (!tarn::utf8ToWide(probeAnswer, options.probeAnswer)) {
        std::cerr << "tarn-bridge-server: --probe-answer is not UTF-8\n";
        return 2;
    }
    // Lives in main's scope, which outlasts the server that holds a pointer to it.
    StderrTrace stderrTrace;
    if (trace)
        options.trace = &stderrTrace;

    // SIGINT and SIGTERM are taken by sigwait below, on this thread only.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    // Blocked before any thread starts, so every thread inherits the mask and the signals stay
    // pending until sigwait takes them.
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    // A client that hangs up mid-answer then makes the write fail instead of ending the process.
    std::signal(SIGPIPE, SIG_IGN);

    // Declared before runtime and http, so it is destroyed after them and no queued work can reach
    // a destroyed server.
    BridgeServer server(options);
    RuntimeThread runtime;
    httplib::Server http;

    auto handler = [&](const httplib::Request& req, httplib::Response& res) {
        // The request is copied out of the library's types. The lambda below captures it by
        // reference, which holds because run waits until the work is done.
        HttpRequest request {req.method, req.path, req.get_param_value("form"), req.body};
        const HttpResponse response = runtime.run([&] {
            HttpResponse answer = server.handle(request);
            if (server.quitRequested())
                kill(getpid(), SIGTERM);
            return answer;
        });
        res.status = response.status;
        res.set_content(response.body, response.contentType.c_str());
    };
    // The pages that call come from another port of 127.0.0.1.
    http.set_default_headers({{"Access-Control-Allow-Origin", "*"}});
    http.Get(".*", handler);
    http.Post(".*", handler);
    // Answers the browser's preflight for cross-origin requests without going through the bridge.
    http.Options(".*", [](const httplib::Request&, httplib::Response& res) {
        res.status = 204;
        res.set_header("Access-Control-Allow-Methods", "GET, POST");
        res.set_header("Access-Control-Allow-Headers", "Content-Type");
    });

    // Port 0 lets the system pick, and bind_to_any_port reports the port chosen. An explicit port
    // that fails to bind becomes -1, so one test covers both failures.
    int bound = port == 0 ? http.bind_to_any_port("127.0.0.1") : (http.bind_to_port("127.0.0.1", port) ? port : -1);
    if (bound <= 0) {
        std::cerr << "tarn-bridge-server: cannot listen on 127.0.0.1" << (port ? ":" + std::to_string(port) : "")
                  << "\n";
        return 1;
    }
    // std::endl flushes, so a parent reading stdout sees the port at once.
    std::cout << "listening 127.0.0.1:" << bound << std::endl;

    // Listening runs on its own thread because main waits for the stop signal.
    std::thread listener([&] { http.listen_after_bind(); });
    int signal = 0;
    // Returns on SIGINT, on SIGTERM, or on the SIGTERM that /quit sends. stop makes
    // listen_after_bind return, so the join completes.
    sigwait(&stopSignals, &signal);
    http.stop();
    listener.join();
    return 0;
}
