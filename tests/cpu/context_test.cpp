// The context block: store, load and continue must give the same machine as running on; and
// arbitrary byte programs run through every path without undefined behaviour.
#include <vector>

#include "cpu_fixture.h"

namespace {
std::vector<uint32_t> all_registers() {
  std::vector<uint32_t> values;
  for (int i = 0; i < cpu_reg_count; ++i) values.push_back(cpu_register(i));
  return values;
}

// A busy main loop with IM 1 interrupts: the handler counts in RAM, lowers nothing, and
// returns with EI; RETI, so a held line is taken again.
void load_program() {
  poke(0x0000, {
                   0x31, 0x00, 0xF0,  // 0000 LD SP,0xF000
                   0xED, 0x56,        // 0003 IM 1
                   0x21, 0x00, 0xC0,  // 0005 LD HL,0xC000
                   0x7E,              // 0008 loop: LD A,(HL)
                   0x8C,              // 0009 ADC A,H
                   0x77,              // 000A LD (HL),A
                   0x2C,              // 000B INC L
                   0x37,              // 000C SCF
                   0x3F,              // 000D CCF
                   0x18, 0xF8,        // 000E JR loop
               });
  poke(0x0038, {0xF5, 0x3A, 0x00, 0xD0, 0x3C, 0x32, 0x00, 0xD0, 0xF1, 0xFB, 0xED, 0x4D});
  // 0038 PUSH AF; LD A,(0xD000); INC A; LD (0xD000),A; POP AF; EI; RETI
}

TEST_F(Cpu, StoreLoadAndContinueGiveTheSameMachine) {
  struct row {
    const char* name;
    void (*prepare)();  // runs after the program has started
  } rows[] = {
      {"in the middle of the program", [] { cpu_execute(1234); }},
      {"right after EI with the line held",
       [] {
         ram[0x0010] = 0xFB;  // EI; then the loop again
         ram[0x0011] = 0x18, ram[0x0012] = 0xF5;
         cpu_set_register(cpu_reg_pc, 0x0010);
         cpu_irq_raise(0xFF);
         cpu_execute(1);
       }},
      {"halted with an interrupt's cycles owed",
       [] {
         ram[0x0013] = 0x76;  // HALT
         cpu_set_register(cpu_reg_pc, 0x0013);
         cpu_set_register(cpu_reg_iff1, 1);
         cpu_execute(40);
         cpu_irq_raise(0xFF);
       }},
      {"NMI owed", [] { cpu_nmi(); }},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    SetUp();
    load_program();
    cpu_execute(100);
    r.prepare();

    std::vector<uint8_t> context(cpu_context_size());
    cpu_context_store(context.data());
    const std::vector<uint32_t> stored_registers = all_registers();
    const std::vector<uint8_t> stored_ram(ram, ram + sizeof ram);
    int ran_on = 0;
    for (int i = 0; i < 20; ++i) ran_on += cpu_execute(228);
    const std::vector<uint32_t> registers_on = all_registers();
    const std::vector<uint8_t> ram_on(ram, ram + sizeof ram);

    cpu_reset();
    cpu_irq_lower();
    memcpy(ram, stored_ram.data(), sizeof ram);
    cpu_context_load(context.data());
    EXPECT_EQ(all_registers(), stored_registers);
    int ran_again = 0;
    for (int i = 0; i < 20; ++i) ran_again += cpu_execute(228);
    EXPECT_EQ(ran_again, ran_on);
    EXPECT_EQ(all_registers(), registers_on);
    EXPECT_TRUE(std::vector<uint8_t>(ram, ram + sizeof ram) == ram_on);
  }
}

uint32_t lcg_state = 1;  // pseudo-random sequence of the fuzz test
uint32_t next_random() {
  lcg_state = lcg_state * 1664525u + 1013904223u;
  return lcg_state >> 8;
}
uint8_t bank[2][0x4000];  // paged into 0x8000-0xBFFF by writes to 0xFF00-0xFFFF
uint8_t random_read(uint16_t) { return uint8_t(next_random()); }
void page_bank(uint16_t, uint8_t value) {
  cpu_page_fetch(0x8000, 0xBFFF, bank[value & 1]);
  cpu_page_read(0x8000, 0xBFFF, bank[value & 1]);
}
void ignore_out(uint16_t, uint8_t value) {
  if (value == 0x5A) cpu_irq_raise(uint8_t(next_random()));
}

// Random bytes everywhere, random registers, handlers that remap pages and raise interrupts
// mid-run: every run must end with at least its budget spent and the state in range.
TEST_F(Cpu, RandomByteProgramsRunSafely) {
  for (uint8_t& b : ram) b = uint8_t(next_random());
  for (auto& page : bank)
    for (uint8_t& b : page) b = uint8_t(next_random());
  cpu_memmap_begin();
  cpu_page_fetch(0x0000, 0x7FFF, ram);
  cpu_page_fetch(0xC000, 0xFFFF, ram + 0xC000);
  cpu_range_read(0x4000, 0x40FF, cpu_range_handler, reinterpret_cast<const void*>(&random_read));
  cpu_range_read(0x0000, 0x7FFF, cpu_range_buffer, ram);
  cpu_range_read(0xC000, 0xFFFF, cpu_range_buffer, ram + 0xC000);
  cpu_range_write(0xC000, 0xFEFF, cpu_range_buffer, ram + 0xC000);
  cpu_range_write(0xFF00, 0xFFFF, cpu_range_handler, reinterpret_cast<void*>(&page_bank));
  cpu_range_write(0x2010, 0x21F0, cpu_range_buffer, ram + 0x2010);
  cpu_memmap_end();
  cpu_port_in_handler(random_read);
  cpu_port_out_handler(ignore_out);
  page_bank(0, 0);

  for (int round = 0; round < 20000; ++round) {
    if (round % 100 == 0) {
      for (int i = 0; i < cpu_reg_count; ++i) cpu_set_register(i, next_random());
      cpu_irq_lower();
    }
    switch (next_random() % 16) {
      case 0: cpu_irq_raise(uint8_t(next_random())); break;
      case 1: cpu_irq_lower(); break;
      case 2: cpu_nmi(); break;
      default: break;
    }
    const int budget = int(next_random() % 700);
    ASSERT_GE(cpu_execute(budget), budget);
    ASSERT_LE(cpu_register(cpu_reg_im), 2u);
    ASSERT_LE(cpu_register(cpu_reg_pc), 0xFFFFu);
  }
}
}  // namespace

