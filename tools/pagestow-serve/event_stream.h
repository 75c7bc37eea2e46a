// The event stream an open page with --reload listens to: one message with
// the site's generation now, then one each time it changes.
#pragma once
#include <httplib.h>

#include "pagestow-serve/live_site.h"

// Answers with the stream, which ends when the site stops or the client goes away.
void send_event_stream(live_site& live, httplib::Response& response);
