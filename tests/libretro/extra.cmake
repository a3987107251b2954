# The libretro suite opens the core the build makes.
target_compile_definitions(libretro_tests PRIVATE VANTORIX_LIBRETRO_CORE="$<TARGET_FILE:vantorix_libretro>")
add_dependencies(libretro_tests vantorix_libretro)
