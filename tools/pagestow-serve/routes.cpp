#include "pagestow-serve/routes.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "helperlib/content_type.h"
#include "helperlib/request_path.h"
#include "pagestow-serve/event_stream.h"
#include "helperlib/log_text.h"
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
// tells that the answer is the device's, whatever its status. Kept per thread
// because the library forces it: its logger and error handler get only the
// request and the answer, a header on either would reach the device or the
// browser (or could be forged by the client), and the library answers one
// request of a connection at a time, on that connection's thread.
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

site_routes::site_routes(live_site& live, device_proxy* proxy, bool reload, gate_connections& connections,
                         host_rules hosts, std::uint64_t body_limit)
    : live_(live),
      proxy_(proxy),
      reload_(reload),
      connections_(connections),
      hosts_(std::move(hosts)),
      body_limit_(body_limit) {}

namespace {

// The library lends its request as const; the gate's own headers are taken
// back out of it here, before anything reads it.
httplib::Request& own(const httplib::Request& request) { return const_cast<httplib::Request&>(request); }

void refuse(httplib::Response& response, int status, const std::string& page, const char* type,
            const std::string& note) {
  response.status = status;
  response.set_header("Cache-Control", "no-store");
  response.set_header("Connection", "close");
  response.set_content(page, type);
  log_note = " refused: " + note;
}

}  // namespace

// Only requests through the gate, to an allowed Host, and from the preview's
// own pages when they change state, are answered.
bool site_routes::admit(const httplib::Request& request, httplib::Response& response) {
  std::string peer;
  framing_error refusal;
  if (!connections_.find(request.get_header_value(gate_header), peer, refusal)) {
    refuse(response, 403, "pagestow-serve answers through its own port only\n", "text/plain",
           "not through the listening port");
    return false;
  }
  own(request).remote_addr = peer;
  const std::string method =
      request.has_header(method_header) ? request.get_header_value(method_header) : request.method;
  const bool has_host = request.has_header("Host");
  const std::string host = request.get_header_value("Host");
  if (has_host && !host_allowed(host, hosts_)) {
    refuse(response, 403, host_refused_page(host), "text/html", "the Host " + host + " is not allowed");
    return false;
  }
  if (cross_site_change(method, request.get_header_value("Origin"), request.has_header("Origin"),
                        request.get_header_value("Sec-Fetch-Site"), "http://" + host)) {
    refuse(response, 403, "pagestow-serve takes no " + method + " from a page of another site\n", "text/plain",
           "a " + method + " from a page of another site");
    return false;
  }
  return true;
}

// Everything under /_pagestow/ is this server's own, never the device's.
bool site_routes::forwarded(const httplib::Request& request) const {
  return proxy_ && request.path.compare(0, overview_path.size(), overview_path) != 0;
}

std::string site_routes::script_for(const site& s) const {
  return reload_ ? reload_script(s.generation) : std::string();
}

