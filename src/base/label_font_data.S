    .section .rodata
    .global kubra_label_font_pcf_gz
    .global kubra_label_font_pcf_gz_end
    .balign 16
kubra_label_font_pcf_gz:
    .incbin LABEL_FONT_PATH
kubra_label_font_pcf_gz_end:
    .byte 0
    .section .note.GNU-stack,"",@progbits
