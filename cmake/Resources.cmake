# Data shipped beside the executable: <build>/kov_system_setting and <prefix>/kov_system_setting
# (the program finds it at "executable folder/../kov_system_setting").
set(KOV_SYSTEM_SETTING_SOURCE_DIR ${CMAKE_SOURCE_DIR}/kov_system_setting)
file(GLOB KOV_SYSTEM_SETTING_FILES CONFIGURE_DEPENDS
  ${KOV_SYSTEM_SETTING_SOURCE_DIR}/*.json ${KOV_SYSTEM_SETTING_SOURCE_DIR}/*.tab)

set(_kov_setting_outputs)
foreach(_f IN LISTS KOV_SYSTEM_SETTING_FILES)
  get_filename_component(_name ${_f} NAME)
  set(_out ${CMAKE_BINARY_DIR}/kov_system_setting/${_name})
  add_custom_command(OUTPUT ${_out}
    COMMAND ${CMAKE_COMMAND} -E copy_if_different ${_f} ${_out}
    DEPENDS ${_f}
    COMMENT "Copying kov_system_setting/${_name}"
    VERBATIM)
  list(APPEND _kov_setting_outputs ${_out})
endforeach()
add_custom_target(kov_system_setting_files ALL DEPENDS ${_kov_setting_outputs})

install(FILES ${KOV_SYSTEM_SETTING_FILES} DESTINATION kov_system_setting)

# The shipped translations: <build>/translations and <prefix>/translations, beside
# kov_system_setting (the program finds them at "executable folder/../translations").
file(GLOB KOV_TRANSLATION_FILES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/translations/*.json)
set(_kov_translation_outputs)
foreach(_f IN LISTS KOV_TRANSLATION_FILES)
  get_filename_component(_name ${_f} NAME)
  set(_out ${CMAKE_BINARY_DIR}/translations/${_name})
  add_custom_command(OUTPUT ${_out}
    COMMAND ${CMAKE_COMMAND} -E copy_if_different ${_f} ${_out}
    DEPENDS ${_f}
    COMMENT "Copying translations/${_name}"
    VERBATIM)
  list(APPEND _kov_translation_outputs ${_out})
endforeach()
add_custom_target(kov_translation_files ALL DEPENDS ${_kov_translation_outputs})

install(FILES ${KOV_TRANSLATION_FILES} DESTINATION translations)
