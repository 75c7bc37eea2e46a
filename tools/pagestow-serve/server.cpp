#include "pagestow-serve/server.h"

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <system_error>
#include <thread>

#include "helperlib/request_path.h"
#include "helperlib/wording.h"
#include "pagestow-serve/live_site.h"
#include "pagestow-serve/os_watch_and_listen.h"
#include "pagestow-serve/pages.h"
#include "pagestow-serve/proxy.h"
#include "pagestow-serve/request_gate.h"
#include "pagestow-serve/routes.h"
#include "pagestow-serve/watch_loop.h"

namespace {

// The file handles kept from the connections, for everything else.
constexpr std::uint64_t handles_kept = 64;

// The server that listens: every connection it accepts goes through the
// gate, which hands its requests to the routes.
class gated_server : public httplib::Server {
 public:
  gated_server(const gate_settings& settings, gate_connections& connections)
      : settings_(settings), connections_(connections) {}

 private:
  bool process_and_close_socket(socket_t socket) override {
    pass_connection(static_cast<std::intptr_t>(socket), settings_, connections_);
    return true;
  }
  const gate_settings& settings_;
  gate_connections& connections_;
};

// What a running server shares with the thread that waits for Ctrl-C.
struct serving_state {
  explicit serving_state(const site_settings& setup) : live(setup), server(gate, connections) {}
  live_site live;
  std::unique_ptr<device_proxy> proxy;  // with --proxy
  gate_settings gate;
  gate_connections connections;
  gate_server routed;  // the routes, which the gate hands each request
  gated_server server;
  std::atomic<bool> ended{false};
};
// The stop's one view of the program: Ctrl-C comes on a thread of its own,
// through a callback that takes no argument, so the running server is found
// here (set by serve, empty before and after).
std::mutex serving_mutex;
std::weak_ptr<serving_state> serving;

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

// Threads and socket options of the server; listening receives its
// listening socket once there is one.
void set_up(httplib::Server& routed, httplib::Server& server, std::intptr_t& listening) {
  // Every open page with --reload holds one connection for its event stream.
  server.new_task_queue = [] { return new connection_threads; };
  // Between requests a browser keeps its few connections for a minute, for a
  // whole page and its resources (the gate ends them then); the answers say so.
  routed.set_keep_alive_timeout(60);
  routed.set_keep_alive_max_count(10000);
  // No second server on the same port, and small answers sent at once.
  server.set_socket_options([&listening](socket_t socket) {
    listening = static_cast<std::intptr_t>(socket);
    set_listening_options(listening);
  });
  server.set_tcp_nodelay(true);
}

// Binds, calls bound with the port, says where the site is served and serves
// until stopped; returns the exit status.
template <class Bound>
int listen(httplib::Server& server, const std::intptr_t& listening, const serve_options& options,
           const site& first, std::uint64_t open_files, Bound&& bound) {
  int port = options.port;
  if (port == 0) {
    port = server.bind_to_any_port(options.bind.c_str());
  } else if (!server.bind_to_port(options.bind.c_str(), port)) {
    port = -1;
  }
  if (port <= 0) {
    std::printf("pagestow-serve: cannot listen on %s port %d\n", options.bind.c_str(), options.port);
    return 1;
  }
  // The server library listens with room for 5 waiting connections only.
  widen_listen_queue(listening);
  bound(port);
  // An IPv6 address stands in brackets in a URL.
  const std::string host = options.bind.find(':') == std::string::npos ? options.bind : "[" + options.bind + "]";
  // The site's own address, which answers whatever the URL root is.
  std::vector<std::string> paths;
  for (const served_resource& r : first.resources) paths.push_back(r.request_path);
  std::printf("serving %s on http://%s:%d%s\n", plural(first.resources.size(), "resource").c_str(), host.c_str(),
              port, home_path(paths).c_str());
  std::printf("overview: http://%s:%d%s\n", host.c_str(), port, std::string(overview_path).c_str());
  std::printf("open files: at most %s; near it, the connections idle longest are closed\n",
              open_files == UINT64_MAX ? "no limit" : std::to_string(open_files).c_str());
  std::fflush(stdout);
  return server.listen_after_bind() ? 0 : 1;
}

}  // namespace

bool stop_serving() {
  std::shared_ptr<serving_state> s;
  {
    std::lock_guard<std::mutex> lock(serving_mutex);
    s = serving.lock();
  }
  if (!s) return false;
  s->live.stop();
  s->gate.stopping = true;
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
  {
    std::lock_guard<std::mutex> lock(serving_mutex);
    serving = shared;
  }
  std::intptr_t listening = -1;
  set_up(shared->routed, shared->server, listening);
  // The URL was read once already, when the command line was.
  device_url device;
  if (!options.proxy.empty() && parse_device_url(options.proxy, device).empty())
    shared->proxy = std::make_unique<device_proxy>(device);
  // Each connection holds one handle; the rest is kept for the runs of
  // pagestow, the files they read, the watch and the device's connections.
  const std::uint64_t open_files = raise_open_file_limit();
  shared->connections.set_connection_limit(open_files > 2 * handles_kept ? open_files - handles_kept : open_files / 2);
  shared->gate.limits = options.limits;
  shared->gate.bodies = shared->proxy != nullptr;
  // Without --proxy a body is never read, whatever its size.
  if (!shared->gate.bodies) shared->gate.limits.body_bytes = UINT64_MAX;
  shared->gate.server = &shared->routed;

  // Without requests nothing looks at the files; open pages wait for a change.
  std::thread watcher;
  if (options.reload) {
    watcher = std::thread([&live] {
      watch_until_stopped({[&live] { live.fresh(live_site::look_kind::every_file); }, [&live] { return live.stopping(); },
                           [&live] { return live.current()->watched; },
                           [&live](std::chrono::milliseconds time) { live.pause(time); },
                           [&live] { return live.walked_folders(); }});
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
  // The Host names allowed carry the port, known once bound.
  std::unique_ptr<site_routes> routes;
  const int status = listen(shared->server, listening, options, *first, open_files, [&](int port) {
    host_rules hosts{options.bind, port, {}, false};
    for (const std::string& name : options.allow_hosts) {
      if (name == "any") hosts.any = true;
      hosts.allowed.push_back(name);
    }
    routes = std::make_unique<site_routes>(live, shared->proxy.get(), options.reload, shared->connections, hosts,
                                           options.limits.body_bytes);
    routes->attach(shared->routed);
  });
  shared->ended = true;
  live.stop();
  if (watcher.joinable()) watcher.join();
  idle.join();
  return status;
}
