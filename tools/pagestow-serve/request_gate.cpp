#include "pagestow-serve/request_gate.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <optional>
#include <random>
#include <system_error>
#include <thread>

#include "helperlib/log_text.h"
#include "pagestow-serve/os_watch_and_listen.h"
#include "pagestow/chars.h"

namespace {

// A client that sends nothing for 5 s in the middle of a request is dropped,
// as the library drops an idle one; the wait is cut in steps so that the end
// of the other direction is seen soon.
constexpr int idle_ms = 5000;
constexpr int step_ms = 100;
// Between two requests a connection may stay idle as long as the library's
// answers say (its keep-alive timeout).
constexpr int kept_ms = 60000;
// A head that trickles in a byte at a time still ends within this time.
constexpr auto head_time = std::chrono::seconds(30);

// The methods the library reads and reads the body of; any other goes on as
// a POST that names it.
bool library_reads(const request_head& head) {
  const std::string& m = head.method;
  if (m == "POST" || m == "PUT" || m == "PATCH") return true;
  if (head.body != body_framing::none) return m == "DELETE";
  return m == "GET" || m == "HEAD" || m == "DELETE" || m == "OPTIONS" || m == "CONNECT" || m == "TRACE";
}

// The head as the library gets it: one form for each line, the gate's own
// headers, and the body's framing as the gate passes it on. The library
// decodes %XX in header values, so a '%' goes as %25 and comes out as sent.
std::string plain_head(const request_head& head, const std::string& token, bool with_body, bool last) {
  std::string out = (library_reads(head) ? head.method : std::string("POST")) + " " + head.target + " " +
                    head.version + "\r\n";
  for (const auto& [name, value] : head.headers) {
    if (equal_ignoring_case(name, "Content-Length") || equal_ignoring_case(name, "Transfer-Encoding") ||
        equal_ignoring_case(name, gate_header) || equal_ignoring_case(name, method_header) ||
        equal_ignoring_case(name, sent_type_header) || equal_ignoring_case(name, sent_encoding_header) ||
        (last && equal_ignoring_case(name, "Connection")))
      continue;
    if (with_body && equal_ignoring_case(name, "Content-Type")) {
      out += sent_type_header;
    } else if (with_body && equal_ignoring_case(name, "Content-Encoding")) {
      out += sent_encoding_header;
    } else {
      out += name;
    }
    out += ": ";
    for (char c : value) {
      if (c == '%') {
        out += "%25";
      } else {
        out += c;
      }
    }
    out += "\r\n";
  }
  if (!library_reads(head)) out += std::string(method_header) + ": " + head.method + "\r\n";
  out += std::string(gate_header) + ": " + token + "\r\n";
  if (last) out += "Connection: close\r\n";
  if (with_body && head.body == body_framing::length) out += "Content-Length: " + std::to_string(head.length) + "\r\n";
  if (with_body && head.body == body_framing::chunked) out += "Transfer-Encoding: chunked\r\n";
  out += "\r\n";
  return out;
}

// One connection through the gate, on one thread: it reads each request,
// and hands it, rewritten, to the library's routing on the same thread,
// which writes the answer to the client before the next request is read:
// pipelined requests are answered in order, and a client that ended sending
// still gets its answers.
class passage {
 public:
  passage(std::intptr_t client, const gate_settings& settings, gate_connections& connections)
      : client_(client), settings_(settings), connections_(connections), peer_(peer_address(client)) {
    token_ = connections_.add(peer_, client, close_now_);
    // A client that takes nothing of an answer for the time is dropped.
    set_send_timeout(client_, idle_ms);
  }
  ~passage() { connections_.remove(token_); }

  void run() {
    while (pass_request() == next::request) {
    }
    // A refusal in the middle of a body that the library has answered already.
    if (!refusal_ || answered_) return;
    const std::string answer = refusal_answer(refusal_);
    ::send_all(client_, answer.data(), answer.size());
    // A request whose head the library has read is in the library's log, with
    // this reason: one line a request.
    if (head_passed_) return;
    std::printf("%d %s %s refused: %s\n", refusal_.status, escaped_for_log(method_).c_str(),
                escaped_for_log(target_.substr(0, target_.find('?'))).c_str(),
                escaped_for_log(refusal_.reason).c_str());
    std::fflush(stdout);
  }

