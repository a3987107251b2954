; The stripes picture with all 256 columns shown.
LEFT_HIDDEN equ 0
        include "stripes.inc"
