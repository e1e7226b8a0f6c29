// zuv-mock-server: a small management server for demos and tests of the agent. It answers the
// agent's signed actions over HTTPS from an answers file, serves installer downloads over plain
// HTTP with byte ranges and scripted failures, and logs every request as a JSON line.
#include <openssl/ssl.h>
#include <signal.h>

#include <iostream>
#include <memory>
#include <thread>

#include "handlers.h"

namespace {

using namespace mockserver;

// The agent offers TLS 1.2+ with ECDHE-RSA-AES-GCM suites only; accepting nothing else here
// makes a handshake with a misconfigured agent fail in tests as it would in production.
void RestrictTls(SSL_CTX* context) {
    SSL_CTX_set_min_proto_version(context, TLS1_2_VERSION);
    SSL_CTX_set_cipher_list(context, "ECDHE-RSA-AES128-GCM-SHA256:ECDHE-RSA-AES256-GCM-SHA384");
}

using Handler = void (*)(const Context&, const httplib::Request&, httplib::Response&);

void Route(httplib::Server& server, const Context& context, Handler handler) {
    server.new_task_queue = [] { return new httplib::ThreadPool(16); };
    // Short keep-alive, so that stopping does not wait for idle clients.
    server.set_keep_alive_timeout(1);
    server.set_exception_handler(
        [](const httplib::Request&, httplib::Response& response, std::exception_ptr error) {
            std::string what = "unknown error";
            try {
                std::rethrow_exception(error);
            } catch (const std::exception& e) {
                what = e.what();
            } catch (...) {
            }
            std::cerr << "zuv-mock-server: " << what << '\n';
            response.status = 500;
            response.set_content(what + "\n", "text/plain");
        });
    // Every request goes to the handler, whatever its method and path. (The pre-routing hook
    // would see every request too, but before httplib has read the body.)
    auto handle = [&context, handler](const httplib::Request& request,
                                      httplib::Response& response) {
        if (std::string error = context.answers.Refresh(); !error.empty()) {
            std::cerr << "zuv-mock-server: " << error << " (previous answers stay)\n";
        }
        handler(context, request, response);
    };
    const std::string any = ".*";
    server.Get(any, handle).Post(any, handle).Put(any, handle).Patch(any, handle);
    server.Delete(any, handle).Options(any, handle);
}

// The bound port, or -1.
int Bind(httplib::Server& server, const std::string& address, int port) {
    if (port == 0) return server.bind_to_any_port(address);
    return server.bind_to_port(address, port) ? port : -1;
}

}  // namespace

int main(int argc, char** argv) {
    std::optional<Options> options = ParseOptions(argc, argv);
    if (!options) return 2;

    AnswerBook answers(options->answers);
    if (std::string error = answers.Refresh(); !error.empty()) {
        std::cerr << "zuv-mock-server: " << error << '\n';
        return 1;
    }
    RequestLog log(options->log);
    if (!log.ok()) {
        std::cerr << "zuv-mock-server: cannot open the log " << options->log << '\n';
        return 1;
    }
    Context context{*options, answers, log};

    // A client that goes away mid-answer must cost only its connection, not the server.
    signal(SIGPIPE, SIG_IGN);
    // The server threads inherit this mask; only the main thread takes the stop signals.
    sigset_t stop_signals;
    sigemptyset(&stop_signals);
    sigaddset(&stop_signals, SIGINT);
    sigaddset(&stop_signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);

    httplib::SSLServer https(options->cert.c_str(), options->key.c_str());
    if (!https.is_valid()) {
        std::cerr << "zuv-mock-server: cannot use the certificate " << options->cert
                  << " with the key " << options->key << '\n';
        return 1;
    }
    RestrictTls(https.ssl_context());
    Route(https, context, AnswerAction);
    int https_port = Bind(https, options->address, options->port);
    if (https_port < 0) {
        std::cerr << "zuv-mock-server: cannot listen on " << options->address << ':'
                  << options->port << '\n';
        return 1;
    }

    std::unique_ptr<httplib::Server> http;
    int http_port = -1;
    if (!options->files.empty()) {
        http = std::make_unique<httplib::Server>();
        Route(*http, context, ServeDownload);
        http_port = Bind(*http, options->address, options->http_port);
        if (http_port < 0) {
            std::cerr << "zuv-mock-server: cannot listen on " << options->address << ':'
                      << options->http_port << '\n';
            return 1;
        }
    }

    std::thread https_thread([&] { https.listen_after_bind(); });
    std::thread http_thread([&] {
        if (http) http->listen_after_bind();
    });
    std::cout << "listening https://" << options->address << ':' << https_port;
    if (http) std::cout << " http://" << options->address << ':' << http_port;
    std::cout << std::endl;

    int signal = 0;
    sigwait(&stop_signals, &signal);
    https.stop();
    if (http) http->stop();
    https_thread.join();
    http_thread.join();
    return 0;
}
