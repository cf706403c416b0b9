# The update uploader: its units as a library (the tests drive them), and the program.
if(NOT TARGET nvlib OR NOT TARGET ibx)
  return()
endif()

vu_library(uploader
  SOURCES ${PROJECT_SOURCE_DIR}/DataModule.cpp ${PROJECT_SOURCE_DIR}/MainFrm.cpp
          ${PROJECT_SOURCE_DIR}/InstallationSettings.cpp
  DEPS nvlib ibx vcl)
target_include_directories(uploader PUBLIC ${PROJECT_SOURCE_DIR})
vu_resources(uploader FILES ${PROJECT_SOURCE_DIR}/MainFrm.dfm ${PROJECT_SOURCE_DIR}/DataModule.dfm
                            ${PROJECT_SOURCE_DIR}/resources/MAINICON.ico)

if(TARGET qtws)
  add_executable(VMR2AppUpdater ${PROJECT_SOURCE_DIR}/VMR2AppUpdater.cpp)
  target_link_libraries(VMR2AppUpdater PRIVATE uploader qtws)
  vu_warnings(VMR2AppUpdater)
  # The calculator library sits beside the program, where the library loader looks first.
  if(TARGET nvcalc)
    add_dependencies(VMR2AppUpdater nvcalc)
  endif()

  include(GNUInstallDirs)
  install(TARGETS VMR2AppUpdater RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  # The calculator library is found through the program's run path.
  set_target_properties(VMR2AppUpdater PROPERTIES INSTALL_RPATH "$ORIGIN/../${CMAKE_INSTALL_LIBDIR}/velmora2-uploader")
  if(TARGET nvcalc)
    install(TARGETS nvcalc LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}/velmora2-uploader)
  endif()
  install(FILES ${PROJECT_SOURCE_DIR}/resources/velmora2-uploader.desktop
          DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  install(FILES ${PROJECT_SOURCE_DIR}/resources/velmora2-uploader.svg
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
endif()
