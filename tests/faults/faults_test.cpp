// Writing the battery file, a save state or a screenshot when the disk refuses: the failure
// is reported, and the file that was there before is still whole. Each fault is set up in a
// child process (a lower user for an unwritable directory, a file-size limit for a full
// disk, a kill in the middle of the write), so the test process itself keeps its rights.
#include <dirent.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "machine/memory.h"
#include "media/battery.h"
#include "media/save_state.h"
#include "media/screenshot.h"
#include "shell/display.h"
#include "shell/platform.h"

namespace {

std::vector<char> read_file(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::string> directory_entries(const std::string& dir) {
  std::vector<std::string> names;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d)) {
      if (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0) names.push_back(e->d_name);
    }
    closedir(d);
  }
  return names;
}

// The three writers, each filling what it writes with a pattern byte first. 0 when the
// writer says it succeeded, -1 when it reports a failure.
struct writer {
  const char* name;
  const char* file;  // in the working directory
  int (*write)(uint8_t pattern);
};

int write_battery(uint8_t pattern) {
  memset(cart_ram, pattern, sizeof cart_ram);
  int pages = sram_save(2);
  if (pages == 2 && !sram_save_failed) return 0;
  return pages == 0 && sram_save_failed ? -1 : -2;  // -2: a mixed answer
}

int write_state(uint8_t pattern) {
  memset(work_ram, pattern, sizeof work_ram);
  std::string file = std::string(host_work_dir()) + "game.sav";
  return state_save_file(file.c_str());
}

int write_screenshot(uint8_t pattern) {
  memset(video_frame_surface.pixels, pattern, sizeof video_frame_surface.pixels);
  std::string file = std::string(host_work_dir()) + "game.bmp";
  return shot_write_file(file.c_str());
}

const writer writers[] = {
    {"battery file", "game.srm", write_battery},
    {"save state", "game.sav", write_state},
    {"screenshot", "game.bmp", write_screenshot},
};

// Exit codes of a fault child.
constexpr int child_reported = 0;  // the writer reported the failure
constexpr int child_claimed_success = 1;
constexpr int child_mixed_answer = 2;
constexpr int child_cannot_set_up = 3;  // the fault could not be arranged here

class Faults : public testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/vantorix-faults-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    base = pattern;
    chmod(base.c_str(), 0755);  // a lower user must reach the working directory
    setenv("XDG_DATA_HOME", base.c_str(), 1);
    ASSERT_EQ(host_dirs_init(), 0);
    work = host_work_dir();
    chmod(work.c_str(), 0755);
    snprintf(host_rom_title, sizeof host_rom_title, "game.sms");
  }
  void TearDown() override {
    chmod(work.c_str(), 0755);
    ASSERT_EQ(system(("rm -rf '" + base + "'").c_str()), 0);
  }

  // Runs fault(), then the writer with a new pattern, in a child; its exit code.
  int run_child(const writer& w, void (*fault)(const std::string& work)) {
    pid_t pid = fork();
    if (pid == 0) {
      fault(work);
      int result = w.write(0x5A);
      _exit(result == -1 ? child_reported : result == 0 ? child_claimed_success : child_mixed_answer);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  std::string base, work;
};

void unwritable_directory(const std::string& work) {
  chmod(work.c_str(), 0555);
  if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(child_cannot_set_up);
  if (access(work.c_str(), W_OK) == 0) _exit(child_cannot_set_up);
}

void full_disk(const std::string&) {
  signal(SIGXFSZ, SIG_IGN);
  rlimit limit{4096, 4096};
  if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(child_cannot_set_up);
}

TEST_F(Faults, RefusedWritesAreReportedAndKeepThePreviousFile) {
  struct condition {
    const char* name;
    void (*fault)(const std::string& work);
  };
  const condition conditions[] = {
      {"directory not writable", unwritable_directory},
      {"disk full (file size limit)", full_disk},
  };
  for (const writer& w : writers) {
    for (const condition& c : conditions) {
      SCOPED_TRACE(std::string(w.name) + ", " + c.name);
      ASSERT_EQ(w.write(0x11), 0);
      const std::string target = work + w.file;
      const std::vector<char> before = read_file(target);
      ASSERT_FALSE(before.empty());
      std::vector<std::string> entries = directory_entries(work);

      int code = run_child(w, c.fault);
      chmod(work.c_str(), 0755);
      if (code == child_cannot_set_up) {
        std::cout << "not arranged here: " << c.name << "\n";
        continue;
      }
      EXPECT_EQ(code, child_reported);
      EXPECT_TRUE(read_file(target) == before);
      EXPECT_EQ(directory_entries(work), entries) << "a temporary file was left behind";
    }
  }
}

TEST_F(Faults, KilledInTheMiddleOfAWriteLeavesOneWholeFile) {
  std::mt19937 random(8);
  for (const writer& w : {writers[0], writers[1]}) {
    SCOPED_TRACE(w.name);
    ASSERT_EQ(w.write(0x11), 0);
    const std::string target = work + w.file;
    const std::vector<char> first = read_file(target);
    ASSERT_EQ(w.write(0x22), 0);
    const std::vector<char> second = read_file(target);
    ASSERT_EQ(first.size(), second.size());

    for (int round = 0; round < 40; ++round) {
      int ready[2];
      ASSERT_EQ(pipe(ready), 0);
      pid_t pid = fork();
      if (pid == 0) {
        close(ready[0]);
        for (uint8_t pattern = 0x11;; pattern = pattern == 0x11 ? 0x22 : 0x11) {
          if (w.write(pattern) != 0) _exit(1);
          if (ready[1] >= 0 && write(ready[1], "x", 1) == 1) {
            close(ready[1]);
            ready[1] = -1;
          }
        }
      }
      close(ready[1]);
      char byte;
      ASSERT_EQ(read(ready[0], &byte, 1), 1);
      close(ready[0]);
      usleep(std::uniform_int_distribution<useconds_t>(0, 3000)(random));
      kill(pid, SIGKILL);
      int status = 0;
      waitpid(pid, &status, 0);
      ASSERT_TRUE(WIFSIGNALED(status)) << "the writer stopped by itself in round " << round;
      std::vector<char> now = read_file(target);
      ASSERT_TRUE(now == first || now == second)
          << "round " << round << ": " << now.size() << " bytes, neither file";
    }
  }
}

}  // namespace
