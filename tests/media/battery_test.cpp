// Battery RAM files: which pages a game's writes keep, what a load takes from a file of any
// size, and that a failed write leaves the old file whole and says so.
#include "media/battery.h"

#include <signal.h>
#include <sys/resource.h>

#include <cstring>
#include <string>

#include "machine/memory.h"
#include "media_fixture.h"

namespace {

class Battery : public MediaTest {
 protected:
  void SetUp() override {
    MediaTest::SetUp();
    write_file(file("game.sms"), pattern_bytes(16384));
    srm = work + "game.srm";
  }
  std::string srm;  // the game's battery file
};

TEST_F(Battery, FileKeepsThePagesTheGameWrote) {
  struct Write {
    uint8_t control;  // mapper control byte at the time of the write
    uint16_t address;
  };
  struct Case {
    const char* name;
    std::vector<Write> writes;
    long size;  // -1: no file
  };
  const Case cases[] = {
      {"no writes", {}, -1},
      {"page 0 only", {{0x08, 0x8000}, {0x00, 0xBFFF}}, 16384},
      {"bit 2 set once", {{0x00, 0x9000}, {0x0C, 0x8001}, {0x08, 0x8002}}, 32768},
      {"ROM in slot 2: writes reach nothing", {{0x00, 0x8000}, {0x04, 0xBFFF}}, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    unlink(srm.c_str());
    ASSERT_NE(load("game.sms"), nullptr);
    EXPECT_EQ(cart_ram_pages_used, 0);
    for (const Write& w : c.writes) {
      mem_mapper_write(0xFFFC, w.control);
      mem_cart_ram_write(w.address, 0x5A);
    }
    mem_mapper_write(0xFFFC, 0x00);
    rom_unload();
    EXPECT_EQ(file_exists(srm), c.size >= 0);
    if (c.size >= 0) {
      EXPECT_EQ(long(read_file(srm).size()), c.size);
    }
  }
}

TEST_F(Battery, LoadTakesWholePagesAndKeepsPartialBytes) {
  struct Case {
    size_t file_size;
    int pages;
    long rewritten_size;  // after a run without cart RAM writes; -1: file left as it was
  };
  const Case cases[] = {{20000, 1, 16384}, {10000, 0, -1}, {40000, 2, 32768}, {32768, 2, 32768}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file_size);
    const std::vector<uint8_t> bytes = pattern_bytes(c.file_size);
    write_file(srm, bytes);
    memset(cart_ram, 0, sizeof cart_ram);
    ASSERT_NE(load("game.sms"), nullptr);
    EXPECT_EQ(cart_ram_pages_used, c.pages);
    const size_t kept = c.file_size < sizeof cart_ram ? c.file_size : sizeof cart_ram;
    EXPECT_EQ(memcmp(cart_ram, bytes.data(), kept), 0);
    rom_unload();
    EXPECT_EQ(long(read_file(srm).size()), c.rewritten_size >= 0 ? c.rewritten_size : long(c.file_size));
  }
}

TEST_F(Battery, ShortPageFileIsRewrittenOnceTheGameWrites) {
  write_file(srm, pattern_bytes(10000));
  ASSERT_NE(load("game.sms"), nullptr);
  mem_mapper_write(0xFFFC, 0x08);
  mem_cart_ram_write(0x8010, 0xA5);
  rom_unload();
  const std::vector<uint8_t> saved = read_file(srm);
  ASSERT_EQ(saved.size(), 16384u);
  EXPECT_EQ(saved[0x10], 0xA5);
  EXPECT_EQ(saved[9999], pattern_bytes(10000)[9999]);
}

TEST_F(Battery, FailedWriteKeepsTheOldFileAndIsReported) {
  const std::vector<uint8_t> old_file = pattern_bytes(32768);
  write_file(srm, old_file);
  ASSERT_NE(load("game.sms"), nullptr);
  memset(cart_ram, 0x11, sizeof cart_ram);

  // A file size limit makes the write fail part way, as a full disk would.
  rlimit saved;
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  rlimit small = saved;
  small.rlim_cur = 20000;
  signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  testing::internal::CaptureStderr();
  const int written = sram_save(2);
  const std::string err = testing::internal::GetCapturedStderr();
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &saved), 0);

  EXPECT_EQ(written, 0);
  EXPECT_EQ(sram_save_failed, 1);
  EXPECT_NE(err.find("cannot write battery file " + srm), std::string::npos) << err;
  EXPECT_EQ(read_file(srm), old_file);
  EXPECT_EQ(dir_entries(work), (std::set<std::string>{".", "..", "game.srm", "screenshots"}));

  EXPECT_EQ(sram_save(2), 2);
  EXPECT_EQ(sram_save_failed, 0);
  EXPECT_EQ(read_file(srm), std::vector<uint8_t>(32768, 0x11));
}

}  // namespace
