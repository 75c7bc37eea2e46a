// The files a helper writes for its user (a manifest, a review, a treemap, a
// generated source), written where their paths point, as pagestow writes its
// own output.
#pragma once
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

// The temporary files beside outputs that write_output has made and not yet
// moved into place, shared with the thread that stops the program.
class writes_in_flight {
 public:
  // Removes every temporary file in flight and lets no write make one from
  // then on; for the stop, which ends the program next.
  void stop();

  // For write_output: a file is made and registered here under the lock, so
  // that a stop waits for both and then removes it.
  std::mutex mutex;
  bool stopped = false;
  std::vector<std::string> temporaries;
};

// Writes text to the output path names. "-" is standard output. A regular file,
// or nothing yet, is written to a temporary file beside it (beside the final
// target of the links it names), given its permission bits and renamed onto
// it, so that no reader sees half of it. Anything else (a device, a FIFO, a
// terminal, a link to /proc/self/fd/1) is opened and written in place: never
// renamed over, never read. With keep_same, a regular file that holds text
// already is left untouched, so that its time stays and nothing that depends
// on it is rebuilt. A stop at any moment (writes.stop) leaves no temporary
// file and the file either as it was or whole. Returns the empty text, or why
// it is not written, after the path: "PATH: No such file or directory".
std::string write_output(writes_in_flight& writes, const std::string& path, std::string_view text,
                         bool keep_same = false);
