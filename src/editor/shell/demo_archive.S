    .section .rodata
    .global kubra_demo_scene
    .global kubra_demo_scene_end
    .balign 16
kubra_demo_scene:
    .incbin DEMO_SCENE
kubra_demo_scene_end:
    .byte 0
    .section .note.GNU-stack,"",@progbits
