; Vantorix test cartridge
;
; A 128 KB cartridge (eight 16 KB banks) that checks the machine at start-up and then shows
; a fixed sequence of scenes. This file holds banks 0 and 1; bank.asm makes banks 2-7.
;
; Scene schedule. Frames are counted from the reset: frame K is the picture after the K-th
; completed frame. Scene k (0-10) covers frames 8 + 32k to 39 + 32k; the sound scene follows
; for 200 frames and the busy scene then runs for good. "sf" below is the frame within the
; scene (frame - first frame of the scene); its first frame or two belong to the set-up
; (display off), so pictures are best taken from sf 4 on.
;
;   scene  frames    what it shows
;   0      8-39      SYSTEM: ROM banks 0-7 checked in slots 0, 1 and 2, the page mask,
;                    cart RAM pages 0 and 1, the battery run counter, the region answer,
;                    line and frame interrupt counts, pause NMIs, the controller ports
;   1      40-71     H SCROLL: sf 0-7 h = 0, sf 8-15 h = 3, sf 16-23 h = 8, sf 24-31 h = 43
;   2      72-103    V SCROLL: sf 0-7 v = 0, 8-15 v = 100, 16-23 v = 216 (wraps at 224),
;                    24-31 v = 240 (same as 16)
;   3      104-135   SCROLL LOCKS: h = 37, v = 50; sf 0-15 locks off, sf 16-31 top 16 lines
;                    and right 8 columns locked
;   4      136-167   TILES: flips (none, H, V, HV), both palettes, priority tiles with
;                    sprites moving behind and in front
;   5      168-199   SPRITES 8 X 8 at the edges (first line Y + 1, wrapping from Y 255 to
;                    the top): sf 0-9 plain, sf 10-19 shifted 8 left, sf 20-31 left column
;                    hidden
;   6      200-231   SPRITES 8 X 16: sf 0-15 patterns from tiles 256-511, sf 16-23 from 0-255,
;                    sf 24-31 the same zoomed
;   7      232-263   MANY SPRITES: 16 on one line (eight shown), 16 staggered, a Y of 208
;                    ending the table; the overflow bit (status bit 6) seen
;   8      264-295   COLLISION: sf 0-15 two discs overlap (hit expected), sf 16-31 two
;                    half-tiles touch without opaque overlap (no hit expected)
;   9      296-327   RASTER: line interrupt every 16 lines changes h scroll and colour 0
;   10     328-359   DISPLAY OFF: sf 0-7 pattern A, then pattern B with the display off on
;                    lines 64-127, which show four bands of backdrop colours
;   11     360-559   SOUND (see sound.inc for the steps and their frames)
;   12     560-      BUSY: scrolling in both directions, 64 moving sprites, a raster split and
;                    an arpeggio; it never ends (for benchmarks)
;
; Controls: button 1 starts the next scene at once (after the busy scene comes scene 0 again);
; button 2 held at frame 7 skips straight to the busy scene (e.g. --input 0-8:2). The whole
; machine's benchmark on the busy scene:
;   vantorix --headless --bench --frames 20000 --input 0-8:2 vantorix_test.sms
;
; Battery RAM: cart RAM page 0 holds "VTX0" and the run counter (16 bits, little-endian) at
; offsets 0-5, page 1 the same with "VTX1"; every start adds 1 to the counter, so the .srm
; file is 32 KB with the counter at byte offsets 4 and 16388.

                include "hardware.inc"

FIRST_FRAME     equ 8
VIDEO_LEN       equ 32
SOUND_LEN       equ 200
SCENES          equ 13
BUSY_SCENE      equ 12

; ---------------------------------------------------------------- fixed first kilobyte
; Everything the interrupts run lives below 0x0400, which slot 0 paging never moves.

                org 0x0000
                di
                im 1
                ld sp,STACK
                jp boot

                org 0x0038
irq:            push af
                in a,(VDP_CTRL)             ; acknowledges the interrupt
                ld (irq_status),a
                push hl
                rla                         ; no frame flag: the line counter interrupted
                jr c,irq_frame
                ld hl,(line_vec)            ; the scene's line routine may use AF and HL
                call call_hl
                ld hl,line_irqs
                inc (hl)
                jr irq_frame

                org 0x0066
nmi:            push af
                ld a,(pause_count)
                inc a
                ld (pause_count),a
                pop af
                retn

irq_frame:      ld a,(irq_status)
                ld hl,stat_acc
                or (hl)
                ld (hl),a
                ld a,(irq_status)
                rla
                jr nc,irq_done
                in a,(VCOUNT)
                ld (frame_v),a
                ld hl,(frame_no)
                inc hl
                ld (frame_no),hl
                ld a,(line_irqs)
                ld (line_irqs_last),a
                xor a
                ld (line_irqs),a
