// What makes pagestow-serve --reload look at its files: the system's notice of
// a change in their folders, or a look every 100 ms where the system gives
// none.
#pragma once
#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "pagestow-serve/watch.h"

struct watch_calls {
  std::function<void()> look;                         // looks at the files, runs pagestow on a change
  std::function<bool()> stopping;
  std::function<std::vector<file_state>()> watched;   // the files of the site served now
  std::function<void(std::chrono::milliseconds)> pause;  // sleeps, or less when the server stops
};

// Looks at the files after every change the system tells of, a burst of
// changes taken as one, until the server stops. Where the system cannot tell,
// says so once on standard output and looks every 100 ms.
void watch_until_stopped(const watch_calls& calls);

// The folders the files lie in, once each, in their order.
std::vector<std::string> folders_of(const std::vector<file_state>& files);
