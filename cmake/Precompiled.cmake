# Most of what each file compiles is Qt's and the test framework's headers:
# every target parses them once, not once a file.
set(VELTO_PCH_CORE
  <QByteArray> <QColor> <QDateTime> <QDir> <QFile> <QFont> <QHash> <QImage> <QJsonArray> <QJsonObject>
  <QList> <QObject> <QString> <QStringList> <QVariant>
  <algorithm> <functional> <memory> <optional> <vector>)
set(VELTO_PCH_WIDGETS ${VELTO_PCH_CORE}
  <QAbstractButton> <QApplication> <QHBoxLayout> <QKeyEvent> <QLineEdit> <QPainter> <QScrollArea> <QWidget>)

option(VELTO_PCH "Precompile the Qt and test headers each target shares" ON)

function(velto_precompile target)
  if(NOT VELTO_PCH)
    return()
  endif()
  cmake_parse_arguments(ARG "WIDGETS;TESTS" "" "" ${ARGN})
  if(ARG_WIDGETS)
    set(_headers ${VELTO_PCH_WIDGETS})
  else()
    set(_headers ${VELTO_PCH_CORE})
  endif()
  if(ARG_TESTS)
    list(APPEND _headers <gtest/gtest.h> <gmock/gmock.h>)
  endif()
  target_precompile_headers(${target} PRIVATE ${_headers})
endfunction()