namespace {
// Port traffic with the cycle count each access saw.
struct port_access {
  uint16_t port;
  uint8_t value;
  int cycles;
  bool operator==(const port_access&) const = default;
};
std::vector<port_access> port_log;  // accesses of the current run
uint8_t logged_in(uint16_t port) {
  port_log.push_back({port, uint8_t(port >> 3), cpu_cycles_done()});
  return uint8_t(port >> 3);
}
void logged_out(uint16_t port, uint8_t value) { port_log.push_back({port, value, cpu_cycles_done()}); }

struct machine_after {
  std::vector<uint32_t> registers;
  std::vector<uint8_t> memory;
  std::vector<port_access> ports;
  int cycles;
};

// Runs `program` at 0 for `total` states, either in one run or one instruction per run. Port
// stamps are made relative to the whole, so both ways must see the same numbers.
machine_after run_block(const std::vector<uint8_t>& program, bool stepwise, int total) {
  memset(ram, 0, sizeof ram);
  for (int i = 0; i < 0x100; ++i) ram[0x4000 + i] = uint8_t(i * 7);
  memcpy(ram, program.data(), program.size());
  cpu_reset();
  for (int pair : {cpu_reg_af, cpu_reg_bc, cpu_reg_de, cpu_reg_hl}) cpu_set_register(pair, 0);
  cpu_set_register(cpu_reg_sp, 0xF000);
  cpu_port_in_handler(logged_in);
  cpu_port_out_handler(logged_out);
  machine_after m;
  int cycles = 0;
  while (cycles < total) {
    port_log.clear();
    const int ran = cpu_execute(stepwise ? 1 : total - cycles);
    for (port_access& p : port_log) p.cycles += cycles;
    m.ports.insert(m.ports.end(), port_log.begin(), port_log.end());
    cycles += ran;
  }
  m.registers = all_registers();
  m.memory.assign(ram, ram + sizeof ram);
  m.cycles = cycles;
  return m;
}

// Block instructions repeat in place while a run lasts; that must match running them one
// iteration per run, cycle stamps of the port accesses and the refresh register included.
TEST_F(Cpu, RepeatingBlockInstructionsMatchSteppingThem) {
  struct row {
    const char* name;
    std::vector<uint8_t> program;  // set up HL, DE, BC, A; the block instruction; HALT
  } rows[] = {
      {"LDIR", {0x21, 0x00, 0x40, 0x11, 0x00, 0x50, 0x01, 0x40, 0x00, 0xED, 0xB0, 0x76}},
      {"LDDR", {0x21, 0x3F, 0x40, 0x11, 0x3F, 0x50, 0x01, 0x40, 0x00, 0xED, 0xB8, 0x76}},
      {"CPIR", {0x21, 0x00, 0x40, 0x3E, 0xB6, 0x01, 0x00, 0x01, 0xED, 0xB1, 0x76}},
      {"INIR", {0x21, 0x00, 0x50, 0x01, 0xBE, 0x30, 0xED, 0xB2, 0x76}},
      {"OTDR", {0x21, 0x3F, 0x40, 0x01, 0xBE, 0x30, 0xED, 0xBB, 0x76}},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    const machine_after whole = run_block(r.program, false, 1500);
    const machine_after stepped = run_block(r.program, true, 1500);
    EXPECT_EQ(whole.cycles, stepped.cycles);
    EXPECT_EQ(whole.registers, stepped.registers);
    EXPECT_TRUE(whole.memory == stepped.memory);
    EXPECT_TRUE(whole.ports == stepped.ports);
    EXPECT_EQ(whole.registers[cpu_reg_halted], 1u);  // the block finished within the run
  }
}
}  // namespace