irq_done:       pop hl
                pop af
                ei
                reti

call_hl:        jp (hl)
line_ret:       ret                         ; line routine of scenes without one

; Counts line interrupts and notes the V counter at the first one of a frame (scene 0)
line_count:     ld a,(line_irqs)
                or a
                ret nz
                in a,(VCOUNT)
                ld (line_first_v),a
                ret

; The slot checker, copied to RAMCODE and run from there, since paging slot 0 moves the
; code above 0x0400. In: chk_base = high byte of the slot's first address, DE = its mapper
; register. Out: C bit n set when bank n shows its signature byte, its "BANK" tag and its
; code stub. Leaves bank 0 in the slot.
slot_check:     ld c,0
                ld b,7
_bank:          ld a,b
                ld (de),a
                ld a,(chk_base)
                add a,0x3F
                ld h,a
                ld l,0xFF
                ld a,(hl)                   ; signature byte = bank number
                cp b
                jr nz,_fail
                ld l,0xF0
                ld a,(hl)
                cp 'B'
                jr nz,_fail
                inc l
                ld a,(hl)
                cp 'A'
                jr nz,_fail
                inc l
                ld a,(hl)
                cp 'N'
                jr nz,_fail
                inc l
                ld a,(hl)
                cp 'K'
                jr nz,_fail
                ld l,0                      ; run the stub at 0x3F00 of the bank
                push bc
                push de
                ld bc,RAMCODE + (_back - slot_check)
                push bc
                jp (hl)
_back:          pop de
                pop bc
                sub 0xB0
                cp b
                jr nz,_fail
                scf
                jr _next
_fail:          or a
_next:          rl c
                dec b
                jp p,RAMCODE + (_bank - slot_check)
                ret
SLOT_CHECK_SIZE equ $ - slot_check

                IF $ > 0x0400
                .ERROR fixed kilobyte overflows
                ENDIF

; ---------------------------------------------------------------- start-up

boot:           ld hl,0xC000                ; clear the variables
                ld de,0xC001
                ld bc,VARS_SIZE - 1
                ld (hl),0
                ldir
                ld hl,line_ret
                ld (line_vec),hl
                call region_check           ; before line 192 replaces the answer
                ld hl,vdp_init
                ld b,vdp_init_end - vdp_init
                ld c,VDP_CTRL
                otir
                call vdp_checks
                ld a,R0_BASE
                ld (reg0_val),a
                ld a,R1_ON
                ld (reg1_val),a
                ei
                call bank_checks
                call cart_ram_check
                call vram_load
_wait:          call wait_frame             ; the schedule starts at FIRST_FRAME
                ld hl,(frame_no)
                ld de,FIRST_FRAME - 1
                or a
                sbc hl,de
                jr c,_wait
                in a,(PAD_DC)
                ld (pad_now),a
                ld (pad_prev),a
                ld hl,(frame_no)
                inc hl
                ld (target),hl
                jr main_start

vdp_init:       db R0_BASE, 0x80, R1_OFF, 0x81, 0xFF, 0x82, 0xFF, 0x83, 0xFF, 0x84
                db 0xFF, 0x85, 0xFB, 0x86, 0x00, 0x87, 0x00, 0x88, 0x00, 0x89, 0xFF, 0x8A
vdp_init_end:

; ---------------------------------------------------------------- main loop

main_start:     ld a,(pad_now)
                bit PAD_BUTTON2,a
                ld a,0
                jr nz,_first
                ld a,BUSY_SCENE
_first:         call scene_begin
main_loop:      call wait_frame
                ld hl,(frame_no)
                inc hl
                ld (target),hl
                ld a,(pad_now)
                ld (pad_prev),a
                in a,(PAD_DC)
                ld (pad_now),a
                ld b,a                      ; button 1 newly down: next scene
                ld a,(pad_prev)
                cpl
                or b
                bit PAD_BUTTON1,a
                jr z,_next
                ld hl,(scene_end)           ; scheduled end of the scene?
                ld a,h
                or l
                jr z,_run
                ld de,(target)
                ex de,hl
                or a
                sbc hl,de
                jr c,_run
_next:          ld a,(scene)
                inc a
                cp SCENES
                jr c,_begin
                xor a
_begin:         call scene_begin
                jr main_loop
_run:           call scene_frame
                jr main_loop

; Waits for the next frame interrupt by polling, as a game's main loop would
wait_frame:     ld a,(frame_seen)
                ld b,a
_poll:          ld a,(frame_no)
                cp b
                jr z,_poll
                ld (frame_seen),a
                ret

