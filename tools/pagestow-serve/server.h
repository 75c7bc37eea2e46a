// The preview server: the site of the last run over HTTP, rebuilt when a
// watched file changes.
#pragma once
#include "options.h"
#include "site.h"

// Serves until stopped by Ctrl-C; returns the program's exit status.
int serve(const serve_options& options, const site_settings& settings);
