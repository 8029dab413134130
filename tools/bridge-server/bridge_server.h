// The request handling of tarn-bridge-server, kept apart from its sockets so
// that it can be driven directly: the real Bridge with the portable built-in
// classes, forms that queue whatever the runtime raises into their movie, and
// recording stand-ins for the platform services.
//
// Routes (FORM is a form index, decimal):
//   POST /call?form=FORM     body: the request XML of a movie's ExternalInterface
//                            call; answer: the reply "<string>...</string>"
//   GET  /events?form=FORM   the calls queued for FORM's movie since the last
//                            fetch, as JSON: {"kind":"variable","name","value"}
//                            or {"kind":"xml","xml"}
//   POST /raise?form=FORM    body: JSON {"function","arguments","separator"};
//                            raises it on the form as the runtime does
//   POST /probe-answer       body: the text the probe's methods answer
//   GET  /state              JSON: forms, windows (per form what its movie
//                            set of its alpha, place, size, title and menus),
//                            exit code, message boxes, probe calls
//   POST /quit               asks the server to stop
// Texts travel as UTF-8.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace tarn {
class DebugTrace;
}

namespace tarn::bridgeserver {

// The class of the optional test module. Registered under the extension
// prefix, it is declared in the catalogue as an extension module's class is.
inline constexpr std::u16string_view kProbeModuleName = u"ovk.Extensions.Probe";

struct FormOption {
    std::u16string name;
    bool transparent = false;
};

struct Options {
    std::vector<FormOption> forms; // by index
    bool probe = false;
    std::u16string probeAnswer;
    DebugTrace* trace = nullptr; // not owned; receives the bridge's trace
};

struct HttpRequest {
    std::string method;
    std::string path;
    std::string form; // the "form" query parameter, as given
    std::string body;
};

struct HttpResponse {
    int status = 200;
    std::string contentType = "text/plain; charset=utf-8";
    std::string body;
};

class BridgeServer {
public:
    explicit BridgeServer(const Options& options);
    ~BridgeServer();
    BridgeServer(const BridgeServer&) = delete;
    BridgeServer& operator=(const BridgeServer&) = delete;

    // Never throws: whatever goes wrong inside becomes a 4xx or 5xx answer.
    HttpResponse handle(const HttpRequest& request) noexcept;
    bool quitRequested() const { return quit_; }

private:
    struct State;
    std::unique_ptr<State> state_;
    bool quit_ = false;
};

// "NAME" or "NAME:transparent"; false for anything else (an empty name too).
bool parseFormOption(std::string_view text, FormOption& out);

} // namespace tarn::bridgeserver
