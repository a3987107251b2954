// Interrupts: acceptance between runs and the cycles it owes, HALT, NMI, the IM 2 vector, the
// EI shadow, the level re-take, a line raised by a handler, reset, and cpu_cycles_done.
#include <vector>

#include "cpu_fixture.h"

namespace {
uint32_t reg(int index) { return cpu_register(index); }

TEST_F(Cpu, InterruptBetweenRunsIsTakenAtOnceAndOwesItsCycles) {
  struct row {
    const char* name;
    int im;
    bool iff1;
    bool halted;
    bool nmi;
    uint8_t vector;
    int owed;
    uint16_t pc;  // after acceptance
  } rows[] = {
      {"IM 0 with 0xFF runs RST 38", 0, true, false, false, 0xFF, 13, 0x0038},
      {"IM 0 runs the RST the vector encodes", 0, true, false, false, 0xD7, 13, 0x0010},
      {"IM 1", 1, true, false, false, 0x00, 13, 0x0038},
      {"IM 2 through the word at I*256+vector", 2, true, false, false, 0x34, 19, 0x5678},
      {"IM 1 leaves HALT", 1, true, true, false, 0xFF, 13, 0x0038},
      {"disabled: nothing happens", 1, false, false, false, 0xFF, 0, 0x0100},
      {"NMI with interrupts disabled", 1, false, false, true, 0, 11, 0x0066},
      {"NMI leaves HALT", 2, true, true, true, 0, 11, 0x0066},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    SetUp();
    poke(0x1234, {0x78, 0x56});
    cpu_set_register(cpu_reg_i, 0x12);
    cpu_set_register(cpu_reg_im, uint32_t(r.im));
    cpu_set_register(cpu_reg_iff1, r.iff1);
    cpu_set_register(cpu_reg_iff2, r.iff1);
    cpu_set_register(cpu_reg_pc, 0x0100);
    cpu_set_register(cpu_reg_halted, r.halted);
    if (r.nmi)
      cpu_nmi();
    else
      cpu_irq_raise(r.vector);
    const bool taken = r.owed != 0;
    EXPECT_EQ(reg(cpu_reg_pc), r.pc);
    EXPECT_EQ(reg(cpu_reg_halted), taken ? 0u : uint32_t(r.halted));
    EXPECT_EQ(reg(cpu_reg_sp), taken ? 0xEFFEu : 0xF000u);
    if (taken) {
      EXPECT_EQ(peek16(0xEFFE), 0x0100);
    }
    EXPECT_EQ(reg(cpu_reg_iff1), 0u);
    if (r.nmi) {
      EXPECT_EQ(reg(cpu_reg_iff2), uint32_t(r.iff1));  // kept for RETN
    }
    EXPECT_EQ(cpu_execute(0), r.owed);  // the owed cycles are charged to the next run
  }
}

TEST_F(Cpu, HaltSpendsTheRunInFourStateStepsUntilAnInterrupt) {
  poke(0x0000, {0x76});  // HALT
  cpu_set_register(cpu_reg_r, 0x80);
  EXPECT_EQ(cpu_execute(100), 100);
  EXPECT_EQ(reg(cpu_reg_pc), 1u);
  EXPECT_EQ(reg(cpu_reg_halted), 1u);
  EXPECT_EQ(reg(cpu_reg_r), 0x80u + 25);  // one M1 per 4 states, bit 7 kept
  EXPECT_EQ(cpu_execute(10), 12);         // whole steps: never less than the budget
  EXPECT_EQ(reg(cpu_reg_pc), 1u);

  cpu_set_register(cpu_reg_im, 1);
  cpu_set_register(cpu_reg_iff1, 1);
  cpu_irq_raise(0xFF);
  EXPECT_EQ(reg(cpu_reg_halted), 0u);
  EXPECT_EQ(reg(cpu_reg_pc), 0x38u);
  EXPECT_EQ(peek16(0xEFFE), 1);  // returns past the HALT
}

// Each program starts at 0 with IM 1, IFF1 clear and the line already asserted; the handler at
// 0x38 is a HALT. The pushed address shows where the interrupt came in.
TEST_F(Cpu, EiEnablesOnlyAfterTheFollowingInstruction) {
  struct row {
    const char* name;
    std::vector<uint8_t> program;
    bool taken;
    uint16_t pushed;
  } rows[] = {
      {"EI; NOP", {0xFB, 0x00, 0x00, 0x00}, true, 2},
      {"EI; EI; NOP", {0xFB, 0xFB, 0x00, 0x00}, true, 3},
      {"EI; LD A,n", {0xFB, 0x3E, 0x01, 0x00}, true, 3},
      {"EI; DI", {0xFB, 0xF3, 0x00, 0x00}, false, 0},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    SetUp();
    memcpy(ram, r.program.data(), r.program.size());
    ram[0x04] = 0x76;  // HALT when not interrupted
    ram[0x38] = 0x76;
    cpu_set_register(cpu_reg_im, 1);
    cpu_irq_raise(0xFF);
    cpu_execute(200);
    EXPECT_EQ(reg(cpu_reg_pc), r.taken ? 0x39u : 0x05u);
    if (r.taken) {
      EXPECT_EQ(peek16(0xEFFE), r.pushed);
    }
  }
}

// Handler at 0x38: INC B; (optionally OUT (0),A, whose port handler lowers the line); EI; RETI.
// Main program: an endless JR $.
void lower_line(uint16_t, uint8_t) { cpu_irq_lower(); }

TEST_F(Cpu, AHeldLineIsTakenAgainOnceInterruptsAreEnabled) {
  struct row {
    const char* name;
    bool handler_lowers;
    bool many;  // taken more than once
  } rows[] = {{"line held", false, true}, {"line released by the handler", true, false}};
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    SetUp();
    cpu_port_out_handler(lower_line);
    poke(0x0100, {0x18, 0xFE});  // JR $
    if (r.handler_lowers)
      poke(0x0038, {0x04, 0xD3, 0x00, 0xFB, 0xED, 0x4D});
    else
      poke(0x0038, {0x04, 0x00, 0x00, 0xFB, 0xED, 0x4D});
    cpu_set_register(cpu_reg_pc, 0x0100);
    cpu_set_register(cpu_reg_im, 1);
    cpu_set_register(cpu_reg_iff1, 1);
    cpu_irq_raise(0xFF);
    cpu_execute(1000);
    const uint32_t count = reg(cpu_reg_bc) >> 8;
    if (r.many)
      EXPECT_GT(count, 10u);
    else
      EXPECT_EQ(count, 1u);
    EXPECT_GE(reg(cpu_reg_sp), 0xEFFEu);  // never nested: the EI shadow covers the RETI
  }
}

