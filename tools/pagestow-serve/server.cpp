#include "pagestow-serve/server.h"

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <system_error>
#include <thread>

#include "helperlib/content_type.h"
#include "helperlib/wording.h"
#include "pagestow-serve/incremental.h"
#include "pagestow-serve/watch_loop.h"
#include "pagestow-serve/pages.h"
#include "pagestow-serve/proxy.h"
#include "pagestow-serve/range_response.h"
#include "helperlib/request_path.h"
#include "pagestow-serve/os_watch_and_listen.h"

namespace {

// The site of the last run, built again when one of its files changed; the
// last run that succeeded; and the paths not found since the last run.
class live_site {
 public:
  explicit live_site(const site_settings& setup) : settings_(setup), aside_(aside_settings(setup)) {
    current_ = build_site(settings_, 1);
    if (current_->ok) last_good_ = current_;
    watched_ = current_->watched;
  }

  // The current site, after a new run when a watched file changed. Requests
  // that arrive together share one look at the files: any look that begins
  // after a request arrived answers it, so none misses an edit made before it.
  std::shared_ptr<const site> fresh() {
    std::unique_lock<std::mutex> lock(mutex_);
    const std::uint64_t needed = looks_begun_ + 1;
    for (;;) {
      if (looks_done_ >= needed || stopping_) return current_;
      if (!looking_) break;
      looked_.wait(lock);
    }
    // Only the one looking touches watched_; the others wait for it unlocked.
    looking_ = true;
    ++looks_begun_;
    lock.unlock();
    std::shared_ptr<const site> rebuilt;
    file_changes changes = find_changes(watched_);
    if (changes.any()) {
      rebuilt = update_site(settings_, *current(), changes, current_generation() + 1);
      watched_ = rebuilt->watched;
      report(*rebuilt);
    }
    lock.lock();
    if (rebuilt) replace(rebuilt);
    looking_ = false;
    ++looks_done_;
    looked_.notify_all();
    return current_;
  }

  // After a quiet second, a site that came from runs on some resources is
  // compared with a whole run, which it gives way to where they differ.
  void check_when_idle() {
    std::shared_ptr<const site> served;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (current_->whole || checked_ == current_->generation ||
          std::chrono::steady_clock::now() - replaced_at_ < std::chrono::seconds(1))
        return;
      served = current_;
    }
    std::shared_ptr<site> whole = build_site(aside_, 0);
    std::remove(aside_.call.output_path.c_str());
    std::unique_lock<std::mutex> lock(mutex_);
    looked_.wait(lock, [&] { return !looking_ || stopping_; });
    checked_ = served->generation;
    // An edit since makes the comparison moot: the next look runs again.
    std::vector<file_state> states = served->watched;
    if (stopping_ || current_ != served || any_changed(states)) return;
    std::optional<std::string> differs = first_difference(*served, *whole);
    if (!differs) return;
    std::printf("incremental run differs from a whole run at %s; serving the whole run\n", differs->c_str());
    std::fflush(stdout);
    whole->generation = served->generation + 1;
    whole->page_generation = whole->generation;
    watched_ = whole->watched;
    replace(whole);
  }

  std::shared_ptr<const site> current() {
    std::lock_guard<std::mutex> lock(mutex_);
    return current_;
  }

  std::uint64_t current_generation() { return current()->generation; }

  // The latest site whose run succeeded, or none before the first.
  std::shared_ptr<const site> last_good() {
    std::lock_guard<std::mutex> lock(mutex_);
    return last_good_;
  }

  not_found_paths& not_found() { return not_found_; }

  // Waits until the generation differs from known, the site stops, or the time
  // passes; returns the generation then.
  std::uint64_t wait_for_change(std::uint64_t known, std::chrono::milliseconds timeout) {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait_for(lock, timeout, [&] { return stopping_ || current_->generation != known; });
    return current_->generation;
  }

