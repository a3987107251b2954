// The memory map as the CPU sees it: the fixed first kilobyte, the three slots with their
// page rules, cartridge RAM in slot 2, the work RAM mirror and the mapper registers.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "machine/cpu_core.h"
#include "machine/memory.h"
#include "machine/port_bus.h"
#include "machine/scheduler.h"
#include "media/rom.h"
#include "z80_probe.h"

namespace {

constexpr uint8_t unmapped_id = 0xEE;  // what a jump into 0xFF bytes reports (RST 38)

// Page p is filled with p and carries its id routine; page 0 also answers RST 38.
std::vector<uint8_t> make_rom(int pages) {
  std::vector<uint8_t> rom(size_t(pages) * mem_page_size);
  for (int p = 0; p < pages; p++) {
    uint8_t* page = rom.data() + size_t(p) * mem_page_size;
    memset(page, p, mem_page_size);
    probe_plant_id(page, uint8_t(p));
  }
  const uint8_t rst38[] = {0x3E, unmapped_id, 0x32, 0x00, 0xC0, 0x76};  // LD A,0xEE; LD (C000),A; HALT
  memcpy(rom.data() + 0x38, rst38, sizeof rst38);
  return rom;
}

class Mapper : public testing::Test {
 protected:
  void use_rom(int pages) {
    rom = make_rom(pages);
    rom_image = rom.data();
    rom_page_count = pages;
    int m = 1;
    while (m < pages) m *= 2;
    rom_bank_mask = m - 1;
    memset(mapper_regs, 0, sizeof mapper_regs);
    cart_ram_pages_used = 0;
    machine_reset();
    cpu_set_register(cpu_reg_sp, 0xDFF0);
  }
  void TearDown() override {
    rom_image = nullptr;
    rom_page_count = 0;
    rom_bank_mask = 0;
    memset(mapper_regs, 0, sizeof mapper_regs);
    mem_build_map();
  }
  // The page each slot shows to data reads and to fetches (0xEE: unmapped).
  static std::vector<int> slots() {
    std::vector<int> seen;
    for (uint16_t base : {0x0000, 0x4000, 0x8000}) {
      const uint8_t read = probe_peek(uint16_t(base + 0x0500));
      seen.push_back(read == 0xFF ? unmapped_id : read);
      seen.push_back(probe_jump(uint16_t(base + 0x2000)));
    }
    return seen;
  }
  std::vector<uint8_t> rom;
};

TEST_F(Mapper, PageRegistersSelectSlotPages) {
  struct Case {
    const char* name;
    int pages;
    std::vector<std::pair<uint16_t, uint8_t>> writes;
    std::vector<int> expected;  // slot 0 read, fetch; slot 1 read, fetch; slot 2 read, fetch
  };
  const int U = unmapped_id;
  const std::vector<Case> cases = {
      {"after a build", 8, {}, {0, 0, 1, 1, 2, 2}},
      {"one page: slots 0 and 1 ignore the registers", 1, {{0xFFFD, 3}, {0xFFFE, 0}}, {0, 0, U, U, U, U}},
      {"one page: slot 2 takes the masked number 0", 1, {{0xFFFF, 7}}, {0, 0, U, U, 0, 0}},
      {"two pages fix slots 0 and 1", 2, {{0xFFFD, 1}, {0xFFFE, 0}, {0xFFFF, 1}}, {0, 0, 1, 1, 1, 1}},
      {"three pages: page 3 is unmapped", 3, {{0xFFFF, 3}}, {0, 0, 1, 1, U, U}},
      {"three pages: page 2", 3, {{0xFFFF, 6}}, {0, 0, 1, 1, 2, 2}},
      {"all slots", 64, {{0xFFFD, 5}, {0xFFFE, 63}, {0xFFFF, 0}}, {5, 5, 63, 63, 0, 0}},
      {"mask applies", 64, {{0xFFFE, 0x45}, {0xFFFF, 0xC1}}, {0, 0, 5, 5, 1, 1}},
      {"past the image under the mask", 5, {{0xFFFE, 0x0E}}, {0, 0, U, U, 2, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    use_rom(c.pages);
    for (auto [address, value] : c.writes) probe_poke(address, value);
    EXPECT_EQ(slots(), c.expected);
  }
}

TEST_F(Mapper, FirstKilobyteStaysOnPageZero) {
  use_rom(64);
  probe_poke(0xFFFD, 5);
  EXPECT_EQ(probe_peek(0x0100), 0);
  EXPECT_EQ(probe_jump(0x0038), unmapped_id);  // page 0's routine, not page 5's bytes
  EXPECT_EQ(probe_peek(0x03FF), 0);
  EXPECT_EQ(probe_peek(0x0400), 5);
  EXPECT_EQ(probe_peek(0x3FFF), 5);
}

TEST_F(Mapper, RegistersReadBackUnmaskedAndSurviveReset) {
  use_rom(8);
  probe_poke(0xFFFE, 0x45);
  EXPECT_EQ(probe_peek(0xFFFE), 0x45);
  EXPECT_EQ(probe_peek(0xDFFE), 0x45);
  EXPECT_EQ(mapper_regs[2], 0x05);
  machine_reset();  // the map shows pages 0, 1, 2 again; the registers are kept
  EXPECT_EQ(mapper_regs[2], 0x05);
  EXPECT_EQ(slots(), (std::vector<int>{0, 0, 1, 1, 2, 2}));
}

TEST_F(Mapper, CartRamInSlotTwo) {
  use_rom(8);
  memset(cart_ram, 0x30, mem_page_size);
  memset(cart_ram + mem_page_size, 0x31, mem_page_size);
  probe_plant_id(cart_ram, 0xC0);
  probe_plant_id(cart_ram + mem_page_size, 0xC1);
  struct Step {
    uint16_t address;
    uint8_t value;
    int read, fetch;  // what slot 2 shows afterwards
  };
  const Step steps[] = {
      {0xFFFF, 3, 3, 3},          {0xFFFC, 0x08, 0x30, 0xC0}, {0xFFFC, 0x0C, 0x31, 0xC1},
      {0xFFFF, 5, 0x31, 0xC1},    {0xFFFC, 0x04, 5, 5},       {0xFFFC, 0x08, 0x30, 0xC0},
      {0xFFFC, 0xF3, 5, 5},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(testing::Message() << std::hex << s.address << "=" << int(s.value));
    probe_poke(s.address, s.value);
    EXPECT_EQ(probe_peek(0x8500), s.read);
    EXPECT_EQ(probe_jump(0xA000), s.fetch);
  }
}

TEST_F(Mapper, CartRamWritesLandInTheSelectedPageEvenUnderRom) {
  use_rom(8);
  memset(cart_ram, 0, sizeof cart_ram);
  probe_poke(0x9000, 0x77);  // ROM in slot 2
  EXPECT_EQ(cart_ram[0x1000], 0x77);
  EXPECT_EQ(cart_ram_pages_used, 1);
  EXPECT_EQ(probe_peek(0x9000), 2);
  probe_poke(0xFFFC, 0x08);
  EXPECT_EQ(probe_peek(0x9000), 0x77);
  probe_poke(0xBFFF, 0x5B);
  EXPECT_EQ(probe_peek(0xBFFF), 0x5B);
  EXPECT_EQ(cart_ram[0x3FFF], 0x5B);
  probe_poke(0xFFFC, 0x0C);
  probe_poke(0x8000, 0x99);
  EXPECT_EQ(cart_ram[0x4000], 0x99);
  EXPECT_EQ(cart_ram_pages_used, 2);
}

TEST_F(Mapper, RomIgnoresWritesAndWorkRamIsMirrored) {
  use_rom(8);
  for (uint16_t a : {0x0000, 0x0100, 0x03FF, 0x0400, 0x3FFF, 0x4000, 0x7FFF}) probe_poke(a, 0x42);
  EXPECT_EQ(probe_peek(0x0100), 0);
  EXPECT_EQ(probe_peek(0x0400), 0);
  EXPECT_EQ(probe_peek(0x7FFF), 1);
  EXPECT_EQ(rom[0x0100], 0);
  probe_poke(0xC123, 0x11);
  EXPECT_EQ(probe_peek(0xE123), 0x11);
  probe_poke(0xFFFB, 0x22);
  EXPECT_EQ(probe_peek(0xDFFB), 0x22);
  EXPECT_EQ(mapper_regs[0], 0);
}

TEST_F(Mapper, PortsReachTheBus) {
  use_rom(1);
  country = 1;
  probe_run({0x3E, 0x55,        // LD A,0x55
             0xD3, 0x3F,        // OUT (0x3F),A
             0xDB, 0xDD,        // IN A,(0xDD)
             0x32, 0x00, 0xC0,  // LD (0xC000),A
             0x76});            // HALT
  EXPECT_EQ(work_ram[0], 0xAA);
  country = 0;
}

TEST_F(Mapper, WithoutAnImageEverythingBelowRamReadsFF) {
  use_rom(4);
  rom_image = nullptr;
  rom_page_count = 0;
  rom_bank_mask = 0;
  mem_build_map();
  for (uint16_t a : {0x0000, 0x03FF, 0x0400, 0x4000, 0x8000, 0xBFFF}) EXPECT_EQ(probe_peek(a), 0xFF) << a;
}

}  // namespace
