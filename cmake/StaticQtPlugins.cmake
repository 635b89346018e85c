# With a static Qt, a program holds only the plugins linked into it. The platform plugin of
# the system comes by default; the offscreen one, which the suites and a run without a
# desktop need, must be asked for.
function(updater_import_static_plugins target)
  get_target_property(core_type Qt6::Core TYPE)
  if(core_type STREQUAL "STATIC_LIBRARY" AND TARGET Qt6::QOffscreenIntegrationPlugin)
    qt_import_plugins(${target} INCLUDE Qt6::QOffscreenIntegrationPlugin)
  endif()
endfunction()
