    .section .rodata
    .global kubra_ui_icon_strip_png
    .global kubra_ui_icon_strip_png_end
    .balign 16
kubra_ui_icon_strip_png:
    .incbin UI_ICON_STRIP_PNG
kubra_ui_icon_strip_png_end:
    .byte 0
    .section .note.GNU-stack,"",@progbits
