# What `make dist` installs and packs, as two Debian packages of the one
# source (CPack components; dependencies from dpkg-shlibdeps):
#   quarn        the intro: /usr/bin/quarn, its desktop entry, the icon at
#                the icon theme's sizes, the AppStream metainfo, quarn(6)
#                and its shell completions; SDL2 and the C runtime only.
#   quarn-tools  quarn-tool and its plugins, quarn-tool(1), the song
#                notation and the song's source as an example, and its shell
#                completions; FFmpeg's libraries come in through the video
#                plugin alone.
# Included from the root once every target exists.
include(GNUInstallDirs)

set(doc_tools ${CMAKE_INSTALL_DATADIR}/doc/quarn-tools)
set(doc_intro ${CMAKE_INSTALL_DATADIR}/doc/quarn)
set(packaging ${PROJECT_SOURCE_DIR}/packaging)
set(staged ${PROJECT_BINARY_DIR}/packaging)

install(TARGETS quarn RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT intro)
install(TARGETS quarn-tool RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT tools)
install(TARGETS quarn_video quarn_play quarn_png
        LIBRARY DESTINATION ${QUARN_PLUGIN_INSTALL_DIR} COMPONENT tools)

# The desktop entry, the metainfo (with the version) and the icon drawn at
# each size of the hicolor theme from the art sources.
set(metainfo org.example.quarn.metainfo.xml)
install(FILES ${packaging}/quarn.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications
        COMPONENT intro)
configure_file(${packaging}/${metainfo}.in ${staged}/${metainfo} @ONLY)
install(FILES ${staged}/${metainfo} DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo
        COMPONENT intro)
set(icon_sizes 16 24 32 48 64 128 256)
set(icon_theme ${staged}/icons)
set(icon_pngs "")
foreach(size ${icon_sizes})
  list(APPEND icon_pngs ${icon_theme}/${size}x${size}/apps/quarn.png)
endforeach()
file(GLOB art_sources ${PROJECT_SOURCE_DIR}/resources/art/*)
add_custom_command(OUTPUT ${icon_pngs}
    COMMAND quarn_icon_theme ${PROJECT_SOURCE_DIR}/resources/art ${icon_theme} ${icon_sizes}
    DEPENDS quarn_icon_theme quarn_png ${art_sources}
    COMMENT "The icon at the icon theme's sizes")
add_custom_target(quarn_icon_theme_pngs ALL DEPENDS ${icon_pngs})
install(DIRECTORY ${icon_theme}/ DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor
        COMPONENT intro)

# Man pages and the changelog are installed compressed, as Debian's policy
# asks; the version is filled in from project(VERSION).
function(quarn_gzip_install source output destination component)
    set(plain ${staged}/${output})
    configure_file(${source} ${plain} @ONLY)
    add_custom_command(OUTPUT ${plain}.gz
        COMMAND gzip -9 -n -c ${plain} > ${plain}.gz
        DEPENDS ${plain})
    string(MAKE_C_IDENTIFIER ${output} target)
    add_custom_target(quarn_${target}_gz ALL DEPENDS ${plain}.gz)
    install(FILES ${plain}.gz DESTINATION ${destination} COMPONENT ${component})
endfunction()
quarn_gzip_install(${PROJECT_SOURCE_DIR}/docs/man/quarn.6 quarn.6 ${CMAKE_INSTALL_MANDIR}/man6 intro)
quarn_gzip_install(${PROJECT_SOURCE_DIR}/docs/man/quarn-tool.1 quarn-tool.1
                   ${CMAKE_INSTALL_MANDIR}/man1 tools)
quarn_gzip_install(${packaging}/changelog changelog ${doc_intro} intro)
install(FILES ${staged}/changelog.gz DESTINATION ${doc_tools} COMPONENT tools)
install(FILES ${packaging}/copyright DESTINATION ${doc_intro} COMPONENT intro)
install(FILES ${packaging}/copyright DESTINATION ${doc_tools} COMPONENT tools)

# For musicians: the notation and the intro's song written in it.
install(FILES ${PROJECT_SOURCE_DIR}/docs/song-notation.md DESTINATION ${doc_tools} COMPONENT tools)
install(FILES ${PROJECT_SOURCE_DIR}/resources/song.txt ${PROJECT_SOURCE_DIR}/resources/song.md
        DESTINATION ${doc_tools}/examples COMPONENT tools)

# Shell completions, each with its program, where bash-completion, zsh and
# fish look for them.
set(completions ${PROJECT_SOURCE_DIR}/completions)
foreach(program_component quarn:intro quarn-tool:tools)
  string(REPLACE ":" ";" pair ${program_component})
  list(GET pair 0 program)
  list(GET pair 1 component)
  install(FILES ${completions}/${program}.bash RENAME ${program}
          DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions COMPONENT ${component})
  install(FILES ${completions}/_${program}
          DESTINATION ${CMAKE_INSTALL_DATADIR}/zsh/vendor-completions COMPONENT ${component})
  install(FILES ${completions}/${program}.fish
          DESTINATION ${CMAKE_INSTALL_DATADIR}/fish/vendor_completions.d COMPONENT ${component})
endforeach()

set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_GENERATOR DEB)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL intro tools)
set(CPACK_PACKAGE_NAME quarn)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "The quarn developers <quarn@example.org>")
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_INTRO_PACKAGE_NAME quarn)
set(CPACK_DEBIAN_INTRO_FILE_NAME quarn_${PROJECT_VERSION}_amd64.deb)
set(CPACK_DEBIAN_INTRO_PACKAGE_SECTION video)
set(CPACK_DEBIAN_INTRO_PACKAGE_SUGGESTS quarn-tools)
set(CPACK_DEBIAN_INTRO_DESCRIPTION "Zorvan 1999, an audio-visual intro with a chip-tune song\n\
A 640x480 16-bit intro: a rotating and rippling texture warp, a flashing\n\
sprite and four pages of text revealed in a bitmap font, while a four-channel\n\
chip-tune song plays through the program's own synthesiser and mixer.\n\
It runs in a window or on the whole screen.")

set(CPACK_DEBIAN_TOOLS_PACKAGE_NAME quarn-tools)
set(CPACK_DEBIAN_TOOLS_FILE_NAME quarn-tools_${PROJECT_VERSION}_amd64.deb)
set(CPACK_DEBIAN_TOOLS_PACKAGE_SECTION video)
set(CPACK_DEBIAN_TOOLS_PACKAGE_SUGGESTS quarn)
set(CPACK_DEBIAN_TOOLS_DESCRIPTION "captures and song tools for the Zorvan 1999 intro\n\
quarn-tool records the intro to video (mp4, webm, lossless mkv) and stills,\n\
plays, renders and inspects its modules, turns the song notation into\n\
modules and back, and draws the intro's pictures. The notation guide and the\n\
intro's song in it are included.")
include(CPack)
