# The formatting bar TBox1, its ruler and the pieces they are built from.
list(APPEND richbar_sources
  Toolbar1.h Toolbar1.cpp
  ruler.h ruler.cpp
  up_down.h up_down.cpp
  indent_conversion.h indent_conversion.cpp
  text_attributes.h text_attributes.cpp
  editor_snapshot.h editor_snapshot.cpp)
list(APPEND richbar_test_sources
  indent_conversion_test.cpp
  editor_snapshot_test.cpp
  ruler_test.cpp
  Toolbar1_test.cpp)
