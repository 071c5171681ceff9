#include "inspect/packet_source.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

namespace {

// A file's size as it was opened is all there is to read: the source stops
// there and never asks for more. Here the bytes come through a pipe whose
// writer stays open until the reading is over (or ten seconds have passed):
// a read past the size would wait for that.
TEST(PacketSource, AKnownSizeEndsTheReadingWithoutAReadPastIt) {
  const std::string bytes(100, 'p');
  for (const long long size : {100LL, 60LL, 0LL}) {
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    ASSERT_EQ(write(ends[1], bytes.data(), bytes.size()), 100);
    std::mutex mutex;
    std::condition_variable over;
    bool done = false, waitedOut = false;
    std::thread writer([&] {
      std::unique_lock<std::mutex> lock(mutex);
      waitedOut = !over.wait_for(lock, std::chrono::seconds(10), [&] { return done; });
      close(ends[1]);
    });
    std::size_t read = 0;
    bool atEnd = false;
    int error = -1;
    {
      PacketSource source(ends[0], size);
      read = source.Discard(1000);
      atEnd = source.AtEnd();
      error = source.error();
    }
    {
      std::lock_guard<std::mutex> lock(mutex);
      done = true;
    }
    over.notify_one();
    writer.join();
    close(ends[0]);
    EXPECT_EQ(read, static_cast<std::size_t>(size));
    EXPECT_TRUE(atEnd) << size;
    EXPECT_EQ(error, 0) << size;
    EXPECT_FALSE(waitedOut) << size << ": the source read on past the size";
  }
}

}  // namespace