  // Sleeps for the time or until the site stops.
  void pause(std::chrono::milliseconds time) {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait_for(lock, time, [&] { return stopping_; });
  }

  void stop() {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
    changed_.notify_all();
    looked_.notify_all();
  }
  bool stopping() {
    std::lock_guard<std::mutex> lock(mutex_);
    return stopping_;
  }

  static void report(const site& s) {
    if (s.ok) {
      std::printf("%s\n", ran_again_line(s).c_str());
    } else if (!s.reader_error.empty()) {
      std::printf("the generated source cannot be read: %s\n", s.reader_error.c_str());
    } else {
      std::printf("pagestow failed (%s):\n%s\n", run_status_text(s).c_str(), s.output.c_str());
    }
    std::fflush(stdout);
  }

 private:
  // Takes the new site; the mutex is held.
  void replace(const std::shared_ptr<const site>& s) {
    current_ = s;
    if (s->ok) last_good_ = s;
    not_found_.clear();
    replaced_at_ = std::chrono::steady_clock::now();
    changed_.notify_all();
  }

  const site_settings& settings_;
  const site_settings aside_;  // the check's run, beside the others
  std::uint64_t checked_ = 0;  // the generation last compared with a whole run
  std::chrono::steady_clock::time_point replaced_at_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::shared_ptr<const site> current_;
  std::shared_ptr<const site> last_good_;
  not_found_paths not_found_;
  std::vector<file_state> watched_;  // the current site's, with what later looks learnt
  bool stopping_ = false;
  // The looks at the files begun and finished (one at a time), and whether one runs.
  std::uint64_t looks_begun_ = 0;
  std::uint64_t looks_done_ = 0;
  bool looking_ = false;
  std::condition_variable looked_;
};

// What a running server shares with the thread that waits for Ctrl-C.
struct serving_state {
  explicit serving_state(const site_settings& setup) : live(setup) {}
  live_site live;
  std::unique_ptr<device_proxy> proxy;  // with --proxy
  httplib::Server server;
  std::atomic<bool> ended{false};
};
std::mutex serving_mutex;
std::weak_ptr<serving_state> serving;

