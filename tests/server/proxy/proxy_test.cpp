// pagestow-serve --proxy against a stand-in device: an HTTP server of this test
// on a free loopback port, in a thread of its own. The built pagestow-serve
// runs as a child on a small site and forwards to it; each case sends one
// request and compares what the device got and what came back.
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstring>
#include <fstream>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "harness.h"

namespace {

using namespace std::chrono_literals;
using clock_type = std::chrono::steady_clock;

// The device: /echo/... answers with the method, the target and the body it
// got; /status/N answers N; /chunked and /events stream; /big is 3 MB.
class stand_in_device {
 public:
  // Registers the routes, fills big, binds the port and returns once the server runs in its
  // thread. A fixture can therefore build its URL from port straight away. The handlers run on the
  // server's threads, which is why the state they change sits behind mutex_.
  stand_in_device() {
    auto echo = [this](const httplib::Request& request, httplib::Response& response) {
      {
        // The request is recorded before its answer goes out, so a test that holds the answer
        // finds the request in seen().
        std::lock_guard<std::mutex> lock(mutex_);
        seen_.push_back(request);
      }
      if (request.has_header("X-Custom")) response.set_header("X-Echo", request.get_header_value("X-Custom"));
      response.set_header("X-Device", "stand-in");
      // Connection names X-Secret, which makes it a header for this one hop; a proxy has to drop
      // it. The two Set-Cookie lines after it must reach the browser as two.
      response.set_header("Connection", "X-Secret");
      response.set_header("X-Secret", "hop");
      response.set_header("Set-Cookie", "a=1");
      response.set_header("Set-Cookie", "b=2");
      // Only the /dev/status pattern has a group: /dev/status/404 gives "404". For the other
      // patterns the text is empty and the status is left to the library, which answers a Range
      // request with 206.
      const std::string status = request.matches.size() > 1 ? request.matches[1].str() : "";
      if (!status.empty()) response.status = std::stoi(status);
      // The address is the device's own, base path included, so that a test can see it rewritten
      // for the browser.
      if (response.status == 302) response.set_header("Location", "http://127.0.0.1:" + std::to_string(port) + "/dev/next?x=1");
      response.set_content(request.method + " " + request.target + "\n" + request.body, "text/plain");
    };
    // /dev/index.html stands here to catch mistakes: a GET for the site's page that was forwarded
    // would show up in seen(), while a POST to it is meant to arrive.
    for (const char* pattern : {"/dev/echo.*", "/dev/status/(\\d+)", "/dev/index.html"}) {
      server_.Get(pattern, echo);
      server_.Post(pattern, echo);
      server_.Put(pattern, echo);
      server_.Patch(pattern, echo);
      server_.Delete(pattern, echo);
      server_.Options(pattern, echo);
    }
    server_.Get("/dev/chunked", [](const httplib::Request&, httplib::Response& response) {
      response.set_chunked_content_provider("text/plain", [](std::size_t offset, httplib::DataSink& sink) {
        static const char* const words[] = {"one ", "two ", "three"};
        // The library calls the provider again until sink.done(), with offset as the bytes handed
        // over so far: 0 picks "one ", 4 picks "two ", and 8 picks "three", which ends the stream.
        const std::size_t i = offset == 0 ? 0 : offset == 4 ? 1 : 2;
        sink.write(words[i], std::strlen(words[i]));
        if (i == 2) sink.done();
        return true;
      });
    });
    server_.Get("/dev/big", [this](const httplib::Request&, httplib::Response& response) {
      response.set_content(big, "application/octet-stream");
    });
    // Three events, each sent once the test's client has received the one before.
    server_.Get("/dev/events", [this](const httplib::Request&, httplib::Response& response) {
      response.set_chunked_content_provider("text/event-stream", [this](std::size_t, httplib::DataSink& sink) {
        // The first call sends at once; each later one waits until the client has counted the
        // event before. If something between them held events back, the wait would run out after 5
        // s, set the flag and break off the stream. The third event is waited for too, before
        // done().
        std::unique_lock<std::mutex> lock(mutex_);
        if (events_sent_ > 0 && !arrived_.wait_for(lock, 5s, [&] { return events_received_ >= events_sent_; })) {
          events_waited_in_vain_ = true;
          return false;
        }
        if (events_sent_ == 3) {
          sink.done();
          return true;
        }
        const std::string event = "data: " + std::to_string(++events_sent_) + "\n\n";
        // The lock goes before the write because event_received() needs the same mutex: a write
        // that blocked while holding it would keep the client from counting.
        lock.unlock();
        return sink.write(event.data(), event.size());
      });
    });
    // An event every 20 ms until writing fails.
    server_.Get("/dev/ticks", [this](const httplib::Request&, httplib::Response& response) {
      response.set_chunked_content_provider(
          "text/event-stream",
          [](std::size_t, httplib::DataSink& sink) {
            std::this_thread::sleep_for(20ms);
            // The write fails once the other side has closed. Its false result ends the provider,
            // and the library then calls the function below, which sets ticks_ended_. The 12 is
            // the length of the event, two line ends included.
            return sink.write("data: tick\n\n", 12);
          },
          [this](bool) {
            std::lock_guard<std::mutex> lock(mutex_);
            ticks_ended_ = true;
            arrived_.notify_all();
          });
    });
    // Nothing at all for a long while.
    server_.Get("/dev/quiet", [this](const httplib::Request&, httplib::Response& response) {
      response.set_chunked_content_provider("text/event-stream", [this](std::size_t, httplib::DataSink&) {
        std::unique_lock<std::mutex> lock(mutex_);
        // Waiting on stopping_ rather than sleeping lets the destructor wake this handler at once
        // instead of after 30 s.
        arrived_.wait_for(lock, 30s, [&] { return stopping_; });
        return false;
      });
    });
    // A fixed seed gives the same 3,145,728 bytes in each run, and their lack of pattern makes a
    // lost or shifted piece show in the comparison.
    std::mt19937 random(7);
    big.resize(3 << 20);
    for (char& c : big) c = static_cast<char>(random());
    port = server_.bind_to_any_port("127.0.0.1");
    // listen_after_bind blocks, so it has its own thread. big and port are set before that thread
    // starts, so the handlers can read them without the lock.
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::sleep_for(1ms);
  }
  ~stand_in_device() {
    {
      // The flag is set and announced before the server is stopped: a /dev/quiet handler still
      // waiting would otherwise hold up the join until its 30 s were over.
      std::lock_guard<std::mutex> lock(mutex_);
      stopping_ = true;
      arrived_.notify_all();
    }
    server_.stop();
    thread_.join();
  }

  // The requests /echo and /status got so far.
  std::vector<httplib::Request> seen() {
    std::lock_guard<std::mutex> lock(mutex_);
    // Returns a copy, so the caller can look through it while handlers go on adding requests.
    return seen_;
  }
  void event_received() {
    std::lock_guard<std::mutex> lock(mutex_);
    ++events_received_;
    arrived_.notify_all();
  }
  bool events_waited_in_vain() {
    std::lock_guard<std::mutex> lock(mutex_);
    return events_waited_in_vain_;
  }
  bool ticks_end_within(std::chrono::milliseconds time) {
    std::unique_lock<std::mutex> lock(mutex_);
    // Gives true at once when the ticks ended before the call, since the condition is tested
    // before any waiting.
    return arrived_.wait_for(lock, time, [&] { return ticks_ended_; });
  }

  int port = -1;
  std::string big;

