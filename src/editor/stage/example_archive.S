    .section .rodata
    .global kubra_example_scene
    .global kubra_example_scene_end
    .balign 16
kubra_example_scene:
    .incbin EXAMPLE_SCENE
kubra_example_scene_end:
    .byte 0
    .section .note.GNU-stack,"",@progbits
