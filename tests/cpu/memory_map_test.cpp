// The memory map: defaults after begin, range priority, ranges ending inside a page, page
// pointers replacing handlers, and a remap by a write handler in the middle of a run.
#include <algorithm>
#include <vector>

#include "cpu_fixture.h"

namespace {
uint8_t code[256];      // fetched at 0x0000-0x00FF
uint8_t buffer_x[256];  // read range 0x2000-0x20FF (second) and write range 0x3000-0x30FF (second)
uint8_t buffer_y[256];  // read range 0x2100-0x217F, write range 0x3180-0x31FF
std::vector<uint16_t> handler_writes;  // addresses the write handler saw

uint8_t read_handler(uint16_t a) { return uint8_t(0xA0 ^ (a & 0xFF)); }
void write_handler(uint16_t a, uint8_t) { handler_writes.push_back(a); }

void build_probe_map() {
  cpu_memmap_begin();
  cpu_page_fetch(0x0000, 0x00FF, code);
  cpu_range_read(0x2000, 0x2080, cpu_range_handler, reinterpret_cast<const void*>(&read_handler));
  cpu_range_read(0x2000, 0x20FF, cpu_range_buffer, buffer_x);
  cpu_range_read(0x2100, 0x217F, cpu_range_buffer, buffer_y);
  cpu_range_write(0x3000, 0x3010, cpu_range_handler, reinterpret_cast<void*>(&write_handler));
  cpu_range_write(0x3000, 0x30FF, cpu_range_buffer, buffer_x);
  cpu_range_write(0x3180, 0x31FF, cpu_range_buffer, buffer_y);
  cpu_memmap_end();
}

// LD A,(nn); HALT at 0 and one run.
uint8_t read_through_cpu(uint16_t a) {
  code[0] = 0x3A, code[1] = uint8_t(a), code[2] = uint8_t(a >> 8), code[3] = 0x76;
  cpu_reset();
  cpu_execute(20);
  return uint8_t(cpu_register(cpu_reg_af) >> 8);
}

// LD A,v; LD (nn),A; HALT.
void write_through_cpu(uint16_t a, uint8_t v) {
  const uint8_t program[] = {0x3E, v, 0x32, uint8_t(a), uint8_t(a >> 8), 0x76};
  memcpy(code, program, sizeof program);
  cpu_reset();
  cpu_execute(30);
}

TEST(MemoryMap, ReadsFollowTheFirstRangeHoldingTheAddress) {
  build_probe_map();
  for (int i = 0; i < 256; ++i) buffer_x[i] = uint8_t(i + 1), buffer_y[i] = uint8_t(i ^ 0x33);
  struct row {
    const char* name;
    uint16_t address;
    uint8_t expected;
  } rows[] = {
      {"handler registered first wins over the buffer", 0x2010, 0xA0 ^ 0x10},
      {"handler's last address", 0x2080, 0xA0 ^ 0x80},
      {"buffer just past the handler's end", 0x2081, 0x82},
      {"buffer at the page's end", 0x20FF, 0x00},
      {"range ending inside a page: inside", 0x217F, 0x7F ^ 0x33},
      {"range ending inside a page: past its end", 0x2180, 0xFF},
      {"no range at all", 0x5000, 0xFF},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(read_through_cpu(r.address), r.expected);
  }
}

TEST(MemoryMap, WritesFollowTheFirstRangeHoldingTheAddress) {
  build_probe_map();
  struct row {
    const char* name;
    uint16_t address;
    bool to_handler;
    uint8_t* buffer_byte;  // where the byte must land, or null
  } rows[] = {
      {"handler registered first wins", 0x3005, true, nullptr},
      {"buffer past the handler's end", 0x3011, false, &buffer_x[0x11]},
      {"range starting inside a page: inside", 0x3180, false, &buffer_y[0]},
      {"range starting inside a page: before its start", 0x317F, false, nullptr},
      {"no range: dropped", 0x6000, false, nullptr},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    memset(buffer_x, 0, sizeof buffer_x);
    memset(buffer_y, 0, sizeof buffer_y);
    handler_writes.clear();
    write_through_cpu(r.address, 0x5A);
    EXPECT_EQ(handler_writes, r.to_handler ? std::vector<uint16_t>{r.address} : std::vector<uint16_t>{});
    const int landed =
        std::count(buffer_x, buffer_x + 256, 0x5A) + std::count(buffer_y, buffer_y + 256, 0x5A);
    EXPECT_EQ(landed, r.buffer_byte ? 1 : 0);
    if (r.buffer_byte) {
      EXPECT_EQ(*r.buffer_byte, 0x5A);
    }
  }
}

uint8_t port_probe(uint16_t) { return 0x12; }

TEST(MemoryMap, BeginEmptiesTheMapAndPagesReplaceReadHandlers) {
  build_probe_map();
  cpu_port_in_handler(port_probe);
  cpu_memmap_begin();  // again: everything from before is gone
  cpu_page_fetch(0x0000, 0x00FF, code);
  cpu_memmap_end();
  EXPECT_EQ(read_through_cpu(0x2010), 0xFF);
  code[0] = 0xDB, code[1] = 0x00, code[2] = 0x76;  // IN A,(0); HALT
  cpu_reset();
  cpu_execute(20);
  EXPECT_EQ(cpu_register(cpu_reg_af) >> 8, 0xFFu);

  build_probe_map();
  static uint8_t page[256];
  page[0x10] = 0x77;
  cpu_page_read(0x2000, 0x20FF, page);
  EXPECT_EQ(read_through_cpu(0x2010), 0x77);  // the handler registered first no longer answers
}

// Slot 0x4000-0x7FFF shows bank A or B; a write to 0xFFFF selects by value, from inside the run.
uint8_t bank_a[0x4000], bank_b[0x4000];
void select_bank(uint16_t, uint8_t value) {
  const uint8_t* bank = value ? bank_b : bank_a;
  cpu_page_fetch(0x4000, 0x7FFF, bank);
  cpu_page_read(0x4000, 0x7FFF, bank);
}

TEST(MemoryMap, AWriteHandlerRemapsForTheVeryNextAccess) {
  poke(0, {
              0x3E, 0x00,        // 0000 LD A,value (patched per row)
              0x32, 0xFF, 0xFF,  // 0002 LD (0xFFFF),A  -> remap
              0x3A, 0x01, 0x40,  // 0005 LD A,(0x4001)  data read through the new page
              0xC3, 0x00, 0x40,  // 0008 JP 0x4000       fetch through the new page
          });
  const uint8_t slot_code_a[] = {0x06, 0x11, 0x76}, slot_code_b[] = {0x06, 0x22, 0x76};  // LD B,n; HALT
  memcpy(bank_a, slot_code_a, 3);
  memcpy(bank_b, slot_code_b, 3);
  struct row {
    const char* name;
    uint8_t value;
    uint8_t expected;  // A and B after the run
  } rows[] = {{"bank B selected", 1, 0x22}, {"bank A selected", 0, 0x11}};
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    cpu_memmap_begin();
    cpu_page_fetch(0x0000, 0x3FFF, ram);
    cpu_page_read(0x0000, 0x3FFF, ram);
    cpu_range_write(0xFF00, 0xFFFF, cpu_range_handler, reinterpret_cast<void*>(&select_bank));
    cpu_memmap_end();
    select_bank(0, uint8_t(1 - r.value));  // start on the other bank
    ram[1] = r.value;
    cpu_reset();
    cpu_execute(100);
    EXPECT_EQ(cpu_register(cpu_reg_af) >> 8, r.expected);
    EXPECT_EQ(cpu_register(cpu_reg_bc) >> 8, r.expected);
    EXPECT_EQ(cpu_register(cpu_reg_halted), 1u);
  }
}
}  // namespace