 private:
  httplib::Server server_;
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable arrived_;
  std::vector<httplib::Request> seen_;
  // Guarded by mutex_, like the fields after it. events_sent_ runs at most one ahead of
  // events_received_, since the provider waits before it sends another.
  int events_sent_ = 0;
  int events_received_ = 0;
  bool events_waited_in_vain_ = false;
  bool ticks_ended_ = false;
  bool stopping_ = false;
};

// pagestow-serve on a two-file site, forwarding to device_url, with more options.
class serving {
 public:
  // Writes the site, starts pagestow-serve on a port of the system's choice and waits until it has
  // printed that port. An empty device_url leaves --proxy out. The checks are EXPECT because
  // ASSERT returns from its function and cannot be used in a constructor.
  explicit serving(const std::string& device_url, std::vector<std::string> options = {}) {
    EXPECT_EQ(0, run_shell(scratch.path, "mkdir -p site tmp"));
    write_file(scratch / "site/index.html", "<p>the embedded page</p>\n");
    write_file(scratch / "site/app.js", "var a = 1;\n");
    std::vector<std::string> args{"--port", "0"};
    if (!device_url.empty()) args.insert(args.end(), {"--proxy", device_url});
    args.insert(args.end(), options.begin(), options.end());
    args.insert(args.end(), {"--", "index.html", "app.js"});
    run = start_serve(scratch / "site", args, scratch / "tmp");
    // The line that names the port, within 20 s.
    const auto deadline = clock_type::now() + 20s;
    // The 2 is the number of files named after "--"; a file added to the site list changes this
    // line too.
    const std::string start = "serving 2 resources on http://127.0.0.1:";
    // Reads one byte at a time so that nothing beyond the start line is taken; the rest is left
    // for finish_run. The short poll keeps the deadline in view while the program prints nothing.
    while (port < 0 && clock_type::now() < deadline) {
      pollfd p{run.out_fd, POLLIN, 0};
      if (poll(&p, 1, 100) <= 0) continue;
      char c;
      if (read(run.out_fd, &c, 1) != 1) break;
      out += c;
      std::size_t at = out.find(start);
      // The port is read only at the line's end. Earlier, out could hold just the first digits,
      // and 43127 would be taken for 431.
      if (c == '\n' && at != std::string::npos) port = std::atoi(out.c_str() + at + start.size());
    }
    EXPECT_GT(port, 0) << out;
  }
  ~serving() {
    // kill with pid 0 would signal the test's own process group, and with -1 every process it may
    // signal, so stop() is left out when there is no child.
    if (run.pid > 0) stop();
  }
  // Ends pagestow-serve as a termination request does; all it printed.
  run_result stop() {
    kill(run.pid, SIGTERM);
    run_result r = finish_run(run);
    // What the constructor read goes in front. It ends with the start line's line end, so even the
    // first log line can be found by a search that begins with "\n".
    r.out = out + r.out;
    return r;
  }
  httplib::Client client() const {
    httplib::Client c("127.0.0.1", port);
    // Bodies stay as they came, so a test can see the Content-Encoding and the bytes that were
    // really sent. The 10 s read timeout turns a hanging answer into a failure.
    c.set_decompress(false);
    c.set_read_timeout(10);
    return c;
  }

  // The destructor's body ends the child before the members are destroyed, so the site directory
  // outlasts the process that reads it.
  scratch_dir scratch;
  started_run run;
  std::string out;
  int port = -1;
};

class Forwarding : public ::testing::Test {
 protected:
  // Writing to a connection that the other side closed raises SIGPIPE, which would end the whole
  // test program; ignored, it leaves the write to fail with an error.
  static void SetUpTestSuite() { std::signal(SIGPIPE, SIG_IGN); }
  // Must stay ahead of serve, whose initializer reads device.port. Destruction runs the other way
  // round, so pagestow-serve is gone before the device stops.
  stand_in_device device;
  // The device URL has the base path /dev: what a client asks for as /echo/a must reach the device
  // as /dev/echo/a.
  serving serve{"http://127.0.0.1:" + std::to_string(device.port) + "/dev"};
};

// Each case goes through a client of its own and is checked at both ends: the status and body that
// come back, and the request the device recorded. The log is compared at the end, after the
// program has stopped.
TEST_F(Forwarding, MethodsPathsAndStatuses) {
  const std::string index = "<p>the embedded page</p>\n";
  const struct {
    const char* method;
    const char* target;
    const char* body;
    httplib::Headers headers;
    int status;
    std::string answer;   // the whole body that comes back
    bool forwarded;       // else the device gets nothing
  } cases[] = {
      {"GET", "/echo/a?x=1&y=%20z+w,v;u", "", {}, 200, "GET /dev/echo/a?x=1&y=%20z+w,v;u\n", true},
      {"POST", "/echo/form", "name=value&x=%41", {{"Content-Type", "application/x-www-form-urlencoded"}}, 200,
       "POST /dev/echo/form\nname=value&x=%41", true},
      {"PUT", "/echo/item/7", "{\"on\":true}", {{"Content-Type", "application/json"}}, 200,
       "PUT /dev/echo/item/7\n{\"on\":true}", true},
      {"PATCH", "/echo/item/7", "{}", {{"Content-Type", "application/json"}}, 200, "PATCH /dev/echo/item/7\n{}", true},
      // Without a Content-Length: answered at once, not after a wait for a body.
      {"DELETE", "/echo/item/7", "", {}, 200, "DELETE /dev/echo/item/7\n", true},
      {"OPTIONS", "/echo", "", {}, 200, "OPTIONS /dev/echo\n", true},
      {"HEAD", "/echo/h", "", {}, 200, "", true},
      {"GET", "/status/404", "", {}, 404, "GET /dev/status/404\n", true},
      {"POST", "/status/400", "x", {}, 400, "POST /dev/status/400\nx", true},
      {"GET", "/status/416", "", {}, 416, "GET /dev/status/416\n", true},
      {"GET", "/status/503", "", {}, 503, "GET /dev/status/503\n", true},
      {"POST", "/status/500", "", {}, 500, "POST /dev/status/500\n", true},
      // The device answers a Range itself.
      {"GET", "/echo/range", "", {{"Range", "bytes=0-3"}}, 206, "GET ", true},
      // The resources are the site's for GET and HEAD; other methods go to the device.
      {"GET", "/index.html", "", {}, 200, index, false},
      {"GET", "/", "", {}, 200, index, false},
      {"GET", "/index.html?x=1", "", {}, 200, index, false},
      {"POST", "/index.html", "a=b", {}, 200, "POST /dev/index.html\na=b", true},
      // pagestow-serve's own pages stay its own.
      {"POST", "/_pagestow/", "a", {}, 405, "pagestow-serve serves the stowed resources only: GET and HEAD\n", false},
      {"GET", "/_pagestow/nothing", "", {}, 404, "not found; the served resources are listed at /_pagestow/\n",
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.method) + " " + c.target);
    // Counting from here shows a request that was forwarded twice as well as one that should have
    // stayed.
    const std::size_t before = device.seen().size();
    httplib::Request request;
    request.method = c.method;
    request.path = c.target;
    request.headers = c.headers;
    request.body = c.body;
    auto client = serve.client();
    // The target goes out as the table writes it; encoding by the client would change characters
    // such as those in "%20z+w,v;u" before pagestow-serve saw them.
    client.set_url_encode(false);
    const auto start = clock_type::now();
    httplib::Result result = client.send(request);
    ASSERT_TRUE(result) << httplib::to_string(result.error());
    // A server waiting for the body of a DELETE that has none would exceed this.
    EXPECT_LT(clock_type::now() - start, 2s);
    EXPECT_EQ(result->status, c.status);
    EXPECT_EQ(result->body, c.answer);
    std::vector<httplib::Request> seen = device.seen();
    ASSERT_EQ(seen.size(), before + (c.forwarded ? 1 : 0));
    // Without a forwarded request, seen.back() would be the request of an earlier case.
    if (!c.forwarded) continue;
    EXPECT_EQ(seen.back().method, c.method);
    // The query and its escapes must arrive unchanged behind the base path.
    EXPECT_EQ(seen.back().target, "/dev" + std::string(c.target));
    EXPECT_EQ(seen.back().body, c.body);
    EXPECT_EQ(result->get_header_value("X-Device"), "stand-in");
    // The headers of the case reach the device.
    for (const auto& [name, value] : c.headers) EXPECT_EQ(seen.back().get_header_value(name), value) << name;
  }
  // A HEAD gets the length that a GET gets.
  auto client = serve.client();
  auto head = client.Head("/echo/h");
  ASSERT_TRUE(head);
  // The device builds the same text for HEAD as for other methods, and only its length travels:
  // "HEAD /dev/echo/h\n" is 17 bytes. The table's HEAD case has already shown that the body is
  // empty.
  EXPECT_EQ(head->get_header_value("Content-Length"), std::to_string(std::string("HEAD /dev/echo/h\n").size()));

