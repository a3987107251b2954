; The stripes picture with the left column blanked (VDP register 0 bit 5).
LEFT_HIDDEN equ 1
        include "stripes.inc"