 private:
  // After a request: the next one, or the end.
  enum class next { request, end };

  // The request as the library reads it (the plain head, then the body as the
  // client sends it) and the client's connection for the answer.
  class request_stream : public httplib::Stream {
   public:
    request_stream(passage& p, std::string head) : p_(p), head_(std::move(head)) {}
    bool is_readable() const override { return true; }
    bool is_writable() const override { return true; }
    ssize_t read(char* data, std::size_t size) override {
      if (at_ < head_.size()) {
        const std::size_t n = std::min(size, head_.size() - at_);
        head_.copy(data, n, at_);
        at_ += n;
        return static_cast<ssize_t>(n);
      }
      return p_.read_body(data, size);
    }
    ssize_t write(const char* data, std::size_t size) override {
      p_.answered_ = true;
      return ::send_all(p_.client_, data, size) ? static_cast<ssize_t>(size) : -1;
    }
    void get_remote_ip_and_port(std::string& ip, int& port) const override {
      ip = p_.peer_;
      port = 0;
    }
    void get_local_ip_and_port(std::string& ip, int& port) const override {
      ip.clear();
      port = 0;
    }
    socket_t socket() const override { return static_cast<socket_t>(p_.client_); }

   private:
    passage& p_;
    std::string head_;
    std::size_t at_ = 0;
  };

  // Receives more of the client's bytes into pending_; false at the end, on
  // a failure, after the idle time, or between two requests when the server
  // stops or needs the room.
  bool receive(bool& timed_out, bool between_requests = false) {
    if (!between_requests) return receive_within(timed_out, idle_ms, false);
    connections_.set_waiting(token_, true);
    const bool got = receive_within(timed_out, kept_ms, true);
    connections_.set_waiting(token_, false);
    return got;
  }

  bool receive_within(bool& timed_out, int limit_ms, bool between_requests) {
    timed_out = false;
    for (int waited = 0; waited < limit_ms; waited += step_ms) {
      if (between_requests && (settings_.stopping || close_now_)) return false;
      const long n = receive_some(client_, buffer_, sizeof buffer_, step_ms);
      if (n == -2) continue;
      if (n <= 0) return false;
      pending_.append(buffer_, static_cast<std::size_t>(n));
      return true;
    }
    timed_out = true;
    return false;
  }

  next refuse(const framing_error& error) {
    refusal_ = error;
    connections_.refuse(token_, error);
    return next::end;
  }

  next pass_request() {
    head_passed_ = false;
    answered_ = false;
    request_head_reader reader(settings_.limits);
    bool timed_out = false;
    std::chrono::steady_clock::time_point began;
    for (;;) {
      pending_.erase(0, reader.take(pending_.data(), pending_.size()));
      method_ = reader.head().method;
      target_ = reader.head().target;
      if (reader.done() || reader.failed()) break;
      const bool started = reader.started();
      if (started && std::chrono::steady_clock::now() - began > head_time)
        return refuse(framing_error{408, "the request head took longer than 30 s"});
      if (!receive(timed_out, !started)) {
        // Between requests a connection may end or stay idle.
        if (!started) return next::end;
        return refuse(framing_error{400, timed_out ? "the client stopped sending inside the request head"
                                                   : "the connection ended inside the request head"});
      }
      if (!started) began = std::chrono::steady_clock::now();
    }
    if (reader.failed()) return refuse(reader.error());
    const request_head& head = reader.head();
    // Without --proxy no body is read: the connection ends after this answer.
    const bool with_body = settings_.bodies && head.body != body_framing::none;
    const bool last = head.body != body_framing::none && !with_body;
    body_ = with_body ? head.body : body_framing::none;
    left_ = head.length;
    length_ = head.length;
    taken_ = 0;
    decoder_.emplace(settings_.limits.body_bytes);
    chunks_.clear();
    body_ended_ = body_ == body_framing::none;

    request_stream stream(*this, plain_head(head, token_, with_body, last));
    head_passed_ = true;
    connections_.set_answer_due(token_, true);
    bool closed = false;
    const bool written = settings_.server->serve_one(stream, last, closed);
    connections_.set_answer_due(token_, false);
    // An answer given before the body's end (a refusal), or one that closes.
    if (!written || closed || last || !body_ended_ || refusal_ || connections_.was_answered_early(token_))
      return next::end;
    return next::request;
  }