  run_result r = serve.stop();
  // The log line has the path without the query that the request carried, and " -> device" marks a
  // forwarded request; the lines for the site's page and the 405 below end without it.
  EXPECT_NE(r.out.find("\n200 GET /echo/a -> device\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\n400 POST /status/400 -> device\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\n200 GET /index.html\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\n405 POST /_pagestow/\n"), std::string::npos) << r.out;
}

TEST_F(Forwarding, HeadersBothWays) {
  auto client = serve.client();
  httplib::Headers headers{{"X-Custom", "from the browser"}, {"Connection", "keep-alive, X-Hop"},
                           {"X-Hop", "1"},                    {"TE", "trailers"},
                           {"Cookie", "session=abc"},         {"X-Forwarded-For", "10.9.8.7"}};
  auto result = client.Get("/echo/h", headers);
  ASSERT_TRUE(result) << httplib::to_string(result.error());
  ASSERT_EQ(device.seen().size(), 1u);
  const httplib::Request got = device.seen().back();
  EXPECT_EQ(got.get_header_value("X-Custom"), "from the browser");
  EXPECT_EQ(got.get_header_value("Cookie"), "session=abc");
  // Host names the device, as a direct request to it would. The host and port that the browser
  // used travel in X-Forwarded-Host.
  EXPECT_EQ(got.get_header_value("Host"), "127.0.0.1:" + std::to_string(device.port));
  EXPECT_EQ(got.get_header_value("X-Forwarded-For"), "10.9.8.7, 127.0.0.1");
  EXPECT_EQ(got.get_header_value("X-Forwarded-Host"), "127.0.0.1:" + std::to_string(serve.port));
  EXPECT_EQ(got.get_header_value("X-Forwarded-Proto"), "http");
  for (const char* hop : {"X-Hop", "TE", "Keep-Alive"}) EXPECT_FALSE(got.has_header(hop)) << hop;

  // This value made the whole round: sent as X-Custom, read by the device and returned as X-Echo.
  EXPECT_EQ(result->get_header_value("X-Echo"), "from the browser");
  EXPECT_EQ(result->get_header_value_count("Set-Cookie"), 2u);
  EXPECT_FALSE(result->has_header("X-Secret"));
  EXPECT_EQ(result->get_header_value("Content-Type"), "text/plain");

  // A redirect to the device itself stays on this server.
  auto moved = client.Get("/status/302");
  ASSERT_TRUE(moved);
  EXPECT_EQ(moved->status, 302);
  // The device sent its own origin followed by /dev/next?x=1. Taking off the origin and the base
  // path leaves a path that leads the browser back through pagestow-serve.
  EXPECT_EQ(moved->get_header_value("Location"), "/next?x=1");
}

TEST_F(Forwarding, StreamedAndLargeAnswers) {
  auto client = serve.client();
  // A chunked text that the device compresses for a browser that takes gzip
  // comes compressed once, as the device sent it.
  auto chunked = client.Get("/chunked", httplib::Headers{{"Accept-Encoding", "gzip"}});
  ASSERT_TRUE(chunked) << httplib::to_string(chunked.error());
  EXPECT_EQ(chunked->get_header_value("Transfer-Encoding"), "chunked");
  // A second Content-Encoding line would tell the browser to decompress twice.
  EXPECT_EQ(chunked->get_header_value_count("Content-Encoding"), 1u);
  EXPECT_EQ(chunked->get_header_value("Content-Encoding"), "gzip");
  // The first client only saw the header. This one unpacks the body, which shows that the
  // compressed bytes came through whole.
  auto decompressing = serve.client();
  decompressing.set_decompress(true);
  chunked = decompressing.Get("/chunked", httplib::Headers{{"Accept-Encoding", "gzip"}});
  ASSERT_TRUE(chunked) << httplib::to_string(chunked.error());
  EXPECT_EQ(chunked->body, "one two three");
  // Without gzip it comes as it is.
  chunked = client.Get("/chunked");
  ASSERT_TRUE(chunked) << httplib::to_string(chunked.error());
  EXPECT_EQ(chunked->body, "one two three");
  EXPECT_FALSE(chunked->has_header("Content-Encoding"));

  auto big = client.Get("/big");
  ASSERT_TRUE(big) << httplib::to_string(big.error());
  EXPECT_EQ(big->get_header_value("Content-Length"), std::to_string(device.big.size()));
  // Compared inside EXPECT_TRUE so that a failure prints a size rather than 3 MB of binary data.
  EXPECT_TRUE(big->body == device.big) << big->body.size() << " bytes";
}

TEST_F(Forwarding, EachEventArrivesBeforeTheNextIsSent) {
  // The device holds back event 2 until event 1 has been counted here, so this test passes only if
  // pagestow-serve hands on each piece as it comes rather than collecting the answer first.
  auto client = serve.client();
  std::string received;
  std::vector<std::string> events;
  auto result = client.Get(
      "/events", httplib::Headers{{"Accept", "text/event-stream"}},
      [&](const httplib::Response& response) {
        EXPECT_EQ(response.get_header_value("Content-Type"), "text/event-stream");
        return true;
      },
      [&](const char* data, std::size_t size) {
        received.append(data, size);
        // A piece may hold part of an event or more than one, so events are cut at the blank line.
        // From "data: 1\n\nda" the loop takes "data: 1" and keeps "da" for the next piece.
        for (std::size_t end; (end = received.find("\n\n")) != std::string::npos;) {
          events.push_back(received.substr(0, end));
          received.erase(0, end + 2);
          // Called once for each complete event, since this is what lets the device send the next.
          device.event_received();
        }
        return true;
      });
  ASSERT_TRUE(result) << httplib::to_string(result.error());
  EXPECT_FALSE(device.events_waited_in_vain());
  EXPECT_EQ(events, (std::vector<std::string>{"data: 1", "data: 2", "data: 3"}));
  // Anything left here would be an event without its closing blank line.
  EXPECT_EQ(received, "");
}

TEST_F(Forwarding, ABrowserThatGoesAwayEndsTheDeviceRequest) {
  auto client = serve.client();
  int ticks = 0;
  // The receiver returns false at the third piece, which makes the client break off the request
  // and close; the result is then an error, as expected below.
  auto result = client.Get("/ticks", [&](const char*, std::size_t) { return ++ticks < 3; });
  EXPECT_FALSE(result);
  // pagestow-serve has to notice the closed browser connection and close its own to the device.
  // Only then does the device's next write fail and end the ticks.
  EXPECT_TRUE(device.ticks_end_within(3s));
}

TEST_F(Forwarding, StopsWhileTheDeviceIsQuiet) {
  // The request stays open on a silent stream, so it needs a thread of its own while this one
  // stops the server.
  std::thread browser([this] {
    auto client = serve.client();
    client.Get("/quiet");
  });
  // Gives the request time to reach the device, so that the stop finds it waiting there.
  std::this_thread::sleep_for(300ms);
  const auto start = clock_type::now();
  run_result r = serve.stop();
  EXPECT_LT(clock_type::now() - start, 3s);
  // 143 is 128 plus 15, the number of SIGTERM, the usual status for a program ended by that
  // signal.
  EXPECT_EQ(r.status, 143) << r.out;
  // The stop ended the connection, so Get returns and the join does not hang. A std::thread
  // destroyed without a join would end the test program.
  browser.join();
}