; Starts scene A at frame (target): its schedule, the common set-up and its own set-up. Its
; frame routine first runs in the blanking time after the next frame interrupt, so sf 0
; (and sf 1 when the set-up runs long) belongs to the set-up.
scene_begin:    ld (scene),a
                ld l,a                      ; HL = scene_table + 6 * A
                ld h,0
                add hl,hl
                ld e,l
                ld d,h
                add hl,hl
                add hl,de
                ld de,scene_table + 4
                add hl,de
                ld e,(hl)                   ; length
                inc hl
                ld d,(hl)
                ld hl,(target)
                ld (scene_start),hl
                ld a,d
                or e
                jr z,_store                 ; length 0: scene_end stays 0, never ends
                add hl,de
                ex de,hl
_store:         ld (scene_end),de
                xor a
                ld (sf),a
                call scene_common
                ld a,(scene)
                ld b,0
                call scene_call             ; the scene's set-up
                ld a,(reg0_val)
                ld b,0x80
                call vdp_reg
                ld a,(reg1_val)
                ld b,0x81
                call vdp_reg
                ld a,(frame_no)             ; the set-up may have run past frame
                ld (frame_seen),a           ; interrupts: wait for a fresh one
                ret

; Runs the current scene's routine for frame (target), with A = sf
scene_frame:    ld hl,(target)
                ld de,(scene_start)
                or a
                sbc hl,de
                ld a,h
                or a
                ld a,l
                jr z,_small
                ld a,255
_small:         ld (sf),a
                ld a,(scene)
                ld b,2
                jp scene_call

; Calls entry B (0 set-up, 2 frame) of scene A's table row with A = sf
scene_call:     ld l,a
                ld h,0
                add hl,hl
                ld e,l
                ld d,h
                add hl,hl
                add hl,de
                ld e,b
                ld d,0
                add hl,de
                ld de,scene_table
                add hl,de
                ld a,(hl)
                inc hl
                ld h,(hl)
                ld l,a
                ld a,(sf)
                jp (hl)

; set-up, frame routine, length in frames (0 = forever)
scene_table:    dw system_init, system_frame, VIDEO_LEN
                dw hscroll_init, hscroll_frame, VIDEO_LEN
                dw vscroll_init, vscroll_frame, VIDEO_LEN
                dw locks_init, locks_frame, VIDEO_LEN
                dw tiles_init, tiles_frame, VIDEO_LEN
                dw sprites_init, sprites_frame, VIDEO_LEN
                dw tall_init, tall_frame, VIDEO_LEN
                dw many_init, many_frame, VIDEO_LEN
                dw collide_init, collide_frame, VIDEO_LEN
                dw raster_init, raster_frame, VIDEO_LEN
                dw blank_init, blank_frame, VIDEO_LEN
                dw sound_init, sound_frame, SOUND_LEN
                dw busy_init, busy_frame, 0

; What every scene starts from: display off while the tables are rebuilt, default
; registers, no line routine, the palette, an empty name table, no sprites, silence.
scene_common:   VREG 1,R1_OFF
                VREG 0,R0_BASE
                VREG 6,0xFB
                VREG 8,0
                VREG 9,0
                VREG 10,0xFF
                ld a,R0_BASE
                ld (reg0_val),a
                ld a,R1_ON
                ld (reg1_val),a
                ld hl,line_ret
                call set_line_vec
                ld hl,psg_silence
                ld bc,4 * 256 + PSG
                otir
                call palette_load
                ld de,0
                call name_fill
                ld a,0xD0
                ld (sat_y),a
                call sat_upload
                xor a
                ld (stat_acc),a
                ret

psg_silence:    db 0x9F, 0xBF, 0xDF, 0xFF

                include "vdp_util.inc"
                include "system.inc"
                include "vdp_checks.inc"
                include "video_scenes.inc"
                include "sound.inc"
                include "busy.inc"

                IF $ > 0x3F00
                .ERROR bank 0 code overflows its stub
                ENDIF

; ---------------------------------------------------------------- bank 0 signature
                org 0x3F00
                ld a,0xB0 + 0
                ret
                org 0x3FF0
                db "BANK0"
                org 0x3FFF
                db 0

; ---------------------------------------------------------------- bank 1: graphics and text
                org 0x4000
                include "graphics.inc"
                include "font.inc"
                include "text.inc"

                IF $ > 0x7F00
                .ERROR bank 1 data overflows its stub
                ENDIF
                ds 0x7F00 - $, 0xFF
                ld a,0xB0 + 1
                ret
                ds 0x7FF0 - $, 0xFF
                db "BANK1"
                ds 0x7FFF - $, 0xFF
                db 1