void raise_line(uint16_t, uint8_t) { cpu_irq_raise(0xFF); }

TEST_F(Cpu, ALineRaisedByAHandlerIsTakenAtTheNextInstructionBoundary) {
  cpu_port_out_handler(raise_line);
  poke(0x0000, {
                   0xD3, 0x10,  // 0000 OUT (0x10),A  -> raises the line
                   0x06, 0x01,  // 0002 LD B,1        never reached
                   0x76,        // 0004 HALT
               });
  ram[0x38] = 0x76;
  cpu_set_register(cpu_reg_im, 1);
  cpu_set_register(cpu_reg_iff1, 1);
  cpu_execute(100);
  EXPECT_EQ(reg(cpu_reg_pc), 0x39u);
  EXPECT_EQ(peek16(0xEFFE), 0x0002);
  EXPECT_EQ(reg(cpu_reg_bc) >> 8, 0u);
}

TEST_F(Cpu, ResetClearsInterruptStateAndOwedCycles) {
  cpu_set_register(cpu_reg_im, 2);
  cpu_set_register(cpu_reg_iff1, 1);
  cpu_set_register(cpu_reg_iff2, 1);
  cpu_set_register(cpu_reg_pc, 0x1234);
  cpu_nmi();  // 11 cycles owed
  cpu_irq_raise(0xFF);
  cpu_reset();
  EXPECT_EQ(reg(cpu_reg_pc), 0u);
  EXPECT_EQ(reg(cpu_reg_iff1), 0u);
  EXPECT_EQ(reg(cpu_reg_iff2), 0u);
  EXPECT_EQ(reg(cpu_reg_im), 0u);
  EXPECT_EQ(reg(cpu_reg_irq_line), 0u);
  EXPECT_EQ(cpu_execute(0), 0);
}

// Handlers see the cycles of the current run before the instruction that calls them.
int seen_cycles = -1;  // cpu_cycles_done() inside the last handler call
uint8_t seen_read(uint16_t) {
  seen_cycles = cpu_cycles_done();
  return 0;
}
void seen_write(uint16_t, uint8_t) { seen_cycles = cpu_cycles_done(); }

TEST_F(Cpu, HandlersSeeTheCyclesBeforeTheCurrentInstruction) {
  struct row {
    const char* name;
    std::vector<uint8_t> program;  // placed after NOP; NOP
    bool separate_run;             // the NOPs ran in a run of their own
    int expected;
  } rows[] = {
      {"read handler", {0x3A, 0x00, 0x80}, false, 8},   // LD A,(0x8000)
      {"write handler", {0x32, 0x00, 0x80}, false, 8},  // LD (0x8000),A
      {"port in", {0xDB, 0x00}, false, 8},              // IN A,(0)
      {"port out", {0xD3, 0x00}, false, 8},             // OUT (0),A
      {"counted from the start of the run", {0xD3, 0x00}, true, 0},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    SetUp();
    cpu_memmap_begin();
    cpu_page_fetch(0x0000, 0x7FFF, ram);
    cpu_range_read(0x8000, 0x80FF, cpu_range_handler, reinterpret_cast<const void*>(&seen_read));
    cpu_range_write(0x8000, 0x80FF, cpu_range_handler, reinterpret_cast<void*>(&seen_write));
    cpu_memmap_end();
    cpu_port_in_handler([](uint16_t port) { return seen_read(port); });
    cpu_port_out_handler(seen_write);
    memcpy(ram + 2, r.program.data(), r.program.size());
    seen_cycles = -1;
    if (r.separate_run) {
      cpu_execute(8);
      cpu_execute(1);
    } else {
      cpu_execute(9);
    }
    EXPECT_EQ(seen_cycles, r.expected);
    EXPECT_EQ(cpu_cycles_done(), 0);  // outside a run
  }
}
}  // namespace
