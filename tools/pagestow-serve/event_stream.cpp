#include "pagestow-serve/event_stream.h"

#include <cstdint>
#include <memory>
#include <string>

void send_event_stream(live_site& live, httplib::Response& response) {
  response.set_header("Cache-Control", "no-store");
  auto sent = std::make_shared<std::uint64_t>(0);
  response.set_chunked_content_provider(
      "text/event-stream", [&live, sent](std::size_t, httplib::DataSink& sink) {
        std::uint64_t generation =
            *sent == 0 ? live.current()->generation : live.wait_for_change(*sent, std::chrono::seconds(10));
        if (live.stopping()) {
          sink.done();
          return true;
        }
        // A comment line when nothing changed: a client that went away shows as a failed write.
        std::string message = generation != *sent ? "data: " + std::to_string(generation) + "\n\n" : ":\n\n";
        *sent = generation;
        return sink.write(message.data(), message.size());
      });
}