// A socket bound to a free loopback port of the system's choice; port gets
// the port, or -1.
int bound_loopback_socket(int& port) {
  const int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof a;
  // The port in a is still 0, which has bind choose a free one; getsockname then writes the choice
  // back into a. The socket belongs to the caller, who has to close it.
  port = bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
                 getsockname(s, reinterpret_cast<sockaddr*>(&a), &size) == 0
             ? ntohs(a.sin_port)
             : -1;
  return s;
}

TEST(ForwardingToNothing, DeviceDownGives502) {
  // A port that nothing listens on: bound once by the system's choice, and let go.
  int port = -1;
  // The socket never listened, so a connection to its port is refused at once instead of running
  // into a timeout. The texts expected below rely on that.
  close(bound_loopback_socket(port));
  ASSERT_GT(port, 0);
  serving serve("http://127.0.0.1:" + std::to_string(port));
  auto client = serve.client();
  for (const char* method : {"GET", "POST"}) {
    httplib::Request request;
    request.method = method;
    request.path = "/api/state?x=1";
    auto result = client.send(request);
    ASSERT_TRUE(result) << httplib::to_string(result.error());
    EXPECT_EQ(result->status, 502);
    EXPECT_EQ(result->get_header_value("Content-Type"), "text/html");
    // The address in the page is the device URL as given to --proxy, here without a base path.
    const std::string address = "http://127.0.0.1:" + std::to_string(port);
    EXPECT_NE(result->body.find("forwarded <code>" + std::string(method) + " /api/state?x=1</code> to <code id=\"device\">" +
                                address + "</code>"),
              std::string::npos)
        << result->body;
    EXPECT_NE(result->body.find("<pre id=\"error\">no connection could be made (Connection refused)</pre>"), std::string::npos)
        << result->body;
  }
  // The site itself is still served.
  auto page = client.Get("/index.html");
  ASSERT_TRUE(page);
  EXPECT_EQ(page->status, 200);
  run_result r = serve.stop();
  // The page above shows the query, but the log line has the path alone, with the reason after it.
  EXPECT_NE(r.out.find("\n502 GET /api/state -> device, no answer: no connection could be made (Connection refused)\n"),
            std::string::npos)
      << r.out;
}


// A device that records the bytes of each request exactly as they arrive
// (head and Content-Length body) and answers "ok"; one connection at a time.
class raw_device {
 public:
  // The socket listens before the thread starts, so a connection made before the first accept
  // waits in the queue. port is set here too, before the fixture builds its URL from it.
  raw_device() {
    listener_ = bound_loopback_socket(port);
    EXPECT_EQ(0, listen(listener_, 16));
    thread_ = std::thread([this] { serve(); });
  }
  ~raw_device() {
    // shutdown wakes the accept that the thread is blocked in; accept then fails and serve()
    // returns. Closing the descriptor alone would not wake it on Linux, and the join would hang.
    shutdown(listener_, SHUT_RDWR);
    close(listener_);
    thread_.join();
  }
  std::vector<std::string> received() {
    std::lock_guard<std::mutex> lock(mutex_);
    return received_;
  }
  // What every later request is answered with, exactly.
  void answer_with(std::string bytes) {
    // Takes effect with the next request that is read: serve() copies answer_ under the same lock
    // once a request is in. Set it before sending the request it is meant for.
    std::lock_guard<std::mutex> lock(mutex_);
    answer_ = std::move(bytes);
  }
  int port = -1;

 private:
  void serve() {
    for (;;) {
      const int c = accept(listener_, nullptr, nullptr);
      // The way out of the loop, taken when the destructor shuts the listener down.
      if (c < 0) return;
      std::string bytes;
      char buffer[65536];
      // npos means that the head is not complete yet, so the loop goes on reading. Once the blank
      // line is there, need becomes the full length of the request: a blank line at byte 50 and a
      // Content-Length of 3 give 50 + 4 + 3 = 57.
      std::size_t need = std::string::npos;
      while (bytes.size() < need) {
        const ssize_t n = recv(c, buffer, sizeof buffer, 0);
        if (n <= 0) break;
        bytes.append(buffer, static_cast<std::size_t>(n));
        const std::size_t end = bytes.find("\r\n\r\n");
        if (need == std::string::npos && end != std::string::npos) {
          std::string head = bytes.substr(0, end);
          // Only this copy is put in lower case, so that the length is found however its name is
          // written; the bytes recorded below stay as they came.
          for (char& ch : head) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
          const std::size_t at = head.find("\r\ncontent-length: ");
          // 18 is the length of "\r\ncontent-length: ". A request without that header ends at its
          // blank line.
          need = end + 4 + (at == std::string::npos ? 0 : std::stoull(head.substr(at + 18)));
        }
      }
      std::string answer;
      {
        std::lock_guard<std::mutex> lock(mutex_);
        // Recorded before the answer is sent, so a test that has its answer finds the request in
        // received(). The answer is copied so that the lock is not held while sending.
        received_.push_back(bytes);
        answer = answer_;
      }
      send(c, answer.data(), answer.size(), MSG_NOSIGNAL);
      // Each connection carries one request. The close also marks the end of an answer that gives
      // no length.
      close(c);
    }
  }
  int listener_ = -1;
  std::thread thread_;
  std::mutex mutex_;
  std::vector<std::string> received_;
  std::string answer_ = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok";
};

// A connection to 127.0.0.1 at port; -1 when none could be made.
int connect_to(int port) {
  const int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(static_cast<std::uint16_t>(port));
  // A connected socket belongs to the caller, who has to close it.
  if (connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) return s;
  close(s);
  return -1;
}

// Sends bytes to the port as they are and returns the answer that comes back
// (to its Content-Length, or until the server closes); with stop_sending the
// client ends its sending half after them, else it stays silent.
std::string exchange(int port, const std::string& bytes, bool stop_sending) {
  const int s = connect_to(port);
  if (s < 0) return "no connection";
  // send may take only part of a large request. A server that refuses early may close while bytes
  // are still on their way; the loop then stops, and what was answered is still read below.
  for (std::size_t sent = 0; sent < bytes.size();) {
    const ssize_t n = send(s, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) break;
    sent += static_cast<std::size_t>(n);
  }
  // Ending only the sending half tells the server that nothing more comes, while its answer can
  // still be read.
  if (stop_sending) shutdown(s, SHUT_WR);
  std::string answer;
  char buffer[4096];
  pollfd p{s, POLLIN, 0};
  // Waits up to 15 s for each piece, so a server that never answers gives an empty or partial
  // answer instead of a hanging test.
  while (poll(&p, 1, 15000) > 0) {
    const ssize_t n = recv(s, buffer, sizeof buffer, 0);
    if (n <= 0) break;
    answer.append(buffer, static_cast<std::size_t>(n));
    const std::size_t end = answer.find("\r\n\r\n");
    const std::size_t length = answer.find("\r\nContent-Length: ");
    // Without a Content-Length the search gives npos, which is not below end, so reading goes on
    // until the server closes. With the blank line at byte 40 and a length of 5, it stops at 40 +
    // 4 + 5 = 49 bytes.
    if (end != std::string::npos && length < end &&
        answer.size() >= end + 4 + std::stoull(answer.substr(length + 18)))
      break;
  }
  close(s);
  return answer;
}

// Sends bytes to the port, ends the sending half and returns every byte that
// comes back until the server closes (at most 15 s without one).
std::string exchange_until_close(int port, const std::string& bytes) {
  const int s = connect_to(port);
  if (s < 0) return "no connection";
  send(s, bytes.data(), bytes.size(), MSG_NOSIGNAL);
  shutdown(s, SHUT_WR);
  std::string answer;
  char buffer[4096];
  pollfd p{s, POLLIN, 0};
  ssize_t n;
  // Content-Length is left out of account here, so surplus bytes after an answer, or a second
  // answer on the same connection, are returned too.
  while (poll(&p, 1, 15000) > 0 && (n = recv(s, buffer, sizeof buffer, 0)) > 0)
    answer.append(buffer, static_cast<std::size_t>(n));
  close(s);
  return answer;
}

