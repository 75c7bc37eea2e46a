/*
 * Holds a response open and writes a message for each call of the provider, which remembers in
 * sent the generation it last reported.
 */
#include "pagestow-serve/event_stream.h"

#include <cstdint>
#include <memory>
#include <string>

#include "pagestow-serve/pages.h"

void send_event_stream(live_site& live, httplib::Response& response) {
  response.set_header("Cache-Control", "no-store");
  // Shared, since the provider runs after this function has returned; live is held by reference
  // and must outlive the stream.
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
}
