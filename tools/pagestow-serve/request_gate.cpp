#include "pagestow-serve/request_gate.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <random>
#include <system_error>
#include <thread>

#include "helperlib/log_text.h"
#include "pagestow-serve/answer_framing.h"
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

// One connection through the gate: this thread reads the client and writes
// the library's side; another passes the library's answers back. The library
// drops what it has read past the request it answers, so a request goes on
// only once the answer before it has ended: pipelined requests are answered
// in order. The library writes no answer on a connection whose other end has
// ended sending, so the gate ends it only when no answer is due, or to drop
// the request it refuses; a client that ended sending still gets its answers.
class passage {
 public:
  passage(std::intptr_t client, const gate_settings& settings, gate_connections& connections)
      : client_(client), settings_(settings), connections_(connections) {
    token_ = connections_.add(peer_address(client), client, close_now_);
  }
  ~passage() { connections_.remove(token_); }

  void run() {
    next after;
    while ((after = pass_request()) == next::request) {
    }
    if (inner_ >= 0) {
      // The library ends the connection itself after an answer it was told to close with.
      if (after != next::answer) {
        // A request passed whole is answered first; one cut short in its
        // body is for the library to refuse, as it reads the end.
        if (!passing_body_) wait_for_answer();
        end_sending(inner_);
      }
      answers_.join();
      close_connection(inner_);
    }
    if (!refusal_) return;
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
  // After a request: the next one, the library's answer (then the end), or the end.
  enum class next { request, answer, end };

  // Receives more of the client's bytes into pending_; false at the end, on
  // a failure, after the idle time, when the other direction ended, or
  // between two requests when the server stops or needs the room.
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
      if (ended_ || (between_requests && (settings_.stopping || close_now_))) return false;
      const long n = receive_some(client_, buffer_, sizeof buffer_, step_ms);
      if (n == -2) continue;
      if (n <= 0) return false;
      pending_.append(buffer_, static_cast<std::size_t>(n));
      return true;
    }
    timed_out = true;
    return false;
  }

  // The library's side and the thread that passes its answers back, made for
  // the first whole request head only: an idle connection or one that never
  // finishes its head costs this thread alone.
  bool open_inner() {
    connections_.make_room(token_, 2);
    inner_ = connect_to_loopback(settings_.inner_port);
    if (inner_ < 0) return false;
    try {
      answers_ = std::thread([this] { pass_answers(); });
    } catch (const std::system_error&) {
      close_connection(inner_);
      inner_ = -1;
      return false;
    }
    return true;
  }

  // Waits until no answer is due; false when the library's side has ended.
  bool wait_for_answer() {
    std::unique_lock<std::mutex> lock(answer_mutex_);
    answered_.wait(lock, [this] { return !due_ || ended_; });
    return !ended_;
  }

  // The next answer is due, to a HEAD request or another.
  void answer_due(bool to_head) {
    {
      std::lock_guard<std::mutex> lock(answer_mutex_);
      due_ = true;
      due_to_head_ = to_head;
    }
    connections_.set_answer_due(token_, true);
  }

  next refuse(const framing_error& error) {
    refusal_ = error;
    connections_.refuse(token_, error);
    return next::end;
  }

  next pass_request() {
    head_passed_ = false;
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
    if (inner_ < 0 && !open_inner()) return next::end;
    if (!wait_for_answer()) return next::end;
    answer_due(head.method == "HEAD");
    if (!send_all(inner_, plain_head(head, token_, with_body, last))) return next::end;
    head_passed_ = true;
    if (last) return next::answer;
    if (!with_body) return next::request;
    passing_body_ = true;
    const next after = head.body == body_framing::length ? pass_length(head.length) : pass_chunked();
    if (after == next::request) passing_body_ = false;
    return after;
  }

  bool send_all(std::intptr_t socket, const std::string& bytes) { return ::send_all(socket, bytes.data(), bytes.size()); }

  next pass_length(std::uint64_t length) {
    std::uint64_t left = length;
    bool timed_out = false;
    while (left > 0) {
      if (pending_.empty() && !receive(timed_out)) {
        // The library may answer before the body's end (a refusal) and close.
        if (ended_ || connections_.was_answered_early(token_)) return next::end;
        return refuse(framing_error{400, "the body ended after " + std::to_string(length - left) + " of its " +
                                             std::to_string(length) + " bytes" +
                                             (timed_out ? " (the client stopped sending)" : "")});
      }
      const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(left, pending_.size()));
      if (!::send_all(inner_, pending_.data(), n)) return next::end;
      pending_.erase(0, n);
      left -= n;
    }
    return next::request;
  }

  next pass_chunked() {
    chunked_decoder decoder(settings_.limits.body_bytes);
    std::string data;
    bool timed_out = false;
    for (;;) {
      data.clear();
      pending_.erase(0, decoder.take(pending_.data(), pending_.size(), data));
      if (!data.empty()) {
        char size[32];
        std::snprintf(size, sizeof size, "%zx\r\n", data.size());
        if (!send_all(inner_, size + data + "\r\n")) return next::end;
      }
      if (decoder.failed()) return refuse(decoder.error());
      if (decoder.done()) return send_all(inner_, "0\r\n\r\n") ? next::request : next::end;
      if (pending_.empty() && !receive(timed_out)) {
        if (ended_ || connections_.was_answered_early(token_)) return next::end;
        return refuse(framing_error{400, "the chunked body ended after " + std::to_string(decoder.received()) +
                                             " bytes, before its last chunk" +
                                             (timed_out ? " (the client stopped sending)" : "")});
      }
    }
  }

  // Passes the library's bytes back as they come, and tells where each
  // answer ends.
  void pass_answers() {
    char buffer[64 * 1024];
    answer_end_reader reader;
    bool reading = false;  // an answer due has begun to be read
    for (;;) {
      const long n = receive_some(inner_, buffer, sizeof buffer, idle_ms * 60);
      if (n == -2) continue;
      if (n <= 0 || !::send_all(client_, buffer, static_cast<std::size_t>(n))) break;
      for (std::size_t at = 0; at < static_cast<std::size_t>(n);) {
        {
          std::lock_guard<std::mutex> lock(answer_mutex_);
          if (!due_) break;
          if (!reading) reader.expect(due_to_head_);
        }
        reading = true;
        at += reader.take(buffer + at, static_cast<std::size_t>(n) - at);
        if (!reader.done()) break;
        reading = false;
        {
          std::lock_guard<std::mutex> lock(answer_mutex_);
          due_ = false;
        }
        connections_.set_answer_due(token_, false);
        answered_.notify_all();
      }
    }
    {
      std::lock_guard<std::mutex> lock(answer_mutex_);
      ended_ = true;
    }
    answered_.notify_all();
  }

  const std::intptr_t client_;
  std::intptr_t inner_ = -1;
  std::thread answers_;
  const gate_settings& settings_;
  gate_connections& connections_;
  std::string token_;
  std::string pending_;  // received from the client, not yet passed on
  char buffer_[64 * 1024];
  std::atomic<bool> ended_{false};  // the library's side has closed
  std::atomic<bool> close_now_{false};  // set by the connections to make room
  std::mutex answer_mutex_;
  std::condition_variable answered_;
  bool due_ = false;          // an answer of the library's is due
  bool due_to_head_ = false;  // to a HEAD request
  framing_error refusal_;           // answered by the gate, after the library's answers
  bool head_passed_ = false;        // the library has the last request's head
  bool passing_body_ = false;       // and not yet all of its body
  std::string method_, target_;     // of the request read last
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
  make_room_locked(lock, std::string(), 1);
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
  held_ += e.handles;
  return token;
}

