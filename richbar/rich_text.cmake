# The page editor TRichEdit and its conversion between QTextDocument and the
# RTF library's model.
list(APPEND richbar_sources rich_text_document.h rich_text_document.cpp placeholder_object.h placeholder_object.cpp
  link_finder.h link_finder.cpp)
list(APPEND richbar_test_sources rich_edit_test.cpp rich_text_document_test.cpp rich_objects_test.cpp
  link_finder_test.cpp)