int status_of(const std::string& answer) {
  // "HTTP/1.1 404 Not Found" gives 404. Anything else, an empty answer or "no connection" among
  // them, gives -1, which no case expects.
  return answer.compare(0, 9, "HTTP/1.1 ") == 0 ? std::atoi(answer.c_str() + 9) : -1;
}

// The largest resident size pagestow-serve had so far, in bytes.
std::uint64_t peak_memory(int pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  // The kernel writes this value in kB: "VmHWM:  5120 kB" gives 5120 * 1024 = 5242880. stoull
  // skips the blanks in front and stops at the unit. Without such a line the result is 0, which
  // the caller has to rule out.
  while (std::getline(status, line))
    if (line.compare(0, 6, "VmHWM:") == 0) return std::stoull(line.substr(6)) * 1024;
  return 0;
}

class Framing : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { std::signal(SIGPIPE, SIG_IGN); }
  // pagestow-serve checks the Host against its own address and port, so a request written by hand
  // needs this line to get past that check.
  std::string host() const { return "Host: 127.0.0.1:" + std::to_string(serve.port) + "\r\n"; }
  raw_device device;
  // The limits are set low so that a case can pass them with little data: 1001 bytes of body, 21
  // header lines, or a head of over 2048 bytes. As in Forwarding, device comes first because its
  // port is used here.
  serving serve{"http://127.0.0.1:" + std::to_string(device.port) + "/dev",
                {"--max-body", "1000", "--max-headers", "20", "--max-header-bytes", "2K"}};
};

// Writes each request byte for byte, since an HTTP client would not send the broken ones. A
// refused request must leave the device's count unchanged; an accepted one must arrive as one
// request with a plain Content-Length body.
TEST_F(Framing, OnlyCompleteAndPlainRequestsReachTheDevice) {
  const std::string h = host();
  // 21 lines are one over the limit of 20 even before the Host line is counted.
  const std::string many_headers = [] {
    std::string lines;
    for (int i = 0; i < 21; ++i) lines += "X-" + std::to_string(i) + ": 1\r\n";
    return lines;
  }();
  // Cases that stop sending show the server a body cut short by the end of the connection. In the
  // others the client stays silent, so the refusal has to come from what was already sent. In the
  // chunked case over the limit, 3e8 is hex for 1000, and one more byte in the next chunk passes
  // it.
  const struct {
    const char* name;
    std::string request;
    bool stop_sending;
    int status;
    const char* device_line;  // the request line the device gets; null: it gets nothing
    std::string device_body;
    const char* reason;  // in the refusal and the log line
  } cases[] = {
      {"short body, then the end", "POST /a HTTP/1.1\r\n" + h + "Content-Length: 100\r\n\r\n" + std::string(10, 'x'),
       true, 400, nullptr, "", "the body ended after 10 of its 100 bytes"},
      {"chunk cut off", "POST /a HTTP/1.1\r\n" + h + "Transfer-Encoding: chunked\r\n\r\n10\r\nabc", true, 400,
       nullptr, "", "the chunked body ended after 16 bytes, before its last chunk"},
      {"chunk size zz", "POST /a HTTP/1.1\r\n" + h + "Transfer-Encoding: chunked\r\n\r\nzz\r\nabc\r\n0\r\n\r\n",
       false, 400, nullptr, "", "a chunk size that is not a hex number"},
      {"huge chunk size", "POST /a HTTP/1.1\r\n" + h + "Transfer-Encoding: chunked\r\n\r\n10000000000000005\r\nx",
       false, 400, nullptr, "", "a chunk size of more than 15 hex digits"},
      {"chunk longer than its size",
       "POST /a HTTP/1.1\r\n" + h + "Transfer-Encoding: chunked\r\n\r\n3\r\nabcd\r\n0\r\n\r\n", false, 400,
       nullptr, "", "a chunk longer than its size"},
      {"gzip, chunked", "POST /a HTTP/1.1\r\n" + h + "Transfer-Encoding: gzip, chunked\r\n\r\n0\r\n\r\n", false,
       501, nullptr, "", "the transfer coding 'gzip, chunked' is not supported"},
      {"chunked, then gzip", "POST /a HTTP/1.1\r\n" + h + "Transfer-Encoding: chunked, gzip\r\n\r\n0\r\n\r\n",
       false, 400, nullptr, "", "chunked is not the last transfer coding"},
      {"space before the colon", "POST /a HTTP/1.1\r\n" + h + "Transfer-Encoding : chunked\r\n\r\n0\r\n\r\n",
       false, 400, nullptr, "", "a space between the header name Transfer-Encoding and its colon"},
      {"bare CR", "GET /a HTTP/1.1\r\n" + h + "X-A: 1\rX-B: 2\r\n\r\n", false, 400, nullptr, "",
       "a CR without LF in the value of X-A"},
      {"folded line", "GET /a HTTP/1.1\r\n" + h + "X-A: 1\r\n 2\r\n\r\n", false, 400, nullptr, "",
       "a header line continues the one before (a folded header)"},
      {"bare LF", "GET /a HTTP/1.1\r\n" + h + "X-A: 1\n\r\n", false, 400, nullptr, "", "a line ends in LF without CR"},
      {"length and chunked", "POST /a HTTP/1.1\r\n" + h + "Content-Length: 5\r\nTransfer-Encoding: chunked\r\n\r\n",
       false, 400, nullptr, "", "both Content-Length and Transfer-Encoding"},
      {"two lengths", "POST /a HTTP/1.1\r\n" + h + "Content-Length: 3\r\nContent-Length: 4\r\n\r\nabcd", false, 400,
       nullptr, "", "a Content-Length that is not one number"},
      {"signed length", "POST /a HTTP/1.1\r\n" + h + "Content-Length: +3\r\n\r\nabc", false, 400, nullptr, "",
       "a Content-Length that is not one number"},
      {"no Host", "GET /a HTTP/1.1\r\n\r\n", false, 400, nullptr, "", "no Host header"},
      {"body over the limit", "POST /a HTTP/1.1\r\n" + h + "Content-Length: 1001\r\n\r\n", false, 413, nullptr, "",
       "a body of 1001 bytes, more than the limit of 1000"},
      {"chunks over the limit",
       "POST /a HTTP/1.1\r\n" + h + "Transfer-Encoding: chunked\r\n\r\n3e8\r\n" + std::string(1000, 'x') +
           "\r\n1\r\nx\r\n0\r\n\r\n",
       false, 413, nullptr, "", "a body of more than the limit of 1000 bytes"},
      {"too many headers", "GET /a HTTP/1.1\r\n" + h + many_headers + "\r\n", false, 431, nullptr, "",
       "more than 20 header lines"},
      {"too long a head", "GET /a HTTP/1.1\r\n" + h + "X-A: " + std::string(2100, 'a') + "\r\n\r\n", false, 431,
       nullptr, "", "the request head is longer than 2048 bytes"},
      // Accepted, in one plain form.
      {"chunked, sent with its length",
       "POST /a HTTP/1.1\r\n" + h + "Transfer-Encoding: chunked\r\n\r\n5;x=y\r\nhello\r\n6\r\n world\r\n0\r\nT: 1\r\n\r\n",
       false, 200, "POST /dev/a HTTP/1.1", "hello world", nullptr},
      {"PROPFIND with a body", "PROPFIND /a HTTP/1.1\r\n" + h + "Content-Length: 4\r\n\r\n<x/>", false, 200,
       "PROPFIND /dev/a HTTP/1.1", "<x/>", nullptr},
      {"MKCOL without one", "MKCOL /a/b HTTP/1.1\r\n" + h + "\r\n", false, 200, "MKCOL /dev/a/b HTTP/1.1", "",
       nullptr},
      {"lower-case post", "post /a HTTP/1.1\r\n" + h + "Content-Length: 2\r\n\r\nhi", false, 200,
       "post /dev/a HTTP/1.1", "hi", nullptr},
      {"OPTIONS with a body", "OPTIONS /a HTTP/1.1\r\n" + h + "Content-Length: 2\r\n\r\nhi", false, 200,
       "OPTIONS /dev/a HTTP/1.1", "hi", nullptr},
      {"a gzip body and a form, as sent",
       "POST /a HTTP/1.1\r\n" + h +
           "Content-Type: multipart/form-data; boundary=b\r\nContent-Encoding: gzip\r\nContent-Length: 6\r\n\r\n\x1f\x8b--b\n",
       false, 200, "POST /dev/a HTTP/1.1", "\x1f\x8b--b\n", nullptr},
  };
  // The number of requests that the device should have by now, raised only by accepted cases.
  std::size_t forwarded = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string answer = exchange(serve.port, c.request, c.stop_sending);
    EXPECT_EQ(status_of(answer), c.status) << answer;
    if (c.reason) {
      EXPECT_NE(answer.find(c.reason), std::string::npos) << answer;
    }
    const std::vector<std::string> got = device.received();
    if (!c.device_line) {
      EXPECT_EQ(got.size(), forwarded) << got.back();
      continue;
    }
    ASSERT_EQ(got.size(), ++forwarded);
    const std::string& raw = got.back();
    const std::size_t end = raw.find("\r\n\r\n");
    ASSERT_NE(end, std::string::npos) << raw;
    // The end of the last header line is kept, so each header can be searched for as "\r\nName:
    // value\r\n", the last one too.
    const std::string head = raw.substr(0, end + 2);
    EXPECT_EQ(head.substr(0, head.find("\r\n")), c.device_line) << head;
    EXPECT_EQ(raw.substr(end + 4), c.device_body);
    if (!c.device_body.empty()) {
      // A chunked body has been put together by now: the chunks "hello" and " world" arrive as 11
      // bytes with that length, without the chunk extension.
      EXPECT_NE(head.find("\r\nContent-Length: " + std::to_string(c.device_body.size()) + "\r\n"), std::string::npos)
          << head;
    }
    // With the length as the only framing, the device can read just one end of the body.
    EXPECT_EQ(head.find("Transfer-Encoding"), std::string::npos) << head;
    EXPECT_EQ(head.find("X-Pagestow"), std::string::npos) << head;
    EXPECT_NE(head.find("\r\nX-Forwarded-For: 127.0.0.1\r\n"), std::string::npos) << head;
    // The refused cases with gzip in their names left the loop above, so this concerns the
    // compressed form alone: its coding and type must go along unchanged, since the body was not
    // unpacked.
    if (std::string(c.name).find("gzip") != std::string::npos) {
      EXPECT_NE(head.find("\r\nContent-Encoding: gzip\r\n"), std::string::npos) << head;
      EXPECT_NE(head.find("\r\nContent-Type: multipart/form-data; boundary=b\r\n"), std::string::npos) << head;
    }
  }
  // A body that stops coming is not forwarded either.
  const auto start = clock_type::now();
  // Three of ten bytes come and then silence, with the connection open, so the server has to give
  // up by itself. The 4 s below show that it did wait for more; the 15 s in exchange leave it
  // room.
  const std::string answer =
      exchange(serve.port, "PUT /a HTTP/1.1\r\n" + h + "Content-Length: 10\r\n\r\nabc", false);
  EXPECT_EQ(status_of(answer), 400) << answer;
  EXPECT_GE(clock_type::now() - start, 4s);
  EXPECT_EQ(device.received().size(), forwarded);

  run_result r = serve.stop();
  // One log line a refused request, as many as the cases with that reason.
  const auto times_in = [](const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
  };
  for (const auto& c : cases)
    if (c.reason) {
      const std::string line = std::string(" refused: ") + c.reason + "\n";
      std::size_t expected = 0;
      // Cases can share a reason: "a Content-Length that is not one number" stands in two of them,
      // so its line must appear twice. The test for null comes first because accepted cases have
      // no reason.
      for (const auto& other : cases) expected += other.reason && line == std::string(" refused: ") + other.reason + "\n";
      EXPECT_EQ(times_in(r.out, line), expected) << c.name << "\n" << r.out;
    }
  EXPECT_NE(r.out.find("\n400 PUT /a refused: the body ended after 3 of its 10 bytes (the client stopped sending)\n"),
            std::string::npos)
      << r.out;
}

