# What `make dist` installs and packs: the two programs under /usr/bin, the
# desktop entry with the icon, a man page each, the copyright file; CPack
# turns that into quarn_VERSION_amd64.deb with the dependencies dpkg-shlibdeps
# finds. Included from the root once every target exists.
include(GNUInstallDirs)

install(TARGETS quarn quarn-tool RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS quarn_video quarn_play quarn_png LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}/quarn)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/quarn.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)

# The icon, drawn from the icon resource by our own tool at build time.
set(icon_png ${PROJECT_BINARY_DIR}/packaging/quarn.png)
add_custom_command(OUTPUT ${icon_png}
    COMMAND quarn-tool icon ${PROJECT_SOURCE_DIR}/resources/icon.ico -o ${icon_png}
    DEPENDS quarn-tool ${PROJECT_SOURCE_DIR}/resources/icon.ico
    COMMENT "Icon for the desktop entry")
add_custom_target(quarn_icon_png ALL DEPENDS ${icon_png})
install(FILES ${icon_png} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/32x32/apps)

# Man pages and the Debian changelog are installed compressed, as Debian's
# policy asks; the version is filled in from project(VERSION).
function(quarn_gzip_install source output destination)
    set(plain ${PROJECT_BINARY_DIR}/packaging/${output})
    configure_file(${source} ${plain} @ONLY)
    add_custom_command(OUTPUT ${plain}.gz
        COMMAND gzip -9 -n -c ${plain} > ${plain}.gz
        DEPENDS ${plain})
    add_custom_target(quarn_${output}_gz ALL DEPENDS ${plain}.gz)
    install(FILES ${plain}.gz DESTINATION ${destination})
endfunction()
quarn_gzip_install(${PROJECT_SOURCE_DIR}/docs/man/quarn.6 quarn.6 ${CMAKE_INSTALL_MANDIR}/man6)
quarn_gzip_install(${PROJECT_SOURCE_DIR}/docs/man/quarn-tool.1 quarn-tool.1
                   ${CMAKE_INSTALL_MANDIR}/man1)
quarn_gzip_install(${PROJECT_SOURCE_DIR}/packaging/changelog changelog
                   ${CMAKE_INSTALL_DOCDIR})
install(FILES ${PROJECT_SOURCE_DIR}/packaging/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quarn)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "The quarn developers <quarn@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Zorvan 1999, an audio-visual intro with a chip-tune song")
set(CPACK_PACKAGE_DESCRIPTION
    "A 640x480 16-bit intro: a rotating and rippling texture warp, a flashing\n\
sprite and four pages of text revealed in a bitmap font, while a four-channel\n\
chip-tune song plays through the program's own synthesiser and mixer.\n\
quarn-tool captures it to video and works with its pictures and modules.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION video)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_FILE_NAME "quarn_${PROJECT_VERSION}_amd64")
include(CPack)