// Sends body as it is, or the part a Range header asks for: the server
// library compresses only bodies set as a whole.
void send(const httplib::Request& request, httplib::Response& response, std::shared_ptr<const std::string> body,
          const char* type) {
  response.set_header("Cache-Control", "no-store");
  send_bytes(request, response, body->data(), body->size(), type, body);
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

// A thread for each connection: an open event stream or a slow client holds
// its own thread only, never one that other requests wait for.
class connection_threads : public httplib::TaskQueue {
 public:
  void enqueue(std::function<void()> task) override {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      ++running_;
    }
    auto run = [this, task = std::move(task)] {
      task();
      std::lock_guard<std::mutex> lock(mutex_);
      if (--running_ == 0) finished_.notify_all();
    };
    try {
      std::thread(run).detach();
    } catch (const std::system_error&) {
      // No thread left in the system: this connection is served before the next is taken.
      run();
    }
  }

  // Waits for every connection to end: the server has stopped listening and
  // tells them to end.
  void shutdown() override {
    std::unique_lock<std::mutex> lock(mutex_);
    finished_.wait(lock, [&] { return running_ == 0; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable finished_;
  std::size_t running_ = 0;
};

}  // namespace

bool stop_serving() {
  std::shared_ptr<serving_state> s;
  {
    std::lock_guard<std::mutex> lock(serving_mutex);
    s = serving.lock();
  }
  if (!s) return false;
  s->live.stop();
  // Open answers from the device end, so that their connections do.
  if (s->proxy) s->proxy->stop();
  // Stopping a server that does not listen yet does nothing: wait for it.
  while (!s->ended && !s->server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  s->server.stop();
  return true;
}

int serve(const serve_options& options, const site_settings& setup) {
  auto shared = std::make_shared<serving_state>(setup);
  live_site& live = shared->live;
  httplib::Server& server = shared->server;
  {
    std::lock_guard<std::mutex> lock(serving_mutex);
    serving = shared;
  }
  // Every open page with --reload holds one connection for its event stream.
  server.new_task_queue = [] { return new connection_threads; };
  // A client that sends or takes nothing for 5 s is dropped; a browser keeps
  // its few connections for a whole page and its resources.
  server.set_read_timeout(5);
  server.set_write_timeout(5);
  server.set_keep_alive_timeout(5);
  server.set_keep_alive_max_count(10000);
  // No second server on the same port, and small answers sent at once.
  std::intptr_t listening = -1;
  server.set_socket_options([&listening](socket_t socket) {
    listening = static_cast<std::intptr_t>(socket);
    set_listening_options(listening);
  });
  server.set_tcp_nodelay(true);
  // The URL was read once already, when the command line was.
  device_url device;
  if (!options.proxy.empty() && parse_device_url(options.proxy, device).empty())
    shared->proxy = std::make_unique<device_proxy>(device);
  device_proxy* const proxy = shared->proxy.get();
  // Everything under /_pagestow/ is this server's own, never the device's.
  auto forwarded = [proxy](const httplib::Request& request) {
    return proxy && request.path.compare(0, overview_path.size(), overview_path) != 0;
  };

  // A stop asked for before the server listens must wait for it: stopping a
  // server that does not run yet does nothing.
  const bool reload = options.reload;
  auto script_for = [reload](const site& s) { return reload ? reload_script(s.generation) : std::string(); };

  auto events = [&live](httplib::Response& response) {
    response.set_header("Cache-Control", "no-store");
    auto sent = std::make_shared<std::uint64_t>(0);
    response.set_chunked_content_provider(
        "text/event-stream", [&live, sent](std::size_t, httplib::DataSink& sink) {
          if (*sent != 0) live.wait_for_change(*sent, std::chrono::seconds(10));
          if (live.stopping()) {
            sink.done();
            return true;
          }
          std::shared_ptr<const site> now = live.current();
          // A comment line when nothing changed: a client that went away shows as a failed write.
          std::string message = now->generation != *sent ? event_data(*now) : ":\n\n";
          *sent = now->generation;
          return sink.write(message.data(), message.size());
        });
  };

  auto answer = [&](const httplib::Request& request, httplib::Response& response) {
    std::shared_ptr<const site> s = live.fresh();
    std::string path = request.path;
    if (reload && path == events_path && (!s->ok || s->by_path.find(path) == s->by_path.end())) {
      ignore_library_ranges(request);
      events(response);
      return;
    }
    // While the run fails the overview shows the last good run; every other
    // path answers with the failure.
    if (!s->ok && path == overview_path) {
      std::shared_ptr<const site> good = live.last_good();
      send(request, response,
           std::make_shared<std::string>(overview_page(*s, good.get(), live.not_found().list(), script_for(*s))),
           "text/html");
      return;
    }
    if (!s->ok) {
      response.status = 500;
      send(request, response, std::make_shared<std::string>(failure_page(*s, script_for(*s))), "text/html");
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
      if (reload && !r.gzip && std::string_view(type) == "text/html")
        body = std::make_shared<std::string>(with_script(*body, script_for(*s)));
      send(request, response, body, type);
      return;
    }
    if (path == overview_path) {
      send(request, response,
           std::make_shared<std::string>(overview_page(*s, s.get(), live.not_found().list(), script_for(*s))),
           "text/html");
      return;
    }
    if (path == failure_path) {
      send(request, response, std::make_shared<std::string>(failure_page(*s, script_for(*s))), "text/html");
      return;
    }
    if (forwarded(request)) {
      log_note = proxy->forward(request, response);
      return;
    }
    if (path != events_path) live.not_found().record(path);
    response.status = 404;
    send(request, response,
         std::make_shared<std::string>("not found; the served resources are listed at " + std::string(overview_path) +
                                       "\n"),
         "text/plain");
  };
  // Other methods go to the device, also while the run has failed.
  auto other_method = [&](const httplib::Request& request, httplib::Response& response) {
    if (forwarded(request)) {
      log_note = proxy->forward(request, response);
    } else {
      refuse_method(request, response);
    }
  };
  server.set_pre_routing_handler([&](const httplib::Request& request, httplib::Response& response) {
    log_note.clear();
    // A request without Content-Length or Transfer-Encoding has no body; the
    // library would wait for one until the connection closes.
    if (request.method == "GET" || request.method == "HEAD" || request.has_header("Content-Length") ||
        request.has_header("Transfer-Encoding"))
      return httplib::Server::HandlerResponse::Unhandled;
    other_method(request, response);
    return httplib::Server::HandlerResponse::Handled;
  });
  server.Get(".*", answer);
  server.Post(".*", other_method);
  server.Put(".*", other_method);
  server.Patch(".*", other_method);
  server.Delete(".*", other_method);
  server.Options(".*", other_method);
  server.set_error_handler(httplib::Server::HandlerWithResponse(
      [&](const httplib::Request& request, httplib::Response& response) {
        const bool read_only = request.method == "GET" || request.method == "HEAD";
        if (!log_note.empty()) return httplib::Server::HandlerResponse::Unhandled;
        // The library refuses another method without a body on its own, with 400.
        if (!read_only && !request.method.empty() && response.status == 400) {
          other_method(request, response);
          return httplib::Server::HandlerResponse::Handled;
        }
        // A Range header the library cannot read is ignored, as clients expect.
        return answer_unread_range(request, response,
                                   read_only ? httplib::Server::Handler(answer) : httplib::Server::Handler(other_method))
                   ? httplib::Server::HandlerResponse::Handled
                   : httplib::Server::HandlerResponse::Unhandled;
      }));

  server.set_logger([](const httplib::Request& request, const httplib::Response& response) {
    std::printf("%d %s %s%s\n", response.status, request.method.c_str(), request.path.c_str(), log_note.c_str());
    std::fflush(stdout);
    log_note.clear();
  });

  // Without requests nothing looks at the files; open pages wait for a change.
  std::thread watcher;
  if (reload) {
    watcher = std::thread([&live] {
      watch_until_stopped({[&live] { live.fresh(); }, [&live] { return live.stopping(); },
                           [&live] { return live.current()->watched; },
                           [&live](std::chrono::milliseconds time) { live.pause(time); }});
    });
  }
  std::thread idle([&live] {
    while (!live.stopping()) {
      live.pause(std::chrono::milliseconds(250));
      live.check_when_idle();
    }
  });

  std::shared_ptr<const site> first = live.current();
  if (!first->ok) live_site::report(*first);
  int port = options.port;
  if (port == 0) {
    port = server.bind_to_any_port(options.bind.c_str());
  } else if (!server.bind_to_port(options.bind.c_str(), port)) {
    port = -1;
  }
  // The server library listens with room for 5 waiting connections only.
  if (port > 0) widen_listen_queue(listening);
  int status = 0;
  if (port <= 0) {
    std::printf("pagestow-serve: cannot listen on %s port %d\n", options.bind.c_str(), options.port);
    status = 1;
  } else {
    // An IPv6 address stands in brackets in a URL.
    const std::string host = options.bind.find(':') == std::string::npos ? options.bind : "[" + options.bind + "]";
    std::printf("serving %s on http://%s:%d/\n", plural(first->resources.size(), "resource").c_str(), host.c_str(),
                port);
    std::printf("overview: http://%s:%d%s\n", host.c_str(), port, std::string(overview_path).c_str());
    std::fflush(stdout);
    if (!server.listen_after_bind()) status = 1;
  }
  shared->ended = true;
  live.stop();
  if (watcher.joinable()) watcher.join();
  idle.join();
  return status;
}
