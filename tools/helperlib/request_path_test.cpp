// Unit tests of how a resource is found by the path of a request.
#include "helperlib/request_path.h"

#include <gtest/gtest.h>

namespace {

TEST(RequestPath, LinksEncodeWhatARequestDecodes) {
  EXPECT_EQ(link_path("/%41.txt"), "/%2541.txt");
  EXPECT_EQ(link_path("/a b/c?d#e"), "/a%20b/c%3Fd%23e");
  EXPECT_EQ(link_path("/\xc3\xa9\"<>\\"), "/%C3%A9%22%3C%3E%5C");
  EXPECT_EQ(link_path("/A-z_0.9~!$&'()*+,;=:@"), "/A-z_0.9~!$&'()*+,;=:@");
}

}  // namespace