TEST_F(Framing, AHeadThatTricklesInEnds) {
  const int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(static_cast<std::uint16_t>(serve.port));
  ASSERT_EQ(0, connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a));
  // A byte every 2 s: never idle for 5 s, but the head is not done in 30 s.
  const std::string head = "GET /a HTTP/1.1\r\n" + host() + "X-Slow: " + std::string(40, 'a');
  const auto start = clock_type::now();
  std::string answer;
  for (char c : head) {
    if (send(s, &c, 1, MSG_NOSIGNAL) != 1) break;
    pollfd p{s, POLLIN, 0};
    // The poll is both the pause between two bytes and the watch for an answer: as soon as
    // something can be read, sending stops.
    if (poll(&p, 1, 2000) > 0) break;
  }
  char buffer[512];
  for (ssize_t n; (n = recv(s, buffer, sizeof buffer, 0)) > 0;) answer.append(buffer, static_cast<std::size_t>(n));
  close(s);
  EXPECT_EQ(status_of(answer), 408) << answer;
  // A second of slack below the 30 s. An earlier answer would mean that some other limit ended the
  // request.
  EXPECT_GE(clock_type::now() - start, 29s);
  EXPECT_LT(clock_type::now() - start, 40s);
  EXPECT_TRUE(device.received().empty());
}

