#include "pagestow-serve/routes.h"

#include <cstdio>
#include <string_view>

#include "helperlib/content_type.h"
#include "helperlib/request_path.h"
#include "pagestow-serve/event_stream.h"
#include "pagestow-serve/pages.h"
#include "pagestow-serve/range_response.h"

namespace {

// Sends body as it is, or the part a Range header asks for: the server
// library compresses only bodies set as a whole.
void send(const httplib::Request& request, httplib::Response& response, std::shared_ptr<const std::string> body,
          const char* type) {
  response.set_header("Cache-Control", "no-store");
  send_bytes(request, response, body->data(), body->size(), type, body);
}

void send_page(const httplib::Request& request, httplib::Response& response, std::string page) {
  send(request, response, std::make_shared<std::string>(std::move(page)), "text/html");
}

// What the log line adds to a request's: set while the request is answered,
// on the thread that then writes the answer and the log line. Set, it also
// tells that the answer is the device's, whatever its status.
thread_local std::string log_note;

// Every method but GET and HEAD: nothing here takes data.
void refuse_method(const httplib::Request&, httplib::Response& response) {
  response.status = 405;
  response.set_header("Allow", "GET, HEAD");
  response.set_header("Cache-Control", "no-store");
  response.set_content("pagestow-serve serves the stowed resources only: GET and HEAD\n", "text/plain");
}

bool is_read_only(const httplib::Request& request) { return request.method == "GET" || request.method == "HEAD"; }

}  // namespace

site_routes::site_routes(live_site& live, device_proxy* proxy, bool reload)
    : live_(live), proxy_(proxy), reload_(reload) {}

// Everything under /_pagestow/ is this server's own, never the device's.
bool site_routes::forwarded(const httplib::Request& request) const {
  return proxy_ && request.path.compare(0, overview_path.size(), overview_path) != 0;
}

std::string site_routes::script_for(const site& s) const {
  return reload_ ? reload_script(s.generation) : std::string();
}

void site_routes::answer(const httplib::Request& request, httplib::Response& response) {
  std::shared_ptr<const site> s = live_.fresh();
  const std::string& path = request.path;
  if (reload_ && path == events_path && (!s->ok || s->by_path.find(path) == s->by_path.end())) {
    ignore_library_ranges(request);
    send_event_stream(live_, response);
    return;
  }
  if (!s->ok) {
    answer_failed_run(*s, request, response);
    return;
  }
  std::string key = resource_path_for(path);
  auto found = s->by_path.find(key);
  if (found != s->by_path.end()) {
    const served_resource& r = s->resources[found->second];
    const char* type = content_type_of(key);
    if (r.gzip) response.set_header("Content-Encoding", "gzip");
    // The bytes are shared with the site, which the body keeps alive.
    std::shared_ptr<const std::string> body(s, &r.generated.bytes);
    if (reload_ && !r.gzip && std::string_view(type) == "text/html")
      body = std::make_shared<std::string>(with_script(*body, script_for(*s)));
    send(request, response, body, type);
    return;
  }
  if (answer_own_page(*s, request, response)) return;
  if (forwarded(request)) {
    log_note = proxy_->forward(request, response);
    return;
  }
  if (path != events_path) live_.not_found().record(path);
  response.status = 404;
  send(request, response,
       std::make_shared<std::string>("not found; the served resources are listed at " + std::string(overview_path) +
                                     "\n"),
       "text/plain");
}

// While the run fails the overview shows the last good run; every other path
// answers with the failure.
void site_routes::answer_failed_run(const site& s, const httplib::Request& request, httplib::Response& response) {
  if (request.path == overview_path) {
    std::shared_ptr<const site> good = live_.last_good();
    send_page(request, response, overview_page(s, good.get(), live_.not_found().list(), script_for(s)));
    return;
  }
  response.status = 500;
  send_page(request, response, failure_page(s, script_for(s)));
}

// The overview and the failure page of a run that succeeded.
bool site_routes::answer_own_page(const site& s, const httplib::Request& request, httplib::Response& response) {
  if (request.path == overview_path) {
    send_page(request, response, overview_page(s, &s, live_.not_found().list(), script_for(s)));
    return true;
  }
  if (request.path == failure_path) {
    send_page(request, response, failure_page(s, script_for(s)));
    return true;
  }
  return false;
}

// Other methods go to the device, also while the run has failed.
void site_routes::other_method(const httplib::Request& request, httplib::Response& response) {
  if (forwarded(request)) {
    log_note = proxy_->forward(request, response);
  } else {
    refuse_method(request, response);
  }
}

httplib::Server::HandlerResponse site_routes::on_error(const httplib::Request& request, httplib::Response& response) {
  if (!log_note.empty()) return httplib::Server::HandlerResponse::Unhandled;
  // The library refuses another method without a body on its own, with 400.
  if (!is_read_only(request) && !request.method.empty() && response.status == 400) {
    other_method(request, response);
    return httplib::Server::HandlerResponse::Handled;
  }
  // A Range header the library cannot read is ignored, as clients expect.
  auto handler = [this](const httplib::Request& r, httplib::Response& out) {
    if (is_read_only(r)) {
      answer(r, out);
    } else {
      other_method(r, out);
    }
  };
  return answer_unread_range(request, response, handler) ? httplib::Server::HandlerResponse::Handled
                                                          : httplib::Server::HandlerResponse::Unhandled;
}

void site_routes::attach(httplib::Server& server) {
  auto get = [this](const httplib::Request& request, httplib::Response& response) { answer(request, response); };
  auto other = [this](const httplib::Request& request, httplib::Response& response) {
    other_method(request, response);
  };
  server.set_pre_routing_handler([this](const httplib::Request& request, httplib::Response& response) {
    log_note.clear();
    // A request without Content-Length or Transfer-Encoding has no body; the
    // library would wait for one until the connection closes.
    if (is_read_only(request) || request.has_header("Content-Length") || request.has_header("Transfer-Encoding"))
      return httplib::Server::HandlerResponse::Unhandled;
    other_method(request, response);
    return httplib::Server::HandlerResponse::Handled;
  });
  server.Get(".*", get);
  server.Post(".*", other);
  server.Put(".*", other);
  server.Patch(".*", other);
  server.Delete(".*", other);
  server.Options(".*", other);
  server.set_error_handler(httplib::Server::HandlerWithResponse(
      [this](const httplib::Request& request, httplib::Response& response) { return on_error(request, response); }));
  server.set_logger([](const httplib::Request& request, const httplib::Response& response) {
    std::printf("%d %s %s%s\n", response.status, request.method.c_str(), request.path.c_str(), log_note.c_str());
    std::fflush(stdout);
    log_note.clear();
  });
}
