// The preview server: the site of the last run over HTTP, rebuilt when a
// watched file changes.
#pragma once
#include "pagestow-serve/options.h"
#include "pagestow-serve/site.h"

// Runs pagestow once, then serves until stop_serving; returns the program's
// exit status.
int serve(const serve_options& options, const site_settings& setup);

// Stops the server that serve runs, from any thread; false when there is none
// (yet, or any more).
bool stop_serving();
