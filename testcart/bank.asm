; A data bank of the test cartridge, assembled once per bank with --equ BANK=n (2-7).
; Bytes 0x0000-0x3EFF hold a pattern that differs from bank to bank, 0x3F00 a stub that
; returns 0xB0 + n in A, 0x3FF0 the tag "BANKn" and 0x3FFF the bank number.

                org 0x8000
                REPT 0x3F00 / 256
                IRP n, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15
                db (BANK * 16 + n) AND 0xFF, (n * 17) XOR BANK, BANK, n, 0x55, 0xAA, BANK XOR 0xFF, n XOR 0xFF
                db BANK, BANK, n, n, 0, 0xFF, BANK * 3, n * 3
                ENDM
                ENDM
                ld a,0xB0 + BANK
                ret
                ds 0xBFF0 - $, 0xFF
                db "BANK", '0' + BANK
                ds 0xBFFF - $, 0xFF
                db BANK