// Instructions whose operands run past 0xFFFF into page 0, with page 0 fetched from a buffer of
// its own so the bytes are not simply contiguous in one block.
TEST_F(Cpu, OperandsWrapPastTheTopOfMemoryIntoPageZero) {
  static uint8_t page_zero[256];
  struct Case {
    const char* name;
    uint16_t start;
    std::vector<uint8_t> bytes;  // from start on, wrapping into page_zero
    uint16_t pc;                 // after one instruction
    int reg;                     // a register to check
    uint16_t value;
  };  // after a reset F is 0xFF, so NZ fails
  const Case cases[] = {
      {"LD A,n", 0xFFFF, {0x3E, 0x5A}, 0x0001, cpu_reg_af, 0x5AFF},
      {"LD BC,nn", 0xFFFE, {0x01, 0x34, 0x12}, 0x0001, cpu_reg_bc, 0x1234},
      {"LD BC,nn", 0xFFFF, {0x01, 0x34, 0x12}, 0x0002, cpu_reg_bc, 0x1234},
      {"JR e", 0xFFFF, {0x18, 0x02}, 0x0003, cpu_reg_memptr, 0x0003},
      {"JR NZ,e not taken", 0xFFFF, {0x20, 0x02}, 0x0001, cpu_reg_pc, 0x0001},
      {"CALL nn", 0xFFFF, {0xCD, 0x00, 0x40}, 0x4000, cpu_reg_sp, 0xEFFE},
      {"LD A,(IX+d)", 0xFFFE, {0xDD, 0x7E, 0x01}, 0x0001, cpu_reg_af, 0x77FF},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    memset(page_zero, 0, sizeof page_zero);
    cpu_page_fetch(0x0000, 0x00FF, page_zero);
    cpu_reset();
    cpu_set_register(cpu_reg_sp, 0xF000);
    cpu_set_register(cpu_reg_ix, 0x3000);
    ram[0x3001] = 0x77;
    unsigned at = c.start;
    for (uint8_t b : c.bytes) {
      (at < 0x10000 ? ram[at] : page_zero[at - 0x10000]) = b;
      ++at;
    }
    cpu_set_register(cpu_reg_pc, c.start);
    cpu_execute(1);
    EXPECT_EQ(cpu_register(cpu_reg_pc), c.pc);
    EXPECT_EQ(cpu_register(c.reg), c.value);
  }
  EXPECT_EQ(peek16(0xEFFE), 0x0002);  // CALL's return address, wrapped
}