  // The body as the library reads it: the bytes of a Content-Length as they
  // come, a chunked body's data in chunks of the gate's own; -1 when it ends
  // short or breaks the limits, with the reason for the library's answer.
  ssize_t read_body(char* data, std::size_t size) {
    if (body_ended_) return 0;
    bool timed_out = false;
    if (body_ == body_framing::length) {
      if (pending_.empty() && !receive(timed_out)) {
        refuse(framing_error{400, "the body ended after " + std::to_string(taken_) + " of its " +
                                      std::to_string(length_) + " bytes" +
                                      (timed_out ? " (the client stopped sending)" : "")});
        return -1;
      }
      const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>({left_, pending_.size(), size}));
      pending_.copy(data, n);
      pending_.erase(0, n);
      left_ -= n;
      taken_ += n;
      body_ended_ = left_ == 0;
      return static_cast<ssize_t>(n);
    }
    while (chunks_.empty()) {
      std::string piece;
      pending_.erase(0, decoder_->take(pending_.data(), pending_.size(), piece));
      if (!piece.empty()) {
        char line[32];
        std::snprintf(line, sizeof line, "%zx\r\n", piece.size());
        chunks_ = line + piece + "\r\n";
      }
      if (decoder_->failed()) {
        refuse(decoder_->error());
        return -1;
      }
      if (decoder_->done()) {
        chunks_ += "0\r\n\r\n";
        break;
      }
      if (chunks_.empty() && pending_.empty() && !receive(timed_out)) {
        refuse(framing_error{400, "the chunked body ended after " + std::to_string(decoder_->received()) +
                                      " bytes, before its last chunk" +
                                      (timed_out ? " (the client stopped sending)" : "")});
        return -1;
      }
    }
    const std::size_t n = std::min(size, chunks_.size());
    chunks_.copy(data, n);
    chunks_.erase(0, n);
    body_ended_ = chunks_.empty() && decoder_->done();
    return static_cast<ssize_t>(n);
  }

  const std::intptr_t client_;
  const gate_settings& settings_;
  gate_connections& connections_;
  const std::string peer_;
  std::string token_;
  std::string pending_;  // received from the client, not yet read
  char buffer_[64 * 1024];
  std::atomic<bool> close_now_{false};  // set by the connections to make room
  framing_error refusal_;         // answered by the gate, unless the library answered
  bool head_passed_ = false;      // the library has the last request's head
  bool answered_ = false;         // and has written (some of) its answer
  std::string method_, target_;   // of the request read last
  // The body of the request the library reads now.
  body_framing body_ = body_framing::none;
  std::uint64_t length_ = 0;  // a Content-Length
  std::uint64_t left_ = 0;    // of it, not yet read
  std::uint64_t taken_ = 0;   // of it, read
  std::optional<chunked_decoder> decoder_;
  std::string chunks_;       // re-chunked, not yet read
  bool body_ended_ = true;
};

const char* reason_phrase(int status) {
  switch (status) {
    case 400: return "Bad Request";
    case 408: return "Request Timeout";
    case 413: return "Content Too Large";
    case 414: return "URI Too Long";
    case 431: return "Request Header Fields Too Large";
    case 501: return "Not Implemented";
    case 505: return "HTTP Version Not Supported";
    default: return "Error";
  }
}

}  // namespace

