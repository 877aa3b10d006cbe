    .section .rodata
    .global kubra_ui_font_regular_gz
    .global kubra_ui_font_regular_gz_end
    .global kubra_ui_font_bold_gz
    .global kubra_ui_font_medium_gz
    .global kubra_ui_font_medium_gz_end
    .global kubra_ui_font_bold_gz_end
    .balign 16
kubra_ui_font_regular_gz:
    .incbin UI_FONT_REGULAR_GZ
kubra_ui_font_regular_gz_end:
    .byte 0
    .balign 16
kubra_ui_font_bold_gz:
    .incbin UI_FONT_BOLD_GZ
kubra_ui_font_bold_gz_end:
    .byte 0
    .balign 16
kubra_ui_font_medium_gz:
    .incbin UI_FONT_MEDIUM_GZ
kubra_ui_font_medium_gz_end:
    .byte 0
    .section .note.GNU-stack,"",@progbits
