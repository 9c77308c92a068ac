// The content id of a file on its way in, hashed behind the writes on a thread of its own or at
// once: the same hash as of the whole file however the bytes came, the caller's descriptor free
// to close behind it, and a file that holds less than was said refused.
#include "service/session/file_hash.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <vector>

#include "support/temp_home.h"
#include "support/transfer_fixture.h"

namespace vl::service {
namespace {

Key32 WholeHash(const std::vector<uint8_t>& bytes) {
  Hasher h;
  h.Update(bytes);
  return h.Final();
}

TEST(FileHash, HashesTheFileAsItGrowsAsIfAllAtOnce) {
  test::TempDir root;
  const std::vector<uint8_t> bytes = test::SeededBytes(700001, 3);
  const struct {
    const char* what;
    size_t held;                // in the file before, read back
    std::vector<size_t> steps;  // then written and added each time
  } cases[] = {
      {"nothing", 0, {}},
      {"all at once", 0, {700001}},
      {"pieces of 256 KiB and the rest", 0, {262144, 262144, 175713}},
      {"uneven steps, one of them empty", 0, {1, 65535, 0, 65537, 300000, 268928}},
      {"held from before, then pieces", 300001, {262144, 137856}},
      {"all held from before", 700001, {}},
  };
  for (const auto& c : cases)
    for (bool behind : {true, false}) {
      SCOPED_TRACE(c.what + std::string(behind ? ", behind" : ", at once"));
      const std::string path = root.path() + "in";
      const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
      ASSERT_GE(fd, 0);
      ASSERT_EQ(::write(fd, bytes.data(), c.held), static_cast<ssize_t>(c.held));
      FileHash hash(fd, behind);
      hash.HashUpTo(c.held);
      size_t written = c.held;
      for (size_t step : c.steps) {
        ASSERT_EQ(::pwrite(fd, bytes.data() + written, step, static_cast<off_t>(written)),
                  static_cast<ssize_t>(step));
        hash.Add({bytes.data() + written, step});
        written += step;
      }
      // Behind, the caller may close its descriptor while the hashing goes on.
      if (behind) ::close(fd);
      Key32 got{};
      int error = 0;
      ASSERT_TRUE(hash.Finish(got, error)) << error;
      EXPECT_EQ(got, WholeHash({bytes.begin(), bytes.begin() + static_cast<ptrdiff_t>(written)}));
      if (!behind) ::close(fd);
    }
}

TEST(FileHash, AFileShorterThanSaidIsAnErrorNotAHash) {
  test::TempDir root;
  const std::string path = root.path() + "in";
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  ASSERT_GE(fd, 0);
  const std::vector<uint8_t> bytes = test::SeededBytes(1000, 4);
  ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), 1000);
  for (bool behind : {true, false}) {
    SCOPED_TRACE(behind);
    FileHash hash(fd, behind);
    hash.HashUpTo(5000);
    Key32 got{};
    int error = 0;
    EXPECT_FALSE(hash.Finish(got, error));
    EXPECT_EQ(error, EIO);
  }
  ::close(fd);
}

TEST(FileHash, StopsAtOnceWithBytesLeftUnhashed) {
  test::TempDir root;
  const std::string path = root.path() + "in";
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  ASSERT_GE(fd, 0);
  const std::vector<uint8_t> bytes = test::SeededBytes(4 << 20, 5);
  ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  {
    FileHash hash(fd, true);
    hash.Add(bytes);
  }  // the destructor stops the thread without waiting for the rest
  ::close(fd);
}

}  // namespace
}  // namespace vl::service
