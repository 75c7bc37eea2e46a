// How a resource is found by the path of a request: pagestow-serve, the
// example's preview server and pagestow-check's report agree on it.
#pragma once
#include <string>
#include <string_view>
#include <vector>

// The request path a resource answers: its URL, with a leading '/' when the
// resources were stowed without a URL root ("index.html" is "/index.html").
std::string request_path_of(std::string_view url);

// The resource's request path that a request asks for: the path itself, or
// "index.html" after a path that ends in '/'.
std::string resource_path_for(std::string_view request);

// The path a preview names as the site's address, one that answers with a
// page whatever the URL root: the folder of the shallowest index.html
// ("/ui/"), else the first page; "/" without one.
std::string home_path(const std::vector<std::string>& request_paths);

// A request path as a link writes it: every byte but letters, digits and
// / - . _ ~ ! $ & ' ( ) * + , ; = : @ as %XX, so that the request a browser
// makes of the link, once decoded, is the path again ("%41.txt" links as
// "%2541.txt", "a b" as "a%20b").
std::string link_path(std::string_view path);