// A Host has to name this server at its own port, whatever the method. A request that changes
// state is refused as well when its Origin or Sec-Fetch-Site tells of another site, and "Origin:
// null" counts as one. A GET with a foreign Origin still goes through.
TEST_F(Framing, HostsAndOrigins) {
  const std::string own = "http://127.0.0.1:" + std::to_string(serve.port);
  const std::string port = std::to_string(serve.port);
  const struct {
    std::string request;
    int status;
    bool forwarded;
  } cases[] = {
      {"GET /a HTTP/1.1\r\nHost: localhost:" + port + "\r\n\r\n", 200, true},
      {"GET /a HTTP/1.1\r\nHost: [::1]:" + port + "\r\n\r\n", 200, true},
      {"GET /a HTTP/1.1\r\nHost: attacker.example:" + port + "\r\n\r\n", 403, false},
      {"GET /a HTTP/1.1\r\nHost: 127.0.0.1:1\r\n\r\n", 403, false},
      {"GET /index.html HTTP/1.1\r\nHost: attacker.example\r\n\r\n", 403, false},
      {"POST /a HTTP/1.1\r\n" + host() + "Origin: " + own + "\r\nContent-Length: 1\r\n\r\nx", 200, true},
      {"POST /a HTTP/1.1\r\n" + host() + "Origin: http://attacker.example\r\nContent-Length: 1\r\n\r\nx", 403, false},
      {"DELETE /a HTTP/1.1\r\n" + host() + "Origin: null\r\n\r\n", 403, false},
      {"PUT /a HTTP/1.1\r\n" + host() + "Sec-Fetch-Site: cross-site\r\nContent-Length: 1\r\n\r\nx", 403, false},
      {"PUT /a HTTP/1.1\r\n" + host() + "Sec-Fetch-Site: same-origin\r\nContent-Length: 1\r\n\r\nx", 200, true},
      // A method the library does not read, refused: logged by its own name.
      {"PROPFIND /p HTTP/1.1\r\n" + host() + "Origin: http://attacker.example\r\nContent-Length: 1\r\n\r\nx", 403,
       false},
      {"PROPFIND /p HTTP/1.1\r\nHost: <b>&x\r\n\r\n", 403, false},
      // Refused before its body has come: one answer, no other.
      {"POST /a HTTP/1.1\r\n" + host() + "Origin: http://attacker.example\r\nContent-Length: 10\r\n\r\nabc", 403,
       false},
      // Reading is no change of state.
      {"GET /a HTTP/1.1\r\n" + host() + "Origin: http://attacker.example\r\n\r\n", 200, true},
  };
  std::size_t forwarded = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.request);
    // The client does not end its sending half, so the case with 3 of its 10 body bytes can only
    // be answered quickly from its head.
    const std::string answer = exchange(serve.port, c.request, false);
    EXPECT_EQ(status_of(answer), c.status) << answer;
    if (c.forwarded) ++forwarded;
    EXPECT_EQ(device.received().size(), forwarded);
    // Without these headers a browser does not let a page of another site read the answer, even to
    // a GET that was forwarded.
    EXPECT_EQ(answer.find("Access-Control-"), std::string::npos) << answer;
    // The colon narrows this to the case whose Host carries a port. The refusal page must then
    // name the option with the bare name, without the port.
    if (c.status == 403 && c.request.find("attacker.example:") != std::string::npos) {
      EXPECT_NE(answer.find("<code>--allow-host attacker.example</code>"), std::string::npos) << answer;
    }
  }
  run_result r = serve.stop();
  EXPECT_NE(r.out.find("\n403 GET /a refused: the Host attacker.example:" + port + " is not allowed\n"),
            std::string::npos)
      << r.out;
  // The request refused before its body was complete must not be logged a second time for the
  // missing bytes.
  EXPECT_EQ(r.out.find("the body ended"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\n403 PROPFIND /p refused: a PROPFIND from a page of another site\n"), std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("\n403 PROPFIND /p refused: the Host <b>&x is not allowed\n"), std::string::npos) << r.out;

  // Named names are served, and with "any" every name.
  for (const char* allowed : {"dev.example", "any"}) {
    // A server of its own, without --proxy. The name alone is allowed here, yet the request's Host
    // has the port behind it.
    serving named("", {"--allow-host", allowed});
    const std::string answer =
        exchange(named.port, "GET /index.html HTTP/1.1\r\nHost: dev.example:" + std::to_string(named.port) + "\r\n\r\n",
                 false);
    EXPECT_EQ(status_of(answer), 200) << allowed << answer;
  }
}

TEST_F(Framing, LogLinesShowPathsEscaped) {
  // Each escape has its own outcome in the log: %20 shows as a space and %c3%a9 as the letter it
  // encodes, while the line end %0a, the escape byte %1b, the lone %ff, %25 and the control
  // character %c2%9b stay as %XX. The line end therefore cannot start a log line of its own.
  const std::string answer =
      exchange(serve.port, "GET /x%0a200%20GET%20/forged%1b[31m%ff%25/%c3%a9%c2%9b HTTP/1.1\r\n" + host() + "\r\n", false);
  EXPECT_EQ(status_of(answer), 200) << answer;
  // The raw control byte makes the request line invalid. The log line below shows the path only up
  // to that byte.
  exchange(serve.port, "GET /y\x7f HTTP/1.1\r\n" + host() + "\r\n", false);
  run_result r = serve.stop();
  EXPECT_NE(r.out.find("\n200 GET /x%0A200 GET /forged%1B[31m%FF%25/\xc3\xa9%C2%9B -> device\n"), std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("\n400 GET /y refused: the request target holds a space or a control byte\n"),
            std::string::npos)
      << r.out;
  // Searched in the whole output, so the byte may not slip into another line either.
  EXPECT_EQ(r.out.find('\x1b'), std::string::npos);
}

// A body is held once, within the limit; without --proxy none is read.
TEST(FramingLimits, BodiesInMemory) {
  // A plain TEST has no fixture to do this for it.
  std::signal(SIGPIPE, SIG_IGN);
  raw_device device;
  serving serve("http://127.0.0.1:" + std::to_string(device.port));
  const std::string host = "Host: 127.0.0.1:" + std::to_string(serve.port) + "\r\n";
  // The peak never falls, so the difference between two readings bounds what the step between them
  // added. This first one covers the program's start.
  const std::uint64_t before = peak_memory(serve.run.pid);
  ASSERT_GT(before, 0u);
  const std::size_t size = 48u << 20;
  std::string body(size, 'b');
  // One byte in each block of 4096 goes through a to z, so a block that was lost or moved shows in
  // the comparison.
  for (std::size_t i = 0; i < size; i += 4096) body[i] = static_cast<char>('a' + i / 4096 % 26);
  std::string answer =
      exchange(serve.port, "PUT /firmware HTTP/1.1\r\n" + host + "Content-Length: " + std::to_string(size) + "\r\n\r\n" + body,
               false);
  EXPECT_EQ(status_of(answer), 200) << answer.substr(0, 200);
  ASSERT_EQ(device.received().size(), 1u);
  const std::string got = device.received().back();
  // The device records head and body together, so the body is compared with the last size bytes.
  EXPECT_TRUE(got.size() > size && got.compare(got.size() - size, size, body) == 0) << got.size();
  const std::uint64_t after = peak_memory(serve.run.pid);
  // 48 MiB for the body and 16 MiB for the rest. A second copy of the body would bring it to 96
  // MiB and fail.
  EXPECT_LT(after - before, size + (16u << 20)) << before << " -> " << after;

  // Over the limit of 64 MiB: refused before it is read.
  answer = exchange(serve.port, "POST /firmware HTTP/1.1\r\n" + host + "Content-Length: 536870912\r\n\r\n" + body, false);
  EXPECT_EQ(status_of(answer), 413) << answer.substr(0, 200);
  // Not a byte of the body held: the peak grows by no more than the threads and
  // buffers of one more connection (a sanitizer build's allocator adds some).
  EXPECT_LT(peak_memory(serve.run.pid) - after, std::uint64_t(4) << 20) << after;
  EXPECT_EQ(device.received().size(), 1u);

  // Eight clients with 200,000 header lines each: refused at the limit, as they come.
  std::vector<std::thread> floods;
  std::string flood = "GET / HTTP/1.1\r\n" + host;
  // 200,000 lines of 8 bytes make 1.6 MB, without a blank line at the end. The head is never
  // complete, so the 431 has to come while it is still arriving.
  for (int i = 0; i < 200000; ++i) flood += "X-F: 1\r\n";
  for (int i = 0; i < 8; ++i)
    floods.emplace_back([&] { EXPECT_EQ(status_of(exchange(serve.port, flood, false)), 431); });
  // All the threads are joined before flood and serve, which they use by reference, go away.
  for (std::thread& t : floods) t.join();
  // Eight floods held whole would take 12.8 MB, more than this allows.
  EXPECT_LT(peak_memory(serve.run.pid) - after, 8u << 20);

  // Without --proxy no body is read.
  serving alone("");
  const std::uint64_t alone_before = peak_memory(alone.run.pid);
  // Announces 1 GiB and sends 48 MiB. Without a device the method alone decides, hence 405 rather
  // than 413, and a body that was kept would break the 8 MiB below.
  answer = exchange(alone.port,
                    "POST /index.html HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(alone.port) +
                        "\r\nContent-Length: 1073741824\r\n\r\n" + body,
                    false);
  EXPECT_EQ(status_of(answer), 405) << answer.substr(0, 200);
  EXPECT_LT(peak_memory(alone.run.pid) - alone_before, 8u << 20);
}

}  // namespace

