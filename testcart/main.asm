; Vantorix test cartridge (placeholder until the scenes land): spins forever.
        org 0
        di
        im 1
loop:   jr loop
        ds 16384 - $, 0xFF
