// What a site's resources take: the files' bytes against the embedded bytes,
// added up, and one as a share of the other.
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

struct size_totals {
  std::size_t resources = 0;
  std::size_t unread = 0;       // resources whose file could not be read: no original size
  std::uintmax_t original = 0;  // of the files that could be read
  std::uintmax_t embedded = 0;

  void add(std::optional<std::uintmax_t> original_size, std::uintmax_t embedded_size);
  // Original minus embedded: below 0 when embedding made the bytes more.
  std::intmax_t saved() const;
};

// The embedded bytes as a share of the original, in whole percent ("75%"), or
// "-" without an original size or for an empty file.
std::string share_text(std::uintmax_t embedded, std::optional<std::uintmax_t> original);

// after - before with its sign ("+2016", "-16", "0"), the digits grouped in
// threes ("+2,016") when grouped is true.
std::string difference_text(std::uintmax_t before, std::uintmax_t after, bool grouped);

// The change from before to after in percent of before, to a tenth ("+0.4%",
// "-100.0%", "0.0%"); "new" when before is 0 and after is not.
std::string change_percent(std::uintmax_t before, std::uintmax_t after);