std::string gate_connections::add(const std::string& peer, std::intptr_t socket, std::atomic<bool>& close_now) {
  std::unique_lock<std::mutex> lock(mutex_);
  make_room(lock);
  if (secret_ == 0) {
    std::random_device random;
    secret_ = (static_cast<std::uint64_t>(random()) << 32) ^ random() ^ 1;
  }
  // A token that no other program on the machine can guess.
  const std::string token = std::to_string(secret_) + "-" + std::to_string(++count_);
  entry& e = open_[token];
  e.peer = peer;
  e.socket = socket;
  e.close_now = &close_now;
  note_idle(e);
  return token;
}

void gate_connections::remove(const std::string& token) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    auto found = open_.find(token);
    if (found == open_.end()) return;
    open_.erase(found);
  }
  removed_.notify_all();
}

void gate_connections::set_connection_limit(std::uint64_t connections) {
  std::lock_guard<std::mutex> lock(mutex_);
  budget_ = connections;
}

void gate_connections::note_idle(entry& e) { e.idle_since = ++idle_order_; }

void gate_connections::set_waiting(const std::string& token, bool waiting) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto found = open_.find(token);
  if (found == open_.end()) return;
  found->second.waiting = waiting;
  if (waiting && !found->second.answer_due) note_idle(found->second);
}

void gate_connections::set_answer_due(const std::string& token, bool due) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto found = open_.find(token);
  if (found == open_.end()) return;
  found->second.answer_due = due;
  if (!due && found->second.waiting) note_idle(found->second);
}

// Closes the connections idle longest until one more fits (or none is
// idle), then waits at most 1 s for them to go.
void gate_connections::make_room(std::unique_lock<std::mutex>& lock) {
  if (budget_ == 0) return;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
  while (open_.size() + 1 > budget_) {
    std::uint64_t closing = 0;
    entry* oldest = nullptr;
    for (auto& [t, e] : open_) {
      if (e.closing) {
        ++closing;
      } else if (e.waiting && !e.answer_due && (!oldest || e.idle_since < oldest->idle_since)) {
        oldest = &e;
      }
    }
    if (oldest && open_.size() - closing + 1 > budget_) {
      // Its thread sees the end of the stream at once and ends the connection.
      oldest->closing = true;
      *oldest->close_now = true;
      end_receiving(oldest->socket);
      continue;
    }
    if (closing == 0 || removed_.wait_until(lock, deadline) == std::cv_status::timeout) return;
  }
}

void gate_connections::refuse(const std::string& token, const framing_error& error) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto found = open_.find(token);
  if (found != open_.end()) found->second.refusal = error;
}

void gate_connections::answered_early(const std::string& token) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto found = open_.find(token);
  if (found != open_.end()) found->second.answered_early = true;
}

bool gate_connections::was_answered_early(const std::string& token) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto found = open_.find(token);
  return found != open_.end() && found->second.answered_early;
}

bool gate_connections::find(const std::string& token, std::string& peer, framing_error& refusal) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto found = open_.find(token);
  if (found == open_.end()) return false;
  peer = found->second.peer;
  refusal = found->second.refusal;
  return true;
}

std::string refusal_answer(const framing_error& error) {
  const std::string body = "pagestow-serve refused the request: " + error.reason + "\n";
  return "HTTP/1.1 " + std::to_string(error.status) + " " + reason_phrase(error.status) +
         "\r\nContent-Type: text/plain; charset=utf-8\r\nCache-Control: no-store\r\nContent-Length: " +
         std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}

void pass_connection(std::intptr_t client, const gate_settings& settings, gate_connections& connections) {
  try {
    passage(client, settings, connections).run();
  } catch (...) {
    // No memory left for a request (the routes catch their own): this
    // connection ends, the server goes on.
  }
  // A client whose request was not read to its end would get a reset, which
  // can drop the answer before it reads it: the answer's end is sent first,
  // and what the client still sends taken for a moment.
  end_sending(client);
  char buffer[16 * 1024];
  for (int i = 0; i < 64 && receive_some(client, buffer, sizeof buffer, 500) > 0; ++i) {
  }
  close_connection(client);
}