// A run that ends while a block instruction repeats leaves it mid-way; flags, MEMPTR, PC and R
// there must be those of stepping it to the same point.
TEST_F(Cpu, ABlockCutByTheEndOfARunMatchesSteppingIt) {
  const std::vector<uint8_t> programs[] = {
      {0x21, 0x00, 0x40, 0x11, 0x00, 0x50, 0x01, 0x40, 0x00, 0xED, 0xB0, 0x76},  // LDIR
      {0x21, 0x3F, 0x40, 0x11, 0x3F, 0x50, 0x01, 0x40, 0x00, 0xED, 0xB8, 0x76},  // LDDR
      {0x21, 0x00, 0x40, 0x01, 0xBE, 0x30, 0xED, 0xB3, 0x76},                    // OTIR
      {0x21, 0x3F, 0x40, 0x01, 0xBE, 0x30, 0xED, 0xBB, 0x76},                    // OTDR
      {0x21, 0x00, 0x50, 0x01, 0xBE, 0x30, 0xED, 0xB2, 0x76},                    // INIR
  };
  for (const std::vector<uint8_t>& program : programs) {
    for (int total : {250, 333}) {
      SCOPED_TRACE(testing::Message() << "opcode ED " << std::hex << int(program[program.size() - 2])
                                      << " for " << std::dec << total);
      const machine_after whole = run_block(program, false, total);
      const machine_after stepped = run_block(program, true, total);
      EXPECT_EQ(whole.cycles, stepped.cycles);
      EXPECT_EQ(whole.registers, stepped.registers);
      EXPECT_TRUE(whole.memory == stepped.memory);
      EXPECT_TRUE(whole.ports == stepped.ports);
      EXPECT_EQ(whole.registers[cpu_reg_halted], 0u);  // still inside the block
    }
  }
}

// On its last count a repeating block instruction is its single form: LDIR with BC = 1 is LDI.
TEST_F(Cpu, ARepeatOnItsLastCountIsItsSingleForm) {
  struct row {
    uint8_t single, repeating;
  } rows[] = {{0xA0, 0xB0}, {0xA8, 0xB8}, {0xA1, 0xB1}, {0xA9, 0xB9},
              {0xA2, 0xB2}, {0xAA, 0xBA}, {0xA3, 0xB3}, {0xAB, 0xBB}};
  for (const row& r : rows) {
    SCOPED_TRACE(testing::Message() << "opcode ED " << std::hex << int(r.repeating));
    auto program = [](uint8_t op) {  // HL, DE, BC = 1 or B = 1 with C = 0xBE, A; the block instruction
      const uint8_t c = (op & 2) ? 0xBE : 0x01, b = (op & 2) ? 0x01 : 0x00;
      return std::vector<uint8_t>{0x21, 0x10, 0x40, 0x11, 0x00, 0x50, 0x01, c, b, 0x3E, 0x70, 0xED, op, 0x76};
    };
    machine_after single = run_block(program(r.single), false, 200);
    const machine_after repeating = run_block(program(r.repeating), false, 200);
    EXPECT_EQ(single.cycles, repeating.cycles);
    EXPECT_EQ(single.registers, repeating.registers);
    single.memory[12] = repeating.memory[12];  // the opcode itself
    EXPECT_TRUE(single.memory == repeating.memory);
    EXPECT_TRUE(single.ports == repeating.ports);
  }
}