namespace {

// The body of an answer as a client reads it: chunked, or the rest.
std::string body_of(const std::string& answer) {
  const std::size_t end = answer.find("\r\n\r\n");
  if (end == std::string::npos) return std::string();
  // Only the head is searched, so the same words in a body do not count. What is not chunked runs
  // to the end of the answer.
  if (answer.substr(0, end).find("\r\nTransfer-Encoding: chunked") == std::string::npos) return answer.substr(end + 4);
  std::string body;
  for (std::size_t at = end + 4; at < answer.size();) {
    const std::size_t line_end = answer.find("\r\n", at);
    if (line_end == std::string::npos) break;
    // stoul stops at the first character that is no hex digit, so an extension is passed over:
    // "4;x=1" gives 4.
    const std::size_t size = std::stoul(answer.substr(at, line_end - at), nullptr, 16);
    if (size == 0) break;
    body += answer.substr(line_end + 2, size);
    // Steps over the size line, the data and the line end after it. In "3\r\none\r\n4" the first
    // line ends at 1, so the next size is at 1 + 2 + 3 + 2 = 8.
    at = line_end + 2 + size + 2;
  }
  return body;
}

// The device's answers as the browser gets them: a head that cannot go on is
// a 502 with the reason in the log; what can go on goes with its values as
// the device wrote them and its body whole, however it was framed; a 304 and
// a 204 carry no body, so that the next request on the connection is
// answered. A header value goes to the device with its %XX as they are.
TEST_F(Framing, DeviceAnswersNormalised) {
  const std::string ok = "HTTP/1.1 200 OK\r\n";
  const std::string long_body(100000, 'u');
  // The chunk size 11170 is hex for 70,000, the length of the piece behind it. The answer with
  // neither length nor chunks ends when the device closes, so its 100,000 bytes must arrive whole.
  // The empty body in the 502 cases is not compared.
  const struct {
    std::string answer;   // as the device sends it, then closes
    int status;
    const char* logged;   // what the log line adds
    const char* header;   // a header line the browser gets as it stands here
    std::string body;     // the body the browser gets
  } cases[] = {
      {ok + "Content-Length: 2\r\nX-A: a\tb\r\nConnection: close\r\n\r\nok", 200, " -> device", "X-A: a\tb", "ok"},
      // %XX is text, passed on as the device wrote it.
      {ok + "Content-Length: 2\r\nX-A: 100%25\r\nX-B: a%0d%0aSet-Cookie: evil=1\r\n\r\nok", 200, " -> device",
       "X-B: a%0d%0aSet-Cookie: evil=1", "ok"},
      {ok + "Content-Length: 2\r\nX-A: 100%25\r\n\r\nok", 200, " -> device", "X-A: 100%25", "ok"},
      // Framed in every way a client reads.
      {ok + "Transfer-Encoding: chunked\r\n\r\n3\r\none\r\n4;x=1\r\n two\r\n11170\r\n" + long_body.substr(0, 70000) +
           "\r\n0\r\nX-T: 1\r\n\r\n",
       200, " -> device", nullptr, "one two" + long_body.substr(0, 70000)},
      {ok + "Content-Type: text/plain\r\n\r\n" + long_body, 200, " -> device", "Content-Type: text/plain", long_body},
      {"HTTP/1.1 100 Continue\r\n\r\n" + ok + "Content-Length: 2\r\n\r\nok", 200, " -> device", nullptr, "ok"},
      // Broken, never passed on.
      {ok + "Content-Length: abc\r\n\r\nok", 502,
       " -> device, a broken answer: a Content-Length that is not one decimal number: 'abc'", nullptr, ""},
      {ok + "Content-Length: -1\r\n\r\nok", 502,
       " -> device, a broken answer: a Content-Length that is not one decimal number: '-1'", nullptr, ""},
      {ok + "Content-Length: 2\r\nX-A: a\rSet-Cookie: evil=1\r\n\r\nok", 502,
       " -> device, a broken answer: a CR in the value of X-A", nullptr, ""},
      {ok + "Content-Length: 2\r\nX-A: a\nSet-Cookie: evil=1\r\n\r\nok", 502,
       " -> device, a broken answer: an LF in the value of X-A", nullptr, ""},
      {ok + "Content-Length: 2\r\nX-A: a\r\n Set-Cookie: evil=1\r\n\r\nok", 502,
       " -> device, a broken answer: a header line continues the one before (a folded header)", nullptr, ""},
      {ok + "Content-Length: 2\r\nX-A: a\x01" "b\r\n\r\nok", 502,
       " -> device, a broken answer: a control byte in the value of X-A", nullptr, ""},
      {ok + "Content-Length: 2\r\nTransfer-Encoding: chunked\r\n\r\nok", 502,
       " -> device, a broken answer: both Content-Length and Transfer-Encoding", nullptr, ""},
      {"HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n\r\n", 502,
       " -> device, a broken answer: a 101 Switching Protocols: no upgrade goes through pagestow-serve", nullptr, ""},
      {"ICY 200 OK\r\nSet-Cookie: evil=1\r\n\r\nok", 502,
       " -> device, a broken answer: a status line that does not begin with HTTP/1.0 or HTTP/1.1 and one space",
       nullptr, ""},
  };
  const std::string h = host();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.answer.substr(0, 200));
    device.answer_with(c.answer);
    // Connection: close has the server close after its answer, which is what ends the reading here
    // before the 15 s are over.
    const std::string answer = exchange_until_close(serve.port, "GET /api/x HTTP/1.1\r\n" + h + "Connection: close\r\n\r\n");
    EXPECT_EQ(status_of(answer), c.status) << answer.substr(0, 500);
    const std::string head = answer.substr(0, answer.find("\r\n\r\n") + 2);
    // The %0d%0a in one case is plain text in the value of X-B. Decoded on the way, it would begin
    // a header line of its own and be found here.
    EXPECT_EQ(head.find("\r\nSet-Cookie: evil"), std::string::npos) << head;
    if (c.header) {
      EXPECT_NE(head.find(std::string("\r\n") + c.header + "\r\n"), std::string::npos) << head;
    }
    // The body of a 502 is pagestow-serve's own page rather than the device's text, so it is left
    // out.
    if (c.status == 200) {
      EXPECT_TRUE(body_of(answer) == c.body) << body_of(answer).size() << " bytes\n" << head;
    }
  }

  for (const char* bodiless : {"HTTP/1.1 304 Not Modified\r\nETag: \"a\"\r\n", "HTTP/1.1 204 No Content\r\n"}) {
    SCOPED_TRACE(bodiless);
    // Neither answer gives a length, so the server must know from the status that no body follows.
    device.answer_with(std::string(bodiless) + "Connection: close\r\n\r\n");
    // The second request on the connection is the site's own: its answer
    // must begin right after the first answer's head.
    const std::string answer = exchange_until_close(
        serve.port, "GET /api/x HTTP/1.1\r\n" + h + "If-None-Match: \"a\"\r\n\r\n" + "GET /index.html HTTP/1.1\r\n" +
                        h + "Connection: close\r\n\r\n");
    // The end of the first answer's head, and with that of the whole first answer.
    const std::size_t end = answer.find("\r\n\r\n");
    ASSERT_NE(end, std::string::npos) << answer;
    EXPECT_EQ(answer.substr(0, 12), std::string(bodiless).substr(0, 12)) << answer;
    EXPECT_EQ(answer.find("Transfer-Encoding"), std::string::npos) << answer;
    // The second answer has to start right at this byte. Even an empty chunked body, "0\r\n\r\n",
    // would move it and leave the client reading the wrong bytes as a status line.
    EXPECT_EQ(answer.compare(end + 4, 15, "HTTP/1.1 200 OK"), 0) << answer;
    EXPECT_NE(answer.find("<p>the embedded page</p>"), std::string::npos) << answer;
  }

  // The last answer set was the 204, so a plain one is put back first.
  device.answer_with(ok + "Content-Length: 2\r\nConnection: close\r\n\r\nok");
  // The value mixes a proper escape with "%zz" and a lone "%", which no decoder could take; it has
  // to arrive letter for letter.
  exchange(serve.port, "GET /api/h HTTP/1.1\r\n" + h + "X-Custom: a%41b%zz%25 %\r\n\r\n", false);
  ASSERT_FALSE(device.received().empty());
  EXPECT_NE(device.received().back().find("\r\nX-Custom: a%41b%zz%25 %\r\n"), std::string::npos)
      << device.received().back();

  run_result r = serve.stop();
  // The log is read once the program has ended. Cases with the same addition, such as the plain "
  // -> device", are all met by one such line.
  for (const auto& c : cases)
    EXPECT_NE(r.out.find(std::string(" GET /api/x") + c.logged + "\n"), std::string::npos) << c.logged << "\n" << r.out;
}

}  // namespace