void gate_connections::remove(const std::string& token) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    auto found = open_.find(token);
    if (found == open_.end()) return;
    held_ -= found->second.handles;
    open_.erase(found);
  }
  removed_.notify_all();
}

void gate_connections::set_handle_budget(std::uint64_t handles) {
  std::lock_guard<std::mutex> lock(mutex_);
  budget_ = handles;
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

void gate_connections::make_room(const std::string& token, std::uint64_t more) {
  std::unique_lock<std::mutex> lock(mutex_);
  make_room_locked(lock, token, more);
  auto found = open_.find(token);
  if (found == open_.end()) return;
  found->second.handles += more;
  held_ += more;
}

// Closes the connections idle longest until the handles fit (or none is
// idle), then waits at most 1 s for them to go.
void gate_connections::make_room_locked(std::unique_lock<std::mutex>& lock, const std::string& token,
                                        std::uint64_t more) {
  if (budget_ == 0) return;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
  while (held_ + more > budget_) {
    std::uint64_t closing = 0;
    entry* oldest = nullptr;
    for (auto& [t, e] : open_) {
      if (e.closing) {
        closing += e.handles;
      } else if (t != token && e.waiting && !e.answer_due && (!oldest || e.idle_since < oldest->idle_since)) {
        oldest = &e;
      }
    }
    if (oldest && held_ - closing + more > budget_) {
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
  passage(client, settings, connections).run();
  // A client whose request was not read to its end would get a reset, which
  // can drop the answer before it reads it: the answer's end is sent first,
  // and what the client still sends taken for a moment.
  end_sending(client);
  char buffer[16 * 1024];
  for (int i = 0; i < 64 && receive_some(client, buffer, sizeof buffer, 500) > 0; ++i) {
  }
  close_connection(client);
}
