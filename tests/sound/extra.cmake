# The sound suite's cartridge fixture: a tiny ROM that holds a 440 Hz tone, assembled here.
set(sound_tone_rom ${CMAKE_CURRENT_BINARY_DIR}/sound_tone440.sms)
add_custom_command(
  OUTPUT ${sound_tone_rom}
  COMMAND ${PASMO} --bin ${CMAKE_CURRENT_LIST_DIR}/data/tone440.asm ${sound_tone_rom}
  DEPENDS ${CMAKE_CURRENT_LIST_DIR}/data/tone440.asm
  COMMENT "Assembling the sound test cartridge")
add_custom_target(sound_tone_rom DEPENDS ${sound_tone_rom})
add_dependencies(sound_tests sound_tone_rom)
target_compile_definitions(sound_tests PRIVATE VANTORIX_TONE_ROM="${sound_tone_rom}")
