/*
 * Counts requests per path under one mutex and holds a bounded number of distinct paths. Once the
 * map is full, held paths go on counting, while requests for new ones only raise a shared tally.
 */
#include "pagestow-serve/not_found.h"

#include <algorithm>

void not_found_paths::record(const std::string& path) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto found = counts_.find(path);
  if (found != counts_.end())
    ++found->second;
  else if (counts_.size() < most_)
    counts_.emplace(path, 1);
  else
    ++others_;
}

void not_found_paths::clear() {
  std::lock_guard<std::mutex> lock(mutex_);
  counts_.clear();
  others_ = 0;
}

not_found_list not_found_paths::list() const {
  not_found_list list;
  {
    // The lock covers just the copy, so sorting does not hold up record() in other threads.
    std::lock_guard<std::mutex> lock(mutex_);
    for (const auto& [path, requests] : counts_) list.paths.push_back({path, requests});
    list.others = others_;
  }
  // The map is in path order already: a stable sort keeps it among equal counts.
  std::stable_sort(list.paths.begin(), list.paths.end(),
                   [](const not_found_count& a, const not_found_count& b) { return a.requests > b.requests; });
  return list;
}
