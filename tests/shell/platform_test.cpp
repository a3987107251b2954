/*
 * Checks that the host layer creates its directories under XDG_DATA_HOME, with the working one
 * open to its owner alone, and that its nanosecond counter does not step back between two reads.
 */
#include "shell/platform.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <string>

TEST(Platform, WorkingDirectoriesAreCreatedPrivateUnderXdgDataHome) {
  char pattern[] = "/tmp/vantorix-platform-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  // Neither "deeper" nor "data" exists yet, so the missing parents must be created too.
  std::string base = std::string(pattern) + "/deeper/data";
  setenv("XDG_DATA_HOME", base.c_str(), 1);
  ASSERT_EQ(host_dirs_init(), 0);
  EXPECT_EQ(std::string(host_work_dir()), base + "/vantorix/");
  EXPECT_EQ(std::string(host_shot_dir()), base + "/vantorix/screenshots/");
  struct stat info;
  ASSERT_EQ(stat(host_work_dir(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  ASSERT_EQ(stat(host_shot_dir(), &info), 0);
  EXPECT_TRUE(S_ISDIR(info.st_mode));
}

TEST(Platform, CounterIsMonotonicNanoseconds) {
  int64_t a = host_counter_now();
  int64_t b = host_counter_now();
  EXPECT_LE(a, b);
  EXPECT_EQ(host_counter_frequency, 1000000000);
}