void site_routes::answer(const httplib::Request& request, httplib::Response& response) {
  std::shared_ptr<const site> s = live_.fresh(live_site::look_kind::notice_first);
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
    if (reload_ && !r.gzip && std::string_view(type) == "text/html" &&
        shows_in_window(request.has_header("Sec-Fetch-Dest"), request.get_header_value("Sec-Fetch-Dest")))
      body = std::make_shared<std::string>(with_script(*body, script_for(*s)));
    send(request, response, body, type);
    return;
  }
  if (answer_own_page(*s, request, response)) return;
  if (forwarded(request)) {
    log_note = forward(request, response);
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

// The device gets the request without the gate's header.
std::string site_routes::forward(const httplib::Request& request, httplib::Response& response) {
  own(request).headers.erase(gate_header);
  return proxy_->forward(request, response);
}

// Other methods go to the device, also while the run has failed.
void site_routes::other_method(const httplib::Request& request, httplib::Response& response) {
  httplib::Request& r = own(request);
  if (request.has_header(method_header)) {
    r.method = request.get_header_value(method_header);
    r.headers.erase(method_header);
  }
  if (forwarded(request)) {
    log_note = forward(request, response);
  } else {
    refuse_method(request, response);
  }
}

// A request with a body: the whole body is read (the gate passes on only as
// much as the limit), then forwarded; a body that ends short is not.
void site_routes::forward_with_body(const httplib::Request& request, httplib::Response& response,
                                    const httplib::ContentReader& reader) {
  if (!forwarded(request)) {
    connections_.answered_early(request.get_header_value(gate_header));
    response.set_header("Connection", "close");
    other_method(request, response);
    return;
  }
  std::string body;
  const std::uint64_t length = std::strtoull(request.get_header_value("Content-Length").c_str(), nullptr, 10);
  body.reserve(static_cast<std::size_t>(std::min(length, body_limit_)));
  const bool whole = reader([&body](const char* data, std::size_t size) {
    body.append(data, size);
    return true;
  });
  httplib::Request& r = own(request);
  if (!whole) {
    std::string peer;
    framing_error refusal;
    connections_.find(request.get_header_value(gate_header), peer, refusal);
    if (!refusal) refusal = framing_error{400, "the body could not be read"};
    refuse(response, refusal.status, "pagestow-serve refused the request: " + refusal.reason + "\n", "text/plain",
           refusal.reason);
    return;
  }
  // The body's own type and coding, under their names again.
  for (const auto& [sent, name] : {std::pair<const char*, const char*>{sent_type_header, "Content-Type"},
                                   {sent_encoding_header, "Content-Encoding"}}) {
    auto found = r.headers.find(sent);
    if (found == r.headers.end()) continue;
    r.headers.emplace(name, found->second);
    r.headers.erase(found);
  }
  r.body = std::move(body);
  other_method(request, response);
}

httplib::Server::HandlerResponse site_routes::on_error(const httplib::Request& request, httplib::Response& response) {
  if (!log_note.empty()) return httplib::Server::HandlerResponse::Unhandled;
  // The library answers 400 to a method it has no handler for (CONNECT,
  // TRACE); the methods with a body have handlers, and a 400 of theirs is a
  // body that could not be read, never forwarded.
  const bool has_handler = request.method == "POST" || request.method == "PUT" || request.method == "PATCH" ||
                           request.method == "DELETE";
  if (!is_read_only(request) && !has_handler && !request.method.empty() && response.status == 400) {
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
  auto with_body = [this](const httplib::Request& request, httplib::Response& response,
                          const httplib::ContentReader& reader) { forward_with_body(request, response, reader); };
  server.set_pre_routing_handler([this](const httplib::Request& request, httplib::Response& response) {
    log_note.clear();
    if (!admit(request, response)) {
      connections_.answered_early(request.get_header_value(gate_header));
      return httplib::Server::HandlerResponse::Handled;
    }
    // A request without Content-Length or Transfer-Encoding has no body; the
    // library would wait for one until the connection closes.
    if (is_read_only(request) || request.has_header("Content-Length") || request.has_header("Transfer-Encoding"))
      return httplib::Server::HandlerResponse::Unhandled;
    other_method(request, response);
    return httplib::Server::HandlerResponse::Handled;
  });
  // Every path, also one with a line break decoded into it.
  const char* const any = "[\\s\\S]*";
  server.Get(any, get);
  server.Post(any, with_body);
  server.Put(any, with_body);
  server.Patch(any, with_body);
  server.Delete(any, with_body);
  server.Delete(any, other);
  server.Options(any, other);
  server.set_error_handler(httplib::Server::HandlerWithResponse(
      [this](const httplib::Request& request, httplib::Response& response) { return on_error(request, response); }));
  server.set_logger([](const httplib::Request& request, const httplib::Response& response) {
    // A request refused before its method was put back still names it.
    const std::string method =
        request.has_header(method_header) ? request.get_header_value(method_header) : request.method;
    std::printf("%d %s %s%s\n", response.status, escaped_for_log(method).c_str(),
                escaped_for_log(request.path).c_str(), escaped_for_log(log_note).c_str());
    std::fflush(stdout);
    log_note.clear();
  });
}
