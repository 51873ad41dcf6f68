# The sample production's data pack, rebuilt whenever the files under
# demo/Data or the generators under tools/ change: one added, removed or
# edited, whatever its time stamp.
set(VELMORA_PACK_FILE ${CMAKE_BINARY_DIR}/Velmora-Pinvale.sts)

# Assets made by our own compiled tools. They take seconds, so they are build
# outputs, remade only when their tool changes, and the pack copies them in.
set(VELMORA_GENERATED_DIR ${CMAKE_BINARY_DIR}/generated/Data)
add_executable(velmora_make_noise ${CMAKE_SOURCE_DIR}/tools/noise/make_noise.cpp)
target_link_libraries(velmora_make_noise PRIVATE PkgConfig::STB)
set(_noise_dir ${VELMORA_GENERATED_DIR}/img/Shadertoy)
set(_noise_files ${_noise_dir}/BlueNoise1024.png ${_noise_dir}/RGBANoiseMedium256.png)
add_custom_command(OUTPUT ${_noise_files}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${_noise_dir}
  COMMAND velmora_make_noise ${_noise_dir}
  DEPENDS velmora_make_noise
  COMMENT "Making the blue-noise and RGBA noise textures")

# The checksums of the pack's sources, listed anew by every build and
# rewritten only when they change (tools/pack_sources.cmake). A glob of the
# files would miss a removal, which leaves nothing newer than the pack, and
# a file replaced by one stamped older than the pack.
set(_pack_sources ${CMAKE_BINARY_DIR}/pack-sources.md5)
add_custom_target(velmora_pack_sources
  COMMAND ${CMAKE_COMMAND} -DCLONE=${CMAKE_SOURCE_DIR} -DLIST=${_pack_sources}
          -P ${CMAKE_SOURCE_DIR}/tools/pack_sources.cmake
  BYPRODUCTS ${_pack_sources})
# Beside the pack, the list of the sources it was made from, copied once the
# pack is in place: production_shots tells by it which of the pack's entries
# came from demo/Data (the others are generated) when it checks the pack
# against the folder.
set(VELMORA_PACK_SOURCES ${CMAKE_BINARY_DIR}/Velmora-Pinvale.sources)
add_custom_command(OUTPUT ${VELMORA_PACK_FILE} ${VELMORA_PACK_SOURCES}
  COMMAND bash ${CMAKE_SOURCE_DIR}/tools/build_pack.sh
          ${CMAKE_SOURCE_DIR}/demo/Data ${CMAKE_BINARY_DIR}/pack ${VELMORA_PACK_FILE} ${VELMORA_GENERATED_DIR}
  COMMAND ${CMAKE_COMMAND} -E copy ${_pack_sources} ${VELMORA_PACK_SOURCES}
  DEPENDS ${_pack_sources} ${_noise_files}
  COMMENT "Building the data pack Velmora-Pinvale.sts")
add_custom_target(velmora_pack ALL DEPENDS ${VELMORA_PACK_FILE})
add_dependencies(velmora_pack velmora_pack_sources)
