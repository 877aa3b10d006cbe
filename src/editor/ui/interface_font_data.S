    .section .rodata
    .global kubra_ui_font_regular
    .global kubra_ui_font_regular_end
    .global kubra_ui_font_bold
    .global kubra_ui_font_bold_end
    .global kubra_ui_font_medium
    .global kubra_ui_font_medium_end
    .balign 4096
kubra_ui_font_regular:
    .incbin UI_FONT_REGULAR
kubra_ui_font_regular_end:
    .byte 0
    .balign 4096
kubra_ui_font_bold:
    .incbin UI_FONT_BOLD
kubra_ui_font_bold_end:
    .byte 0
    .balign 4096
kubra_ui_font_medium:
    .incbin UI_FONT_MEDIUM
kubra_ui_font_medium_end:
    .byte 0
    .section .note.GNU-stack,"",@progbits
