# quarn_link_platform(TARGET SDK_LIBRARY...): code written against
# platform/api.h links the SDK's libraries on Windows and our layer, the
# platform core, everywhere else.
function(quarn_link_platform target)
  if(QUARN_WINDOWS)
    target_link_libraries(${target} PUBLIC ${ARGN})
  else()
    target_link_libraries(${target} PUBLIC quarn_platform_core)
  endif()
endfunction()
